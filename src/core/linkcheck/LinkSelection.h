#pragma once

#include <string_view>

namespace qv::linkcheck {

// Validate All Links tests the locations that begin exactly with "http://" (letter case counts,
// from the first character on), and, when the option is on, those beginning with "https://".
bool selectedForValidation(std::string_view location, bool includeSecure = false);

} // namespace qv::linkcheck
