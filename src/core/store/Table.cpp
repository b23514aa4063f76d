/*
 * Reads, searches and changes the records of one store table through SQLite, turning rows into
 * typed records by way of the record layout. An operation first calls ensureOpen, which attaches
 * the file and prepares the table on first use, and then runs a statement that is kept for reuse
 * or built for the request. Ordered reads collect the ids from a key first and hand them to a
 * cursor that fetches the rows. Changes to locations also keep the search index in step, within
 * one transaction. The buffers for key values are shared by the methods, so a bound statement must
 * be stepped before the next key or record is loaded.
 */
#include "store/Table.h"

#include "shell/Text.h"
#include "store/CategoryCascade.h"
#include "store/CategoryName.h"
#include "store/KeyText.h"
#include "store/SearchIndex.h"

#include <algorithm>
#include <type_traits>

namespace qv::store {
namespace {

// Fills a record from a row in the column order of TableBase::recordColumns().
template <class R, class IntegerAt, class TextAt>
void fillRecord(R& record, const IntegerAt& integerAt, const TextAt& textAt) {
    const auto& layout = recordLayout<R>();
    record.identity.rowId = integerAt(0);
    record.identity.revision = integerAt(1);
    // Columns 0 and 1 hold the id and the revision, so field i comes from column i + 2: the first
    // field is read from column 2.
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const auto& field = layout.fields[i];
        if (field.integer) {
            field.setInteger(record, integerAt(i + 2));
        } else {
            field.setText(record, textAt(i + 2));
        }
    }
}

// Gives the value to compare with a key component in SQL. Folded columns are compared by their
// folded text, so the value is folded the same way here. One index serves both lists, which means
// the layout's fields must stand in the same order as the table's columns.
template <class R>
SqlValue componentValue(const RecordLayout<R>& layout, const KeyComponent& component, const R& record) {
    const int index = layout.table.columnIndex(component.column);
    const auto& column = layout.table.columns[static_cast<std::size_t>(index)];
    const auto& field = layout.fields[static_cast<std::size_t>(index)];
    if (column.folded) {
        std::string key;
        foldKeyInto(field.text(record), key);
        return key;
    }
    return field.value(record);
}

// A read of every record the key lists, from its first entry to its last.
template <class R> bool wholeKey(const ReadRequest<R>& request) {
    // Reading backward still counts as whole, since the direction does not change which records
    // are listed. A range, even one with no components in use, does not count.
    return request.from == nullptr && request.range == nullptr && request.join.empty() &&
           request.where.empty() && request.limit == 0;
}

// Gives the number of key buffers a table needs. bindRecord uses one for each folded column and
// loadKey one for each component of a key, so the larger need decides: two folded columns and a
// widest key of three components make three buffers. They are allocated once and not resized,
// which keeps text bound from them in place.
std::size_t keyTextCount(const TableDefinition& definition) {
    std::size_t count = 0;
    for (const auto& column : definition.columns) {
        count += column.folded ? 1 : 0;
    }
    for (const auto& key : definition.keys) {
        count = std::max(count, key.components.size());
    }
    return count;
}

} // namespace

// ---- Cursor ----

template <class R> bool Cursor<R>::next(R& record) {
    // A cursor without rows comes from a read that failed, so its end is an error and not an empty
    // result.
    if (m_rows == nullptr) {
        m_result = StoreResult::Error;
        return false;
    }
    if (!m_rows->next()) {
        // The rows have been handed out by now; a damaged key shows itself at the end, so that a
        // caller who copies the records can tell an incomplete list from a complete one. NotFound
        // means the plain end.
        m_result = m_rows->failed() || m_keyDamaged ? StoreResult::Error : StoreResult::NotFound;
        // Ids that had no row are looked into last and only when nothing else went wrong. A record
        // deleted in the meantime is gone from the keys too and is no damage; one that a key still
        // names is.
        if (!m_rows->failed() && !m_keyDamaged && m_table != nullptr &&
            m_table->keysListMissing(m_rows->passedOver())) {
            m_result = m_table->reportKeysListMissing();
        }
        return false;
    }
    fillRecord(
        record, [this](std::size_t column) { return m_rows->integer(column); },
        [this](std::size_t column) { return m_rows->text(column); });
    return true;
}

// ---- TableBase ----

TableBase::TableBase(Session& session, const TableDefinition& definition)
    : m_session(session)
    , m_definition(definition)
    , m_keyTexts(keyTextCount(definition))
    , m_keyIntegers(keyTextCount(definition))
    , m_prepared(fetchSlot(static_cast<int>(definition.keys.size()), false)) {
    // The column positions of the key components are looked up once here, so that loadKey and
    // bindLoadedKey need no search by name. m_prepared is as long as the slot number a key after
    // the last one would get, which leaves room for the slots of the real keys.
    for (const auto& key : definition.keys) {
        auto& columns = m_keyColumns.emplace_back();
        for (const auto& component : key.components) {
            columns.push_back(static_cast<std::size_t>(definition.columnIndex(component.column)));
        }
    }
}

// Gives back one use, and extra calls do not take the count below zero. The state and the prepared
// statements stay, so the next user finds the table still open.
void TableBase::close() {
    if (m_uses > 0) {
        --m_uses;
    }
}

// Makes the next ensureOpen attach the file and prepare the table afresh, also after a failure.
// The statements go because they belong to the earlier opening. The use count is left alone, so
// those who hold the table can carry on with it.
void TableBase::forgetOpen() {
    m_state = State::NotOpen;
    for (auto& statement : m_prepared) {
        statement = Statement();
    }
}

