#pragma once

#include "shell/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

// A display picture: how one value is shown in a list column, an entry or a report.
//   "@s20" / "@S20"   text of at most 20 characters
//   "@n3" / "@N2b"    a whole number (a minus sign when negative); with "b" blank for zero
//   "@d17"            a date (day number) in the user's short date format; blank for no date
//   "@p##-##p[b]"     a pattern: '#' takes a digit, '<' a digit or a blank for a leading zero,
//                     every other character is shown as it stands; with "b" blank for zero
class Picture final {
public:
    enum class Kind { Text, Number, Date, Pattern };

    // Nothing for a text that is no picture of these kinds.
    static std::optional<Picture> parse(std::string_view picture);

    Kind kind() const { return m_kind; }
    int width() const { return m_width; } // characters (text) or digits (number)
    bool blankWhenZero() const { return m_blankWhenZero; }
    const std::string& pattern() const { return m_pattern; }

    std::string format(std::string_view text) const; // a number or date picture reads the text as a number
    std::string format(std::int64_t value) const;

private:
    Kind m_kind = Kind::Text;
    int m_width = 0;
    bool m_blankWhenZero = false;
    std::string m_pattern;
};

// Formats with the picture text; a text that is no picture shows the value unchanged.
std::string formatPicture(std::string_view picture, std::string_view text);
std::string formatPicture(std::string_view picture, std::int64_t value);

} // namespace qv::shell
