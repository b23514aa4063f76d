/*
 * Turns a column format string into ListColumn records and back. parse() runs one Reader over the
 * text, and readColumn takes the pieces of a column in a fixed order, each successful read moving
 * the shared position on. Columns follow one another without a separator, and one that readColumn
 * refuses makes the whole parse return nothing. text() writes the modifiers in a set sequence, so
 * "IM" comes back as "MI".
 */
#include "shell/ListFormat.h"

#include <cctype>
#include <charconv>

namespace qv::shell {
namespace {

// Reads the column format one piece at a time; every read fails softly and leaves `ok` false.
class Reader final {
public:
    explicit Reader(std::string_view text)
        : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The '\0' given at the end matches no digit and no alignment letter, so the readers built on
    // peek() stop there without a bounds check of their own.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    bool take(char c) {
        if (peek() != c) {
            return false;
        }
        ++m_pos;
        return true;
    }

    // A lone "-" or a value too large for an int gives nothing, and the position returns to where
    // the number began.
    std::optional<int> number() {
        const auto begin = m_pos;
        if (peek() == '-') {
            ++m_pos;
        }
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            ++m_pos;
        }
        int value = 0;
        const auto digits = m_text.substr(begin, m_pos - begin);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
            m_pos = begin;
            return std::nullopt;
        }
        return value;
    }

    std::optional<ColumnAlignment> alignment() {
        switch (peek()) {
        case 'L':
            ++m_pos;
            return ColumnAlignment::Left;
        case 'R':
            ++m_pos;
            return ColumnAlignment::Right;
        case 'C':
            ++m_pos;
            return ColumnAlignment::Centre;
        case 'D':
            ++m_pos;
            return ColumnAlignment::Decimal;
        default:
            return std::nullopt;
        }
    }

    // "(n)" after an alignment letter; `valid` turns false on a malformed one.
    std::optional<int> indent(bool& valid) {
        // `valid` is left alone when there is no '(', since an indent may be absent.
        if (!take('(')) {
            return std::nullopt;
        }
        const auto value = number();
        valid = value.has_value() && take(')');
        return value;
    }

    // Text up to (not including) `stop`, which is then taken; nothing when `stop` never comes.
    std::optional<std::string> until(char stop) {
        const auto end = m_text.find(stop, m_pos);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        std::string value(m_text.substr(m_pos, end - m_pos));
        m_pos = end + 1;
        return value;
    }

private:
    // Only a view, so the text passed to the constructor must outlive the Reader.
    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::optional<ListColumn> readColumn(Reader& reader) {
    ListColumn column;
    const auto width = reader.number();
    const auto alignment = reader.alignment();
    // number() also accepts a minus sign, which an indent may carry but a width may not.
    if (!width || *width < 0 || !alignment) {
        return std::nullopt;
    }
    column.width = *width;
    column.alignment = *alignment;
    bool valid = true;
    column.indent = reader.indent(valid);
    // Alignment letters have no special meaning at this point: the second 'R' of "20RR" ends up in
    // otherModifiers. If the text ends inside this loop, the test for '@' below refuses the
    // column.
    while (valid && !reader.atEnd() && reader.peek() != '~' && reader.peek() != '@') {
        const char modifier = reader.peek();
        reader.take(modifier);
        if (modifier == '|') {
            column.rightBorder = true;
        } else if (modifier == 'M') {
            column.resizable = true;
        } else if (modifier == 'I') {
            column.icon = true;
        } else {
            column.otherModifiers += modifier;
        }
    }
    if (valid && reader.take('~')) {
        column.header = reader.until('~');
        valid = column.header.has_value();
        column.headerAlignment = reader.alignment();
        if (column.headerAlignment) {
            column.headerIndent = reader.indent(valid);
        }
    }
    if (!valid || !reader.take('@')) {
        return std::nullopt;
    }
    const auto picture = reader.until('@');
    // An empty picture, written "@@", is refused. Otherwise the opening '@' is stored with the
    // picture and the closing one is not: "@s10@" becomes "@s10".
    if (!picture || picture->empty()) {
        return std::nullopt;
    }
    column.picture = "@" + *picture;
    column.locator = reader.take('?');
    return column;
}

void appendAlignment(std::string& out, ColumnAlignment alignment, const std::optional<int>& indent) {
    // The enumerator's value is written as a character, so it must be the same letter that
    // Reader::alignment() reads.
    out += static_cast<char>(alignment);
    if (indent) {
        out += "(" + std::to_string(*indent) + ")";
    }
}

} // namespace

std::optional<ListFormat> ListFormat::parse(std::string_view text) {
    Reader reader(text);
    std::vector<ListColumn> columns;
    while (!reader.atEnd()) {
        auto column = readColumn(reader);
        if (!column) {
            return std::nullopt;
        }
        columns.push_back(std::move(*column));
    }
    // An empty text has no columns and is not a valid format.
    if (columns.empty()) {
        return std::nullopt;
    }
    return ListFormat(std::move(columns));
}

// A column of width 20, left aligned, with right border, resizable, header "Name" and picture
// "@s10" gives "20L|M~Name~@s10@", which parse() reads back to the same values.
std::string ListFormat::text() const {
    std::string out;
    for (const auto& column : m_columns) {
        out += std::to_string(column.width);
        appendAlignment(out, column.alignment, column.indent);
        out += column.rightBorder ? "|" : "";
        out += column.resizable ? "M" : "";
        out += column.icon ? "I" : "";
        out += column.otherModifiers;
        if (column.header) {
            out += "~" + *column.header + "~";
            if (column.headerAlignment) {
                appendAlignment(out, *column.headerAlignment, column.headerIndent);
            }
        }
        // A picture from parse() already has its opening '@', so only the closing one is added; a
        // picture without it gets both.
        out += (column.picture.starts_with('@') ? "" : "@") + column.picture + "@";
        out += column.locator ? "?" : "";
    }
    return out;
}

} // namespace qv::shell
