/*
 * Byte-level helpers for reading markup: searches that ignore ASCII letter case, tests on tag
 * names, and the decoding of character references. Case is folded one byte at a time, so UTF-8
 * sequences pass through untouched and lengths don't change. For decoding, numericReference and
 * namedReference turn a name into a code point, with 0 meaning none, and appendUtf8 writes it out.
 */
#include "import/TextSearch.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace qv::import {
namespace {

char lowerAscii(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + ('a' - 'A')) : ch;
}

char upperAscii(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which both lookups below ensure.
// Example: 0xE9 takes the two-byte branch and gives 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The character a numeric reference ("#38", "#x26") stands for; 0 when it names none.
std::uint32_t numericReference(std::string_view name) {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The whole text must be digits: "#38x" stops early, "#x" leaves none, and a number too large
    // for 32 bits reports an error. All of these count as no reference.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return 0;
    }
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form. Zero is refused because
    // callers read it as "none".
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return (value == 0 || surrogate || value > 0x10FFFF) ? 0 : value;
}

// Names match in exact letter case, so "AMP" is unknown and stays as written.
std::uint32_t namedReference(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 5> names = {
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};
    for (const auto& [known, value] : names) {
        if (name == known) {
            return value;
        }
    }
    return 0;
}

} // namespace

bool endsTagName(std::string_view text, std::size_t pos) {
    return pos >= text.size() || text[pos] == '>' || text[pos] == ' ' || text[pos] == '\t' ||
           text[pos] == '/';
}

bool isHeadingTag(std::string_view tag) {
    return tag.size() >= 3 && (tag[1] == 'h' || tag[1] == 'H') && tag[2] >= '1' && tag[2] <= '6' &&
           endsTagName(tag, 3);
}

std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    // Only the text is folded, which is why the needle must be lower case: an upper-case letter
    // after its first byte could not match.
    const char lower = needle[0];
    const char upper = upperAscii(lower);
    // Adding to pos, rather than subtracting the needle's size from the text's, avoids unsigned
    // wrap-around when the needle is the longer one.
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
    // The text is cut to the prefix's length, so position 0 is the only place for a match and the
    // rest of a long line isn't searched.
    return text.size() >= lowerPrefix.size() &&
           findIgnoringCase(text.substr(0, lowerPrefix.size()), lowerPrefix) == 0;
}

std::string decodeCharacterReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        // The nearest semicolon may belong to a later reference. In "a & b &lt;" the first name is
        // " b &lt", which is unknown.
        const auto semicolon = text.find(';', amp + 1);
        const std::string_view name = semicolon == std::string_view::npos
                                          ? std::string_view{}
                                          : text.substr(amp + 1, semicolon - amp - 1);
        const std::uint32_t value = name.empty()     ? 0
                                    : name[0] == '#' ? numericReference(name)
                                                     : namedReference(name);
        // Only the "&" is consumed here, so a real reference further on is still decoded.
        if (value == 0) {
            out.push_back('&');
            pos = amp + 1;
        } else {
            appendUtf8(out, value);
            // Output is not scanned again: "&amp;lt;" becomes "&lt;" and not "<".
            pos = semicolon + 1;
        }
    }
    return out;
}

} // namespace qv::import
