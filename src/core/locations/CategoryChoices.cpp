/*
 * Recognizes the two reserved category names after cutting trailing blanks and folding letter
 * case.
 */
#include "locations/CategoryChoices.h"

#include "shell/Text.h"

namespace qv::locations {

bool isSpecialCategory(std::string_view category) {
    const std::string folded = shell::toLower(shell::trimRight(category));
    return folded == "_before all" || folded == "_after all";
}

} // namespace qv::locations
