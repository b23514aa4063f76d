#pragma once

#include "gui/shell/ListSource.h"
#include "gui/shell/TableListSource.h"
#include "store/Records.h"

#include <optional>
#include <string>

namespace qv::gui {

// What the locations browse lists: one key's order per tab (the Category tab limited to one
// category), the query as a filter on every order, a sort by any column that a click on its
// heading asks for, and the search of the search box within all of that.
class LocationsListSource final : public ListSource {
public:
    // The list's columns, in the order of the browse's list format.
    static const std::vector<std::string>& columnFields();

    explicit LocationsListSource(store::Table<store::LocationsRecord>& table);

    // A key of LocationsKeys with the field that typing searches on.
    void setOrder(int key, std::string locator);
    int order() const { return m_rows.order(); }
    // Only the locations of `category` (the Category tab); nothing for all.
    void setCategoryRange(std::optional<std::string> category);
    void setQueryFilter(std::optional<ListFilter> filter, std::string join = {});

    // Only the locations that match a search of the index (a match expression); nothing for all. The
    // next list read takes the ids of the last one without the search, when there was one, and
    // keeps the matching ones: typing in the search box does not read the order again.
    void setSearch(std::optional<std::string> expression);
    bool isSearching() const { return m_search.has_value(); }
    // While searching: how many locations the list holds without the search.
    std::optional<std::int64_t> countWithoutSearch() const;

    // Sorts by a column instead of the tab's key, until cleared.
    void setColumnSort(int column, bool descending);
    void clearColumnSort() { m_sortColumn.reset(); }
    std::optional<int> sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // Passwords show as dots unless revealed.
    void setPasswordsShown(bool shown) { m_passwordsShown = shown; }

    std::vector<std::int64_t> orderedIds() override;
    bool loadRow(std::int64_t id, ListRow& row) override;
    std::optional<std::int64_t> locate(std::string_view typed) override;

private:
    std::vector<std::int64_t> idsWithoutSearch();
    std::vector<std::int64_t> idsByColumn();
    void keepMatching(std::vector<std::int64_t>& ids);
    void keepSearched(std::vector<std::int64_t>& ids);

    store::Table<store::LocationsRecord>& m_table;
    TableListSource<store::LocationsRecord> m_rows;
    // The same order with the query, for the locator.
    TableListSource<store::LocationsRecord> m_filtered;
    std::optional<std::string> m_category;
    std::optional<ListFilter> m_query;
    std::string m_join;
    std::optional<int> m_sortColumn;
    bool m_descending = false;
    bool m_passwordsShown = false;
    std::optional<std::string> m_search;
    std::vector<std::int64_t> m_withoutSearch;
    bool m_reuseWithoutSearch = false;
};

} // namespace qv::gui
