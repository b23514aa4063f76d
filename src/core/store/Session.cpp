#include "store/Session.h"

#include "store/RecordLayout.h"
#include "store/Table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace qv::store {
namespace {

constexpr int LockWaitMilliseconds = 10000; // waits for a lock held by another user ("Recover=10")
constexpr int LayoutDiffers = 47;

std::string fileUri(const std::filesystem::path& path, bool readOnly) {
    const std::string text = std::filesystem::absolute(path).lexically_normal().string();
    std::string uri = "file:";
    for (const char ch : text) {
        if (ch == '%' || ch == '?' || ch == '#') {
            static constexpr char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[static_cast<unsigned char>(ch) >> 4];
            uri += hex[static_cast<unsigned char>(ch) & 0x0F];
        } else {
            uri += ch;
        }
    }
    return readOnly ? uri + "?mode=ro" : uri;
}

// The read-only attribute of a file counts even for the superuser, as it does on other systems.
bool isWritable(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    return (info.st_mode & S_IWUSR) != 0 && access(path.c_str(), W_OK) == 0;
}


std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

} // namespace

Session::Session(Store& store) : m_store(store) {
    sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    sqlite3_busy_timeout(m_db, LockWaitMilliseconds);
    execute(m_db, "PRAGMA cipher_default_page_size = 4096");
    m_locations = std::make_unique<Table<LocationsRecord>>(*this);
    m_categories = std::make_unique<Table<CategoriesRecord>>(*this);
    m_catHtml = std::make_unique<Table<CatHtmlRecord>>(*this);
    m_history = std::make_unique<Table<HistoryRecord>>(*this);
    m_configuration = std::make_unique<Table<ConfigurationRecord>>(*this);
    m_olderLocations = std::make_unique<Table<OlderLocationsRecord>>(*this);
}

Session::~Session() {
    while (m_transactionDepth > 0) {
        rollback();
    }
    // Statements belong to the tables and must be finalised before the connection closes.
    m_locations.reset();
    m_categories.reset();
    m_catHtml.reset();
    m_history.reset();
    m_configuration.reset();
    m_olderLocations.reset();
    sqlite3_close_v2(m_db);
}

Table<LocationsRecord>& Session::locations() { return *m_locations; }
Table<CategoriesRecord>& Session::categories() { return *m_categories; }
Table<CatHtmlRecord>& Session::catHtml() { return *m_catHtml; }
Table<HistoryRecord>& Session::history() { return *m_history; }
Table<ConfigurationRecord>& Session::configuration() { return *m_configuration; }
Table<OlderLocationsRecord>& Session::olderLocations() { return *m_olderLocations; }

void Session::setOlderLocationsFile(const std::filesystem::path& path) {
    detach(StoreFile::Older);
    m_olderFile = path;
}

std::string Session::schemaOf(StoreFile file) const { return storeFileDefinition(file).schemaAlias; }

std::filesystem::path Session::pathOf(StoreFile file) const {
    if (file == StoreFile::Older && !m_olderFile.empty()) {
        return m_olderFile;
    }
    return m_store.directory() / storeFileDefinition(file).fileName;
}

shell::MessageArgs Session::storeErrorArgs(const std::string& file) const {
    shell::MessageArgs args;
    args.file = file;
    args.errorText = errorMessage(m_db);
    args.errorCode = sqlite3_extended_errcode(m_db) & 0xFF;
    return args;
}

Session::FileState Session::attach(StoreFile file, bool readOnly) {
    const auto& definition = storeFileDefinition(file);
    Statement statement(m_db, "ATTACH DATABASE ?1 AS " + std::string(definition.schemaAlias) + " KEY ?2");
    statement.bind(1, fileUri(pathOf(file), readOnly));
    statement.bind(2, definition.encrypted ? m_store.dataKey() : std::string());
    if (statement.step() != SQLITE_DONE) {
        return FileState::Failed;
    }
    return readOnly ? FileState::ReadOnly : FileState::Open;
}

