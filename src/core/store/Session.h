#pragma once

#include "store/OpenReporter.h"
#include "store/Records.h"
#include "store/Sqlite.h"
#include "store/Store.h"
#include "store/StoreResult.h"
#include "store/TableDefinition.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qv::store {

class FolderShare;
template <class R> class Table;
class TableBase;

// How long a session waits for another user's lock, and since when it has been waiting.
struct LockWait {
    std::chrono::milliseconds limit{0};
    std::chrono::steady_clock::time_point started;
};

// One user's connection to the store files: a window, a batch run, or qv. Tables are opened
// (counted) by the user and attached physically on their first use. A session belongs to one
// thread at a time.
//
// Session.cpp holds the connection, its attached files and its transactions; the damage checks and
// rebuilds are in SessionFileChecks.cpp, the tables' creation and upgrades in SessionSchema.cpp, bulk
// inserts and page-cache sizes in SessionBulkWrites.cpp, the category cascades and the categories
// a bulk insert has seen in SessionCategories.cpp, and the watch over the files' locks in
// SessionLocks.cpp.
class Session final {
public:
    explicit Session(Store& store);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Store& store() { return m_store; }
    shell::ErrorManager& errors() { return m_store.errors(); }

    Table<LocationsRecord>& locations();
    Table<CategoriesRecord>& categories();
    Table<CatHtmlRecord>& catHtml();
    Table<HistoryRecord>& history();
    Table<ConfigurationRecord>& configuration();
    Table<OlderLocationsRecord>& olderLocations();

    // Lets go of a file that no table of this session uses, so that it can be replaced (keyed
    // anew); its next use attaches it again. False while a table of it is used or a transaction runs.
    bool releaseFile(StoreFile file);

    // The older locations file is named at run time (the old-database import chooses it).
    void setOlderLocationsFile(const std::filesystem::path& path);

    // Write transactions. Nested calls become savepoints. begin() waits at most `wait` for other
    // writers; it reports message 21 naming `messageFile` when it cannot frame the transaction.
    [[nodiscard]] bool begin(std::chrono::milliseconds wait = std::chrono::seconds(10),
                             const std::string& messageFile = {});
    [[nodiscard]] bool commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }

    // The session's connection, for readers that build their own queries (lists, filters).
    // Tables must be physically open first (see Table::ensureOpen).
    sqlite3* connection() { return m_db; }

    // Who reports what goes wrong while files and tables are opened; nothing restores the framework's
    // messages. The reporter must outlive its use.
    void setOpenReporter(OpenReporter* reporter);
    OpenReporter& reporter();
    std::string schemaOf(StoreFile file) const;

    // Used by the tables: attaches the file of a table and brings the table to its current layout.
    // OlderFormat: the file is a data file of an older version, left as it is until it is copied over.
    enum class FileState { Closed, Open, ReadOnly, Failed, OlderFormat };
    FileState attachFile(StoreFile file);
    // The file's damage check, on an attached file: what it found wrong (nothing when sound).
    std::vector<std::string> damageFindings(StoreFile file, OwedCheck kind = OwedCheck::Full);
    // An error that tells of damage: the file is checked at its next open.
    void noteDamageSeen(StoreFile file);
    // A read that failed half-way is told with the store's error and the file's name.
    void reportReadFailure(StoreFile file);
    std::filesystem::path pathOf(StoreFile file) const;
    bool prepareTable(const TableDefinition& table, FileState fileState);
    bool openAllUsedTables();

    // Used by BulkInsert and by the tables as they write.
    bool startBulk(TableBase& table, std::int64_t minimumRows);
    void endBulk();
    void noteInserted(TableBase& table);
    // Whether keys dropped for a bulk insert are to be built again before the transaction commits.
    bool keysDropped() const { return !m_dropped.createSql.empty(); }
    // Categories found by the category check, remembered only while a bulk insert holds the write
    // lock on Categories: then nobody else can change them, and changes of our own forget them.
    bool isKnownCategory(std::string_view category);
    void rememberCategory(std::string_view category);
    void forgetCategories() { m_knownCategories.clear(); }

    // Category cascades that a stopped program left recorded are carried on before this session
    // first uses Locations, Categories or CatHTML, and before each write transaction; the cascade's
    // own transactions run within CarryingOnCascades.
    void noteCascadeTableOpened();
    class CarryingOnCascades final {
    public:
        explicit CarryingOnCascades(Session& session)
            : m_session(session)
            , m_before(std::exchange(session.m_carryingOnCascades, true)) {}
        ~CarryingOnCascades() { m_session.m_carryingOnCascades = m_before; }
        CarryingOnCascades(const CarryingOnCascades&) = delete;
        CarryingOnCascades& operator=(const CarryingOnCascades&) = delete;

    private:
        Session& m_session;
        bool m_before;
    };

    // Before a read: when this process was found to have lost its locks on the files, they are
    // attached again first (see HeldLocks).
    void reopenIfLocksLost();
    // Before a write outside a transaction (a transaction looks when it begins): looks whether the
    // locks are still held and takes them again. False when the files may not be used any more.
    bool keepLocks();

    // Used by large reads, which read every page once: meanwhile the file's page cache gives its
    // memory to the read. Calls nest.
    void beginLargeRead(StoreFile file);
    void endLargeRead(StoreFile file);
    // A run of many write transactions that add records with their keys live keeps the page cache
    // of a bulk insert between them.
    void beginLargeWrites(StoreFile file);
    void endLargeWrites(StoreFile file);

    // A read statement prepared once per session and kept for the next read of its kind. It comes
    // reset; whoever steps it resets it again before anything else may run it.
    Statement& preparedRead(const std::string& sql);

