/*
 * Wraps SQLite's C interface for the rest of the store. A Statement owns one prepared statement
 * from construction to destruction: parameters are bound, step() is called until it stops
 * returning SQLITE_ROW, and the columns are read while it stands on a row. A failed prepare does
 * not throw; its code is kept and comes back from step(), so callers handle it like any other
 * failed step. The free functions run plain SQL, fetch error and version texts, and read the start
 * of a file through SQLite's file layer.
 */
#include "store/Sqlite.h"

#include <algorithm>

namespace qv::store {
namespace {

// An empty view may have no data at all, which SQLite would take for NULL.
const char* textData(std::string_view text) {
    return text.data() ? text.data() : "";
}

} // namespace

// The length is passed along, so the view needs no terminating zero. Only the first statement in
// the text is compiled. Text that holds no statement prepares with SQLITE_OK but leaves a null
// handle, and step() then returns SQLITE_OK, neither a row nor done.
Statement::Statement(sqlite3* db, std::string_view sql) {
    m_prepareCode = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr);
    if (m_prepareCode != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

// The source is left with a null handle, which its destructor may finalize without effect.
Statement::Statement(Statement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_prepareCode(other.m_prepareCode) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_prepareCode = other.m_prepareCode;
    }
    return *this;
}

void Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(m_statement, index, value);
}

// SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be passed.
void Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text(m_statement, index, textData(text), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Statement::bindStatic(int index, std::string_view text) {
    sqlite3_bind_text(m_statement, index, textData(text), static_cast<int>(text.size()), SQLITE_STATIC);
}

void Statement::bindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob(m_statement, index, textData(bytes), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

// Each alternative matches another overload exactly, so this does not call itself; a string ends
// in the copying bind.
void Statement::bind(int index, const SqlValue& value) {
    std::visit([&](const auto& v) { bind(index, v); }, value);
}

// Parameters count from 1: with firstIndex 3, values[0] goes to ?3 and values[1] to ?4.
void Statement::bindAll(const std::vector<SqlValue>& values, int firstIndex) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        bind(firstIndex + static_cast<int>(i), values[i]);
    }
}

// The value keeps its type, so a NULL or a blob arrives as such.
void Statement::bindColumn(int index, const Statement& source, int column) {
    sqlite3_bind_value(m_statement, index, sqlite3_column_value(source.m_statement, column));
}

int Statement::columnCount() const {
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

int Statement::step() {
    return m_statement ? sqlite3_step(m_statement) : m_prepareCode;
}

// A reset alone would keep the bound values. Clearing them makes a parameter that is not bound
// again NULL, and drops the pointers left by bindStatic and bindBlob.
void Statement::reset() {
    if (m_statement) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string Statement::text(int column) const {
    return std::string(textView(column));
}

// The text is fetched before its size, because fetching may convert the value and change its
// length. The view lasts only until the next step, reset or destruction; NULL gives an empty view.
std::string_view Statement::textView(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (data == nullptr) {
        return {};
    }
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))};
}

// Ask before reading the same column as text or integer, since a conversion can make the reported
// type meaningless.
bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::string storeLibraryVersion() {
    std::string cipher = "unknown";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        Statement version(db, "PRAGMA cipher_version");
        if (version.step() == SQLITE_ROW) {
            cipher = version.text(0);
        }
    }
    sqlite3_close_v2(db);
    return "SQLCipher " + cipher + ", SQLite " + sqlite3_libversion();
}

std::string errorMessage(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "no connection";
}

// Runs all statements in the text in turn and stops at the first error. The copy supplies the
// terminating zero.
int execute(sqlite3* db, std::string_view sql) {
    return sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, nullptr);
}

std::optional<std::string> readFileStart(const std::string& path, std::size_t size) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr) {
        return std::nullopt;
    }
    // The file layer states how large its own file object is. The buffer starts zeroed, so
    // pMethods is null if xFullPathname fails before xOpen runs.
    std::vector<char> handle(static_cast<std::size_t>(vfs->szOsFile));
    auto* file = reinterpret_cast<sqlite3_file*>(handle.data());
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB;
    // The layer keeps the full name while the file is open.
    std::string name(static_cast<std::size_t>(vfs->mxPathname) + 1, '\0');
    if (vfs->xFullPathname(vfs, path.c_str(), static_cast<int>(name.size()), name.data()) != SQLITE_OK ||
        vfs->xOpen(vfs, name.c_str(), file, flags, &flags) != SQLITE_OK) {
        // A failed xOpen may still have set pMethods, and then the file has to be closed.
        if (file->pMethods != nullptr) {
            file->pMethods->xClose(file);
        }
        return std::nullopt;
    }
    sqlite3_int64 length = 0;
    std::optional<std::string> bytes;
    if (file->pMethods->xFileSize(file, &length) == SQLITE_OK) {
        // Capped at the file's length, so asking for 100 bytes of a 40-byte file reads 40 and
        // xRead does not report a short read. An empty file gives an empty string, not nullopt.
        bytes.emplace(std::min<std::size_t>(size, static_cast<std::size_t>(length)), '\0');
        if (!bytes->empty() &&
            file->pMethods->xRead(file, bytes->data(), static_cast<int>(bytes->size()), 0) != SQLITE_OK) {
            bytes.reset();
        }
    }
    file->pMethods->xClose(file);
    return bytes;
}

} // namespace qv::store