bool TableBase::ensureOpen() {
    // Comes before the state is looked at, so that a change it makes to the state counts in this
    // same call.
    m_session.reopenIfLocksLost();
    // Opening counts as open because prepareTable may come back here while it works on this table;
    // without that the opening would start again inside itself. A read-only table passes as well.
    if (m_state == State::Open || m_state == State::ReadOnly || m_state == State::Opening) {
        return true;
    }
    // A table has to be in use before it is opened for the first time. One that is already open
    // has passed above without this test.
    if (m_uses == 0) {
        m_session.errors().raise(shell::msg::FileUsageError, {.file = m_definition.messageName});
        return false;
    }
    // A failed opening is not tried again on each call, which would repeat its messages;
    // forgetOpen clears the state for a new attempt.
    if (m_state == State::Failed) {
        return false;
    }
    const auto fileState = m_session.attachFile(m_definition.file);
    if (fileState == Session::FileState::OlderFormat) {
        m_session.reporter().olderFormat(storeFileDefinition(m_definition.file).fileName);
        m_state = State::Failed;
        return false;
    }
    m_state = State::Opening; // creating or upgrading the table runs transactions of its own
    if (fileState == Session::FileState::Failed || !m_session.prepareTable(m_definition, fileState)) {
        m_state = State::Failed;
        return false;
    }
    // Statements prepared while the table was being created or upgraded may have been made for its
    // earlier shape, so they are dropped.
    for (auto& statement : m_prepared) {
        statement = Statement();
    }
    m_state = fileState == Session::FileState::ReadOnly ? State::ReadOnly : State::Open;
    // A file without the search index gets it built now; the locations stay usable if that fails.
    if (&m_definition == &recordLayout<LocationsRecord>().table && fileState == Session::FileState::Open) {
        if (SearchIndex::isDue(m_session)) {
            (void)SearchIndex::prepare(m_session);
        }
        // Asked afresh whatever came of the build, because this flag decides whether later changes
        // maintain the index. A file opened read only does not get here.
        m_searchIndexed = SearchIndex::isPresent(m_session);
    }
    if (&m_definition == &recordLayout<LocationsRecord>().table ||
        &m_definition == &recordLayout<CategoriesRecord>().table ||
        &m_definition == &recordLayout<CatHtmlRecord>().table) {
        m_session.noteCascadeTableOpened();
    }
    return true;
}

bool TableBase::ensureOpenForWriting() {
    // Inside a transaction the session is not asked to keep its locks; the second test is skipped.
    return ensureOpen() && (m_session.inTransaction() || m_session.keepLocks());
}

std::string TableBase::qualifiedName() const {
    return store::qualifiedName(m_definition, m_session.schemaOf(m_definition.file));
}

// Raises a message for the error SQLite last met on this connection and returns Error, so that
// callers can return the call itself. It has to run before another statement does, because that
// would replace the error text and code.
StoreResult TableBase::failure(int message, const std::string& detail) {
    shell::MessageArgs args;
    args.file = m_definition.messageName;
    args.errorText = detail.empty() ? errorMessage(m_session.connection()) : detail;
    // The low byte is the primary code of an extended one: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xFF = 11 is SQLITE_CORRUPT. The comparisons below thus catch the finer variants too.
    args.errorCode = sqlite3_extended_errcode(m_session.connection()) & 0xFF;
    if (args.errorCode == SQLITE_CORRUPT || args.errorCode == SQLITE_NOTADB) {
        m_session.noteDamageSeen(m_definition.file);
    }
    m_session.errors().raise(message, args);
    return StoreResult::Error;
}

// Tells whether a key still names one of these ids although the table has no such record. Without
// ids or keys there is nothing to ask, and an empty list of keys would leave "AND ()", which is
// not valid SQL.
bool TableBase::keysListMissing(const std::vector<std::int64_t>& ids) {
    if (ids.empty() || m_definition.keys.empty()) {
        return false;
    }
    // One statement, so that the record and the keys are looked at in one snapshot.
    std::string listed;
    for (const auto& key : m_definition.keys) {
        // INDEXED BY makes SQLite answer from this key's own entries or refuse the statement. The
        // index of a key without empty entries can be used only if its condition is repeated in
        // the WHERE clause.
        const auto condition = excludesEmptyCondition(m_definition, key, "K.");
        listed += std::string(listed.empty() ? "" : " OR ") + "EXISTS (SELECT 1 FROM " + qualifiedName() +
                  " AS K INDEXED BY " + indexName(m_definition, key) + " WHERE " +
                  (condition.empty() ? "" : condition + " AND ") + "K.Id = ?1)";
    }
    Statement probe(m_session.connection(), "SELECT NOT EXISTS (SELECT 1 FROM " + qualifiedName() +
                                                " WHERE Id = ?1) AND (" + listed + ")");
    for (const auto id : ids) {
        // The one statement serves the ids in turn. An id whose step fails is not taken as proof
        // of damage, and the search goes on with the next.
        probe.reset();
        probe.bind(1, id);
        if (probe.step() == SQLITE_ROW && probe.integer(0) != 0) {
            return true;
        }
    }
    return false;
}

StoreResult TableBase::reportKeysListMissing() {
    // SQLite has reported no error here, since the damage came to light by comparing. The text and
    // the code are therefore given by hand and not taken from the connection as failure() does.
    m_session.noteDamageSeen(m_definition.file);
    m_session.errors().raise(shell::msg::RecordRetrievalError,
                             {.file = m_definition.messageName,
                              .errorText = "the keys name records that are not stored: they are damaged",
                              .errorCode = SQLITE_CORRUPT});
    return StoreResult::Error;
}

