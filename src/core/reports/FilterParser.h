#pragma once

#include "reports/FilterResult.h"
#include "reports/FilterSyntax.h"

#include <cstddef>
#include <string_view>

namespace qv::reports {

inline constexpr std::size_t maxExpressionLength = 1024; // characters
inline constexpr int maxNestingDepth = 32;               // parentheses and NOTs inside one another

// True when the expression holds nothing but blanks: no filter at all.
bool isBlankExpression(std::string_view expression);

// Parses a filter expression into its syntax tree. Field names are taken as written; whether they
// exist, and whether their types fit, is the compiler's business. A blank expression is an error
// here ("expected a condition"): callers treat blank as "no filter" before parsing.
[[nodiscard]] FilterResult<FilterNode> parseFilter(std::string_view expression);

} // namespace qv::reports
