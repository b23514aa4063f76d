/*
 * Compares two pages by final address, then by title and length.
 */
#include "linkcheck/SamePage.h"

#include <algorithm>

namespace qv::linkcheck {

bool isSameAsMissingPage(const PageFacts& page, const PageFacts& missing) {
    if (!page.finalAddress.empty() && page.finalAddress == missing.finalAddress) {
        return true;
    }
    if (page.title.empty() || page.title != missing.title || page.length < 0 || missing.length < 0) {
        return false;
    }
    const auto longer = std::max(page.length, missing.length);
    const auto difference = std::max(page.length, missing.length) - std::min(page.length, missing.length);
    // Lengths 1000 and 950: 50 * 20 = 1000 still passes; with 949, 51 * 20 = 1020 does not.
    return difference * 20 <= longer;
}

} // namespace qv::linkcheck