// Compares the number of records a key lists with the number stored. True means that no damage was
// found, which includes a table too large to compare and a comparison that could not be run; false
// comes after the message has been raised.
bool TableBase::keyListsEveryRecord(int key) {
    const auto& definition = m_definition.keys[static_cast<std::size_t>(key)];
    Statement largest(m_session.connection(), "SELECT max(Id) FROM " + qualifiedName());
    // The largest id stands for the size of the table because it is found without counting. A
    // table of few records with high ids is therefore passed over as well.
    if (largest.step() != SQLITE_ROW || largest.integer(0) > MostRecordsCompared) {
        return true;
    }
    // The key's entries name their records themselves: the stored records they name, counted once
    // each (the sum keeps the planner from taking the names for unique), are all the records the key
    // should list unless an entry was lost or names another record.
    const auto condition = [&](const std::string& alias) {
        // Both sides of the comparison carry this condition: on the key's side it lets the partial
        // index be used, on the table's side it leaves out the records the key does not list by
        // design.
        return definition.excludesEmpty ? " WHERE " + excludesEmptyCondition(m_definition, definition, alias)
                                        : "";
    };
    const auto table = qualifiedName();
    // With records 1, 2 and 3 and entries naming 1, 2 and 2, the left side counts two and the
    // right side three: damaged. Entries for 1, 2, 3 and 9 pass, because EXISTS drops the 9; that
    // case is left to keysListMissing. NOT INDEXED makes the right side count the table itself and
    // not a key that may be damaged too.
    Statement compare(m_session.connection(),
                      "SELECT (SELECT count(DISTINCT K.Id + 0) FROM " + table + " AS K INDEXED BY " +
                          indexName(m_definition, definition) + condition("K.") +
                          (definition.excludesEmpty ? " AND " : " WHERE ") + "EXISTS (SELECT 1 FROM " +
                          table + " AS R WHERE R.Id = K.Id)) = (SELECT count(*) FROM " + table +
                          " AS T NOT INDEXED" + condition("T.") + ")");
    if (compare.step() != SQLITE_ROW || compare.integer(0) != 0) {
        return true;
    }
    m_session.noteDamageSeen(m_definition.file);
    m_session.errors().raise(shell::msg::RecordRetrievalError,
                             {.file = m_definition.messageName,
                              .errorText = "the keys do not list every record: they are damaged",
                              .errorCode = SQLITE_CORRUPT});
    return false;
}

// The counterpart of failure() for callers that want no message: damage is still noted with the
// session.
StoreResult TableBase::quietFailure() {
    const int code = sqlite3_extended_errcode(m_session.connection()) & 0xFF;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        m_session.noteDamageSeen(m_definition.file);
    }
    return StoreResult::Error;
}

// A change that would give a record the unique key of another one fails as an update, not as an add.
void TableBase::reportDuplicateChange() {
    m_session.errors().raise(
        shell::msg::RecordNotUpdated,
        {.file = m_definition.messageName, .errorText = "Creates Duplicate Key", .errorCode = 40});
}

void TableBase::reportDuplicate() {
    for (const auto& key : m_definition.keys) {
        // The message names the first unique key, and a table without one raises nothing.
        if (key.unique) {
            m_session.errors().raise(shell::msg::DuplicateKey, {.message = key.description});
            return;
        }
    }
}

// The columns of a whole record: its id, its revision, then its fields in stored order.
std::vector<std::string> TableBase::recordColumns() const {
    // fillRecord and orderedRows count on this order, with the two identity columns in front.
    // Changing it means changing them as well.
    std::vector<std::string> columns = {"T.Id", "T.Revision"};
    for (const auto& column : m_definition.columns) {
        columns.push_back("T." + column.name);
    }
    return columns;
}

std::string TableBase::selectList() const {
    std::string list;
    for (const auto& column : recordColumns()) {
        list += (list.empty() ? "" : ", ") + column;
    }
    return list;
}

std::unique_ptr<OrderedRows> TableBase::orderedRows(std::size_t memoryBudget) {
    // The two leading entries are the id and the revision, both integers. The list must match
    // recordColumns() position by position.
    std::vector<bool> textColumns = {false, false};
    for (const auto& column : m_definition.columns) {
        textColumns.push_back(column.kind == ColumnKind::Text);
    }
    return std::make_unique<OrderedRows>(m_session, m_definition.file, qualifiedName(), recordColumns(),
                                         std::move(textColumns), memoryBudget);
}

// "c1 = ? AND c2 = ?" over the first `components` components of a key.
std::string TableBase::keyWhere(const KeyDefinition& key, int components) const {
    std::string sql;
    // The placeholders follow the order of the components, which is the order bindLoadedKey and
    // readSql supply the values in. `components` may not exceed the length of the key.
    for (int i = 0; i < components; ++i) {
        sql += (i ? " AND " : "") +
               keyExpression(m_definition, key.components[static_cast<std::size_t>(i)], "T.") + " = ?";
    }
    return sql;
}

// Where a unique key serves the search at most one record matches. An ORDER BY there would not
// cost a thing in principle, but the planner answers it with a temporary sort for every search.
std::string TableBase::fetchSql(const KeyDefinition& key, bool useIndex) const {
    // Records with an empty value are outside the index of a key that excludes them, so its
    // uniqueness does not hold among them. Several may match such a search, and the ORDER BY then
    // settles which one LIMIT 1 returns.
    const bool single = key.unique && (useIndex || !key.excludesEmpty);
    return "SELECT " + selectList() + " FROM " + qualifiedName() + " AS T WHERE " +
           keyWhere(key, static_cast<int>(key.components.size())) +
           (useIndex ? " AND " + excludesEmptyCondition(m_definition, key, "T.") : std::string()) +
           (single ? std::string() : orderByClause(m_definition, key, false, "T.")) + " LIMIT 1";
}

