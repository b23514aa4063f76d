/*
 * Reads one category's HTML fragments from their table into a list and finds them there by type
 * name, ignoring letter case. Loading walks the category's key range once, and lookups then use
 * only the list.
 */
#include "export/CategoryFragments.h"

#include "shell/Text.h"

namespace qv::exporting {

const std::string& fragmentTypeName(FragmentPlace place) {
    // The enumerators must keep the order of the type list, since the position is the index.
    return store::fragmentTypes()[static_cast<std::size_t>(place)];
}

CategoryFragments CategoryFragments::load(store::Table<store::CatHtmlRecord>& table,
                                          std::string_view category) {
    store::CatHtmlRecord range;
    range.Category = category;
    auto cursor =
        table.read({.key = store::CatHtmlKeys::KeyCategoryHTML, .range = &range, .rangeComponents = 1});
    CategoryFragments fragments;
    store::CatHtmlRecord record;
    while (cursor.next(record)) {
        // A stored but empty fragment is skipped and so reads like a missing one.
        if (!record.HTMLtoAdd.empty()) {
            fragments.add(record.TypeOfHTML.str(), record.HTMLtoAdd.str());
        }
    }
    return fragments;
}

const std::string& CategoryFragments::html(FragmentPlace place) const {
    return html(fragmentTypeName(place));
}

const std::string& CategoryFragments::html(std::string_view type) const {
    // Static, so the reference returned for a miss stays valid after the call.
    static const std::string none;
    for (const auto& fragment : m_fragments) {
        if (shell::equalsIgnoringCase(fragment.type, type)) {
            return fragment.html;
        }
    }
    return none;
}

} // namespace qv::exporting
