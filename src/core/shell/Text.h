#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::shell {

// Text is UTF-8 throughout. Widths count characters (code points), never bytes.

std::size_t characterCount(std::string_view text);

// The first `width` characters of `text`; never splits a character.
std::string cutToWidth(std::string_view text, std::size_t width);

// `text` without trailing blanks (spaces only, as fixed-width fields pad with spaces).
std::string_view trimRight(std::string_view text);
std::string trimmedRight(std::string_view text);
std::string_view trimLeft(std::string_view text);
std::string trimmed(std::string_view text);

// Simple (one character to one character) Unicode case folding, for keys and comparisons that
// ignore letter case. Invalid UTF-8 bytes are kept as they are.
std::string foldCase(std::string_view text);

// Equal when the texts match without regard to letter case and trailing blanks.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Upper and lower case of every character (full mapping per character, no special casing).
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);

bool isValidUtf8(std::string_view text);

// Text read from a file that is not valid UTF-8 is taken as Windows-1252.
std::string windows1252ToUtf8(std::string_view text);

// Text as the store keeps it, whatever way it came in (command line, files, clipboard, forms): valid
// UTF-8 stays as it is, anything else is taken as Windows-1252; NUL characters are dropped.
std::string storableText(std::string_view text);
// True when storableText() would hand back `text` unchanged (cheap for plain ASCII).
bool isStorableText(std::string_view text);

// A key value as the store keeps it: folded, without trailing blanks.
inline std::string keyText(std::string_view text) {
    return foldCase(trimRight(text));
}

} // namespace qv::shell
