/*
 * Translates between the query dialog's list of conditions and the text of a filter expression, in
 * both directions. queryText writes each condition through conditionText and valueText and joins
 * the parts into one line. For the way back, conditions parses the text and ConditionReader walks
 * the tree, accepting only the shapes that a flat list can show. Both directions look fields up in
 * the same list, whose kinds decide how a value is written and shown, so a change to one direction
 * usually needs its counterpart in the other.
 */
#include "reports/QueryBuilder.h"

#include "reports/FilterParser.h"
#include "reports/FilterSyntax.h"
#include "shell/Dates.h"
#include "shell/Text.h"

#include <charconv>
#include <optional>

namespace qv::reports {
namespace {

using Op = QueryOperation;

// Doubles each quote inside the text so that it does not end the literal: O'Neil becomes
// 'O''Neil'.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// Blank counts as 0. The whole text must be a number that fits 64 bits, so "12a" gives nothing.
// The plus sign is removed first because from_chars does not accept one.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    text = shell::trimLeft(shell::trimRight(text));
    if (text.empty()) {
        return 0;
    }
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Blank is day 0, which valueText writes as a plain 0 for "no date". The ISO form is tried before
// the short form.
std::optional<shell::DayNumber> enteredDate(std::string_view text) {
    if (shell::trimmed(text).empty()) {
        return 0;
    }
    if (auto day = shell::parseIsoDate(text)) {
        return day;
    }
    return shell::parseShortDate(text);
}

// The default serves IsEqualTo. Checks and text tests never get this far, as conditionText returns
// for them earlier.
std::string_view comparisonSymbol(Op operation) {
    switch (operation) {
    case Op::IsNotEqualTo:
        return "<>";
    case Op::IsGreaterThan:
        return ">";
    case Op::IsLessThan:
        return "<";
    case Op::IsGreaterThanOrEqualTo:
        return ">=";
    case Op::IsLessThanOrEqualTo:
        return "<=";
    default:
        return "=";
    }
}

// The reverse of comparisonSymbol; a new comparison has to be added to both.
Op operationOf(CompareOp op) {
    switch (op) {
    case CompareOp::NotEqual:
        return Op::IsNotEqualTo;
    case CompareOp::Greater:
        return Op::IsGreaterThan;
    case CompareOp::Less:
        return Op::IsLessThan;
    case CompareOp::GreaterOrEqual:
        return Op::IsGreaterThanOrEqualTo;
    case CompareOp::LessOrEqual:
        return Op::IsLessThanOrEqualTo;
    case CompareOp::Equal:
        break;
    }
    return Op::IsEqualTo;
}

// A range test on the enum's order: the text operations must stay together in QueryOperation, with
// BeginsWith first and DoesNotContain last.
bool isTextTest(Op operation) {
    return operation >= Op::BeginsWith && operation <= Op::DoesNotContain;
}
bool isCheck(Op operation) {
    return operation == Op::IsChecked || operation == Op::IsNotChecked;
}

// Reads back the conditions of a builder-made expression, in order.
class ConditionReader {
public:
    // Keeps a reference, so the field list must outlive the reader.
    explicit ConditionReader(const QueryFieldList& fields)
        : m_fields(fields) {}

    // The first condition gets And as its join, which queryText ignores. Each path that returns
    // false has gone through fail, so m_error is set when it is read here. The conditions are
    // moved out, so a reader serves for one run.
    FilterResult<std::vector<QueryCondition>> run(const FilterNode& root) {
        if (!term(root, QueryJoin::And)) {
            return *m_error;
        }
        return std::move(m_conditions);
    }

private:
    // Returns false so that a caller can record the error and leave in one statement.
    bool fail(std::size_t position, std::string message) {
        m_error = FilterError{position, std::move(message)};
        return false;
    }

    // One side of an OR.
    bool term(const FilterNode& node, QueryJoin join) {
        // The first child takes the join handed down, since that is what links the whole group to
        // the condition before it; the later ones get Or. The tree for A AND B OR C comes out as
        // A, AND B, OR C.
        if (node.kind != FilterNode::Kind::Or) {
            return factor(node, join);
        }
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (!term(node.children[i], i == 0 ? join : QueryJoin::Or)) {
                return false;
            }
        }
        return true;
    }

    // One side of an AND.
    bool factor(const FilterNode& node, QueryJoin join) {
        // Refused because the list has no parentheses: A AND (B OR C) would be written back as A
        // AND B OR C, which is another query. An AND inside an AND is simply flattened, as its
        // grouping does not affect the result.
        if (node.kind == FilterNode::Kind::Or) {
            return fail(node.position,
                        "expected a list of conditions: an OR inside parentheses cannot be shown");
        }
        if (node.kind != FilterNode::Kind::And) {
            return condition(node, join);
        }
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (!factor(node.children[i], i == 0 ? join : QueryJoin::And)) {
                return false;
            }
        }
        return true;
    }

