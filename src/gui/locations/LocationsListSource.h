#pragma once

#include "gui/shell/ListSource.h"
#include "gui/shell/TableListSource.h"
#include "store/Records.h"

#include <optional>
#include <string>

namespace qv::gui {

// What the locations browse lists: one key's order per tab (the Category tab limited to one
// category), the query as a filter on every order, and a sort by any column that a click on its
// heading asks for.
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
    std::vector<std::int64_t> idsByColumn();
    void keepMatching(std::vector<std::int64_t>& ids);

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
};

} // namespace qv::gui
