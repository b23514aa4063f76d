#include "gui/locations/LocationsListSource.h"

#include "shell/Text.h"
#include "store/RecordLayout.h"
#include "store/SearchIndex.h"
#include "store/Sqlite.h"
#include "store/Table.h"

#include <algorithm>

namespace qv::gui {
namespace {

using store::LocationsRecord;

constexpr const char* QueryFilterName = "6 Query";
constexpr const char* SearchFilterName = "7 Search";

// The status icons: 1 blank (never tested), 2 passed, 3 failed.
ListValue validatedIcon(const LocationsRecord& record) {
    return ListValue(std::int64_t{record.Validated == 1 ? 2 : record.Validated == 2 ? 3 : 1});
}

ListField<LocationsRecord> dateField(store::DayNumber LocationsRecord::*member) {
    return [member](const LocationsRecord& record) { return ListValue(std::int64_t{record.*member}); };
}

} // namespace

const std::vector<std::string>& LocationsListSource::columnFields() {
    static const std::vector<std::string> fields = {"Validated", "Description", "Location",  "Category",
                                                    "Rating",    "Keyword",     "LastVisit", "LastValidated",
                                                    "Comments",  "UserName",    "Password",  "Custom1",
                                                    "Custom2",   "Custom3",     "LastError"};
    return fields;
}

namespace {

std::vector<ListField<LocationsRecord>> listFields() {
    return {validatedIcon,
            textField(&LocationsRecord::Description),
            textField(&LocationsRecord::Location),
            textField(&LocationsRecord::Category),
            numberField(&LocationsRecord::Rating),
            textField(&LocationsRecord::Keyword),
            dateField(&LocationsRecord::LastVisit),
            dateField(&LocationsRecord::LastValidated),
            textField(&LocationsRecord::Comments),
            textField(&LocationsRecord::UserName),
            textField(&LocationsRecord::Password),
            textField(&LocationsRecord::Custom1),
            textField(&LocationsRecord::Custom2),
            textField(&LocationsRecord::Custom3),
            textField(&LocationsRecord::LastError)};
}

} // namespace

// The filtered source gets no fields because rows are never loaded from it; it only answers
// locate.
LocationsListSource::LocationsListSource(store::Table<LocationsRecord>& table)
    : m_table(table)
    , m_rows(table, listFields())
    , m_filtered(table, {}) {}

// Both sources get the same key and locator so that a typed search follows the order on show. A
// heading sort stays in force until clearColumnSort is called.
void LocationsListSource::setOrder(int key, std::string locator) {
    m_rows.setOrder(key);
    m_rows.setLocator(locator);
    m_filtered.setOrder(key);
    m_filtered.setLocator(std::move(locator));
}

void LocationsListSource::setCategoryRange(std::optional<std::string> category) {
    // Kept as well as passed on, because idsByColumn writes its own category condition. An empty
    // string still counts as a category; only nullopt lifts the range.
    m_category = std::move(category);
    if (m_category) {
        LocationsRecord range;
        range.Category = *m_category;
        m_rows.setRange(range, 1);
        m_filtered.setRange(range, 1);
    } else {
        m_rows.clearRange();
        m_filtered.clearRange();
    }
}

void LocationsListSource::setQueryFilter(std::optional<ListFilter> filter, std::string join) {
    m_query = std::move(filter);
    // The join goes away with its query, since idsByColumn adds m_join to its statement whether or
    // not a query is set.
    m_join = m_query ? std::move(join) : std::string();
    m_filtered.setJoin(m_join);
    if (m_query) {
        m_filtered.setFilter(QueryFilterName, *m_query);
    } else {
        m_filtered.removeFilter(QueryFilterName);
    }
}

// The column must be a valid position in columnFields, as idsByColumn uses it as an index without
// checking.
void LocationsListSource::setColumnSort(int column, bool descending) {
    m_sortColumn = column;
    m_descending = descending;
}

void LocationsListSource::setSearch(std::optional<std::string> expression) {
    m_reuseWithoutSearch = true;
    m_search = std::move(expression);
    if (m_search) {
        m_filtered.setFilter(SearchFilterName,
                             {store::SearchIndex::condition(m_table.session()), {*m_search}});
    } else {
        m_filtered.removeFilter(SearchFilterName);
    }
}

std::optional<std::int64_t> LocationsListSource::countWithoutSearch() const {
    if (!m_search) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(m_withoutSearch.size());
}

std::vector<std::int64_t> LocationsListSource::orderedIds() {
    if (!std::exchange(m_reuseWithoutSearch, false) || m_withoutSearch.empty()) {
        m_withoutSearch = idsWithoutSearch();
    }
    if (!m_search) {
        return m_withoutSearch;
    }
    auto ids = m_withoutSearch;
    keepSearched(ids);
    return ids;
}

std::vector<std::int64_t> LocationsListSource::idsWithoutSearch() {
    m_rows.noteNewOrder();
    if (m_sortColumn) {
        return idsByColumn();
    }
    auto ids = m_rows.orderedIds();
    if (m_query) {
        keepMatching(ids);
    }
    return ids;
}

// Which of the ids the search keeps: one bit per id of the index's answer tells them apart.
void LocationsListSource::keepSearched(std::vector<std::int64_t>& ids) {
    if (!m_table.ensureOpen()) {
        ids.clear();
        return;
    }
    const auto matching = store::SearchIndex::matchingIds(m_table.session(), *m_search);
    const auto highest = matching.empty() ? 0 : *std::max_element(matching.begin(), matching.end());
    std::vector<bool> kept(static_cast<std::size_t>(std::max<std::int64_t>(highest, 0)) + 1);
    for (const auto id : matching) {
        if (id >= 0) {
            kept[static_cast<std::size_t>(id)] = true;
        }
    }
    std::erase_if(ids, [&kept](std::int64_t id) {
        return id < 0 || static_cast<std::size_t>(id) >= kept.size() || !kept[static_cast<std::size_t>(id)];
    });
}

// The key's order comes from its index alone; which records the query keeps comes from one pass
// over the table in storage order. Asking for both at once makes the store visit every record in
// key order, page by page at random, which on a large collection is many times slower.
void LocationsListSource::keepMatching(std::vector<std::int64_t>& ids) {
    // NOT INDEXED stops SQLite from using an index to search T. The category is not tested here
    // because ids already holds only records in the range.
    store::Statement statement(m_table.session().connection(),
                               "SELECT T.Id FROM " + m_table.qualifiedName() + " AS T NOT INDEXED " + m_join +
                                   " WHERE (" + m_query->where + ") ORDER BY T.Id");
    statement.bindAll(m_query->parameters);
    // Ids are small whole numbers: one bit each says whether the query keeps the record.
    const auto highest = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
    // One slot more than the highest id, so that id has a place too: ids 7, 3, 12 need 13 slots.
    // An empty list still gets one.
    std::vector<bool> kept(static_cast<std::size_t>(std::max<std::int64_t>(highest, 0)) + 1);
    while (statement.step() == SQLITE_ROW) {
        const auto id = statement.integer(0);
        // The query can match records outside the category, with ids beyond the last slot; those
        // are skipped. A record returned twice by the join merely sets its bit again.
        if (id >= 0 && id <= highest) {
            kept[static_cast<std::size_t>(id)] = true;
        }
    }
    // The remaining ids keep their key order: if the query matches 3 and 12, then 7, 3, 12 becomes
    // 3, 12.
    std::erase_if(ids, [&kept](std::int64_t id) { return id < 0 || !kept[static_cast<std::size_t>(id)]; });
}

// A heading sort has no key of its own: the range and the query still apply, ties go by record.
std::vector<std::int64_t> LocationsListSource::idsByColumn() {
    if (!m_table.ensureOpen()) {
        return {};
    }
    const auto& definition = m_table.definition();
    const auto& column = definition.column(columnFields()[static_cast<std::size_t>(*m_sortColumn)]);
    // Folded columns are sorted by their companion key column, so a folded Description sorts by
    // T.Description_key.
    const std::string sortExpression = "T." + column.name + (column.folded ? "_key" : "");
    std::string where;
    std::vector<store::SqlValue> parameters;
    if (m_category) {
        where = "T.Category_key = ?";
        // Values are bound by position, so the category goes in before the query's parameters,
        // just as its condition comes first in the text. The stored key is matched, hence keyText.
        parameters.emplace_back(shell::keyText(*m_category));
    }
    if (m_query) {
        where += (where.empty() ? "(" : " AND (") + m_query->where + ")";
        parameters.insert(parameters.end(), m_query->parameters.begin(), m_query->parameters.end());
    }
    // Applied to the id as well, which makes descending the exact reverse: tied records 4 and 9
    // come as 4, 9 ascending and 9, 4 descending.
    const std::string direction = m_descending ? " DESC" : "";
    store::Statement statement(m_table.session().connection(),
                               "SELECT T.Id FROM " + m_table.qualifiedName() + " T " + m_join +
                                   (where.empty() ? "" : " WHERE " + where) + " ORDER BY " + sortExpression +
                                   direction + ", T.Id" + direction);
    statement.bindAll(parameters);
    std::vector<std::int64_t> ids;
    while (statement.step() == SQLITE_ROW) {
        ids.push_back(statement.integer(0));
    }
    return ids;
}

bool LocationsListSource::loadRow(std::int64_t id, ListRow& row) {
    if (!m_rows.loadRow(id, row)) {
        return false;
    }
    constexpr std::size_t passwordColumn = 10;
    // Refers to the cell itself, so the assignment below changes the loaded row and not the stored
    // record. The column must stay a text field for this std::get.
    auto& password = std::get<std::string>(row[passwordColumn]);
    // The mask has the same length for every password, so it does not reveal the real one. An
    // empty password stays empty and can be told from a hidden one.
    if (!m_passwordsShown && !password.empty()) {
        password = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
    }
    return true;
}

std::optional<std::int64_t> LocationsListSource::locate(std::string_view typed) {
    // Typing jumps within the tab's order; a heading sort has no locator.
    if (m_sortColumn) {
        return std::nullopt;
    }
    return m_query || m_search ? m_filtered.locate(typed) : m_rows.locate(typed);
}

} // namespace qv::gui
