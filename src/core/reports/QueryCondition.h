#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qv::reports {

// The operations of the query dialog, numbered as the dialog lists them.
enum class QueryOperation {
    IsEqualTo = 1,
    IsNotEqualTo,
    IsGreaterThan,
    IsLessThan,
    IsGreaterThanOrEqualTo,
    IsLessThanOrEqualTo,
    BeginsWith,
    Contains,
    DoesNotBeginWith,
    DoesNotContain,
    IsChecked,
    IsNotChecked
};

inline constexpr std::array<std::string_view, 12> queryOperationTexts = {
    "Is Equal To",
    "Is NOT Equal To",
    "Is Greater Than",
    "Is Less Than",
    "Is Greater Than or Equal To",
    "Is Less Than or Equal To",
    "Begins With",
    "Contains",
    "Does NOT Begin With",
    "Does NOT Contain",
    "Is Checked",
    "Is NOT Checked",
};

inline std::string_view operationText(QueryOperation operation) {
    return queryOperationTexts[static_cast<std::size_t>(operation) - 1];
}

inline std::optional<QueryOperation> queryOperation(int number) {
    if (number < 1 || number > static_cast<int>(queryOperationTexts.size())) {
        return std::nullopt;
    }
    return static_cast<QueryOperation>(number);
}

enum class QueryJoin { And, Or };

// One line of the query dialog: a field, an operation and the value typed or chosen for it.
struct QueryCondition {
    QueryJoin join = QueryJoin::And; // how it joins the condition before it; unused on the first
    std::string field;               // "URL:Rating"
    QueryOperation operation = QueryOperation::IsEqualTo;
    std::string value;          // as entered; the choice's text for a list; blank for (NOT) Checked
    bool caseSensitive = false; // text only: letter case counts

    friend bool operator==(const QueryCondition&, const QueryCondition&) = default;
};

} // namespace qv::reports