    bool condition(const FilterNode& node, QueryJoin join) {
        QueryCondition condition{join};
        const FilterNode* test = &node;
        // A NOT is folded into the operation: the test is its child, and NOT BEGINS becomes
        // DoesNotBeginWith.
        const bool negated = node.kind == FilterNode::Kind::Not;
        if (negated) {
            test = &node.children.front();
        }
        const auto& operands = test->operands;
        // Must come before operands[0] is touched: in NOT (A AND B) the child is an And, which has
        // children but no operands.
        if (!shapeFits(*test, negated)) {
            return fail(node.position, "expected a condition of the form: field, operation, value");
        }
        const auto* field = m_fields.find(operands[0].text);
        if (field == nullptr) {
            return fail(operands[0].position, "unknown field " + operands[0].text);
        }
        // True in two cases: a check on a text field, or any other test on a field that is not
        // text. The first is an error. In the second, only BEGINS and CONTAINS are refused; a
        // comparison such as Rating > 2 goes on.
        if ((test->kind == FilterNode::Kind::IsSet) == field->isText()) {
            if (test->kind == FilterNode::Kind::IsSet) {
                return fail(operands[0].end,
                            "expected a comparison operator after the text field " + field->name);
            }
            if (test->kind != FilterNode::Kind::Compare) {
                return fail(operands[0].position, "expected a text field, not " + field->name);
            }
        }
        condition.field = field->name;
        // UPPER( ) around the field is how the text says that case is ignored. For other fields
        // the flag stays false.
        condition.caseSensitive = field->isText() && !operands[0].ignoreCase;
        switch (test->kind) {
        case FilterNode::Kind::IsSet:
            condition.operation = negated ? Op::IsNotChecked : Op::IsChecked;
            break;
        case FilterNode::Kind::Begins:
            condition.operation = negated ? Op::DoesNotBeginWith : Op::BeginsWith;
            break;
        case FilterNode::Kind::Contains:
            condition.operation = negated ? Op::DoesNotContain : Op::Contains;
            break;
        default:
            condition.operation = operationOf(test->op);
            break;
        }
        // A check has one operand, so its value stays empty.
        if (operands.size() == 2) {
            auto value = valueOf(*field, operands[1]);
            if (!value) {
                return false;
            }
            condition.value = std::move(*value);
        }
        m_conditions.push_back(std::move(condition));
        return true;
    }

    // A field on the left, a value on the right; only the text tests and the check take a NOT.
    static bool shapeFits(const FilterNode& test, bool negated) {
        using Kind = FilterNode::Kind;
        // Returns early because a check has no operands[1] to look at below.
        if (test.kind == Kind::IsSet) {
            return true;
        }
        if (test.kind != Kind::Compare && test.kind != Kind::Begins && test.kind != Kind::Contains) {
            return false;
        }
        // NOT Rating = 3 is turned down rather than rewritten as Rating <> 3.
        if (negated && test.kind == Kind::Compare) {
            return false;
        }
        const auto& operands = test.operands;
        return operands[0].kind == FilterOperand::Kind::Field &&
               operands[1].kind != FilterOperand::Kind::Field && !operands[1].ignoreCase;
    }

    // Gives the value as the dialog shows it, or records the error and returns nothing. Only text
    // against non-text is a mismatch: a plain number beside a date field is taken as a day number.
    std::optional<std::string> valueOf(const QueryField& field, const FilterOperand& literal) {
        const bool isText = literal.kind == FilterOperand::Kind::Text;
        if (isText != field.isText()) {
            fail(literal.position, std::string(field.isText() ? "expected text" : "expected a number") +
                                       " to compare with " + field.name);
            return std::nullopt;
        }
        if (isText) {
            return literal.text;
        }
        // The number is an index into the choices: with three choices, 1 gives the second one's
        // text, while 7 is out of range and falls through to be shown as "7". A day number outside
        // the valid range is shown as digits too.
        if (field.entryKind == QueryField::ChoiceList) {
            const auto choices = field.choiceList();
            if (literal.number >= 0 && literal.number < static_cast<std::int64_t>(choices.size())) {
                return choices[static_cast<std::size_t>(literal.number)];
            }
        } else if (field.isDate() && literal.number >= 0 && literal.number <= shell::lastDayNumber) {
            return shell::shortDate(static_cast<shell::DayNumber>(literal.number));
        }
        return std::to_string(literal.number);
    }

    const QueryFieldList& m_fields;
    std::vector<QueryCondition> m_conditions;
    std::optional<FilterError> m_error;
};

} // namespace

