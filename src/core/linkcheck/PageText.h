#pragma once

#include <string>
#include <string_view>

namespace qv::linkcheck {

// What a link test reads in the start of a page.

// The page's own word that it is an error page, served with status 200 by some servers: "404" as a
// number of its own (no letter or digit beside it) in the title or a heading of the block, or
// followed by "not found" (any letter case) there. A page number, product number or file name that
// holds the digits is no such word.
bool saysNotFound(std::string_view block);

// The block as text to show: it may end inside a character; a block that is not UTF-8 at all is
// taken as Windows-1252.
std::string displayText(std::string_view block);

// The text of the page's <title> with its runs of white space as one blank, trimmed; empty when
// the start of the page holds no title.
std::string pageTitle(std::string_view start);

} // namespace qv::linkcheck