// The plain columns come first and the folded ones follow as a second group, in step with
// bindRecord: columns A and B with B folded give "(A, B, B_key) VALUES (?, ?, ?)". Id and Revision
// are left to the table, and insertRecord reads the new id back.
std::string TableBase::insertSql() const {
    std::string columns;
    std::string placeholders;
    for (const auto& column : m_definition.columns) {
        columns += (columns.empty() ? "" : ", ") + column.name;
        placeholders += placeholders.empty() ? "?" : ", ?";
    }
    for (const auto& column : m_definition.columns) {
        if (column.folded) {
            columns += ", " + column.name + "_key";
            placeholders += ", ?";
        }
    }
    return "INSERT INTO " + qualifiedName() + " (" + columns + ") VALUES (" + placeholders + ")";
}

// The database raises the revision itself, so that the stored number moves with the row. With the
// check, a row whose revision has moved on matches nothing and the update changes no row, which
// writeRow detects. The placeholders for Id and Revision come after those of the columns and the
// folded keys.
std::string TableBase::updateSql(bool checkRevision) const {
    std::string sql = "UPDATE " + qualifiedName() + " SET Revision = Revision + 1";
    for (const auto& column : m_definition.columns) {
        sql += ", " + column.name + " = ?";
    }
    for (const auto& column : m_definition.columns) {
        if (column.folded) {
            sql += ", " + column.name + "_key = ?";
        }
    }
    return sql + (checkRevision ? " WHERE Id = ? AND Revision = ?" : " WHERE Id = ?");
}

// A category changed or went away: what the session remembers about categories may be wrong now.
void TableBase::noteChanged() {
    if (&m_definition == &recordLayout<CategoriesRecord>().table) {
        m_session.forgetCategories();
    }
}

// Joins a change to a location and its index entries into one unit. Null means that no transaction
// of its own is needed, because there is no index or because an outer transaction already covers
// the work. Callers must tell that from a transaction that is there but not active, which could
// not be started and ends the operation.
std::unique_ptr<Transaction> TableBase::searchTransaction() {
    if (!m_searchIndexed || m_session.inTransaction()) {
        return nullptr;
    }
    return std::make_unique<Transaction>(m_session, std::chrono::seconds(10), m_definition.messageName);
}

// Indexes a record from its values in memory. The record must already carry its row id, which
// insertRecord sets before the call.
bool TableBase::addToSearch(const LocationsRecord& record) {
    Statement& statement =
        prepared(SearchAdd, [&] { return SearchIndex::addSql(m_session.schemaOf(m_definition.file)); });
    SearchIndex::bindAdded(statement, record);
    const bool added = statement.step() == SQLITE_DONE;
    statement.reset();
    return added;
}

// Takes one record out of the index by the values still stored for it, so it has to run before the
// row is changed or deleted. Without an index it succeeds at once.
bool TableBase::removeFromSearch(std::int64_t rowId) {
    if (!m_searchIndexed) {
        return true;
    }
    const std::string schema = m_session.schemaOf(m_definition.file);
    Statement& stored = prepared(SearchStored, [&] { return SearchIndex::storedSql(schema); });
    stored.bind(1, rowId);
    const int found = stored.step();
    if (found != SQLITE_ROW) {
        return found == SQLITE_DONE; // nothing stored, nothing indexed
    }
    Statement& statement = prepared(SearchRemove, [&] { return SearchIndex::removeSql(schema); });
    // `stored` stands on its row until the removal has run, because the values to remove are bound
    // from that row; it is reset last.
    SearchIndex::bindStored(statement, stored);
    const bool removed = statement.step() == SQLITE_DONE;
    statement.reset();
    stored.reset();
    return removed;
}

namespace {

// Runs a statement of SearchIndex over the stored locations with the ids given.
bool runOverStored(sqlite3* db, const std::string& sql, const std::vector<std::int64_t>& rowIds) {
    Statement statement(db, sql);
    // The ids travel as a single parameter, so the SQL text is the same for one id or many.
    statement.bind(1, SearchIndex::idList(rowIds));
    return statement.step() == SQLITE_DONE;
}

} // namespace

// Works from the stored rows as well, so it must come before they are deleted. No index or no ids
// counts as success.
bool TableBase::removeFromSearch(const std::vector<std::int64_t>& rowIds) {
    return !m_searchIndexed || rowIds.empty() ||
           runOverStored(m_session.connection(),
                         SearchIndex::removeStoredSql(m_session.schemaOf(m_definition.file)), rowIds);
}

// Indexes what the table holds now, not what a caller has in memory. This also puts words back
// after a write that failed.
bool TableBase::addStoredToSearch(const std::vector<std::int64_t>& rowIds) {
    return !m_searchIndexed || rowIds.empty() ||
           runOverStored(m_session.connection(),
                         SearchIndex::addStoredSql(m_session.schemaOf(m_definition.file)), rowIds);
}

// ---- Table<R> ----

// Text is bound without a copy: the record and the folded keys outlive the statement's step.
template <class R> void Table<R>::bindRecord(Statement& statement, const R& record) {
    // Binds the fields in column order and then the folded keys, the order that insertSql and
    // updateSql write their placeholders in. With A folded, B an integer and C folded, parameters
    // 1 to 3 are the fields and 4 and 5 the keys of A and C. The folded texts use the buffers of
    // loadKey, so a key loaded before is lost.
    const auto& layout = recordLayout<R>();
    int index = 1;
    std::size_t folded = 0;
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const auto& field = layout.fields[i];
        if (field.integer) {
            statement.bind(index++, field.integer(record));
            continue;
        }
        const std::string_view text = field.text(record);
        statement.bindStatic(index++, text);
        if (m_definition.columns[i].folded) {
            foldKeyInto(text, m_keyTexts[folded++]);
        }
    }
    for (std::size_t i = 0; i < folded; ++i) {
        statement.bindStatic(index++, m_keyTexts[i]);
    }
}

