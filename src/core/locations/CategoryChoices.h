#pragma once

#include <string_view>

namespace qv::locations {

// "_Before All" and "_After All" carry the export's opening and closing HTML; no location is filed
// under them, so the lists that offer a location's category leave them out, in any letter case.
bool isSpecialCategory(std::string_view category);

} // namespace qv::locations
