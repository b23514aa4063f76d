#include "store/Session.h"

#include "shell/FileAccess.h"
#include "store/CategoryCascade.h"
#include "store/DataFileFormat.h"
#include "store/KeyText.h"
#include "store/OrderedRows.h"
#include "store/RecordLayout.h"
#include "store/Table.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>
#include <thread>

namespace qv::store {
namespace {

constexpr int LockWaitMilliseconds = 10000; // waits for a lock held by another user ("Recover=10")
constexpr int LayoutDiffers = 47;
// Page cache per file and session. Every window has a session, and most of them only page through
// lists, read one record at a time or scan (which reads each page once): they keep a small cache.
// A bulk insert, whose unique key takes entries all over the file, has the large one while it runs.
constexpr int DataCacheKiB = 16 * 1024;
constexpr int OtherCacheKiB = 8 * 1024;
constexpr int BulkCacheKiB = 128 * 1024;
// Building a key sorts all its entries in memory; meanwhile the cache gives way.
constexpr int KeyBuildCacheKiB = 32 * 1024;
// While a large read runs, the cache holds little more than the pages being read.
constexpr int LargeReadCacheKiB = 2 * 1024;
// A write-ahead log that grew for a large transaction is cut back to this when it starts over.
constexpr std::int64_t LogLimitBytes = 64 * 1024 * 1024;

// Another user's lock is looked at again every few milliseconds: a writer that commits batch after
// batch (an import) frees the lock only briefly between them, and SQLite's own wait looks again
// only every 100 ms once it has waited a while.
constexpr auto LockPollInterval = std::chrono::milliseconds(2);

int waitForLock(void* data, int attempt) {
    auto& wait = *static_cast<LockWait*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) {
        wait.started = now;
    }
    if (now - wait.started >= wait.limit) {
        return 0;
    }
    std::this_thread::sleep_for(LockPollInterval);
    return 1;
}

int cacheKiB(StoreFile file) {
    return file == StoreFile::Data ? DataCacheKiB : OtherCacheKiB;
}

// How a file is attached. A file that cannot change (read-only media, a folder the user may not
// write) is best opened as such: no locks and no log files beside it.
enum class AccessMode { ReadWrite, ReadOnly, Unchanging };

std::string fileUri(const std::filesystem::path& path, AccessMode mode) {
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
    switch (mode) {
    case AccessMode::ReadOnly:
        return uri + "?mode=ro";
    case AccessMode::Unchanging:
        return uri + "?mode=ro&immutable=1";
    default:
        return uri;
    }
}

// A file the program may not write, or one in a folder where its log cannot be made, is read only.
bool opensReadOnly(const std::filesystem::path& path) {
    return !shell::mayWrite(path) || !shell::mayWriteIn(path.parent_path());
}

// Committed changes that a writer left in the log must be read from it; without them the file alone
// is the whole store and is read as one that cannot change.
bool hasWrittenLog(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path.string() + "-wal", error);
    return !error && size > 0;
}

