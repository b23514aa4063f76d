#pragma once

#include <iconv.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::import {

// The character set that a web page or bookmark file names for itself in a <meta> tag
// ("<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=x-mac-roman">", "<meta charset=...>"),
// as written; nothing when `start` declares none.
std::optional<std::string> declaredCharset(std::string_view start);

// Turns text of one character set into UTF-8, through the system's iconv. Bytes that the character
// set does not define become U+FFFD, so that what is handed on is always valid UTF-8.
class TextDecoder final {
public:
    // A decoder for a declared character set under the names browsers give it ("x-mac-roman" and
    // "x-mac-system" are Mac Roman, "Shift_JIS" is Windows' Shift_JIS); nothing for a set that the
    // system does not know, one that does not keep ASCII text as it is (UTF-16, EBCDIC), and UTF-8
    // itself. "ISO-8859-1" and "US-ASCII" are read as Windows-1252, as browsers read them.
    static std::optional<TextDecoder> forCharset(std::string_view label);

    // The set's name as the system knows it ("MACINTOSH", "CP932", "WINDOWS-1252").
    const std::string& name() const { return m_name; }
    std::string toUtf8(std::string_view text);

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    // Windows-1252 has no handle: it is read as the files that declare nothing are.
    TextDecoder(std::string name, iconv_t handle);

    std::string m_name;
    std::unique_ptr<void, Closer> m_handle;
};

} // namespace qv::import
