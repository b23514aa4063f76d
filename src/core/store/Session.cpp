#include "store/Session.h"

#include "store/CategoryCascade.h"
#include "store/DataFileFormat.h"
#include "store/FolderWork.h"
#include "store/HeldLocks.h"
#include "store/OrderedRows.h"
#include "store/RecordLayout.h"
#include "store/StoreFileAccess.h"
#include "store/Table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

namespace qv::store {
namespace {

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

} // namespace

Session::Session(Store& store)
    : m_store(store)
    , m_directory(store.directory())
    , m_frameworkReporter(std::make_unique<FrameworkOpenReporter>(store.errors())) {
    // A session belongs to one thread at a time, so the connection needs no mutex of its own.
    sqlite3_open_v2(":memory:", &m_db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    setLockWait(std::chrono::milliseconds(LockWaitMilliseconds));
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
    keepLogsForOthers();
    for (const auto& entry : m_files) {
        unwatchLocks(entry.first);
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

Session::FileState Session::attach(StoreFile file, bool readOnly, bool folderLocked) {
    const auto& definition = storeFileDefinition(file);
    const auto path = pathOf(file);
    const auto format = definition.encrypted ? m_store.attachedFormatOf(path) : StoredFormat::Current;
    const auto as = [&](AccessMode mode) {
        // Nobody puts the encrypted file under another key while it is being attached (DataFileRekey);
        // once attached, this connection keeps such a change off.
        std::optional<DirectoryLock> attaching;
        if (definition.encrypted && !folderLocked) {
            attaching.emplace(path.parent_path().empty() ? "." : path.parent_path(),
                              DirectoryLock::Kind::Shared);
        }
        return attachStoreFile(m_db, fileUri(path, mode), definition.schemaAlias,
                               definition.encrypted ? m_store.dataKey() : std::string(), format);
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
    unwatchLocks(file);
    if (found->second.state == FileState::Open) {
        keepLogOpenForOthers(m_db, schemaOf(file).c_str(), m_directory);
    }
    execute(m_db, "DETACH DATABASE " + schemaOf(file));
    m_files.erase(found);
}

Session::FileState Session::attachFile(StoreFile file) {
    auto& attached = m_files[file];
    if (attached.state != FileState::Closed) {
        return attached.state;
    }
    const auto path = pathOf(file);
    // No program replaces data files in the folder (a repair, a copy from an older version) while
    // this one opens or creates one, and what an ended one left half done is finished first.
    FolderShare sharing(path.parent_path().empty() ? "." : path.parent_path(),
                        std::chrono::milliseconds(LockWaitMilliseconds));
    if (!sharing.held()) {
        attached.state = FileState::Failed;
        reporter().openFailed({.file = path.filename().string(),
                               .errorText = "another program is replacing the data files of the folder",
                               .errorCode = SQLITE_BUSY});
        return FileState::Failed;
    }
    if (!m_store.wasAttached(path) &&
        formatOfDataFile(path, m_store.ownerPassword()) != tps::FileFormat::Other) {
        attached.state = FileState::OlderFormat;
        return attached.state;
    }
    m_store.noteUsing(path);
    m_sharing = &sharing;
    const auto state = attachSharing(file, path);
    m_sharing = nullptr;
    return state;
}

Session::FileState Session::attachSharing(StoreFile file, const std::filesystem::path& path) {
    auto& attached = m_files[file];
    if (storeFileDefinition(file).encrypted && !m_store.wasAttached(path)) {
        (void)m_store.bringToCurrentFormat(path);
    }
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

bool Session::releaseFile(StoreFile file) {
    const std::initializer_list<TableBase*> tables = {m_locations.get(),     m_categories.get(),
                                                      m_catHtml.get(),       m_history.get(),
                                                      m_configuration.get(), m_olderLocations.get()};
    if (m_transactionDepth > 0 || std::any_of(tables.begin(), tables.end(), [file](TableBase* table) {
            return table->definition().file == file && table->isUsed();
        })) {
        return false;
    }
    for (TableBase* table : tables) {
        if (table->definition().file == file) {
            table->forgetOpen();
        }
    }
    detach(file);
    return true;
}

bool Session::createFile(StoreFile file, const std::filesystem::path& path) {
    auto& attached = m_files[file];
    attached.state = attach(file, false, true);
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
    // A file that the key does not open (another owner password, a start-up password not given) or
    // that is no database at all is left as it is: a repair would read nothing and put that in its place.
    const bool notOpenedByTheKey = (sqlite3_extended_errcode(m_db) & 0xFF) == SQLITE_NOTADB;
    const bool damaged = attached.state != FileState::Failed && !notOpenedByTheKey;
    auto args = storeErrorArgs(messageFile);
    if (!damaged) {
        detach(file);
        reporter().openFailed(args);
        m_files[file].state = FileState::Failed;
        return false;
    }
    reporter().damageFound(messageFile, m_findings[file]);
    if (!reporter().keysDamaged(messageFile)) {
        m_files[file].state = FileState::Failed;
        return false;
    }
    shell::MessageArgs failed{.file = messageFile};
    const auto rebuilt = readOnly ? Rebuilt::Failed : rebuild(file, path, failed);
    if (rebuilt != Rebuilt::Done) {
        if (readOnly) {
            failed.errorText = "the file is read-only";
            failed.errorCode = SQLITE_READONLY;
        }
        rebuilt == Rebuilt::Declined ? reporter().salvageDeclined(failed) : reporter().rebuildFailed(failed);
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
    // The first read opens the log and takes the locks that are looked after from then on.
    Statement probe(m_db, "SELECT count(*) FROM " + schemaOf(file) + ".sqlite_master");
    (void)probe.step();
    probe.reset();
    watchLocks(file);
    return state;
}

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
    if (!keepLocks()) {
        return false;
    }
    openAllUsedTables();
    commitCategoriesFirst();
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
    // Without its locks the transaction may have met another writer's: it is not committed.
    if (HeldLocks::ofThisProcess().check() != m_lockGeneration) {
        execute(m_db, "ROLLBACK");
        endTransaction();
        m_store.errors().raise(shell::msg::TransactionCancelled,
                               {.errorText = "the locks on the data files were lost during the change",
                                .errorCode = SQLITE_PROTOCOL});
        (void)keepLocks();
        return false;
    }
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

void Session::setLockWait(std::chrono::milliseconds limit) {
    m_lockWait.limit = limit;
    sqlite3_busy_handler(m_db, waitForLock, &m_lockWait);
}

Statement& Session::preparedRead(const std::string& sql) {
    auto& statement = m_preparedReads[sql];
    if (!statement.valid()) {
        statement = Statement(m_db, sql);
    }
    statement.reset();
    return statement;
}

} // namespace qv::store
