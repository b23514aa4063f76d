#pragma once

#include "store/OrderedRows.h"
#include "store/RecordLayout.h"
#include "store/Session.h"
#include "store/StoreResult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::store {

// What a read covers and in which order.
template <class R> struct ReadRequest {
    int key = 0;
    bool backward = false;
    // Start at the first record whose key is at or after the key of *from in the reading direction.
    const R* from = nullptr;
    // Limit the read to records whose first `rangeComponents` key components equal those of *range.
    const R* range = nullptr;
    int rangeComponents = 0;
    // An extra condition over the table (alias "T") and what `join` brings in, with its parameters.
    std::string join;
    std::string where;
    std::vector<SqlValue> parameters;
    // At most this much of the records read is held in memory at a time.
    std::size_t memoryBudget = OrderedRows::DefaultMemoryBudget;
    // At most this many records (0: all of them).
    std::size_t limit = 0;
};

class TableBase;

// Reads records in key order, one at a time, within one read snapshot. Within it every record the
// key lists is stored: one that is not tells of a damaged key, reported at the end of the read.
template <class R> class Cursor final {
public:
    Cursor() = default;
    // `keyDamaged`: the key was found not to list every record, which was told already; the read
    // yields what the key lists and then fails.
    Cursor(std::unique_ptr<OrderedRows> rows, TableBase& table, bool keyDamaged = false)
        : m_rows(std::move(rows))
        , m_table(&table)
        , m_keyDamaged(keyDamaged) {}
    bool valid() const { return m_rows != nullptr; }
    // False at the end of the read or on an error (see result()).
    bool next(R& record);
    StoreResult result() const { return m_result; }

private:
    std::unique_ptr<OrderedRows> m_rows;
    TableBase* m_table = nullptr;
    bool m_keyDamaged = false;
    StoreResult m_result = StoreResult::Ok;
};

// The parts of a table object that do not depend on its record type.
class TableBase {
public:
    TableBase(Session& session, const TableDefinition& definition);
    virtual ~TableBase() = default;
    TableBase(const TableBase&) = delete;
    TableBase& operator=(const TableBase&) = delete;

    // Marks the table used by the caller; the file is attached at the first read or write.
    void open() { ++m_uses; }
    void close();
    bool isUsed() const { return m_uses > 0; }
    // The lazy physical open. False (with the message shown) when the table cannot be used.
    bool ensureOpen();
    // The same before a write.
    bool ensureOpenForWriting();
    bool isReadOnly() const { return m_state == State::ReadOnly; }
    // The session let go of the table's file (Session::releaseFile): the next use opens it again.
    void forgetOpen();

    // Locations on a writable file keep the search index in step with every write. A location's
    // words are taken out while it still holds them and put back once it changed; the cascades,
    // which change many locations with one statement, do so for all of them at once.
    bool isSearchIndexed() const { return m_searchIndexed; }
    [[nodiscard]] bool removeFromSearch(std::int64_t rowId);
    [[nodiscard]] bool removeFromSearch(const std::vector<std::int64_t>& rowIds);
    [[nodiscard]] bool addStoredToSearch(const std::vector<std::int64_t>& rowIds);

    // Whether a key of the table still lists one of `ids` although no record of that id is stored:
    // the key is damaged, not the record deleted (a delete takes the record out of every key).
    bool keysListMissing(const std::vector<std::int64_t>& ids);
    // The read failure of such a key, with the file's name; the file is checked at its next open.
    StoreResult reportKeysListMissing();
    // Whether the key `key` lists every record it should, each once, looked at in one statement for
    // tables of up to MostRecordsCompared records (a whole read of a bigger one would pay for a
    // second look at every record). A key that does not is reported as damage.
    static constexpr std::int64_t MostRecordsCompared = 20000;
    bool keyListsEveryRecord(int key);

    const TableDefinition& definition() const { return m_definition; }
    std::string qualifiedName() const;
    Session& session() { return m_session; }
    const std::string& messageName() const { return m_definition.messageName; }

protected:
    // The statements a table runs again and again, prepared once each.
    enum Slot : std::size_t {
        FetchById,
        Insert,
        Update,
        UpdateChecked,
        Delete,
        SearchAdd,
        SearchRemove,
        SearchStored,
        FirstFetch
    };
    static std::size_t fetchSlot(int key, bool useIndex) {
        return FirstFetch + static_cast<std::size_t>(key) * 2 + (useIndex ? 1 : 0);
    }
    template <class BuildSql> Statement& prepared(std::size_t slot, BuildSql buildSql) {
        auto& statement = m_prepared[slot];
        if (!statement.valid()) {
            statement = Statement(m_session.connection(), buildSql());
        }
        statement.reset();
        return statement;
    }
    StoreResult failure(int message, const std::string& detail = {});
    // The same without the message.
    StoreResult quietFailure();
    void reportDuplicate();
    void reportDuplicateChange();
    std::vector<std::string> recordColumns() const;
    std::string selectList() const;
    std::unique_ptr<OrderedRows> orderedRows(std::size_t memoryBudget);
    std::string keyWhere(const KeyDefinition& key, int components) const;
    std::string fetchSql(const KeyDefinition& key, bool useIndex) const;
    std::string insertSql() const;
    std::string updateSql(bool checkRevision) const;
    void noteChanged();
    [[nodiscard]] bool addToSearch(const LocationsRecord& record);
    // A transaction of the write's own where the caller has none, so that the record and the search
    // index change together.
    std::unique_ptr<Transaction> searchTransaction();

