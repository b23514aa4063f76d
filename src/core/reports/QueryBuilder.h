#pragma once

#include "reports/FilterResult.h"
#include "reports/QueryCondition.h"
#include "reports/QueryFieldList.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::reports {

// Turns the query dialog's conditions into a filter expression and back.
//
// Text conditions compare without regard to letter case unless the condition asks for it
// (UPPER(field) in the expression). A list field's value is stored as the choice's index, a date
// as DATE('YYYY-MM-DD') (0 when blank), a blank number as 0.
class QueryBuilder final {
public:
    explicit QueryBuilder(QueryFieldList fields)
        : m_fields(std::move(fields)) {}

    // The expression for one condition, e.g. "UPPER(URL:Category) = 'News'".
    [[nodiscard]] FilterResult<std::string> conditionText(const QueryCondition& condition) const;
    // The conditions joined by AND and OR, AND binding closer as everywhere in expressions; blank
    // for none; an error when the result would not fit the 1024 characters of a query.
    [[nodiscard]] FilterResult<std::string> queryText(const std::vector<QueryCondition>& conditions) const;
    // The reverse: the conditions of an expression written in the form conditionText() writes,
    // for changing and deleting them in the dialog. Anything else (parentheses around an OR,
    // comparisons between fields, …) is an error: such a query is edited by hand.
    [[nodiscard]] FilterResult<std::vector<QueryCondition>> conditions(std::string_view expression) const;

    const QueryFieldList& fields() const { return m_fields; }

private:
    FilterResult<std::string> valueText(const QueryField& field, std::string_view value) const;

    QueryFieldList m_fields;
};

} // namespace qv::reports
