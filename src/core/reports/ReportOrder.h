#pragma once

#include "reports/FilterResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::reports {

// One field that a report may be sorted on.
struct SortableField {
    const char* description; // "Site Info"
    const char* name;        // "URL:SiteInfo"
    bool text;
};

// In the order of their names.
const std::vector<SortableField>& sortableFields();
const SortableField* findSortableField(std::string_view name);

// A named order of the report wizard, as an order expression.
struct SortChoice {
    const char* description; // "Category then Location"
    const char* order;       // "UPPER(URL:Category),UPPER(URL:Location)"
};
const std::vector<SortChoice>& sortChoices();

// One term of an order expression: "UPPER(URL:Category)" compares without regard to letter case, a
// leading "-" sorts the term descending.
struct OrderTerm {
    std::string field;
    bool descending = false;
    bool ignoreCase = false;
    friend bool operator==(const OrderTerm&, const OrderTerm&) = default;
};

// A comma-separated list of terms, compared in turn. A blank expression has no terms.
[[nodiscard]] FilterResult<std::vector<OrderTerm>> parseOrder(std::string_view expression);
std::string orderText(const std::vector<OrderTerm>& terms);
// The ORDER BY terms over the locations (alias "T"), the record's id last so that equal records keep
// one order. Terms without regard to letter case use qv_fold() where no folded key column exists.
std::string orderSql(const std::vector<OrderTerm>& terms);

} // namespace qv::reports
