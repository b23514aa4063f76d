/*
 * Counts, cuts, trims, folds and repairs UTF-8 text. Nearly everything that looks beyond single
 * bytes goes through decode(), whose length of 0 marks an invalid sequence; callers then either
 * step on by one byte or report the text as invalid. The case functions share mapCharacters() and
 * differ only in the map they pass. storableText() is the entry for text of unknown encoding and
 * chooses between keeping it and converting it from Windows-1252.
 */
#include "shell/Text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

namespace qv::shell {
namespace {

// Decodes one code point at `pos`; returns its length in bytes, or 0 for an invalid sequence.
std::size_t decode(std::string_view text, std::size_t pos, utf8proc_int32_t& codePoint) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    // The remaining length is passed along, so a sequence cut off by the end of the text is
    // invalid and is not read past the end.
    const auto length = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - pos), &codePoint);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

void append(std::string& out, utf8proc_int32_t codePoint) {
    std::array<utf8proc_uint8_t, 4> buffer{};
    const auto length = utf8proc_encode_char(codePoint, buffer.data());
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

// Gives exactly one code point for one. Where the full folding has several, as U+00DF folds to
// "ss", the count is not 1 and the simple lower case is used instead.
utf8proc_int32_t foldCodePoint(utf8proc_int32_t codePoint) {
    if (codePoint < 0x80) {
        return (codePoint >= 'A' && codePoint <= 'Z') ? codePoint + ('a' - 'A') : codePoint;
    }
    if (codePoint == 0x130) { // capital I with dot stays itself: folding it would need two characters
        return codePoint;
    }
    std::array<utf8proc_int32_t, 8> folded{};
    int lastBoundClass = 0;
    const auto count =
        utf8proc_decompose_char(codePoint, folded.data(), folded.size(), UTF8PROC_CASEFOLD, &lastBoundClass);
    if (count == 1) {
        return folded[0];
    }
    return utf8proc_tolower(codePoint);
}

// The map must turn ASCII into ASCII, because that result is pushed as one byte. Other results are
// encoded anew and may change length: U+017F takes two bytes and folds to the single byte 's'.
template <typename Map> std::string mapCharacters(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(map(byte)));
            ++pos;
            continue;
        }
        utf8proc_int32_t codePoint = 0;
        const auto length = decode(text, pos, codePoint);
        if (length == 0) {
            // An invalid byte is copied unmapped, and decoding resumes at the very next byte.
            out.push_back(text[pos]);
            ++pos;
            continue;
        }
        append(out, map(codePoint));
        pos += length;
    }
    return out;
}

// Never 0, so the loops that step by it always advance; each invalid byte counts as one character.
std::size_t sequenceLength(std::string_view text, std::size_t pos) {
    utf8proc_int32_t codePoint = 0;
    const auto length = decode(text, pos, codePoint);
    return length == 0 ? 1 : length;
}

} // namespace

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += sequenceLength(text, pos)) {
        ++count;
    }
    return count;
}

// Steps over whole sequences: for "Żółw" and width 2, pos goes 0, 2, 4 and the result is "Żó", 4
// of 7 bytes. A combining mark counts as a character of its own.
std::string cutToWidth(std::string_view text, std::size_t width) {
    std::size_t pos = 0;
    for (std::size_t count = 0; count < width && pos < text.size(); ++count) {
        pos += sequenceLength(text, pos);
    }
    return std::string(text.substr(0, pos));
}

// The result is a view into the caller's text and must not outlive it; trimmedRight() and
// trimmed() return copies.
std::string_view trimRight(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string trimmedRight(std::string_view text) {
    return std::string(trimRight(text));
}

std::string_view trimLeft(std::string_view text) {
    const auto begin = text.find_first_not_of(' ');
    return begin == std::string_view::npos ? std::string_view{} : text.substr(begin);
}

std::string trimmed(std::string_view text) {
    return std::string(trimLeft(trimRight(text)));
}

std::string foldCase(std::string_view text) {
    return mapCharacters(text, foldCodePoint);
}

// Nothing is normalised, so a letter with a built-in accent differs from the same letter followed
// by a combining accent.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return foldCase(trimRight(a)) == foldCase(trimRight(b));
}

std::string toUpper(std::string_view text) {
    return mapCharacters(text, [](utf8proc_int32_t c) { return utf8proc_toupper(c); });
}

std::string toLower(std::string_view text) {
    return mapCharacters(text, [](utf8proc_int32_t c) { return utf8proc_tolower(c); });
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8proc_int32_t codePoint = 0;
        const auto length = decode(text, pos, codePoint);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

// Cannot fail, as each of the 256 byte values has a code point: 0x99 takes entry 25, U+2122, and
// 0xE9 becomes U+00E9 directly.
std::string windows1252ToUtf8(std::string_view text) {
    // 0x80..0x9F differ from Latin-1; undefined positions map to themselves.
    static constexpr std::array<utf8proc_int32_t, 32> high = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out.push_back(ch);
        } else if (byte < 0xA0) {
            append(out, high[byte - 0x80]);
        } else {
            append(out, byte);
        }
    }
    return out;
}

bool isStorableText(std::string_view text) {
    // Plain ASCII without NUL is settled by this one scan. NUL needs its own test below because it
    // is valid UTF-8.
    const auto special = std::find_if(text.begin(), text.end(), [](char ch) {
        return ch == '\0' || static_cast<unsigned char>(ch) >= 0x80;
    });
    if (special == text.end()) {
        return true;
    }
    return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

std::string storableText(std::string_view text) {
    // The choice covers the whole text: a single invalid byte sends the valid sequences through
    // the conversion too. NULs go afterwards, since removing them first could join the bytes C3 00
    // A9 into a valid "é" and change the choice.
    std::string result = isValidUtf8(text) ? std::string(text) : windows1252ToUtf8(text);
    std::erase(result, '\0');
    return result;
}

} // namespace qv::shell
