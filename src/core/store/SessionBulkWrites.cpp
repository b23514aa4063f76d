#include "store/Session.h"

#include "store/StoreFileAccess.h"
#include "store/Table.h"

#include <malloc.h>

#include <algorithm>
#include <set>

// Bulk inserts (keys dropped and built again at the commit) and the page cache each kind of work gets.
namespace qv::store {
namespace {

// Page cache per file and session. Every window has a session, and most of them only page through
// lists, read one record at a time or scan (which reads each page once): they keep a small cache.
// A bulk insert, whose unique key takes entries all over the file, has the large one while it runs.
constexpr int DataCacheKiB = 16 * 1024;
constexpr int OtherCacheKiB = 8 * 1024;
constexpr int BulkCacheKiB = 128 * 1024;
// Building a key sorts all its entries in memory; meanwhile the cache holds little more than the
// pages being read and written (a key's pages are written in their order, once each).
constexpr int KeyBuildCacheKiB = 8 * 1024;
// While a large read runs, the cache holds little more than the pages being read.
constexpr int LargeReadCacheKiB = 2 * 1024;

int cacheKiB(StoreFile file) {
    return file == StoreFile::Data ? DataCacheKiB : OtherCacheKiB;
}

} // namespace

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
    giveUpCache(file, KeyBuildCacheKiB);
    bool ok = true;
    while (ok && !pending.empty()) {
        ok = execute(m_db, pending.front()) == SQLITE_OK;
        if (ok) {
            pending.erase(pending.begin());
        }
    }
    setCacheSize(file, usualCacheKiB(file));
    // The sorts' memory, freed in many small pieces, goes back to the system too.
    malloc_trim(0);
    return ok;
}

// The bulk insert's cache is full of changed pages, which a smaller cache cannot let go of: they
// are written to the log first, as the commit would write them (uncommitted, they are part of the
// transaction and go with it if it is rolled back), and the memory of the pages given up returns
// to the system before the sorts take theirs.
void Session::giveUpCache(StoreFile file, int kibibytes) {
    setCacheSize(file, kibibytes);
    (void)sqlite3_db_cacheflush(m_db);
    malloc_trim(0);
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

} // namespace qv::store
