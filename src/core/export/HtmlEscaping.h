#pragma once

#include <string>
#include <string_view>

namespace qv::exporting {

// Text made safe inside a double-quoted attribute or as the text of an element (an address, a
// category name): & " < > as character references.
void appendAttributeEscaped(std::string& line, std::string_view text);
std::string attributeEscaped(std::string_view text);

// A title or a note of a bookmark file: text, not markup, on one line. & " < > are escaped as for
// an attribute and line breaks become &#10; and &#13;, except that "&lt;" and "&gt;" are kept as
// they stand: they are how the import keeps a "<" or ">" of a title, so they already mean the
// character.
void appendTextEscaped(std::string& line, std::string_view text);

} // namespace qv::exporting