template <class R> void Table<R>::readRecord(const Statement& statement, R& record) const {
    // The text of a SQLite row is valid until the statement is stepped or reset, so fetch and
    // fetchById reset it after this call.
    fillRecord(
        record, [&](std::size_t column) { return statement.integer(static_cast<int>(column)); },
        [&](std::size_t column) { return statement.textView(static_cast<int>(column)); });
}

// Takes the components of a key from `keyValues` as the index holds them; returns how many of them
// are not empty.
template <class R> int Table<R>::loadKey(int key, const R& keyValues) {
    // Buffer i belongs to component i of the key, not to column i. The values are copied here, so
    // the caller may pass one and the same record for the key and for the result. An integer 0
    // counts as empty: the text "News" with the integer 0 gives a count of 1.
    const auto& layout = recordLayout<R>();
    const auto& columns = m_keyColumns[static_cast<std::size_t>(key)];
    int filled = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& field = layout.fields[columns[i]];
        if (field.integer) {
            m_keyIntegers[i] = field.integer(keyValues);
            filled += m_keyIntegers[i] != 0 ? 1 : 0;
            continue;
        }
        if (m_definition.columns[columns[i]].folded) {
            foldKeyInto(field.text(keyValues), m_keyTexts[i]);
        } else {
            m_keyTexts[i].assign(field.text(keyValues));
        }
        filled += m_keyTexts[i].empty() ? 0 : 1;
    }
    return filled;
}

template <class R> void Table<R>::bindLoadedKey(Statement& statement, int key) {
    // Needs a loadKey for the same key just before it. The texts are bound in place, so the
    // buffers may not change until the statement has been stepped.
    const auto& layout = recordLayout<R>();
    const auto& columns = m_keyColumns[static_cast<std::size_t>(key)];
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (layout.fields[columns[i]].integer) {
            statement.bind(index, m_keyIntegers[i]);
        } else {
            statement.bindStatic(index, m_keyTexts[i]);
        }
    }
}

template <class R> StoreResult Table<R>::fetch(int key, const R& keyValues, R& record) {
    if (!ensureOpen()) {
        return StoreResult::Error;
    }
    const auto& definition = m_definition.keys[static_cast<std::size_t>(key)];
    // A key without empty entries can serve the search only when the planner sees that the value
    // searched for is not empty; an empty value can only be found by reading the table.
    const int filled = loadKey(key, keyValues);
    // The two ways of searching have different SQL, so each has a slot of its own. Searching such
    // a key for an empty text and a 0 fills nothing, leaves useIndex false and reads the table
    // without the key's condition.
    const bool useIndex = definition.excludesEmpty && filled > 0;
    Statement& statement = prepared(fetchSlot(key, useIndex), [&] { return fetchSql(definition, useIndex); });
    bindLoadedKey(statement, key);
    const int rc = statement.step();
    if (rc == SQLITE_ROW) {
        readRecord(statement, record);
        statement.reset();
        return StoreResult::Ok;
    }
    // The outcome is kept in rc before the reset, so it still decides here between no record and
    // an error.
    statement.reset();
    return rc == SQLITE_DONE ? StoreResult::NotFound : failure(shell::msg::RecordRetrievalError);
}

template <class R> StoreResult Table<R>::fetchById(std::int64_t rowId, R& record, bool reportFailure) {
    if (!ensureOpen()) {
        return StoreResult::Error;
    }
    Statement& statement = prepared(FetchById, [&] {
        return "SELECT " + selectList() + " FROM " + qualifiedName() + " AS T WHERE Id = ?";
    });
    statement.bind(1, rowId);
    const int rc = statement.step();
    if (rc == SQLITE_ROW) {
        readRecord(statement, record);
        statement.reset();
        return StoreResult::Ok;
    }
    statement.reset();
    if (rc == SQLITE_DONE) {
        return StoreResult::NotFound;
    }
    // A missing record is reported to the caller without a message in either case; reportFailure
    // concerns real errors of the store alone.
    return reportFailure ? failure(shell::msg::RecordRetrievalError) : quietFailure();
}

// Checks one field, counted from 1 in column order. Ok is also the answer for fields that have no
// check. Refused comes after a message, and an error met in the search is passed on unchanged.
template <class R> StoreResult Table<R>::validateField(int field, const R& record) {
    if constexpr (std::is_same_v<R, LocationsRecord>) {
        if (field != 3) {
            return StoreResult::Ok;
        }
        // A category found once is remembered, which saves a search for each location with the
        // same one. noteChanged makes the session forget them when a category is changed or
        // deleted.
        if (m_session.isKnownCategory(record.Category)) {
            return StoreResult::Ok;
        }
        auto& categories = m_session.categories();
        // ensureOpen turns down an unopened table that nobody uses, so a use is taken for the
        // length of the search.
        TableUse use(categories);
        CategoriesRecord wanted;
        wanted.Category = record.Category;
        CategoriesRecord found;
        const auto result = categories.fetch(CategoriesKeys::K_Category, wanted, found);
        if (result == StoreResult::NotFound) {
            m_session.errors().raise(shell::msg::FieldNotInFile,
                                     {.field = "Category", .message = "Categories"});
            return StoreResult::Refused;
        }
        if (result == StoreResult::Ok) {
            // Just the names that were found are remembered: a missing category may be added later
            // and must then be searched for again.
            m_session.rememberCategory(record.Category);
        }
        return result;
    } else if constexpr (std::is_same_v<R, CategoriesRecord>) {
        if (field != 1 || isCategoryName(record.Category.str())) {
            return StoreResult::Ok;
        }
        m_session.errors().show(invalidCategoryMessage());
        return StoreResult::Refused;
    } else {
        (void)field;
        (void)record;
        return StoreResult::Ok;
    }
}

