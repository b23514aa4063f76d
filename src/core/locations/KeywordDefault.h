#pragma once

#include <string>
#include <string_view>

namespace qv::locations {

// The keyword a new location gets: its scheme (the text before the first "://", at most 10
// characters), else "mailto:" for a mail address, else "?". Letter case counts.
std::string defaultKeyword(std::string_view location);

} // namespace qv::locations
