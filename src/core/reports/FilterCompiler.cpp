/*
 * Turns a filter expression into an SQL condition and the values to bind to it. compileFilter()
 * has the text parsed into a tree, and Compiler walks that tree depth first, appending to one
 * CompiledFilter as it goes. Operands are checked with isText() before operand() writes them,
 * since the writing step relies on field names being known. Constants from the expression go into
 * the value list and leave a '?' in the SQL, so the order of writing is also the order of binding.
 * The walk stops at the first error, and the half-written SQL is then dropped.
 */
#include "reports/FilterCompiler.h"

#include "reports/FilterParser.h"
#include "reports/FilterSyntax.h"
#include "shell/Text.h"

#include <optional>

namespace qv::reports {
namespace {

// The blanks belong to the result, as the operands are appended without any.
std::string_view sqlOperator(CompareOp op) {
    switch (op) {
    case CompareOp::Equal:
        return " = ";
    case CompareOp::NotEqual:
        return " <> ";
    case CompareOp::Less:
        return " < ";
    case CompareOp::Greater:
        return " > ";
    case CompareOp::LessOrEqual:
        return " <= ";
    case CompareOp::GreaterOrEqual:
        return " >= ";
    }
    return " = ";
}

// Good for one run: m_out is moved out at the end, and the catalog is held by reference and must
// outlive the object.
class Compiler {
public:
    explicit Compiler(const FieldCatalog& catalog)
        : m_catalog(catalog) {}

    FilterResult<CompiledFilter> run(const FilterNode& root) {
        // A false result means that fail() has set m_error, so it can be dereferenced here.
        if (!node(root)) {
            return *m_error;
        }
        return std::move(m_out);
    }

private:
    // Returns false so that callers can record the error and give up in one statement.
    bool fail(std::size_t position, std::string message) {
        m_error = FilterError{position, std::move(message)};
        return false;
    }

    bool node(const FilterNode& node) {
        switch (node.kind) {
        case FilterNode::Kind::And:
        case FilterNode::Kind::Or:
            return chain(node);
        case FilterNode::Kind::Not:
            m_out.sql += "NOT (";
            // The parameter hides the method of the same name, hence this->.
            if (!this->node(node.children.front())) {
                return false;
            }
            m_out.sql += ")";
            return true;
        case FilterNode::Kind::Compare:
            return compare(node);
        case FilterNode::Kind::Begins:
        case FilterNode::Kind::Contains:
            return textTest(node);
        case FilterNode::Kind::IsSet:
            return isSet(node.operands.front());
        }
        return fail(node.position, "expected a condition");
    }

    // The parentheses keep a chain together wherever it is placed: an OR inside an AND gives "(a =
    // ? AND (b = ? OR c = ?))", and the whole condition can be joined to others with AND.
    bool chain(const FilterNode& node) {
        const auto* joiner = node.kind == FilterNode::Kind::And ? " AND " : " OR ";
        m_out.sql += "(";
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (i > 0) {
                m_out.sql += joiner;
            }
            if (!this->node(node.children[i])) {
                return false;
            }
        }
        m_out.sql += ")";
        return true;
    }

    // Whether the operand is text; nothing (and the error set) for an unknown or unfit one.
    std::optional<bool> isText(const FilterOperand& operand) {
        bool text = operand.kind == FilterOperand::Kind::Text;
        if (operand.kind == FilterOperand::Kind::Field) {
            const auto* field = m_catalog.find(operand.text);
            if (field == nullptr) {
                fail(operand.position, "unknown field " + operand.text);
                return std::nullopt;
            }
            text = isTextType(field->type);
        }
        // UPPER( ) around a constant is limited to text by the parser, so this catches fields of
        // the other types.
        if (operand.ignoreCase && !text) {
            fail(operand.position, "expected a text field inside UPPER( ): " + operand.text + " is a number");
            return std::nullopt;
        }
        return text;
    }

