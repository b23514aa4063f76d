#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::tps {

// The file does not say which code page its text is in. Text that is valid UTF-8 is taken as it is;
// anything else as Windows-1252, the code page of the programs that wrote these files.
std::string decodeText(std::string_view bytes);

bool isValidUtf8(std::string_view text);
std::string windows1252ToUtf8(std::string_view bytes);
// The Windows-1252 bytes of UTF-8 text; nothing when a character has no place in that code page.
std::optional<std::string> utf8ToWindows1252(std::string_view text);

} // namespace qv::tps
