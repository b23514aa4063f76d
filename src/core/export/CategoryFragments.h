#pragma once

#include "store/Records.h"
#include "store/Table.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::exporting {

// The places of a category's HTML fragments in the site list.
enum class FragmentPlace {
    ReplaceTitle,
    BeforeCategory,
    BeforeCategoryTitle,
    AfterCategoryTitle,
    AfterCategory
};

// The HTML fragments of one category, read together. A missing fragment reads as empty.
class CategoryFragments final {
public:
    struct Fragment {
        std::string type;
        std::string html;
    };

    CategoryFragments() = default;
    // Every fragment of `category` (letter case ignored) in key order, that is by type name.
    static CategoryFragments load(store::Table<store::CatHtmlRecord>& table, std::string_view category);

    const std::string& html(FragmentPlace place) const;
    const std::string& html(std::string_view type) const;
    const std::vector<Fragment>& inKeyOrder() const { return m_fragments; }
    // Appends a fragment read in key order.
    void add(std::string type, std::string html) {
        m_fragments.push_back({std::move(type), std::move(html)});
    }

private:
    std::vector<Fragment> m_fragments;
};

const std::string& fragmentTypeName(FragmentPlace place);

} // namespace qv::exporting
