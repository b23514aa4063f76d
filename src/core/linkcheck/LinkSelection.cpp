#include "linkcheck/LinkSelection.h"

namespace qv::linkcheck {

bool selectedForValidation(std::string_view location, bool includeSecure) {
    return location.starts_with("http://") || (includeSecure && location.starts_with("https://"));
}

} // namespace qv::linkcheck
