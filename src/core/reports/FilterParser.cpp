/*
 * Turns the text of a filter expression into a tree of conditions. Lexer cuts the text into tokens
 * on demand, and Parser, a recursive descent parser, looks at one token at a time, held in
 * m_token. Its methods follow precedence: OR calls AND, AND calls NOT, and NOT calls the single
 * conditions and parentheses, which lead back to OR. A method that fails records an error with
 * fail() and returns nothing, and its callers pass that up to run(). Whether field names exist and
 * types fit is not checked here.
 */
#include "reports/FilterParser.h"

#include "shell/Dates.h"
#include "shell/Text.h"

#include <charconv>
#include <optional>
#include <string>

namespace qv::reports {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// ASCII letters alone; other letters can stand only inside quoted text.
bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || isDigit(c);
}

// Compares keywords and function names without regard to the case of ASCII letters, whatever the
// locale.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) {
            return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        };
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

// A Call is a name with '(' behind it; the parenthesis itself follows as an Open token. An Error
// carries its message in the token's text.
enum class TokenKind { End, Name, Call, Text, Number, Open, Close, Comma, Compare, Error };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // name, text value, or the error message
    std::int64_t number = 0;
    CompareOp op = CompareOp::Equal;
    std::size_t offset = 0; // in bytes
    std::size_t endOffset = 0;
};

// Works on a view, so the expression must outlive it; tokens hold copies of their text.
class Lexer {
public:
    explicit Lexer(std::string_view text)
        : m_text(text) {}

    Token next() {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos])) {
            ++m_pos;
        }
        const auto start = m_pos;
        Token token = scan();
        // The blanks are skipped before the start is taken, so errors point at the token itself.
        // The end is one past its last byte.
        token.offset = start;
        token.endOffset = m_pos;
        return token;
    }