template <class R> StoreResult Table<R>::runFieldChecks(const R& record) {
    // Stops at the first field that fails, so one message is shown for a record and not one for
    // each bad field.
    for (int field = 1; field <= static_cast<int>(m_definition.columns.size()); ++field) {
        const auto result = validateField(field, record);
        if (result != StoreResult::Ok) {
            return result;
        }
    }
    return StoreResult::Ok;
}

// The common path of insert, tryInsert and copyIn. The field checks come before the transaction,
// so a refused record starts none. The caller's record gets its id and revision once the row and
// its index entry are in place; a constraint error becomes Duplicate, with or without a message.
template <class R> StoreResult Table<R>::insertRecord(R& record, bool reportDuplicate, bool checkFields) {
    if (!ensureOpenForWriting()) {
        return StoreResult::Error;
    }
    if (const auto checked = checkFields ? runFieldChecks(record) : StoreResult::Ok;
        checked != StoreResult::Ok) {
        return checked;
    }
    auto transaction = searchTransaction();
    if (transaction && !transaction->active()) {
        return StoreResult::Error;
    }
    Statement& statement = prepared(Insert, [&] { return insertSql(); });
    bindRecord(statement, record);
    const int rc = statement.step();
    statement.reset();
    if (rc == SQLITE_DONE) {
        // Read at once, because a later insert on this connection, such as the one into the search
        // index, can replace the value.
        const auto rowId = sqlite3_last_insert_rowid(m_session.connection());
        if constexpr (std::is_same_v<R, LocationsRecord>) {
            record.identity.rowId = rowId;
            if (m_searchIndexed && !addToSearch(record)) {
                // The message is raised before the row is taken back, since the deletion would
                // overwrite the connection's error. Deleting the row matters when an outer
                // transaction is open: its owner could still commit it, with a location the index
                // does not know. The id goes back to 0 because the record is not stored.
                const auto failed = failure(shell::msg::RecordInsertError);
                (void)deleteStoredRow(record);
                record.identity.rowId = 0;
                return failed;
            }
        }
        if (transaction && !transaction->commit()) {
            return failure(shell::msg::RecordInsertError);
        }
        // With the id and revision 1 in the record, the caller can pass it straight to update(),
        // whose check compares the revision.
        record.identity.rowId = rowId;
        record.identity.revision = 1;
        m_session.noteInserted(*this);
        return StoreResult::Ok;
    }
    if (rc == SQLITE_CONSTRAINT) {
        if (reportDuplicate) {
            // The parameter of the same name hides the method, hence the explicit this.
            this->reportDuplicate();
        }
        return StoreResult::Duplicate;
    }
    return failure(shell::msg::RecordInsertError);
}

template <class R> StoreResult Table<R>::insert(R& record) {
    return insertRecord(record, true);
}
template <class R> StoreResult Table<R>::tryInsert(R& record) {
    return insertRecord(record, false);
}
// Both switches are off: a duplicate comes back without a message, and the fields are stored
// without the checks.
template <class R> StoreResult Table<R>::copyIn(R& record) {
    return insertRecord(record, false, false);
}

namespace {

// Must agree with the number of values bindRecord binds, because the Id is bound right behind
// them. Five columns of which two are folded give 7, so the Id is parameter 8 and the revision 9.
int boundColumnCount(const TableDefinition& definition) {
    int count = static_cast<int>(definition.columns.size());
    for (const auto& column : definition.columns) {
        count += column.folded ? 1 : 0;
    }
    return count;
}

} // namespace

template <class R> StoreResult Table<R>::writeUpdate(R& record, bool checkRevision) {
    if constexpr (std::is_same_v<R, LocationsRecord>) {
        if (m_searchIndexed) {
            return writeIndexedUpdate(record, checkRevision);
        }
    }
    return writeRow(record, checkRevision);
}

// The words are taken out while the stored record still holds them, and the words of whichever
// record is stored afterwards are put back; a change that leaves the searched fields alone (a visit,
// a link test) leaves the index alone.
template <class R> StoreResult Table<R>::writeIndexedUpdate(R& record, bool checkRevision) {
    // The explicit instantiations at the end compile this method for all record types, while the
    // calls in the other branch accept locations alone. This branch keeps the rest compiling.
    if constexpr (!std::is_same_v<R, LocationsRecord>) {
        return writeRow(record, checkRevision);
    } else {
        auto transaction = searchTransaction();
        if (transaction && !transaction->active()) {
            return StoreResult::Error;
        }
        R stored;
        // The old values have to be read before the row is written. If the record is gone, no
        // index work is done and writeRow reports that it was changed elsewhere.
        const bool found = fetchById(record.identity.rowId, stored) == StoreResult::Ok;
        const bool reindex = found && SearchIndex::searchedFieldsDiffer(stored, record);
        if (reindex && !removeFromSearch(record.identity.rowId)) {
            return failure(shell::msg::RecordNotUpdated);
        }
        const auto result = writeRow(record, checkRevision);
        // After a successful write the new words come from the record in memory. After a refused
        // one the table still holds the old values, so those are indexed again; an outer
        // transaction could otherwise be committed with the location missing from the index.
        if (reindex &&
            !(result == StoreResult::Ok ? addToSearch(record) : addStoredToSearch({record.identity.rowId}))) {
            return failure(shell::msg::RecordNotUpdated);
        }
        // A result other than Ok leaves the transaction uncommitted and goes to the caller as it
        // is.
        if (result == StoreResult::Ok && transaction && !transaction->commit()) {
            return failure(shell::msg::RecordNotUpdated);
        }
        return result;
    }
}

