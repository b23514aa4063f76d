/*
 * Converts text between Windows-1252 and UTF-8. Incoming bytes are kept when they already form
 * valid UTF-8 and are otherwise converted byte by byte, which cannot fail. The way back can fail,
 * and then yields no string at all. Both directions share one table for 0x80..0x9F, and both the
 * validity check and the way back rely on the same strict decoder.
 */
#include "tps/CodePage.h"

#include <array>
#include <cstdint>

namespace qv::tps {
namespace {

// 0x80..0x9F differ from Latin-1; the five undefined positions map to themselves.
constexpr std::array<char32_t, 32> HighHalf = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Three bytes are enough because the callers pass only single byte values and HighHalf entries,
// all below 0x10000. For example, 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The code point that starts at `pos` and its length in bytes; length 0 for an invalid sequence
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t& codePoint) {
    // Callers must pass a pos inside the text; it is not checked here.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this check keeps the loop below
    // within bounds.
    if (text.size() - pos < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. On failure codePoint may
    // hold a partial value, so callers look at the length first.
    return codePoint < minimum || surrogate || codePoint > 0x10FFFF ? 0 : length;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8(text, pos, codePoint);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::string windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        // Bytes from 0xA0 up equal their code points: 0xE9 is U+00E9, while 0x80 goes through the
        // table to U+20AC.
        appendUtf8(out, byte >= 0x80 && byte < 0xA0 ? HighHalf[byte - 0x80] : byte);
    }
    return out;
}

std::string decodeText(std::string_view bytes) {
    // Valid UTF-8 wins when both readings are possible: C3 A9 stays one character, while a lone E9
    // is invalid and gets converted to C3 A9.
    return isValidUtf8(bytes) ? std::string(bytes) : windows1252ToUtf8(bytes);
}

std::optional<std::string> utf8ToWindows1252(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8(text, pos, codePoint);
        if (length == 0) {
            return std::nullopt;
        }
        pos += length;
        // Code points 0x80..0x9F must go through the table as well: U+0081 is found there as
        // itself, but U+0080 is not and fails.
        if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
            out.push_back(static_cast<char>(codePoint));
            continue;
        }
        std::size_t found = 0;
        while (found < HighHalf.size() && HighHalf[found] != codePoint) {
            ++found;
        }
        if (found == HighHalf.size()) {
            return std::nullopt;
        }
        // The table position gives the byte: U+0178 is at index 31 and becomes 0x9F.
        out.push_back(static_cast<char>(0x80 + found));
    }
    return out;
}

} // namespace qv::tps
