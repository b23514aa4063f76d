/*
 * Serves category fragments from a map filled once in the constructor, or from the table on demand
 * when that filling did not succeed.
 */
#include "export/FragmentCache.h"

#include "shell/Text.h"

namespace qv::exporting {

FragmentCache::FragmentCache(store::Table<store::CatHtmlRecord>& table, std::size_t budget)
    : m_table(table) {
    m_holdsAll = loadAll(budget);
    if (!m_holdsAll) {
        // A partly filled map would only occupy memory, since fragmentsOf() goes to the table from
        // now on.
        m_byCategory.clear();
    }
}

// The key order of the table keeps each category's fragments together and in the order that
// CategoryFragments::load gives them.
bool FragmentCache::loadAll(std::size_t budget) {
    auto cursor = m_table.read({.key = store::CatHtmlKeys::KeyCategoryHTML});
    store::CatHtmlRecord record;
    std::size_t held = 0;
    while (cursor.next(record)) {
        if (record.HTMLtoAdd.empty()) {
            continue;
        }
        // The record's size is added to the text lengths; a sum equal to the budget still fits.
        held += record.TypeOfHTML.str().size() + record.HTMLtoAdd.str().size() + sizeof(record);
        if (held > budget) {
            return false;
        }
        m_byCategory[shell::keyText(record.Category.str())].add(record.TypeOfHTML.str(),
                                                                record.HTMLtoAdd.str());
    }
    // NotFound marks the end of the table; a loop that stopped for another reason counts as not
    // loaded, so a partial map is not used.
    return cursor.result() == store::StoreResult::NotFound;
}

CategoryFragments FragmentCache::fragmentsOf(std::string_view category) {
    if (!m_holdsAll) {
        return CategoryFragments::load(m_table, category);
    }
    const auto found = m_byCategory.find(shell::keyText(category));
    return found == m_byCategory.end() ? CategoryFragments() : found->second;
}

} // namespace qv::exporting