template <class R> StoreResult Table<R>::writeRow(R& record, bool checkRevision) {
    Statement& statement =
        prepared(checkRevision ? UpdateChecked : Update, [&] { return updateSql(checkRevision); });
    bindRecord(statement, record);
    const int count = boundColumnCount(m_definition);
    statement.bind(count + 1, record.identity.rowId);
    if (checkRevision) {
        statement.bind(count + 2, record.identity.revision);
    }
    const int rc = statement.step();
    statement.reset();
    if (rc == SQLITE_CONSTRAINT) {
        reportDuplicateChange();
        return StoreResult::Duplicate;
    }
    if (rc != SQLITE_DONE) {
        return failure(shell::msg::RecordNotUpdated);
    }
    // The statement ran but matched no row. A record read at revision 4 that someone else has
    // since saved is stored at 5, and "Revision = 4" finds nothing; a deleted record ends here
    // too, with or without the check.
    if (sqlite3_changes(m_session.connection()) == 0) {
        m_session.errors().raise(shell::msg::RecordChangedElsewhere);
        return StoreResult::ChangedElsewhere;
    }
    // Follows the increment made in the SQL, so that the same record can be updated again without
    // being read anew.
    ++record.identity.revision;
    noteChanged();
    return StoreResult::Ok;
}

// Writes without field checks, without comparing revisions and, for a category, without the
// cascade. The last writer wins, though a record that is gone is still reported.
template <class R> StoreResult Table<R>::updateRow(R& record) {
    if (!ensureOpenForWriting()) {
        return StoreResult::Error;
    }
    return writeUpdate(record, false);
}

// The checked way to save a record: the fields first, then the revision. A category leaves through
// the cascade and does not reach writeUpdate from here.
template <class R> StoreResult Table<R>::update(R& record) {
    if (!ensureOpenForWriting()) {
        return StoreResult::Error;
    }
    if (const auto checked = runFieldChecks(record); checked != StoreResult::Ok) {
        return checked;
    }
    if constexpr (std::is_same_v<R, CategoriesRecord>) {
        return updateCategoryWithCascade(m_session, record);
    } else {
        return writeUpdate(record, true);
    }
}

// Deletes the row and its index entry without a cascade, which remove() adds for categories. The
// index comes first because its removal reads the stored row. A record that is already gone counts
// as deleted, since both steps succeed when they find nothing.
template <class R> StoreResult Table<R>::deleteRow(const R& record) {
    if (!ensureOpenForWriting()) {
        return StoreResult::Error;
    }
    auto transaction = searchTransaction();
    if (transaction && !transaction->active()) {
        return StoreResult::Error;
    }
    if (!removeFromSearch(record.identity.rowId)) {
        return failure(shell::msg::RecordNotDeleted);
    }
    if (deleteStoredRow(record) != StoreResult::Ok) {
        // The message is raised first, while the connection still holds the error of the deletion.
        // The row is still stored, so its words can be put back from it.
        const auto failed = failure(shell::msg::RecordNotDeleted);
        (void)addStoredToSearch({record.identity.rowId});
        return failed;
    }
    if (transaction && !transaction->commit()) {
        return failure(shell::msg::RecordNotDeleted);
    }
    noteChanged();
    return StoreResult::Ok;
}

// Deletes the bare row and shows no message; the error stays with the connection for the caller to
// report. insertRecord uses it to take back a row it could not index.
template <class R> StoreResult Table<R>::deleteStoredRow(const R& record) {
    Statement& statement =
        prepared(Delete, [&] { return "DELETE FROM " + qualifiedName() + " WHERE Id = ?"; });
    statement.bind(1, record.identity.rowId);
    const int rc = statement.step();
    statement.reset();
    return rc == SQLITE_DONE ? StoreResult::Ok : StoreResult::Error;
}

template <class R> StoreResult Table<R>::remove(const R& record) {
    if (!ensureOpenForWriting()) {
        return StoreResult::Error;
    }
    if constexpr (std::is_same_v<R, CategoriesRecord>) {
        return deleteCategoryWithCascade(m_session, record);
    } else {
        return deleteRow(record);
    }
}

template <class R>
std::string Table<R>::readSql(const ReadRequest<R>& request, const std::string& columns, bool ordered,
                              std::vector<SqlValue>& parameters) const {
    // The placeholders are matched by position, so each condition adds its values at the moment
    // its text is added: range, then start, then the caller's own. The join stands before them all
    // and must have no placeholders, as no values are added for it.
    const auto& layout = recordLayout<R>();
    const auto& key = m_definition.keys[static_cast<std::size_t>(request.key)];
    std::vector<std::string> conditions;
    if (key.excludesEmpty) {
        // Records with an empty value of such a key are left out of the read, and the repeated
        // condition is what lets SQLite use the partial index.
        conditions.push_back(excludesEmptyCondition(m_definition, key, "T."));
    }
    if (request.range != nullptr && request.rangeComponents > 0) {
        // Holds the leading components to fixed values. On a key of A and B, rangeComponents 1
        // gives one comparison on A and leaves B free.
        conditions.push_back(keyWhere(key, request.rangeComponents));
        for (int i = 0; i < request.rangeComponents; ++i) {
            parameters.push_back(
                componentValue(layout, key.components[static_cast<std::size_t>(i)], *request.range));
        }
    }
    if (request.from != nullptr) {
        conditions.push_back(startCondition(key, request.backward, *request.from, parameters));
    }
    if (!request.where.empty()) {
        // The parentheses keep an OR in the caller's text from reaching over the ANDs around it.
        conditions.push_back("(" + request.where + ")");
        parameters.insert(parameters.end(), request.parameters.begin(), request.parameters.end());
    }
    std::string sql = "SELECT " + columns + " FROM " + qualifiedName() + " AS T " + request.join;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        sql += (i ? " AND " : " WHERE ") + conditions[i];
    }
    if (ordered) {
        sql += orderByClause(m_definition, key, request.backward, "T.");
    }
    // A limit of 0 means no limit.
    if (request.limit > 0) {
        sql += " LIMIT " + std::to_string(request.limit);
    }
    return sql;
}

