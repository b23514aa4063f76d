#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

enum class ColumnAlignment : char { Left = 'L', Right = 'R', Centre = 'C', Decimal = 'D' };

// One column of a list format such as "46L(2)|M~Keyword~L(1)@s10@".
struct ListColumn {
    int width = 0; // dialog units
    ColumnAlignment alignment = ColumnAlignment::Left;
    std::optional<int> indent;  // "(2)"; kept apart from "(0)" so a format reads back as it was
    bool rightBorder = false;   // '|'
    bool resizable = false;     // 'M'
    bool icon = false;          // 'I'
    std::string otherModifiers; // modifiers of the list box that this program does not use, kept as written
    std::optional<std::string> header; // the text between the tildes
    std::optional<ColumnAlignment> headerAlignment;
    std::optional<int> headerIndent;
    std::string picture;  // "@s10", without the closing '@'
    bool locator = false; // '?': the column that typing searches

    friend bool operator==(const ListColumn&, const ListColumn&) = default;
};

// The columns of a list box, read from and written back to the list-format text; the locations
// browse stores its layout this way after the user changed widths and order.
class ListFormat final {
public:
    ListFormat() = default;
    explicit ListFormat(std::vector<ListColumn> columns)
        : m_columns(std::move(columns)) {}

    // Nothing when the text is not a well-formed list format.
    static std::optional<ListFormat> parse(std::string_view text);

    std::string text() const;

    const std::vector<ListColumn>& columns() const { return m_columns; }
    std::vector<ListColumn>& columns() { return m_columns; }

    friend bool operator==(const ListFormat&, const ListFormat&) = default;

private:
    std::vector<ListColumn> m_columns;
};

} // namespace qv::shell