void Session::detach(StoreFile file) {
    auto found = m_files.find(file);
    if (found == m_files.end() || found->second.state == FileState::Closed || found->second.state == FileState::Failed) {
        m_files.erase(file);
        return;
    }
    execute(m_db, "DETACH DATABASE " + schemaOf(file));
    m_files.erase(found);
}

bool Session::verifyAttached(StoreFile file, const std::filesystem::path& path) {
    const std::string schema = schemaOf(file);
    Statement probe(m_db, "SELECT count(*) FROM " + schema + ".sqlite_master");
    if (probe.step() != SQLITE_ROW) {
        return false;
    }
    if (!m_store.firstCheckOf(path)) {
        return true;
    }
    Statement check(m_db, "PRAGMA " + schema + ".quick_check");
    return check.step() == SQLITE_ROW && check.textView(0) == "ok";
}

Session::FileState Session::attachFile(StoreFile file) {
    auto& attached = m_files[file];
    if (attached.state != FileState::Closed) {
        return attached.state;
    }
    const auto path = pathOf(file);
    const auto& messageFile = path.filename().string();
    if (!std::filesystem::exists(path)) {
        attached.state = attach(file, false);
        if (attached.state == FileState::Failed) {
            m_store.errors().raise(shell::msg::FileCreationError, storeErrorArgs(messageFile));
            return attached.state;
        }
        m_store.firstCheckOf(path);
    } else {
        const bool readOnly = !isWritable(path);
        if (readOnly) {
            m_store.errors().raise(shell::msg::AccessDenied, {.file = messageFile});
        }
        attached.state = attach(file, readOnly);
        if (attached.state == FileState::Failed || !verifyAttached(file, path)) {
            const bool damaged = attached.state != FileState::Failed;
            auto args = storeErrorArgs(messageFile);
            if (!damaged) {
                m_files.erase(file);
                m_store.errors().raise(shell::msg::FileAccessError, args);
                m_files[file].state = FileState::Failed;
                return FileState::Failed;
            }
            m_store.errors().raise(shell::msg::InvalidKey, {.file = messageFile});
            if (readOnly || !rebuild(file, path)) {
                auto failed = storeErrorArgs(messageFile);
                if (readOnly) {
                    failed.errorText = "the file is read-only";
                }
                m_store.errors().raise(shell::msg::KeyNotBuilt, failed);
                m_files[file].state = FileState::Failed;
                return FileState::Failed;
            }
            m_files[file].state = attach(file, false);
        }
    }
    auto& state = m_files[file].state;
    if (state == FileState::Open) {
        execute(m_db, "PRAGMA " + schemaOf(file) + ".journal_mode=WAL");
        execute(m_db, "PRAGMA " + schemaOf(file) + ".synchronous=NORMAL");
    }
    // The keys of a large collection must stay in memory: every page read from disk is decrypted.
    execute(m_db, "PRAGMA " + schemaOf(file) + ".cache_size = " + (file == StoreFile::Data ? "-65536" : "-8192"));
    return state;
}

