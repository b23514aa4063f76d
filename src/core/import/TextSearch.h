#pragma once

#include <cstddef>
#include <string_view>

namespace qv::import {

// Searches that ignore the letter case of ASCII letters only, so that positions in the text stay
// byte positions of the original line. `needle` is given in lower case.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0);
bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix);

// Whether the tag name that starts at `pos` of `text` ends there (at ">", a blank, "/" or the end).
bool endsTagName(std::string_view text, std::size_t pos);
// "<h1" to "<h6" as a tag of its own (not "<hr>", "<head>", "<html>", "<header>"); `tag` starts at "<".
bool isHeadingTag(std::string_view tag);

// `text` without the white space it starts with: blanks, tabs and the other ASCII spacing characters
// (files indented with tabs are as common as those indented with blanks).
std::string_view trimLeftWhitespace(std::string_view text);

} // namespace qv::import