// SQLite makes the shared-memory file of a read-only open with the file's own permissions; one that
// the owner may not write would refuse every later open.
void keepSharedMemoryWritable(const std::filesystem::path& path) {
    const auto shared = std::filesystem::path(path.string() + "-shm");
    struct stat info {};
    if (::stat(shared.c_str(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & S_IWUSR) == 0) {
        ::chmod(shared.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// A file that does not exist yet, or that nobody has written a page to.
bool isUnwritten(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error || size == 0;
}

// An exclusive lock on a directory between programs, held for the lifetime of the object.
class DirectoryLock final {
public:
    explicit DirectoryLock(const std::filesystem::path& directory)
        : m_descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_descriptor >= 0) {
            while (::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~DirectoryLock() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

private:
    int m_descriptor;
};

} // namespace

Session::Session(Store& store)
    : m_store(store)
    , m_frameworkReporter(std::make_unique<FrameworkOpenReporter>(store.errors())) {
    // A session belongs to one thread at a time, so the connection needs no mutex of its own.
    sqlite3_open_v2(":memory:", &m_db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    setLockWait(std::chrono::milliseconds(LockWaitMilliseconds));
    execute(m_db, "PRAGMA cipher_default_page_size = 4096");
    // Sorts for building keys stay in memory: temporary files are not encrypted.
    execute(m_db, "PRAGMA temp_store = MEMORY");
    OrderedRows::registerFunctions(m_db);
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
    m_preparedReads.clear();
    sqlite3_close_v2(m_db);
}

Table<LocationsRecord>& Session::locations() {
    return *m_locations;
}
Table<CategoriesRecord>& Session::categories() {
    return *m_categories;
}
Table<CatHtmlRecord>& Session::catHtml() {
    return *m_catHtml;
}
Table<HistoryRecord>& Session::history() {
    return *m_history;
}
Table<ConfigurationRecord>& Session::configuration() {
    return *m_configuration;
}
Table<OlderLocationsRecord>& Session::olderLocations() {
    return *m_olderLocations;
}

void Session::setOlderLocationsFile(const std::filesystem::path& path) {
    detach(StoreFile::Older);
    m_olderFile = path;
}

void Session::setOpenReporter(OpenReporter* reporter) {
    m_reporter = reporter;
}

OpenReporter& Session::reporter() {
    return m_reporter != nullptr ? *m_reporter : *m_frameworkReporter;
}

std::string Session::schemaOf(StoreFile file) const {
    return storeFileDefinition(file).schemaAlias;
}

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
    const auto path = pathOf(file);
    const auto as = [&](AccessMode mode) {
        Statement statement(m_db, "ATTACH DATABASE ?1 AS " + std::string(definition.schemaAlias) + " KEY ?2");
        statement.bind(1, fileUri(path, mode));
        statement.bind(2, definition.encrypted ? m_store.dataKey() : std::string());
        return statement.step() == SQLITE_DONE;
    };
    const auto attachedAs = [&](FileState state) {
        m_store.noteAttached(path);
        return state;
    };
    if (!readOnly) {
        return as(AccessMode::ReadWrite) ? attachedAs(FileState::Open) : FileState::Failed;
    }
    // A log with changes needs its shared memory; where that cannot be had, the file as it stands.
    if (hasWrittenLog(path) && as(AccessMode::ReadOnly)) {
        keepSharedMemoryWritable(path);
        return attachedAs(FileState::ReadOnly);
    }
    return as(AccessMode::Unchanging) ? attachedAs(FileState::ReadOnly) : FileState::Failed;
}

void Session::detach(StoreFile file) {
    auto found = m_files.find(file);
    if (found == m_files.end() || found->second.state == FileState::Closed ||
        found->second.state == FileState::Failed || found->second.state == FileState::OlderFormat) {
        m_files.erase(file);
        return;
    }
    m_preparedReads.clear();
    execute(m_db, "DETACH DATABASE " + schemaOf(file));
    m_files.erase(found);
}

bool Session::verifyAttached(StoreFile file, const std::filesystem::path& path) {
    const std::string schema = schemaOf(file);
    Statement probe(m_db, "SELECT count(*) FROM " + schema + ".sqlite_master");
    if (probe.step() != SQLITE_ROW) {
        return false;
    }
    if (!m_store.checkDue(path)) {
        return true;
    }
    if (!quickCheck(file)) {
        return false;
    }
    m_store.noteSound(path);
    return true;
}

bool Session::quickCheck(StoreFile file) {
    Statement check(m_db, "PRAGMA " + schemaOf(file) + ".quick_check");
    const bool sound = check.step() == SQLITE_ROW && check.textView(0) == "ok";
    check.reset();
    return sound;
}

void Session::noteDamageSeen(StoreFile file) {
    m_store.noteDamageSeen(pathOf(file));
}

Session::FileState Session::attachFile(StoreFile file) {
    auto& attached = m_files[file];
    if (attached.state != FileState::Closed) {
        return attached.state;
    }
    const auto path = pathOf(file);
    if (!m_store.wasAttached(path) &&
        formatOfDataFile(path, m_store.ownerPassword()) != tps::FileFormat::Other) {
        attached.state = FileState::OlderFormat;
        return attached.state;
    }
    m_store.noteUsing(path);
    if (isUnwritten(path) && !reporter().mayCreate(path.filename().string())) {
        attached.state = FileState::Failed;
        return FileState::Failed;
    }
    if (isUnwritten(path)) {
        // Two programs creating an encrypted file at once would each pick a salt of their own and then
        // fail to read the other's pages: one of them writes the first page before the other looks.
        const DirectoryLock creating(path.parent_path().empty() ? "." : path.parent_path());
        if (isUnwritten(path)) {
            if (!createFile(file, path)) {
                return FileState::Failed;
            }
            return finishAttaching(file);
        }
    }
    if (!openExistingFile(file, path)) {
        return FileState::Failed;
    }
    return finishAttaching(file);
}

bool Session::createFile(StoreFile file, const std::filesystem::path& path) {
    auto& attached = m_files[file];
    attached.state = attach(file, false);
    const std::string schema = schemaOf(file);
    if (attached.state == FileState::Failed ||
        execute(m_db, "CREATE TABLE IF NOT EXISTS " + schema +
                          ".qv_meta (TableName TEXT PRIMARY KEY, Version INTEGER NOT NULL)") != SQLITE_OK) {
        const auto args = storeErrorArgs(path.filename().string());
        detach(file);
        m_files[file].state = FileState::Failed;
        reporter().creationFailed(args);
        return false;
    }
    execute(m_db, "PRAGMA " + schema + ".journal_mode=WAL");
    m_store.noteSound(path);
    return true;
}

bool Session::openExistingFile(StoreFile file, const std::filesystem::path& path) {
    auto& attached = m_files[file];
    const auto& messageFile = path.filename().string();
    const bool readOnly = opensReadOnly(path);
    // The message comes once a run; later opens go on read-only without it.
    if (readOnly && !(m_store.firstDenialOf(path) ? reporter().accessDenied(messageFile)
                                                  : reporter().accessDeniedAgain(messageFile))) {
        m_files[file].state = FileState::Failed;
        return false;
    }
    attached.state = attach(file, readOnly);
    if (attached.state != FileState::Failed && verifyAttached(file, path)) {
        return true;
    }
    const bool damaged = attached.state != FileState::Failed;
    auto args = storeErrorArgs(messageFile);
    if (!damaged) {
        m_files.erase(file);
        reporter().openFailed(args);
        m_files[file].state = FileState::Failed;
        return false;
    }
    if (!reporter().keysDamaged(messageFile)) {
        m_files[file].state = FileState::Failed;
        return false;
    }
    shell::MessageArgs failed{.file = messageFile};
    if (readOnly || !rebuild(file, path, failed)) {
        if (readOnly) {
            failed.errorText = "the file is read-only";
            failed.errorCode = SQLITE_READONLY;
        }
        reporter().rebuildFailed(failed);
        m_files[file].state = FileState::Failed;
        return false;
    }
    m_store.noteSound(path);
    m_files[file].state = attach(file, false);
    return m_files[file].state != FileState::Failed;
}

Session::FileState Session::finishAttaching(StoreFile file) {
    auto& state = m_files[file].state;
    if (state == FileState::Open) {
        execute(m_db, "PRAGMA " + schemaOf(file) + ".journal_mode=WAL");
        execute(m_db, "PRAGMA " + schemaOf(file) + ".synchronous=NORMAL");
    }
    setCacheSize(file, usualCacheKiB(file));
    execute(m_db, "PRAGMA " + schemaOf(file) + ".journal_size_limit = " + std::to_string(LogLimitBytes));
    return state;
}

// Rebuilds a damaged file from its records: the tables are copied row by row into a fresh file,
// whose keys are then built anew, and the fresh file takes the damaged one's place. On failure
// `failure` holds the store's error of the step that failed.
bool Session::rebuild(StoreFile file, const std::filesystem::path& path, shell::MessageArgs& failure) {
    const auto& definition = storeFileDefinition(file);
    const std::string damaged = schemaOf(file);
    const auto fresh = std::filesystem::path(path.string() + ".rebuild");
    bool ok = true;
    const auto failed = [&] {
        if (ok) {
            failure = storeErrorArgs(failure.file);
        }
        return false;
    };
    const auto run = [&](const std::string& sql) {
        return ok && (execute(m_db, sql) == SQLITE_OK || failed());
    };
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored);
    {
        Statement attachFresh(m_db, "ATTACH DATABASE ?1 AS rebuild KEY ?2");
        attachFresh.bind(1, fileUri(fresh, AccessMode::ReadWrite));
        attachFresh.bind(2, definition.encrypted ? m_store.dataKey() : std::string());
        if (attachFresh.step() != SQLITE_DONE) {
            return failed();
        }
    }
    ok = run("BEGIN");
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
        ok = ok && (rc == SQLITE_DONE || failed());
    }
    for (const auto& [name, sql] : tables) {
        ok = run(replaceAll(sql, "CREATE TABLE " + name, "CREATE TABLE rebuild." + name));
        ok = run("INSERT INTO rebuild." + name + " SELECT * FROM " + damaged + "." + name + " NOT INDEXED");
    }
    for (const auto& sql : indexes) {
        std::string qualified = replaceAll(sql, "CREATE UNIQUE INDEX ", "CREATE UNIQUE INDEX rebuild.");
        if (qualified == sql) {
            qualified = replaceAll(sql, "CREATE INDEX ", "CREATE INDEX rebuild.");
        }
        ok = run(qualified);
    }
    ok = ok ? run("COMMIT") : (execute(m_db, "ROLLBACK"), false);
    m_preparedReads.clear();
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
    if (ignored) {
        failure.errorText = ignored.message();
        failure.errorCode = ignored.value();
    }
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
    Statement exists(m_db,
                     "SELECT count(*) FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1");
    exists.bind(1, table.sqlName);
    if (exists.step() != SQLITE_ROW) {
        reporter().openFailed(storeErrorArgs(table.messageName));
        return false;
    }
    const bool tableExists = exists.integer(0) > 0;
    exists.reset(); // a statement left on its row keeps a read snapshot that a later write could not use
    const bool writable = fileState == FileState::Open;
    if (!tableExists) {
        if (!reporter().mayCreate(table.messageName)) {
            return false;
        }
        if (!writable || !createTable(table, schema)) {
            auto args = storeErrorArgs(table.messageName);
            if (!writable) {
                args = messageArgs("the file is read-only", SQLITE_READONLY);
            }
            reporter().creationFailed(args);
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
        reporter().layoutDiffers(
            messageArgs("the stored layout differs from the declared one", LayoutDiffers));
        return false;
    }
    if (version < table.version && (!writable || !migrateTable(table, schema, version))) {
        reporter().layoutDiffers(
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
    bool ok =
        execute(m_db, "CREATE TABLE IF NOT EXISTS " + schema +
                          ".qv_meta (TableName TEXT PRIMARY KEY, Version INTEGER NOT NULL)") == SQLITE_OK;
    ok = ok && execute(m_db, createTableSql(table, schema)) == SQLITE_OK;
    for (const auto& sql : createIndexSql(table, schema)) {
        ok = ok && execute(m_db, sql) == SQLITE_OK;
    }
    for (const auto& sql : table.companionTables) {
        ok = ok && execute(m_db, replaceAll(sql, "{S}", schema)) == SQLITE_OK;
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

// A write of Locations checks its category against Categories, also inside the transaction, where
// no file can be attached any more: Categories opens with it.
bool Session::openAllUsedTables() {
    const bool checksCategories = m_locations->isUsed();
    if (checksCategories) {
        m_categories->open();
    }
    bool ok = true;
    for (TableBase* table :
         std::initializer_list<TableBase*>{m_locations.get(), m_categories.get(), m_catHtml.get(),
                                           m_history.get(), m_configuration.get(), m_olderLocations.get()}) {
        if (table->isUsed()) {
            ok = table->ensureOpen() && ok;
        }
    }
    if (checksCategories) {
        m_categories->close();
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
    setLockWait(wait);
    bool locked = beginWriting(std::chrono::steady_clock::now() + wait);
    if (locked && !m_carryingOnCascades && cascadesRecordedInTransaction()) {
        execute(m_db, "ROLLBACK");
        (void)carryOnPendingCascades(*this);
        locked = beginWriting(std::chrono::steady_clock::now() + wait);
    }
    setLockWait(std::chrono::milliseconds(LockWaitMilliseconds));
    if (!locked) {
        m_store.errors().raise(shell::msg::TransactionCancelled, storeErrorArgs(messageFile));
        return false;
    }
    ++m_transactionDepth;
    return true;
}

// BEGIN IMMEDIATE takes every file's write lock before anything is read, so that waiting for other
// writers cannot leave the transaction on an outdated snapshot. It fails on a read-only file, and
// then each writable file is locked in turn, starting over when a snapshot went stale meanwhile.
bool Session::beginWriting(std::chrono::steady_clock::time_point deadline) {
    const bool anyReadOnly = std::any_of(m_files.begin(), m_files.end(), [](const auto& entry) {
        return entry.second.state == FileState::ReadOnly;
    });
    if (!anyReadOnly) {
        return execute(m_db, "BEGIN IMMEDIATE") == SQLITE_OK;
    }
    do {
        if (execute(m_db, "BEGIN") != SQLITE_OK) {
            return false;
        }
        if (lockWritableFiles()) {
            return true;
        }
        execute(m_db, "ROLLBACK");
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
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
    // Keys dropped in this transaction mean a large one.
    const bool bulk = m_dropped.table != nullptr;
    const StoreFile bulkFile = bulk ? m_dropped.table->file : StoreFile::Data;
    if (!rebuildDroppedKeys() || execute(m_db, "COMMIT") != SQLITE_OK) {
        execute(m_db, "ROLLBACK");
        endTransaction();
        return false;
    }
    endTransaction();
    if (bulk) {
        checkpoint(bulkFile);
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
        // Rolling back undoes dropping keys as well as building them, and any category added.
        if (m_dropped.table != nullptr) {
            m_dropped.createSql = missingKeys(*m_dropped.table);
        }
        forgetCategories();
    } else {
        execute(m_db, "ROLLBACK");
        endTransaction();
    }
}

void Session::endTransaction() {
    m_dropped = {};
    m_bulk.inserted = 0;
    m_bulk.threshold = 0;
    m_bulk.keysKept = false;
    forgetCategories();
}

// ---- bulk inserts ----

bool Session::startBulk(TableBase& table, std::int64_t minimumRows) {
    if (m_bulk.table != nullptr) {
        return false;
    }
    m_bulk = {.table = &table, .minimumRows = std::max<std::int64_t>(minimumRows, 1)};
    setCacheSize(table.definition().file, BulkCacheKiB);
    return true;
}

// A failure to build the keys here is met again, and reported, when the transaction commits.
void Session::endBulk() {
    if (m_transactionDepth > 0) {
        (void)rebuildDroppedKeys();
    }
    const auto* bulkTable = std::exchange(m_bulk, {}).table;
    if (bulkTable != nullptr) {
        setCacheSize(bulkTable->definition().file, usualCacheKiB(bulkTable->definition().file));
    }
    forgetCategories();
}

void Session::noteInserted(TableBase& table) {
    if (m_bulk.table != &table || m_transactionDepth == 0 || m_bulk.keysKept ||
        !m_dropped.createSql.empty()) {
        return;
    }
    if (m_bulk.threshold == 0) {
        m_bulk.threshold = bulkThreshold(table);
    }
    if (++m_bulk.inserted >= m_bulk.threshold) {
        m_bulk.keysKept = !dropSecondaryKeys(table);
    }
}

// The highest row id stands in for the number of rows: it is found without reading the table.
std::int64_t Session::bulkThreshold(TableBase& table) {
    Statement highest(m_db, "SELECT max(Id) FROM " + table.qualifiedName());
    const std::int64_t rows = highest.step() == SQLITE_ROW ? highest.integer(0) : 0;
    return std::max(m_bulk.minimumRows, rows / 4);
}

// Drops the keys that allow duplicates; the unique ones stay and go on refusing duplicates. A
// reader still running on this connection keeps a key from being dropped: those stay in place.
bool Session::dropSecondaryKeys(TableBase& table) {
    const auto& definition = table.definition();
    const std::string schema = schemaOf(definition.file);
    const auto createSql = createIndexSql(definition, schema);
    // The dropped pages hold copies of rows that stay stored: clearing them would be wasted work.
    const bool cleared = secureDelete(schema);
    execute(m_db, "PRAGMA " + schema + ".secure_delete = OFF");
    for (std::size_t i = 0; i < definition.keys.size(); ++i) {
        if (definition.keys[i].unique) {
            continue;
        }
        if (execute(m_db, "DROP INDEX IF EXISTS " + schema + "." +
                              indexName(definition, definition.keys[i])) != SQLITE_OK) {
            break;
        }
        m_dropped.createSql.push_back(createSql[i]);
    }
    execute(m_db, "PRAGMA " + schema + ".secure_delete = " + (cleared ? "ON" : "OFF"));
    if (m_dropped.createSql.empty()) {
        return false;
    }
    m_dropped.table = &definition;
    return true;
}

bool Session::secureDelete(const std::string& schema) {
    Statement setting(m_db, "PRAGMA " + schema + ".secure_delete");
    return setting.step() == SQLITE_ROW && setting.integer(0) != 0;
}

bool Session::rebuildDroppedKeys() {
    auto& pending = m_dropped.createSql;
    if (pending.empty()) {
        return true;
    }
    const StoreFile file = m_dropped.table->file;
    setCacheSize(file, KeyBuildCacheKiB);
    bool ok = true;
    while (ok && !pending.empty()) {
        ok = execute(m_db, pending.front()) == SQLITE_OK;
        if (ok) {
            pending.erase(pending.begin());
        }
    }
    setCacheSize(file, usualCacheKiB(file));
    return ok;
}

std::vector<std::string> Session::missingKeys(const TableDefinition& table) {
    const std::string schema = schemaOf(table.file);
    Statement stored(m_db,
                     "SELECT name FROM " + schema + ".sqlite_master WHERE type = 'index' AND tbl_name = ?1");
    stored.bind(1, table.sqlName);
    std::set<std::string> present;
    while (stored.step() == SQLITE_ROW) {
        present.insert(stored.text(0));
    }
    const auto createSql = createIndexSql(table, schema);
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < table.keys.size(); ++i) {
        if (!present.contains(indexName(table, table.keys[i]))) {
            missing.push_back(createSql[i]);
        }
    }
    return missing;
}

// After a large commit the write-ahead log is as large as what the commit wrote: copy it into the
// file and cut it back. Readers of other users are not waited for; they only keep it longer.
void Session::checkpoint(StoreFile file) {
    setLockWait(std::chrono::milliseconds(0));
    execute(m_db, "PRAGMA " + schemaOf(file) + ".wal_checkpoint(TRUNCATE)");
    setLockWait(std::chrono::milliseconds(LockWaitMilliseconds));
}

void Session::setLockWait(std::chrono::milliseconds limit) {
    m_lockWait.limit = limit;
    sqlite3_busy_handler(m_db, waitForLock, &m_lockWait);
}

int Session::usualCacheKiB(StoreFile file) const {
    const bool bulk = m_bulk.table != nullptr && m_bulk.table->definition().file == file;
    const auto writes = m_largeWrites.find(file);
    return bulk || (writes != m_largeWrites.end() && writes->second > 0) ? BulkCacheKiB : cacheKiB(file);
}

void Session::setCacheSize(StoreFile file, int kibibytes) {
    execute(m_db, "PRAGMA " + schemaOf(file) + ".cache_size = -" + std::to_string(kibibytes));
}

void Session::beginLargeRead(StoreFile file) {
    if (m_largeReads[file]++ == 0) {
        setCacheSize(file, LargeReadCacheKiB);
        // The pages given up return to the system instead of waiting in the heap beside the read.
        malloc_trim(0);
    }
}

void Session::endLargeRead(StoreFile file) {
    if (--m_largeReads[file] == 0) {
        setCacheSize(file, usualCacheKiB(file));
    }
}

void Session::beginLargeWrites(StoreFile file) {
    if (m_largeWrites[file]++ == 0 && m_largeReads[file] == 0) {
        setCacheSize(file, usualCacheKiB(file));
    }
}

void Session::endLargeWrites(StoreFile file) {
    if (--m_largeWrites[file] == 0 && m_largeReads[file] == 0) {
        setCacheSize(file, usualCacheKiB(file));
    }
}

Statement& Session::preparedRead(const std::string& sql) {
    auto& statement = m_preparedReads[sql];
    if (!statement.valid()) {
        statement = Statement(m_db, sql);
    }
    statement.reset();
    return statement;
}

void Session::noteCascadeTableOpened() {
    if (m_cascadesLookedFor || m_carryingOnCascades || m_transactionDepth > 0) {
        return;
    }
    m_cascadesLookedFor = true;
    if (cascadesRecordedOnDisk()) {
        (void)carryOnPendingCascades(*this);
    }
}

bool Session::cascadesRecordedInTransaction() {
    const auto found = m_files.find(StoreFile::Categories);
    if (found == m_files.end() || found->second.state != FileState::Open) {
        return false;
    }
    Statement recorded(m_db, "SELECT 1 FROM " + schemaOf(StoreFile::Categories) + "." + CascadeTableName +
                                 " LIMIT 1");
    return recorded.valid() && recorded.step() == SQLITE_ROW;
}

// Looked up through a connection of its own when Categories is not attached yet: Locations and the
// fragments are read without it, and a look at the record must not run the checks of an open.
bool Session::cascadesRecordedOnDisk() const {
    const auto found = m_files.find(StoreFile::Categories);
    if (found != m_files.end() && found->second.state == FileState::Open) {
        return const_cast<Session*>(this)->cascadesRecordedInTransaction();
    }
    const auto path = pathOf(StoreFile::Categories);
    if (isUnwritten(path) || opensReadOnly(path)) {
        return false;
    }
    sqlite3* db = nullptr;
    const bool opened =
        sqlite3_open_v2(fileUri(path, AccessMode::ReadWrite).c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    bool recorded = false;
    if (opened) {
        sqlite3_busy_timeout(db, LockWaitMilliseconds);
        Statement look(db, std::string("SELECT 1 FROM ") + CascadeTableName + " LIMIT 1");
        recorded = look.valid() && look.step() == SQLITE_ROW;
    }
    sqlite3_close_v2(db);
    return recorded;
}

bool Session::categoriesLocked() const {
    const auto found = m_files.find(StoreFile::Categories);
    return found != m_files.end() && found->second.state == FileState::Open;
}

bool Session::isKnownCategory(std::string_view category) {
    if (m_bulk.table == nullptr || m_transactionDepth == 0 || !categoriesLocked()) {
        return false;
    }
    foldKeyInto(category, m_categoryKey);
    return m_knownCategories.contains(m_categoryKey);
}

void Session::rememberCategory(std::string_view category) {
    if (m_bulk.table == nullptr || m_transactionDepth == 0 || !categoriesLocked()) {
        return;
    }
    foldKeyInto(category, m_categoryKey);
    m_knownCategories.insert(m_categoryKey);
}

} // namespace qv::store