private:
    // Gives '\0' past the end. That is no digit, name character or blank, so the scanning loops
    // stop there without a bounds check of their own.
    char at(std::size_t pos) const { return pos < m_text.size() ? m_text[pos] : '\0'; }

    Token scan() {
        if (m_pos >= m_text.size()) {
            return {};
        }
        const char c = m_text[m_pos];
        if (isNameStart(c)) {
            return name();
        }
        // A sign belongs to a number only when a digit follows at once: "-5" is one token, while
        // "- 5" is an error at the sign.
        if (isDigit(c) || ((c == '-' || c == '+') && isDigit(at(m_pos + 1)))) {
            return number();
        }
        if (c == '\'') {
            return quoted();
        }
        return symbol();
    }

    Token name() {
        const auto start = m_pos;
        while (isNameChar(at(m_pos))) {
            ++m_pos;
        }
        // At most one colon joins a prefix to a name, as in URL:Location; a second colon ends the
        // token.
        if (at(m_pos) == ':') {
            ++m_pos;
            while (isNameChar(at(m_pos))) {
                ++m_pos;
            }
        }
        Token token{TokenKind::Name, std::string(m_text.substr(start, m_pos - start))};
        // Looks ahead without moving m_pos, so the blanks and the '(' are still there for the next
        // token.
        auto ahead = m_pos;
        while (isBlank(at(ahead))) {
            ++ahead;
        }
        // Without this exception "NOT (a = 1)" or "AND (b = 2)" would be read as a function call.
        const bool keyword =
            sameWord(token.text, "AND") || sameWord(token.text, "OR") || sameWord(token.text, "NOT");
        if (at(ahead) == '(' && !keyword) {
            token.kind = TokenKind::Call;
        }
        return token;
    }

    Token number() {
        const auto start = m_pos;
        if (m_text[m_pos] == '+' || m_text[m_pos] == '-') {
            ++m_pos;
        }
        while (isDigit(at(m_pos))) {
            ++m_pos;
        }
        // from_chars() accepts a leading '-' but no '+', so a plus sign is stepped over: "+7" is
        // read from the 7.
        const auto* first = m_text.data() + start + (m_text[start] == '+' ? 1 : 0);
        Token token{TokenKind::Number};
        const auto [end, error] = std::from_chars(first, m_text.data() + m_pos, token.number);
        // m_pos is already behind all the digits, so the error token covers the whole number.
        if (error != std::errc{} || end != m_text.data() + m_pos) {
            return {TokenKind::Error, "number out of range"};
        }
        return token;
    }

    // A doubled quote stands for one quote: for 'it''s' the first round appends "it" and a quote,
    // the second appends "s" and ends the token.
    Token quoted() {
        Token token{TokenKind::Text};
        auto pos = m_pos + 1;
        for (;;) {
            const auto quote = m_text.find('\'', pos);
            if (quote == std::string_view::npos) {
                // The unclosed text takes up the rest of the input, so the error token ends where
                // the expression does.
                m_pos = m_text.size();
                return {TokenKind::Error, "unclosed text: expected a closing quote (')"};
            }
            token.text.append(m_text.substr(pos, quote - pos));
            if (at(quote + 1) != '\'') {
                m_pos = quote + 1;
                return token;
            }
            token.text.push_back('\'');
            pos = quote + 2;
        }
    }

    Token symbol() {
        // The character is consumed first, so at(m_pos) below is the one after it. The
        // two-character operators are tried before '<' and '>' alone.
        const char c = m_text[m_pos++];
        switch (c) {
        case '(':
            return {TokenKind::Open};
        case ')':
            return {TokenKind::Close};
        case ',':
            return {TokenKind::Comma};
        case '=':
            return compare(CompareOp::Equal);
        case '<':
            if (at(m_pos) == '>') {
                ++m_pos;
                return compare(CompareOp::NotEqual);
            }
            if (at(m_pos) == '=') {
                ++m_pos;
                return compare(CompareOp::LessOrEqual);
            }
            return compare(CompareOp::Less);
        case '>':
            if (at(m_pos) == '=') {
                ++m_pos;
                return compare(CompareOp::GreaterOrEqual);
            }
            return compare(CompareOp::Greater);
        default:
            break;
        }
        const auto start = m_pos - 1;
        const auto character = shell::cutToWidth(m_text.substr(start), 1);
        m_pos = start + character.size();
        return {TokenKind::Error, "unexpected character " + character};
    }

    static Token compare(CompareOp op) {
        Token token{TokenKind::Compare};
        token.op = op;
        return token;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
        , m_lexer(text) {
        // Loads the first token, as the parse methods expect m_token to be the next one not yet
        // used.
        m_token = m_lexer.next();
    }

    FilterResult<FilterNode> run() {
        auto root = parseOr();
        // A complete condition may be followed by leftovers: in "URL:Rating = 1 URL:Flag" the
        // second name is reported here.
        if (root && m_token.kind != TokenKind::End) {
            fail(m_token.offset, "expected AND, OR or the end of the expression");
            root.reset();
        }
        if (!root) {
            return *m_error;
        }
        return std::move(*root);
    }

private:
    // Counts one level of nesting for as long as it lives.
    class Nesting {
    public:
        explicit Nesting(int& depth)
            : m_depth(depth) {
            ++m_depth;
        }
        ~Nesting() { --m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        // The level just entered is counted too, so maxNestingDepth levels pass and the next one
        // fails. This bounds the recursion that parentheses and NOT can cause.
        bool tooDeep() const { return m_depth > maxNestingDepth; }

    private:
        int& m_depth;
    };

    // Turns a byte offset into the 1-based character position shown in errors: offset 0 is
    // position 1, and characters of several bytes before it count once.
    std::size_t position(std::size_t offset) const {
        return shell::characterCount(m_text.substr(0, offset)) + 1;
    }

    // Records the first error; an unreadable token explains itself better than what was expected.
    std::nullopt_t fail(std::size_t offset, std::string message) {
        if (m_token.kind == TokenKind::Error) {
            m_error = FilterError{position(m_token.offset), m_token.text};
        } else {
            m_error = FilterError{position(offset), std::move(message)};
        }
        // nullopt converts to whatever optional the calling method returns, so "return fail(...)"
        // reports and gives up in one step.
        return std::nullopt;
    }

    void advance() { m_token = m_lexer.next(); }

    bool isWord(std::string_view word) const {
        return m_token.kind == TokenKind::Name && sameWord(m_token.text, word);
    }
    bool isKeyword() const { return isWord("AND") || isWord("OR") || isWord("NOT"); }

    // Moves on only when the token fits; otherwise it stays current and the error points at it.
    bool expect(TokenKind kind, std::string_view what) {
        if (m_token.kind != kind) {
            fail(m_token.offset, "expected " + std::string(what));
            return false;
        }
        advance();
        return true;
    }

    // Since the items of an OR are whole AND chains, AND binds tighter: "a = 1 OR b = 2 AND c = 3"
    // becomes an Or of a and an And of b and c.
    std::optional<FilterNode> parseOr() { return parseChain(FilterNode::Kind::Or, "OR", &Parser::parseAnd); }
    std::optional<FilterNode> parseAnd() {
        return parseChain(FilterNode::Kind::And, "AND", &Parser::parseNot);
    }

    std::optional<FilterNode> parseChain(FilterNode::Kind kind, std::string_view word,
                                         std::optional<FilterNode> (Parser::*parseItem)()) {
        auto first = (this->*parseItem)();
        // A single item is returned as it is, so a chain node has at least two children.
        if (!first || !isWord(word)) {
            return first;
        }
        FilterNode chain{kind};
        // Read before the first item is moved into the chain.
        chain.position = first->position;
        chain.children.push_back(std::move(*first));
        // Repeats of the same word add to one flat node: "a AND b AND c" is one And with three
        // children. Long chains therefore add no nesting depth.
        while (isWord(word)) {
            advance();
            auto item = (this->*parseItem)();
            if (!item) {
                return std::nullopt;
            }
            chain.children.push_back(std::move(*item));
        }
        return chain;
    }

    std::optional<FilterNode> parseNot() {
        if (!isWord("NOT")) {
            return parsePrimary();
        }
        // Kept because advance() replaces the token that the position is taken from.
        const auto offset = m_token.offset;
        Nesting nesting(m_depth);
        if (nesting.tooDeep()) {
            return fail(offset, tooDeepMessage());
        }
        advance();
        // Calls itself, so NOT may be repeated, and takes in no AND or OR: "NOT a AND b" means
        // (NOT a) AND b. Each NOT uses up one nesting level.
        auto inner = parseNot();
        if (!inner) {
            return std::nullopt;
        }
        FilterNode node{FilterNode::Kind::Not};
        node.position = position(offset);
        node.children.push_back(std::move(*inner));
        return node;
    }

    std::optional<FilterNode> parsePrimary() {
        // Parentheses group conditions, not values: "(URL:Rating) = 3" reads the field as a
        // condition of its own and then fails at the '='.
        if (m_token.kind == TokenKind::Open) {
            return parseParenthesized();
        }
        if (m_token.kind == TokenKind::Call && (isCall("BEGINS") || isCall("CONTAINS"))) {
            return parseTextTest();
        }
        const auto offset = m_token.offset;
        auto left = parseOperand("expected a condition");
        if (!left) {
            return std::nullopt;
        }
        FilterNode node{FilterNode::Kind::Compare};
        node.position = position(offset);
        if (m_token.kind != TokenKind::Compare) {
            // A bare field may stand alone as a condition, to be tested for being set. A constant
            // or an UPPER( ) needs an operator behind it.
            if (left->kind != FilterOperand::Kind::Field || left->ignoreCase) {
                return fail(m_token.offset, "expected a comparison operator");
            }
            node.kind = FilterNode::Kind::IsSet;
            node.operands.push_back(std::move(*left));
            return node;
        }
        node.op = m_token.op;
        advance();
        auto right = parseOperand("expected a field name or a value");
        if (!right) {
            return std::nullopt;
        }
        // Left goes first; the compiler takes the operands by index and names the left one in its
        // type errors.
        node.operands.push_back(std::move(*left));
        node.operands.push_back(std::move(*right));
        return node;
    }

    std::optional<FilterNode> parseParenthesized() {
        // Lives until the method returns, so the level also covers everything parsed inside the
        // parentheses.
        Nesting nesting(m_depth);
        if (nesting.tooDeep()) {
            return fail(m_token.offset, tooDeepMessage());
        }
        advance();
        auto inner = parseOr();
        if (!inner) {
            return std::nullopt;
        }
        if (!expect(TokenKind::Close, "AND, OR or ')'")) {
            return std::nullopt;
        }
        // No node is made for the parentheses, as the shape of the tree already keeps the
        // grouping.
        return inner;
    }

    bool isCall(std::string_view name) const {
        return m_token.kind == TokenKind::Call && sameWord(m_token.text, name);
    }

    // BEGINS(a, b) and CONTAINS(a, b).
    std::optional<FilterNode> parseTextTest() {
        FilterNode node{isCall("BEGINS") ? FilterNode::Kind::Begins : FilterNode::Kind::Contains};
        node.position = position(m_token.offset);
        advance();
        if (!expect(TokenKind::Open, "'('")) {
            return std::nullopt;
        }
        // Runs once per argument, with the text to report if the token behind it is wrong. The
        // operand is added before the check, so a size of 1 asks for the comma and a size of 2 for
        // the closing parenthesis.
        for (const auto* after : {"','", "')'"}) {
            auto operand = parseOperand("expected a field name or a value");
            if (!operand) {
                return std::nullopt;
            }
            node.operands.push_back(std::move(*operand));
            if (!expect(node.operands.size() == 1 ? TokenKind::Comma : TokenKind::Close, after)) {
                return std::nullopt;
            }
        }
        return node;
    }

    // `expected` is the message for a token that cannot start an operand, since the caller knows
    // whether a condition or a value was due.
    std::optional<FilterOperand> parseOperand(std::string_view expected) {
        FilterOperand operand;
        operand.position = position(m_token.offset);
        switch (m_token.kind) {
        case TokenKind::Name:
            // Keywords arrive as Name tokens and must not pass for fields, as in "URL:Rating =
            // AND".
            if (isKeyword()) {
                return fail(m_token.offset, std::string(expected));
            }
            operand.kind = FilterOperand::Kind::Field;
            operand.text = m_token.text;
            break;
        case TokenKind::Text:
            operand.kind = FilterOperand::Kind::Text;
            operand.text = m_token.text;
            break;
        case TokenKind::Number:
            operand.kind = FilterOperand::Kind::Number;
            operand.number = m_token.number;
            break;
        case TokenKind::Call:
            return parseCallOperand(std::move(operand));
        default:
            return fail(m_token.offset, std::string(expected));
        }
        // The position just behind the operand, taken before the token is replaced.
        operand.end = position(m_token.endOffset);
        advance();
        return operand;
    }

    // UPPER(field or text) and DATE('YYYY-MM-DD').
    std::optional<FilterOperand> parseCallOperand(FilterOperand operand) {
        // Remembered now, since isCall() looks at the current token and the next line but a few
        // moves past it.
        const bool upper = isCall("UPPER");
        if (!upper && !isCall("DATE")) {
            const bool isTest = isCall("BEGINS") || isCall("CONTAINS");
            return fail(m_token.offset, isTest ? m_token.text + "( ) is a condition, not a value"
                                               : "unknown function " + m_token.text);
        }
        advance();
        if (!expect(TokenKind::Open, "'('")) {
            return std::nullopt;
        }
        if (!(upper ? upperArgument(operand) : dateArgument(operand))) {
            return std::nullopt;
        }
        // The argument methods leave their token current, so one step here passes it for both. The
        // end is then read from the ')' before expect() consumes it.
        advance();
        operand.end = position(m_token.endOffset);
        if (!expect(TokenKind::Close, "')'")) {
            return std::nullopt;
        }
        return operand;
    }

    bool upperArgument(FilterOperand& operand) {
        // Takes a field or quoted text, but no number and no further call, so UPPER(UPPER(...)) is
        // refused.
        if (m_token.kind != TokenKind::Text && (m_token.kind != TokenKind::Name || isKeyword())) {
            fail(m_token.offset, "expected a field name or text");
            return false;
        }
        operand.kind =
            m_token.kind == TokenKind::Text ? FilterOperand::Kind::Text : FilterOperand::Kind::Field;
        operand.ignoreCase = true;
        operand.text = m_token.text;
        return true;
    }

    bool dateArgument(FilterOperand& operand) {
        if (m_token.kind != TokenKind::Text) {
            fail(m_token.offset, "expected a date in quotes, as in DATE('2026-12-18')");
            return false;
        }
        // Becomes a plain day number, which the compiler binds like any other number.
        const auto day = isoDay(m_token.text);
        if (!day) {
            fail(m_token.offset, "not a date: '" + m_token.text + "'; expected 'YYYY-MM-DD'");
            return false;
        }
        operand.kind = FilterOperand::Kind::Date;
        operand.number = *day;
        return true;
    }

    // Exactly four, two and two digits, naming a day from 1801 to 9999.
    static std::optional<shell::DayNumber> isoDay(std::string_view text) {
        if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
            return std::nullopt;
        }
        // Reads one group of digits and requires all of it to be used. from_chars() would accept a
        // minus sign, so the first character is tested as well: "-5" as a month is refused.
        const auto part = [&](std::size_t from, std::size_t length) -> std::optional<int> {
            int value = 0;
            const auto* first = text.data() + from;
            const auto [end, error] = std::from_chars(first, first + length, value);
            if (error != std::errc{} || end != first + length || !isDigit(*first)) {
                return std::nullopt;
            }
            return value;
        };
        const auto year = part(0, 4);
        const auto month = part(5, 2);
        const auto day = part(8, 2);
        if (!year || !month || !day) {
            return std::nullopt;
        }
        // The checks above cover the form alone; whether month and day fit the calendar is left to
        // dayNumber().
        return shell::dayNumber(*year, *month, *day);
    }

    static std::string tooDeepMessage() {
        return "nested too deeply: at most " + std::to_string(maxNestingDepth) +
               " levels of parentheses and NOT";
    }

    std::string_view m_text;
    // Keeps its own place in the text, always just behind m_token.
    Lexer m_lexer;
    Token m_token;
    int m_depth = 0;
    std::optional<FilterError> m_error;
};

} // namespace

// True for an empty expression too. Callers that allow "no filter" ask this first, as
// parseFilter() answers such text with "expected a condition".
bool isBlankExpression(std::string_view expression) {
    for (const char c : expression) {
        if (!isBlank(c)) {
            return false;
        }
    }
    return true;
}

FilterResult<FilterNode> parseFilter(std::string_view expression) {
    // The limit is in characters, not bytes, and is checked before any parsing. The error points
    // at the first character beyond it.
    if (shell::characterCount(expression) > maxExpressionLength) {
        return FilterError{maxExpressionLength + 1, "the expression is longer than " +
                                                        std::to_string(maxExpressionLength) + " characters"};
    }
    return Parser(expression).run();
}

} // namespace qv::reports
