#pragma once

#include "reports/FieldCatalog.h"
#include "reports/FilterResult.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::reports {

// A value for one '?' of the fragment: the same variant as the store's statement parameters.
using BoundValue = std::variant<std::int64_t, std::string>;

struct CompiledFilter {
    // An SQL condition with '?' placeholders, safe to join to others with AND: "1" for no filter.
    std::string sql;
    // One value per '?', in the order the placeholders appear.
    std::vector<BoundValue> values;
};

// Compiles a filter expression over the catalog's fields. Case-insensitive forms call qv_fold(),
// which registerFilterFunctions() provides on the connection that runs the query.
[[nodiscard]] FilterResult<CompiledFilter> compileFilter(std::string_view expression,
                                                         const FieldCatalog& catalog);

} // namespace qv::reports