private:
    struct AttachedFile {
        FileState state = FileState::Closed;
        std::filesystem::path watched; // when its locks are looked after (HeldLocks)
    };

    // `folderLocked`: the caller holds the folder's lock already (making the file).
    FileState attach(StoreFile file, bool readOnly, bool folderLocked = false);
    FileState attachSharing(StoreFile file, const std::filesystem::path& path);
    bool createFile(StoreFile file, const std::filesystem::path& path);
    bool openExistingFile(StoreFile file, const std::filesystem::path& path);
    FileState finishAttaching(StoreFile file);
    bool verifyAttached(StoreFile file, const std::filesystem::path& path);
    enum class Rebuilt { Done, Failed, Declined };
    Rebuilt rebuild(StoreFile file, const std::filesystem::path& path, shell::MessageArgs& failure);
    bool waitUntilNobodyElseUses(const std::filesystem::path& path);
    bool lockWritableFiles();
    bool beginWriting(std::chrono::steady_clock::time_point deadline);
    void detach(StoreFile file);
    bool createTable(const TableDefinition& table, const std::string& schema);
    bool migrateTable(const TableDefinition& table, const std::string& schema, int fromVersion);
    shell::MessageArgs storeErrorArgs(const std::string& file) const;
    void endTransaction();
    std::int64_t bulkThreshold(TableBase& table);
    bool dropSecondaryKeys(TableBase& table);
    bool secureDelete(const std::string& schema);
    bool rebuildDroppedKeys();
    std::vector<std::string> missingKeys(const TableDefinition& table);
    void checkpoint(StoreFile file);
    bool cascadesRecordedOnDisk() const;
    bool cascadesRecordedInTransaction();
    void setCacheSize(StoreFile file, int kibibytes);
    void giveUpCache(StoreFile file, int kibibytes);
    int usualCacheKiB(StoreFile file) const;
    void setLockWait(std::chrono::milliseconds limit);
    bool categoriesLocked() const;
    void commitCategoriesFirst();
    void watchLocks(StoreFile file);
    void unwatchLocks(StoreFile file);
    void keepLogsForOthers();
    void reopenFiles(std::uint64_t generation);

    struct BulkState {
        TableBase* table = nullptr;
        std::int64_t minimumRows = 0;
        std::int64_t inserted = 0;  // rows added to the table in the current transaction
        std::int64_t threshold = 0; // 0 until worked out for the current transaction
        bool keysKept = false;      // dropping the keys failed in this transaction
    };
    // Keys dropped for a bulk insert in the current transaction, built again before it commits.
    struct DroppedKeys {
        const TableDefinition* table = nullptr;
        std::vector<std::string> createSql; // still to be built
    };

    Store& m_store;
    std::filesystem::path m_directory; // the store's, kept for the close: a session may outlive it
    std::unique_ptr<FrameworkOpenReporter> m_frameworkReporter;
    OpenReporter* m_reporter = nullptr;
    sqlite3* m_db = nullptr;
    std::map<StoreFile, AttachedFile> m_files;
    std::map<StoreFile, std::vector<std::string>> m_findings; // of the last check as the file opened
    std::filesystem::path m_olderFile;
    int m_transactionDepth = 0;
    std::uint64_t m_lockGeneration = 0;
    FolderShare* m_sharing = nullptr; // held while a file is attached
    LockWait m_lockWait;
    std::map<StoreFile, int> m_largeReads;
    std::map<StoreFile, int> m_largeWrites;
    std::map<std::string, Statement> m_preparedReads;
    BulkState m_bulk;
    DroppedKeys m_dropped;
    std::unordered_set<std::string> m_knownCategories;
    bool m_cascadesLookedFor = false;
    bool m_carryingOnCascades = false;
    std::string m_categoryKey;
    std::unique_ptr<Table<LocationsRecord>> m_locations;
    std::unique_ptr<Table<CategoriesRecord>> m_categories;
    std::unique_ptr<Table<CatHtmlRecord>> m_catHtml;
    std::unique_ptr<Table<HistoryRecord>> m_history;
    std::unique_ptr<Table<ConfigurationRecord>> m_configuration;
    std::unique_ptr<Table<OlderLocationsRecord>> m_olderLocations;
};

// A write transaction that rolls back unless committed.
class Transaction final {
public:
    explicit Transaction(Session& session, std::chrono::milliseconds wait = std::chrono::seconds(10),
                         const std::string& messageFile = {})
        : m_session(session)
        , m_active(session.begin(wait, messageFile)) {}
    ~Transaction() {
        if (m_active) {
            m_session.rollback();
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool active() const { return m_active; }
    [[nodiscard]] bool commit() {
        m_active = false;
        return m_session.commit();
    }

private:
    Session& m_session;
    bool m_active;
};

} // namespace qv::store