// Rebuilds a damaged file from its records: the tables are copied row by row into a fresh file,
// whose keys are then built anew, and the fresh file takes the damaged one's place.
bool Session::rebuild(StoreFile file, const std::filesystem::path& path) {
    const auto& definition = storeFileDefinition(file);
    const std::string damaged = schemaOf(file);
    const auto fresh = std::filesystem::path(path.string() + ".rebuild");
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored);
    {
        Statement attachFresh(m_db, "ATTACH DATABASE ?1 AS rebuild KEY ?2");
        attachFresh.bind(1, fileUri(fresh, false));
        attachFresh.bind(2, definition.encrypted ? m_store.dataKey() : std::string());
        if (attachFresh.step() != SQLITE_DONE) {
            return false;
        }
    }
    bool ok = execute(m_db, "BEGIN") == SQLITE_OK;
    std::vector<std::pair<std::string, std::string>> tables;
    std::vector<std::string> indexes;
    {
        Statement schema(m_db, "SELECT type, name, sql FROM " + damaged +
                                   ".sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%'");
        int rc = SQLITE_ROW;
        while (ok && (rc = schema.step()) == SQLITE_ROW) {
            if (schema.textView(0) == "table") {
                tables.emplace_back(schema.text(1), schema.text(2));
            } else if (schema.textView(0) == "index") {
                indexes.push_back(schema.text(2));
            }
        }
        ok = ok && rc == SQLITE_DONE;
    }
    for (const auto& [name, sql] : tables) {
        ok = ok && execute(m_db, replaceAll(sql, "CREATE TABLE " + name, "CREATE TABLE rebuild." + name)) == SQLITE_OK;
        ok = ok && execute(m_db, "INSERT INTO rebuild." + name + " SELECT * FROM " + damaged + "." + name +
                                     " NOT INDEXED") == SQLITE_OK;
    }
    for (const auto& sql : indexes) {
        std::string qualified = replaceAll(sql, "CREATE UNIQUE INDEX ", "CREATE UNIQUE INDEX rebuild.");
        if (qualified == sql) {
            qualified = replaceAll(sql, "CREATE INDEX ", "CREATE INDEX rebuild.");
        }
        ok = ok && execute(m_db, qualified) == SQLITE_OK;
    }
    ok = execute(m_db, ok ? "COMMIT" : "ROLLBACK") == SQLITE_OK && ok;
    execute(m_db, "DETACH DATABASE rebuild");
    execute(m_db, "DETACH DATABASE " + damaged);
    m_files.erase(file);
    if (!ok) {
        std::filesystem::remove(fresh, ignored);
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::remove(path.string() + suffix, ignored);
    }
    std::filesystem::rename(fresh, path, ignored);
    return !ignored;
}

bool Session::prepareTable(const TableDefinition& table, FileState fileState) {
    const std::string schema = schemaOf(table.file);
    const auto messageArgs = [&](std::string text, int code) {
        shell::MessageArgs args;
        args.file = table.messageName;
        args.errorText = std::move(text);
        args.errorCode = code;
        return args;
    };
    Statement exists(m_db, "SELECT count(*) FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1");
    exists.bind(1, table.sqlName);
    if (exists.step() != SQLITE_ROW) {
        m_store.errors().raise(shell::msg::FileAccessError, storeErrorArgs(table.messageName));
        return false;
    }
    const bool writable = fileState == FileState::Open;
    if (exists.integer(0) == 0) {
        if (!writable || !createTable(table, schema)) {
            auto args = storeErrorArgs(table.messageName);
            if (!writable) {
                args = messageArgs("the file is read-only", SQLITE_READONLY);
            }
            m_store.errors().raise(shell::msg::FileCreationError, args);
            return false;
        }
        return true;
    }
    int version = table.version;
    {
        Statement meta(m_db, "SELECT Version FROM " + schema + ".qv_meta WHERE TableName = ?1");
        meta.bind(1, table.sqlName);
        if (meta.valid() && meta.step() == SQLITE_ROW) {
            version = static_cast<int>(meta.integer(0));
        }
    }
    if (version > table.version) {
        m_store.errors().raise(shell::msg::FileAccessError,
                               messageArgs("the stored layout differs from the declared one", LayoutDiffers));
        return false;
    }
    if (version < table.version && (!writable || !migrateTable(table, schema, version))) {
        m_store.errors().raise(shell::msg::FileAccessError,
                               messageArgs("the file could not be brought to the current layout", LayoutDiffers));
        return false;
    }
    return true;
}

bool Session::createTable(const TableDefinition& table, const std::string& schema) {
    Transaction transaction(*this);
    if (!transaction.active()) {
        return false;
    }
    // Another program may have created the table meanwhile; creating it is then a no-op.
    bool ok = execute(m_db, "CREATE TABLE IF NOT EXISTS " + schema +
                                ".qv_meta (TableName TEXT PRIMARY KEY, Version INTEGER NOT NULL)") == SQLITE_OK;
    ok = ok && execute(m_db, createTableSql(table, schema)) == SQLITE_OK;
    for (const auto& sql : createIndexSql(table, schema)) {
        ok = ok && execute(m_db, sql) == SQLITE_OK;
    }
    Statement meta(m_db, "INSERT OR IGNORE INTO " + schema + ".qv_meta (TableName, Version) VALUES (?1, ?2)");
    meta.bind(1, table.sqlName);
    meta.bind(2, static_cast<std::int64_t>(table.version));
    ok = ok && meta.step() == SQLITE_DONE;
    return ok && transaction.commit();
}

