#pragma once

#include "gui/shell/ListSource.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::gui {

// How one column of a list reads its value from a record.
template <class R> using ListField = std::function<ListValue(const R&)>;

template <class R, std::size_t N> ListField<R> textField(store::FixedText<N> R::*member) {
    return [member](const R& record) { return ListValue((record.*member).str()); };
}

template <class R> ListField<R> numberField(std::int32_t R::*member) {
    return [member](const R& record) { return ListValue(static_cast<std::int64_t>(record.*member)); };
}

// A named filter: an SQL condition over the table (alias "T") with its parameters.
struct ListFilter {
    std::string where;
    std::vector<store::SqlValue> parameters;
};

// A list source over one table: one key's order, an optional range on the first key components,
// named filters that apply to every order (joined in name order), and a locator field.
template <class R> class TableListSource final : public ListSource {
public:
    TableListSource(store::Table<R>& table, std::vector<ListField<R>> fields)
        : m_table(table)
        , m_fields(std::move(fields)) {}

    void setOrder(int key) { m_key = key; }
    int order() const { return m_key; }

    // Only records whose first `components` key fields equal those of `range`.
    void setRange(const R& range, int components) {
        m_range = range;
        m_rangeComponents = components;
    }
    void clearRange() {
        m_range.reset();
        m_rangeComponents = 0;
    }
    const R* range() const { return m_range ? &*m_range : nullptr; }

    // A record inserted from a limited list starts with the range's fields.
    R insertTemplate() const {
        R record = m_range ? *m_range : R{};
        record.identity = {};
        return record;
    }

    void setFilter(const std::string& name, ListFilter filter) { m_filters[name] = std::move(filter); }
    void removeFilter(const std::string& name) { m_filters.erase(name); }
    bool hasFilter(const std::string& name) const { return m_filters.count(name) != 0; }
    void setJoin(std::string join) { m_join = std::move(join); }

    // The column (field name without prefix) that typing searches on; empty for none.
    void setLocator(std::string column) { m_locator = std::move(column); }

    store::ReadRequest<R> request() const {
        store::ReadRequest<R> request;
        request.key = m_key;
        if (m_range) {
            request.range = &*m_range;
            request.rangeComponents = m_rangeComponents;
        }
        request.join = m_join;
        for (const auto& [name, filter] : m_filters) {
            request.where += (request.where.empty() ? "(" : " AND (") + filter.where + ")";
            request.parameters.insert(request.parameters.end(), filter.parameters.begin(),
                                      filter.parameters.end());
        }
        return request;
    }

    std::vector<std::int64_t> orderedIds() override {
        noteNewOrder();
        bool keyDamaged = false;
        auto ids = m_table.orderedIds(request(), &keyDamaged);
        // Told already for this read. A damaged key may name one record twice: it is shown once.
        m_failureTold = keyDamaged;
        m_missingLookedInto = keyDamaged;
        if (keyDamaged) {
            std::set<std::int64_t> seen;
            std::erase_if(ids, [&seen](std::int64_t id) { return !seen.insert(id).second; });
        }
        return ids;
    }
    // A list read afresh by other means: its first failure is told again, and its first record
    // that is not found looked into.
    void noteNewOrder() {
        m_failureTold = false;
        m_missingLookedInto = false;
    }

    // The record behind a row, for the window's record buffer when the highlight moves.
    store::StoreResult fetch(std::int64_t id, R& record) { return m_table.fetchById(id, record); }

    // Rows that cannot be read stay empty; the first failure of a list read is told (one damaged
    // page fails every row on it). A record the list's key named but the table does not hold may
    // have been deleted since, or the key may be damaged: the first of a list read is looked into,
    // and damage is reported.
    bool loadRow(std::int64_t id, ListRow& row) override {
        R record;
        const auto result = m_table.fetchById(id, record, !m_failureTold);
        m_failureTold = m_failureTold || result == store::StoreResult::Error;
        if (result == store::StoreResult::NotFound && !std::exchange(m_missingLookedInto, true) &&
            m_table.keysListMissing({id})) {
            (void)m_table.reportKeysListMissing();
        }
        if (result != store::StoreResult::Ok) {
            return false;
        }
        row.clear();
        row.reserve(m_fields.size());
        for (const auto& field : m_fields) {
            row.push_back(field(record));
        }
        return true;
    }

    std::optional<std::int64_t> locate(std::string_view typed) override {
        if (m_locator.empty() || typed.empty()) {
            return std::nullopt;
        }
        auto located = request();
        if (!addLocatorCondition(located, typed)) {
            return std::nullopt;
        }
        // Only the first id: the key finds it without reading a single record.
        located.limit = 1;
        const auto ids = m_table.orderedIds(located);
        if (ids.empty()) {
            return std::nullopt;
        }
        return ids.front();
    }

private:
    // In the order of the key the locator's field may run downwards (ratings): "at or after" then
    // means at or below.
    bool addLocatorCondition(store::ReadRequest<R>& request, std::string_view typed) const {
        const auto& definition = m_table.definition();
        const auto& column = definition.column(m_locator);
        bool descending = false;
        for (const auto& component : definition.keys[static_cast<std::size_t>(m_key)].components) {
            if (component.column == m_locator) {
                descending = component.descending;
            }
        }
        store::SqlValue value;
        if (column.kind == store::ColumnKind::Integer) {
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), number);
            if (error != std::errc{} || end == typed.data()) {
                return false;
            }
            value = number;
        } else {
            value = shell::foldCase(typed);
        }
        const std::string expression =
            column.folded ? "T." + column.name + "_key"
                          : (column.kind == store::ColumnKind::Text ? "lower(T." + column.name + ")"
                                                                    : "T." + column.name);
        request.where +=
            (request.where.empty() ? "" : " AND ") + expression + (descending ? " <= ?" : " >= ?");
        request.parameters.push_back(std::move(value));
        return true;
    }

    store::Table<R>& m_table;
    std::vector<ListField<R>> m_fields;
    int m_key = 0;
    std::optional<R> m_range;
    int m_rangeComponents = 0;
    std::map<std::string, ListFilter> m_filters;
    std::string m_join;
    std::string m_locator;
    bool m_failureTold = false;
    bool m_missingLookedInto = false;
};

} // namespace qv::gui
