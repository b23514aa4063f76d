/*
 * Byte-wise helpers for finding markup in a line: a search that ignores ASCII letter case, tag
 * name checks built on a common end test, and a left trim. They allocate nothing, and the trim
 * returns a view into the caller's text, which must outlive it.
 */
#include "import/TextSearch.h"

namespace qv::import {
namespace {

char lowerAscii(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

char upperAscii(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

} // namespace

bool endsTagName(std::string_view text, std::size_t pos) {
    return pos >= text.size() || text[pos] == '>' || text[pos] == ' ' || text[pos] == '\t' ||
           text[pos] == '/';
}

bool isHeadingTag(std::string_view tag) {
    // "<h1>" passes, "<hr>" fails at its third character and "<h12>" at its fourth, where the name
    // does not end.
    return tag.size() >= 3 && (tag[1] == 'h' || tag[1] == 'H') && tag[2] >= '1' && tag[2] <= '6' &&
           endsTagName(tag, 3);
}

std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    // Only the text is folded, so a capital letter in `needle` after the first character would
    // never match.
    const char lower = needle[0];
    const char upper = upperAscii(lower);
    // Written as a sum because text.size() - needle.size() would wrap around for a text shorter
    // than the needle.
    for (std::size_t pos = from; pos + needle.size() <= text.size(); ++pos) {
        if (text[pos] != lower && text[pos] != upper) {
            continue;
        }
        std::size_t i = 1;
        while (i < needle.size() && lowerAscii(text[pos + i]) == needle[i]) {
            ++i;
        }
        if (i == needle.size()) {
            return pos;
        }
    }
    return std::string_view::npos;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
    // Cutting the text to the prefix's length leaves position 0 as the only possible match and
    // spares a search through the rest.
    return text.size() >= lowerPrefix.size() &&
           findIgnoringCase(text.substr(0, lowerPrefix.size()), lowerPrefix) == 0;
}

std::string_view trimLeftWhitespace(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\n\v\f\r");
    return begin == std::string_view::npos ? std::string_view{} : text.substr(begin);
}

} // namespace qv::import