// Each step runs in a transaction of its own, so an interrupted upgrade resumes where it stopped.
bool Session::migrateTable(const TableDefinition& table, const std::string& schema, int fromVersion) {
    for (int version = fromVersion; version < table.version; ++version) {
        const Migration* step = nullptr;
        for (const auto& migration : table.migrations) {
            if (migration.fromVersion == version) {
                step = &migration;
            }
        }
        Transaction transaction(*this);
        bool ok = transaction.active();
        if (step != nullptr) {
            for (const auto& statement : step->statements) {
                std::string sql = replaceAll(statement, "{T}", qualifiedName(table, schema));
                sql = replaceAll(sql, "{S}", schema);
                ok = ok && execute(m_db, replaceAll(sql, "{N}", table.sqlName)) == SQLITE_OK;
            }
        }
        Statement meta(m_db, "UPDATE " + schema + ".qv_meta SET Version = ?1 WHERE TableName = ?2");
        meta.bind(1, static_cast<std::int64_t>(version + 1));
        meta.bind(2, table.sqlName);
        ok = ok && meta.step() == SQLITE_DONE;
        if (!ok || !transaction.commit()) {
            return false;
        }
    }
    return true;
}

bool Session::openAllUsedTables() {
    bool ok = true;
    for (TableBase* table : std::initializer_list<TableBase*>{m_locations.get(), m_categories.get(), m_catHtml.get(),
                                                              m_history.get(), m_configuration.get(),
                                                              m_olderLocations.get()}) {
        if (table->isUsed()) {
            ok = table->ensureOpen() && ok;
        }
    }
    return ok;
}

bool Session::begin(std::chrono::milliseconds wait, const std::string& messageFile) {
    if (m_transactionDepth > 0) {
        if (execute(m_db, "SAVEPOINT level" + std::to_string(m_transactionDepth)) != SQLITE_OK) {
            return false;
        }
        ++m_transactionDepth;
        return true;
    }
    openAllUsedTables();
    sqlite3_busy_timeout(m_db, static_cast<int>(wait.count()));
    const bool locked = execute(m_db, "BEGIN") == SQLITE_OK && lockWritableFiles();
    sqlite3_busy_timeout(m_db, LockWaitMilliseconds);
    if (!locked) {
        auto args = storeErrorArgs(messageFile);
        execute(m_db, "ROLLBACK");
        m_store.errors().raise(shell::msg::TransactionCancelled, args);
        return false;
    }
    ++m_transactionDepth;
    return true;
}

// Takes the write lock of every writable file at once, as BEGIN IMMEDIATE would; a read-only file
// among them must not make the whole transaction fail. A write that changes nothing is enough.
bool Session::lockWritableFiles() {
    for (const auto& [file, attached] : m_files) {
        if (attached.state != FileState::Open) {
            continue;
        }
        Statement lock(m_db, "UPDATE " + schemaOf(file) + ".qv_meta SET Version = Version WHERE 0");
        if (lock.valid() && lock.step() != SQLITE_DONE) {
            return false;
        }
    }
    return true;
}

bool Session::commit() {
    if (m_transactionDepth == 0) {
        return false;
    }
    --m_transactionDepth;
    if (m_transactionDepth > 0) {
        return execute(m_db, "RELEASE level" + std::to_string(m_transactionDepth)) == SQLITE_OK;
    }
    if (execute(m_db, "COMMIT") != SQLITE_OK) {
        execute(m_db, "ROLLBACK");
        return false;
    }
    return true;
}

void Session::rollback() {
    if (m_transactionDepth == 0) {
        return;
    }
    --m_transactionDepth;
    if (m_transactionDepth > 0) {
        const std::string name = "level" + std::to_string(m_transactionDepth);
        execute(m_db, "ROLLBACK TO " + name);
        execute(m_db, "RELEASE " + name);
    } else {
        execute(m_db, "ROLLBACK");
    }
}

} // namespace qv::store