    static std::string describe(const FilterOperand& operand) {
        switch (operand.kind) {
        case FilterOperand::Kind::Field:
            return operand.text;
        case FilterOperand::Kind::Text:
            return "text";
        default:
            return "a number";
        }
    }

    bool compare(const FilterNode& node) {
        const auto& left = node.operands[0];
        const auto& right = node.operands[1];
        // The optional says whether the operand is usable, its value whether it is text; the two
        // tests must not be mixed up.
        const auto leftText = isText(left);
        if (!leftText) {
            return false;
        }
        const auto rightText = isText(right);
        if (!rightText) {
            return false;
        }
        // Numbers, dates and flags all count as "not text", so a date field may be compared with
        // DATE( ) or with a plain number.
        if (*leftText != *rightText) {
            return fail(right.position, std::string(*leftText ? "expected text" : "expected a number") +
                                            " to compare with " + describe(left));
        }
        // UPPER( ) on one side is enough to fold both: UPPER(URL:Location) = 'Abc' becomes
        // "qv_fold(Locations.Location) = ?" with the folded text as its value. Folding one side
        // alone would miss matches.
        const bool ignoreCase = left.ignoreCase || right.ignoreCase;
        operand(left, ignoreCase);
        m_out.sql += sqlOperator(node.op);
        operand(right, ignoreCase);
        return true;
    }

    bool textTest(const FilterNode& node) {
        const auto& within = node.operands[0];
        const auto& sought = node.operands[1];
        for (const auto& argument : node.operands) {
            const auto text = isText(argument);
            if (!text) {
                return false;
            }
            if (!*text) {
                return fail(argument.position, "expected a text field or text, not " + describe(argument));
            }
        }
        const bool ignoreCase = within.ignoreCase || sought.ignoreCase;
        // instr() gives the 1-based place of the first match and 0 for none, so "= 1" means the
        // text begins with the sought part and "> 0" that it holds it somewhere. No wildcard
        // characters are involved, so '%' is matched literally.
        m_out.sql += "instr(";
        operand(within, ignoreCase);
        m_out.sql += ", ";
        operand(sought, ignoreCase);
        m_out.sql += node.kind == FilterNode::Kind::Begins ? ") = 1" : ") > 0";
        return true;
    }

    bool isSet(const FilterOperand& field) {
        const auto text = isText(field);
        if (!text) {
            return false;
        }
        if (*text) {
            // Points just behind the field, where the operator should have stood.
            return fail(field.end, "expected a comparison operator after the text field " + field.text);
        }
        operand(field, false);
        m_out.sql += " <> 0";
        return true;
    }

    // Appends an operand whose type has been checked.
    void operand(const FilterOperand& operand, bool ignoreCase) {
        switch (operand.kind) {
        case FilterOperand::Kind::Field: {
            // find() cannot return null here, because isText() has already looked up the same
            // name. A field adds no value and returns before the '?' is appended.
            const auto& sql = m_catalog.find(operand.text)->sql;
            m_out.sql += ignoreCase ? "qv_fold(" + sql + ")" : sql;
            return;
        }
        case FilterOperand::Kind::Text: {
            // The text is trimmed on the right before it is folded or bound.
            const auto text = shell::trimRight(operand.text);
            m_out.values.emplace_back(ignoreCase ? shell::foldCase(text) : std::string(text));
            break;
        }
        case FilterOperand::Kind::Number:
        case FilterOperand::Kind::Date:
            m_out.values.emplace_back(operand.number);
            break;
        }
        m_out.sql += "?";
    }

    const FieldCatalog& m_catalog;
    CompiledFilter m_out;
    std::optional<FilterError> m_error;
};

} // namespace

FilterResult<CompiledFilter> compileFilter(std::string_view expression, const FieldCatalog& catalog) {
    // "1" is true for any row, so a blank filter selects everything; the parser would report it as
    // an error.
    if (isBlankExpression(expression)) {
        return CompiledFilter{"1", {}};
    }
    auto tree = parseFilter(expression);
    if (!tree) {
        return tree.error();
    }
    return Compiler(catalog).run(tree.value());
}

} // namespace qv::reports
