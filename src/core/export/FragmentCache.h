#pragma once

#include "export/CategoryFragments.h"
#include "store/Records.h"
#include "store/Table.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::exporting {

// The fragments of every category for one export. A read of the fragments' table costs about the
// same for one category as for all of them, and a site list asks for every category in turn: the
// whole table is read once, as long as its fragments fit in `budget` bytes. A larger table is read
// one category at a time, as it is asked for.
class FragmentCache final {
public:
    static constexpr std::size_t DefaultBudget = 16u << 20;

    explicit FragmentCache(store::Table<store::CatHtmlRecord>& table, std::size_t budget = DefaultBudget);

    // Every fragment of `category` (letter case ignored) in key order.
    CategoryFragments fragmentsOf(std::string_view category);
    bool holdsAll() const { return m_holdsAll; }

private:
    bool loadAll(std::size_t budget);

    store::Table<store::CatHtmlRecord>& m_table;
    std::unordered_map<std::string, CategoryFragments> m_byCategory; // by the category's key text
    bool m_holdsAll = false;
};

} // namespace qv::exporting
