#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::reports {

// The syntax tree of a filter expression, as the parser builds it. Positions are 1-based
// character positions in the expression text.

enum class CompareOp { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

struct FilterOperand {
    enum class Kind { Field, Text, Number, Date };
    Kind kind = Kind::Field;
    bool ignoreCase = false;  // written inside UPPER( )
    std::string text;         // the field name, or the text without its quotes
    std::int64_t number = 0;  // the number, or the day number of a date
    std::size_t position = 0; // where the operand begins
    std::size_t end = 0;      // the position just after it
};

struct FilterNode {
    enum class Kind {
        And,      // children: two or more
        Or,       // children: two or more
        Not,      // children: one
        Compare,  // operands: two, compared with `op`
        Begins,   // operands: two, BEGINS(a, b)
        Contains, // operands: two, CONTAINS(a, b)
        IsSet     // operands: one field, true when its number is not zero
    };
    Kind kind = Kind::Compare;
    CompareOp op = CompareOp::Equal;
    std::vector<FilterNode> children;
    std::vector<FilterOperand> operands;
    std::size_t position = 0;
};

} // namespace qv::reports