// Errors here have position 0, since no expression text exists yet to point into. The field and
// operation are checked first because the messages and branches below rely on both.
FilterResult<std::string> QueryBuilder::conditionText(const QueryCondition& condition) const {
    const auto* field = m_fields.find(condition.field);
    if (field == nullptr) {
        return FilterError{0, "unknown field " + condition.field};
    }
    const auto operation = condition.operation;
    // Rejects a number that stands for no operation, before operationText is asked for its name in
    // notFor.
    if (!queryOperation(static_cast<int>(operation))) {
        return FilterError{0, "unknown operation " + std::to_string(static_cast<int>(operation))};
    }
    const auto notFor = [&](std::string_view kind) {
        return FilterError{0, std::string(operationText(operation)) + " applies to " + std::string(kind) +
                                  " fields, not to " + field->name};
    };
    // A check is just the field's name, with NOT in front for IsNotChecked; condition.value is not
    // used.
    if (isCheck(operation)) {
        if (field->isText()) {
            return notFor("number");
        }
        return (operation == Op::IsNotChecked ? "NOT " : "") + field->name;
    }
    // Only the field is wrapped. The value is written as entered, and shapeFits would refuse an
    // UPPER( ) around it when reading back.
    const auto subject =
        field->isText() && !condition.caseSensitive ? "UPPER(" + field->name + ")" : field->name;
    if (isTextTest(operation)) {
        if (!field->isText()) {
            return notFor("text");
        }
        // Two independent choices make the four text tests: DoesNotBeginWith on Location with case
        // ignored and the value www gives NOT BEGINS(UPPER(Location), 'www').
        const bool begins = operation == Op::BeginsWith || operation == Op::DoesNotBeginWith;
        const bool negated = operation == Op::DoesNotBeginWith || operation == Op::DoesNotContain;
        return std::string(negated ? "NOT " : "") + (begins ? "BEGINS(" : "CONTAINS(") + subject + ", " +
               quoted(condition.value) + ")";
    }
    auto value = valueText(*field, condition.value);
    if (!value) {
        return value.error();
    }
    return subject + " " + std::string(comparisonSymbol(operation)) + " " + value.value();
}

FilterResult<std::string> QueryBuilder::valueText(const QueryField& field, std::string_view value) const {
    if (field.isText()) {
        return quoted(value);
    }
    if (field.entryKind == QueryField::ChoiceList) {
        const auto choices = field.choiceList();
        // Names are tried before numbers, so if a choice is itself called "5", entering 5 selects
        // that choice and not index 5.
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (shell::equalsIgnoringCase(shell::trimLeft(value), choices[i])) {
                return std::to_string(i);
            }
        }
        // Otherwise the entry may be the index itself. A blank entry that matches no name becomes
        // 0, the first choice, because wholeNumber reads blank as 0.
        const auto index = wholeNumber(value);
        if (index && *index >= 0 && *index < static_cast<std::int64_t>(choices.size())) {
            return std::to_string(*index);
        }
        return FilterError{0, field.name + ": expected one of " + field.choices + ", not \"" +
                                  std::string(value) + "\""};
    }
    if (field.isDate()) {
        const auto day = enteredDate(value);
        if (!day) {
            return FilterError{0, field.name + ": expected a date, not \"" + std::string(value) + "\""};
        }
        return *day == 0 ? std::string("0") : "DATE('" + shell::isoDate(*day) + "')";
    }
    const auto number = wholeNumber(value);
    if (!number) {
        return FilterError{0, field.name + ": expected a whole number, not \"" + std::string(value) + "\""};
    }
    // Written from the parsed number, not the entry, so "+007" becomes 7 and blank becomes 0.
    return std::to_string(*number);
}

// Stops at the first condition that cannot be written. No parentheses are added, so how ANDs and
// ORs group is left to the parser. An empty list gives an empty text.
FilterResult<std::string> QueryBuilder::queryText(const std::vector<QueryCondition>& conditions) const {
    std::string text;
    for (const auto& condition : conditions) {
        auto part = conditionText(condition);
        if (!part) {
            return part.error();
        }
        // Text is empty only before the first condition, whose join is therefore left out.
        if (!text.empty()) {
            text += condition.join == QueryJoin::Or ? " OR " : " AND ";
        }
        text += part.value();
    }
    // Measured on the finished text, so field names, quotes and joins count towards the limit as
    // well as the values.
    if (shell::characterCount(text) > maxExpressionLength) {
        return FilterError{0,
                           "the query is longer than " + std::to_string(maxExpressionLength) + " characters"};
    }
    return text;
}

FilterResult<std::vector<QueryCondition>> QueryBuilder::conditions(std::string_view expression) const {
    // Blank has to be caught here, since parseFilter reports it as an error; it means an empty
    // list.
    if (isBlankExpression(expression)) {
        return std::vector<QueryCondition>{};
    }
    auto tree = parseFilter(expression);
    if (!tree) {
        return tree.error();
    }
    // An expression can parse well and still fail here, when it is valid as a filter but does not
    // fit the list.
    return ConditionReader(m_fields).run(tree.value());
}

} // namespace qv::reports
