#pragma once

#include <string>
#include <string_view>

namespace qv::import {

// Text of an HTML attribute value with its character references (&amp;, &quot;, &#39;, &#x26;, the
// named references of HTML 4 such as &eacute; and &nbsp;) resolved. Unknown or malformed references,
// and those without their ";", stay as written.
std::string decodeCharacterReferences(std::string_view text);

// The same for text that is stored as a title or a note, except that the references of "<" and ">"
// (&lt;, &gt;, &#60; ...) stay as written: descriptions are written into site lists as they stand,
// and a resolved "&lt;b&gt;" would become markup there.
std::string decodeTextReferences(std::string_view text);

} // namespace qv::import
