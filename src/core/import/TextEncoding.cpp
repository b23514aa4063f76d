/*
 * Finds the character set a page declares in a <meta> tag and converts text from that set to
 * UTF-8. A declared label is first mapped to a name for iconv, then the set is opened and tried
 * out on ASCII text before a decoder is handed out. Windows-1252 goes another way: it has no iconv
 * handle and is converted by the shell text functions. A decoder carries conversion state in its
 * handle, so its calls must not overlap.
 */
#include "import/TextEncoding.h"

#include "import/TextSearch.h"
#include "shell/Text.h"

#include <array>
#include <cerrno>
#include <utility>

namespace qv::import {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view Replacement = "\xEF\xBF\xBD";
constexpr std::string_view Windows1252 = "WINDOWS-1252";

// The label ends at the first character not listed here: in "text/html; charset=x-mac-roman"
// followed by a quote, the quote ends it.
bool isLabelCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '_' || ch == '.' || ch == ':';
}

// The charset named inside one <meta ...> tag (without its "<" and ">").
std::optional<std::string> charsetOfTag(std::string_view tag) {
    // A "charset" with no "=" or no name after it does not end the search. In <meta name="charset"
    // charset=big5> the first one is followed by a quote, so the loop goes on and the second one
    // yields "big5".
    for (auto at = findIgnoringCase(tag, "charset"); at != npos;
         at = findIgnoringCase(tag, "charset", at + 1)) {
        auto pos = at + 7;
        const auto skipBlanks = [&] {
            while (pos < tag.size() && (tag[pos] == ' ' || tag[pos] == '\t' || tag[pos] == '\n')) {
                ++pos;
            }
        };
        skipBlanks();
        if (pos >= tag.size() || tag[pos] != '=') {
            continue;
        }
        ++pos;
        skipBlanks();
        while (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) {
            ++pos;
        }
        const auto begin = pos;
        while (pos < tag.size() && isLabelCharacter(tag[pos])) {
            ++pos;
        }
        if (pos > begin) {
            return std::string(tag.substr(begin, pos - begin));
        }
    }
    return std::nullopt;
}

// The name the system's iconv knows a label by; "" for the labels that mean UTF-8.
std::string systemName(std::string_view label) {
    // Compared with the label in lower case, so the entries must be in lower case. Some sets map
    // to a larger one that contains them, such as "gb2312" to GBK and "euc-kr" to CP949, so
    // characters that pages use beyond the declared set are still decoded.
    static const std::array<std::pair<std::string_view, std::string_view>, 33> aliases = {{
        {"x-mac-roman", "MACINTOSH"},
        {"x-mac-system", "MACINTOSH"},
        {"x-mac", "MACINTOSH"},
        {"macintosh", "MACINTOSH"},
        {"mac", "MACINTOSH"},
        {"macroman", "MACINTOSH"},
        {"csmacintosh", "MACINTOSH"},
        {"shift_jis", "CP932"},
        {"shift-jis", "CP932"},
        {"sjis", "CP932"},
        {"x-sjis", "CP932"},
        {"ms_kanji", "CP932"},
        {"csshiftjis", "CP932"},
        {"windows-31j", "CP932"},
        {"ms932", "CP932"},
        {"iso-8859-1", Windows1252},
        {"iso8859-1", Windows1252},
        {"iso_8859-1", Windows1252},
        {"latin1", Windows1252},
        {"l1", Windows1252},
        {"us-ascii", Windows1252},
        {"ascii", Windows1252},
        {"cp1252", Windows1252},
        {"x-cp1252", Windows1252},
        {"gb2312", "GBK"},
        {"x-gbk", "GBK"},
        {"csgb2312", "GBK"},
        {"big5", "BIG5-HKSCS"},
        {"euc-kr", "CP949"},
        {"ks_c_5601-1987", "CP949"},
        {"utf-8", ""},
        {"utf8", ""},
        {"unicode-1-1-utf-8", ""},
    }};
    const auto lower = shell::toLower(label);
    for (const auto& [alias, name] : aliases) {
        if (lower == alias) {
            return std::string(name);
        }
    }
    // A label without an entry is passed on under its own name; whether it exists is decided by
    // iconv_open.
    return shell::toUpper(label);
}

