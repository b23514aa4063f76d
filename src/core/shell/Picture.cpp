/*
 * Reads a picture text into a small value object and formats texts or numbers with it.
 * Picture::parse() settles kind, width, pattern and the blank-for-zero flag once; the two format()
 * methods then work from those fields alone. A text given to a picture that is not a text picture
 * is first read as a number and takes the numeric path. The free functions parse the picture on
 * each call and fall back to the plain value when it is not valid.
 */
#include "shell/Picture.h"

#include "shell/Dates.h"
#include "shell/Text.h"

#include <cctype>
#include <charconv>

namespace qv::shell {
namespace {

// The one number after "@d" that parse() accepts.
constexpr int shortDateStyle = 17;

// At most six characters, so the value fits an int; the whole text has to be a number, so "20x"
// gives nothing.
std::optional<int> digitsOf(std::string_view text) {
    int value = 0;
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? std::optional<int>(value)
                                                                    : std::nullopt;
}

// Reads the leading number and ignores what follows, so "12 pcs" is 12. No number, or one too
// large for 64 bits, gives 0. The '+' is stepped over because from_chars does not accept it.
std::int64_t numberOf(std::string_view text) {
    const auto trimmedText = trimLeft(trimRight(text));
    const auto* begin = trimmedText.data() + (trimmedText.starts_with('+') ? 1 : 0);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(begin, trimmedText.data() + trimmedText.size(), value);
    return error == std::errc{} ? value : 0;
}

// Fills the pattern from its right end with the last digit first. With "<#-##", 1234 gives "12-34"
// and 5 gives " 0-05": the places left over become '0' for '#' and a blank for '<'. The sign is
// cut from the text rather than by negating the value, which would overflow for the smallest
// 64-bit number.
std::string applyPattern(const std::string& pattern, std::int64_t value) {
    const bool negative = value < 0;
    auto digits = std::to_string(value);
    if (negative) {
        digits.erase(0, 1);
    }
    std::string out = pattern;
    auto next = digits.rbegin();
    for (auto it = out.rbegin(); it != out.rend(); ++it) {
        if (*it != '#' && *it != '<') {
            continue;
        }
        if (next != digits.rend()) {
            *it = *next++;
        } else {
            *it = *it == '#' ? '0' : ' ';
        }
    }
    return negative ? "-" + out : out;
}

} // namespace

std::optional<Picture> Picture::parse(std::string_view picture) {
    if (picture.size() < 2 || picture[0] != '@') {
        return std::nullopt;
    }
    Picture result;
    const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(picture[1])));
    auto rest = picture.substr(2);
    if (kind == 'p') {
        // The last 'p' closes the pattern, so a 'p' before it is an ordinary character. Only a
        // single 'b' may follow: in "##-##pb" the close is at 5 of 7 characters, which leaves 2
        // and sets the blank flag.
        const auto close = rest.find_last_of("pP");
        if (close == std::string_view::npos || (rest.size() - close > 2) ||
            (rest.size() - close == 2 && std::tolower(static_cast<unsigned char>(rest.back())) != 'b')) {
            return std::nullopt;
        }
        result.m_kind = Kind::Pattern;
        result.m_pattern = std::string(rest.substr(0, close));
        result.m_blankWhenZero = rest.size() - close == 2;
        return result;
    }
    // The 'b' has to go before digitsOf() sees the width, since that refuses anything but a
    // number.
    if (kind == 'n' && !rest.empty() && std::tolower(static_cast<unsigned char>(rest.back())) == 'b') {
        result.m_blankWhenZero = true;
        rest.remove_suffix(1);
    }
    const auto width = digitsOf(rest);
    if (!width) {
        return std::nullopt;
    }
    result.m_width = *width;
    switch (kind) {
    case 's':
        result.m_kind = Kind::Text;
        return result;
    case 'n':
        result.m_kind = Kind::Number;
        return result;
    case 'd':
        result.m_kind = Kind::Date;
        return *width == shortDateStyle ? std::optional<Picture>(result) : std::nullopt;
    default:
        return std::nullopt;
    }
}

std::string Picture::format(std::string_view text) const {
    if (m_kind == Kind::Text) {
        return cutToWidth(text, static_cast<std::size_t>(m_width));
    }
    return format(numberOf(text));
}

std::string Picture::format(std::int64_t value) const {
    if (value == 0 && (m_blankWhenZero || m_kind == Kind::Date)) {
        return {};
    }
    switch (m_kind) {
    case Kind::Text:
        return cutToWidth(std::to_string(value), static_cast<std::size_t>(m_width));
    case Kind::Date:
        // The range is checked before the cast to DayNumber; a day outside it shows as blank, like
        // day 0.
        return value > lastDayNumber || value < 0 ? std::string{} : shortDate(static_cast<DayNumber>(value));
    case Kind::Pattern:
        return applyPattern(m_pattern, value);
    case Kind::Number:
        break;
    }
    // A number wider than its picture is shown whole rather than hidden behind fill characters.
    return std::to_string(value);
}

std::string formatPicture(std::string_view picture, std::string_view text) {
    const auto parsed = Picture::parse(picture);
    return parsed ? parsed->format(text) : std::string(text);
}

std::string formatPicture(std::string_view picture, std::int64_t value) {
    const auto parsed = Picture::parse(picture);
    return parsed ? parsed->format(value) : std::to_string(value);
}

} // namespace qv::shell