// Records at or after the key of `from` in the reading direction: a lexicographic comparison that
// honours each component's direction, led by a plain bound on the first component for the index.
template <class R>
std::string Table<R>::startCondition(const KeyDefinition& key, bool backward, const R& from,
                                     std::vector<SqlValue>& parameters) const {
    // For a key of A ascending and B descending, read forward from A 5 and B 3, the result is (A
    // >= 5 AND ((A > 5) OR (A = 5 AND B < 3) OR (A = 5 AND B = 3))), with placeholders for the
    // numbers. The values are appended in that order, six in all: 5, 5, 5, 3, 5, 3. The key must
    // have at least one component.
    const auto& layout = recordLayout<R>();
    std::vector<std::string> expressions;
    std::vector<SqlValue> values;
    std::vector<bool> descending;
    for (const auto& component : key.components) {
        expressions.push_back(keyExpression(m_definition, component, "T."));
        values.push_back(componentValue(layout, component, from));
        // Reading backward turns each direction round: an ascending component is then passed from
        // high to low and compared with "<".
        descending.push_back(component.descending != backward);
    }
    std::string sql = "(" + expressions[0] + (descending[0] ? " <= ?" : " >= ?") + " AND (";
    parameters.push_back(values[0]);
    // Runs one step past the last component. That extra term compares them all for equality and so
    // includes the starting record itself.
    for (std::size_t term = 0; term <= expressions.size(); ++term) {
        sql += term ? " OR (" : "(";
        for (std::size_t i = 0; i < term && i < expressions.size(); ++i) {
            sql += (i ? " AND " : "") + expressions[i] + " = ?";
            parameters.push_back(values[i]);
        }
        if (term < expressions.size()) {
            sql +=
                std::string(term ? " AND " : "") + expressions[term] + (descending[term] ? " < ?" : " > ?");
            parameters.push_back(values[term]);
        }
        sql += ")";
    }
    return sql + "))";
}

// The order comes from the key alone; the records are then read in the table's stored order.
template <class R> Cursor<R> Table<R>::read(const ReadRequest<R>& request) {
    if (!ensureOpen()) {
        return Cursor<R>();
    }
    auto rows = orderedRows(request.memoryBudget); // takes the snapshot before the order is read
    std::vector<std::int64_t> ids;
    if (!readIds(request, ids)) {
        return Cursor<R>();
    }
    // Counting makes sense for a read of the whole key alone, as another read lists fewer records
    // by intent. Damage does not stop the read: the message is raised now, the cursor hands out
    // what was found and ends in Error.
    const bool keyDamaged = wholeKey(request) && !keyListsEveryRecord(request.key);
    rows->setOrder(std::move(ids));
    return Cursor<R>(std::move(rows), *this, keyDamaged);
}

// Appends the ids in key order. On failure the message has been raised and `ids` may hold those
// read so far, so callers must discard them.
template <class R> bool Table<R>::readIds(const ReadRequest<R>& request, std::vector<std::int64_t>& ids) {
    std::vector<SqlValue> parameters;
    Statement statement(m_session.connection(), readSql(request, "T.Id", true, parameters));
    if (!statement.valid()) {
        (void)failure(shell::msg::RecordRetrievalError);
        return false;
    }
    statement.bindAll(parameters);
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        ids.push_back(statement.integer(0));
    }
    if (rc != SQLITE_DONE) {
        (void)failure(shell::msg::RecordRetrievalError);
        return false;
    }
    return true;
}

template <class R>
std::vector<std::int64_t> Table<R>::orderedIds(const ReadRequest<R>& request, bool* keyDamaged) {
    std::vector<std::int64_t> ids;
    bool damaged = false;
    if (ensureOpen() && !readIds(request, ids)) {
        // A list that broke off half-way must not pass for a complete one.
        ids.clear();
    } else if (wholeKey(request)) {
        damaged = !keyListsEveryRecord(request.key);
    }
    // Callers that do not care about damage pass null.
    if (keyDamaged != nullptr) {
        *keyDamaged = damaged;
    }
    return ids;
}

// Counts in the database without reading records, and leaves out the ORDER BY as it would have no
// use. A 0 also stands for a failure, so the result alone does not prove that there are no
// records.
template <class R> std::int64_t Table<R>::count(const ReadRequest<R>& request) {
    if (!ensureOpen()) {
        return 0;
    }
    std::vector<SqlValue> parameters;
    Statement statement(m_session.connection(), readSql(request, "count(*)", false, parameters));
    statement.bindAll(parameters);
    if (statement.step() != SQLITE_ROW) {
        (void)failure(shell::msg::RecordRetrievalError);
        return 0;
    }
    return statement.integer(0);
}

// The template bodies are in this source file, so a record type used elsewhere needs its line
// here, for Table and for Cursor; without them the program does not link.
template class Table<LocationsRecord>;
template class Table<CategoriesRecord>;
template class Table<CatHtmlRecord>;
template class Table<HistoryRecord>;
template class Table<ConfigurationRecord>;
template class Table<OlderLocationsRecord>;
template class Cursor<LocationsRecord>;
template class Cursor<CategoriesRecord>;
template class Cursor<CatHtmlRecord>;
template class Cursor<HistoryRecord>;
template class Cursor<ConfigurationRecord>;
template class Cursor<OlderLocationsRecord>;

} // namespace qv::store