// Whether ASCII text comes through the set as it is: the readers search the decoded lines for ASCII
// markup, and lines were split at ASCII line breaks before they were decoded.
bool keepsAscii(iconv_t handle) {
    std::string ascii = "\t\n\r";
    for (char ch = ' '; ch < '\x7f'; ++ch) {
        ascii.push_back(ch);
    }
    // The sample is 98 bytes, the 95 printable characters and three control characters, so this
    // leaves 392 bytes for the result.
    std::string out(ascii.size() * 4, '\0');
    char* in = ascii.data();
    std::size_t inLeft = ascii.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(handle, &in, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
        return false;
    }
    out.resize(out.size() - outLeft);
    ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
    // The reset before this returns the handle to its initial state, so the trial leaves nothing
    // behind for the first line that toUtf8() converts.
    return out == ascii;
}

} // namespace

std::optional<std::string> declaredCharset(std::string_view start) {
    for (auto at = findIgnoringCase(start, "<meta"); at != npos;
         at = findIgnoringCase(start, "<meta", at + 1)) {
        // Rejects longer names such as "<metadata". endsTagName() is already true at the end of
        // the text, so start[at + 5] is read only where it exists.
        if (!endsTagName(start, at + 5) && start[at + 5] != '\n' && start[at + 5] != '\r') {
            continue;
        }
        // In "<meta charset=big5>" the ">" is at 18, so 18 - 0 - 5 = 13 characters are searched, "
        // charset=big5". A tag that `start` cuts off is searched to the end of the text.
        const auto end = start.find('>', at);
        if (auto charset = charsetOfTag(start.substr(at + 5, end == npos ? npos : end - at - 5))) {
            return charset;
        }
    }
    return std::nullopt;
}

// unique_ptr calls this only for a handle that is not null, so the Windows-1252 decoder never
// reaches iconv_close.
void TextDecoder::Closer::operator()(void* handle) const {
    ::iconv_close(static_cast<iconv_t>(handle));
}

TextDecoder::TextDecoder(std::string name, iconv_t handle)
    : m_name(std::move(name))
    , m_handle(handle) {}

std::optional<TextDecoder> TextDecoder::forCharset(std::string_view label) {
    auto name = systemName(label);
    if (name.empty()) {
        return std::nullopt;
    }
    if (name == Windows1252) {
        return TextDecoder(std::move(name), nullptr);
    }
    const iconv_t handle = ::iconv_open("UTF-8", name.c_str());
    // iconv_open reports failure as -1, not as null, so this has to be tested before a decoder
    // takes the handle and later closes it.
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // The decoder owns the handle before the ASCII trial, so the handle is closed when the trial
    // fails.
    TextDecoder decoder(std::move(name), handle);
    if (!keepsAscii(handle)) {
        return std::nullopt;
    }
    return decoder;
}

std::string TextDecoder::toUtf8(std::string_view text) {
    const auto handle = static_cast<iconv_t>(m_handle.get());
    if (handle == nullptr) {
        return shell::windows1252ToUtf8(text);
    }
    std::string out;
    // The extra 16 bytes keep the buffer usable for an empty text too, when only the final call
    // below runs.
    std::string buffer(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data()); // iconv does not write to its input
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outAt = buffer.data();
        std::size_t outLeft = buffer.size();
        const auto result = ::iconv(handle, &in, &inLeft, &outAt, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        // On success all input is used up and the loop ends. With E2BIG the buffer was full; what
        // it held is already in `out`, and the next round goes on from where `in` stands.
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        // A byte the set does not define, or a character cut off at the end of the line.
        out.append(Replacement);
        // iconv leaves `in` at the sequence it could not convert, so just one byte is given up.
        // For "A" followed by a lone CP932 lead byte, the result is "A" and one U+FFFD.
        ++in;
        --inLeft;
        ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    // A call without input writes out what the converter may still hold back and resets it, so
    // that the next line starts in the initial state.
    char* outAt = buffer.data();
    std::size_t outLeft = buffer.size();
    ::iconv(handle, nullptr, nullptr, &outAt, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    return out;
}

} // namespace qv::import