    Session& m_session;
    const TableDefinition& m_definition;
    // Per key, the column number of each component.
    std::vector<std::vector<std::size_t>> m_keyColumns;
    // The key values bound to the statement being run.
    std::vector<std::string> m_keyTexts;
    std::vector<std::int64_t> m_keyIntegers;
    bool m_searchIndexed = false;

private:
    enum class State { NotOpen, Opening, Open, ReadOnly, Failed };
    int m_uses = 0;
    State m_state = State::NotOpen;
    std::vector<Statement> m_prepared;
};

// Keeps a table marked used for a scope.
class TableUse final {
public:
    explicit TableUse(TableBase& table)
        : m_table(table) {
        m_table.open();
    }
    ~TableUse() { m_table.close(); }
    TableUse(const TableUse&) = delete;
    TableUse& operator=(const TableUse&) = delete;

private:
    TableBase& m_table;
};

template <class R> class Table final : public TableBase {
public:
    Table(Session& session)
        : TableBase(session, recordLayout<R>().table) {}

    // The first record whose key components equal those of `keyValues` (letter case and trailing
    // blanks ignored where the key says so).
    StoreResult fetch(int key, const R& keyValues, R& record);
    // A failure is reported unless `reportFailure` is false (it was reported once already); damage
    // is noted either way.
    StoreResult fetchById(std::int64_t rowId, R& record, bool reportFailure = true);

    // The reporting insert shows "Duplicate Key Error"; the validating insert hands a duplicate back
    // silently. Both run the table's field checks first and report their failures.
    StoreResult insert(R& record);
    StoreResult tryInsert(R& record);
    // An insert without the field checks, for records copied whole from where those checks held
    // (the data files of an older version). A duplicate is handed back silently.
    StoreResult copyIn(R& record);
    // Runs the table's field checks first. Refused with "Record Was Not Updated" when the record
    // changed since it was read, and with "Record was not updated" when it would take the unique key
    // of another record.
    StoreResult update(R& record);
    StoreResult remove(const R& record);

    // The table's check of one field (1-based field number); Locations checks field 3, the category.
    StoreResult validateField(int field, const R& record);

    Cursor<R> read(const ReadRequest<R>& request);
    // `keyDamaged`, when given, tells whether the key was found not to list every record (told).
    std::vector<std::int64_t> orderedIds(const ReadRequest<R>& request, bool* keyDamaged = nullptr);
    std::int64_t count(const ReadRequest<R>& request);

    // Plain update and delete of one row, without the check for changes by others and without
    // cascades (the cascades use them).
    StoreResult updateRow(R& record);
    StoreResult deleteRow(const R& record);

private:
    StoreResult writeUpdate(R& record, bool checkRevision);
    StoreResult writeRow(R& record, bool checkRevision);
    StoreResult writeIndexedUpdate(R& record, bool checkRevision);
    StoreResult deleteStoredRow(const R& record);
    std::string startCondition(const KeyDefinition& key, bool backward, const R& from,
                               std::vector<SqlValue>& parameters) const;
    StoreResult insertRecord(R& record, bool reportDuplicate, bool checkFields = true);
    StoreResult runFieldChecks(const R& record);
    std::string readSql(const ReadRequest<R>& request, const std::string& columns, bool ordered,
                        std::vector<SqlValue>& parameters) const;
    bool readIds(const ReadRequest<R>& request, std::vector<std::int64_t>& ids);
    void bindRecord(Statement& statement, const R& record);
    int loadKey(int key, const R& keyValues);
    void bindLoadedKey(Statement& statement, int key);
    void readRecord(const Statement& statement, R& record) const;
};

extern template class Table<LocationsRecord>;
extern template class Table<CategoriesRecord>;
extern template class Table<CatHtmlRecord>;
extern template class Table<HistoryRecord>;
extern template class Table<ConfigurationRecord>;
extern template class Table<OlderLocationsRecord>;
extern template class Cursor<LocationsRecord>;
extern template class Cursor<CategoriesRecord>;
extern template class Cursor<CatHtmlRecord>;
extern template class Cursor<HistoryRecord>;
extern template class Cursor<ConfigurationRecord>;
extern template class Cursor<OlderLocationsRecord>;

} // namespace qv::store
