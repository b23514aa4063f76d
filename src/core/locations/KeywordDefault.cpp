/*
 * Derives a keyword from a location's text, looking for "://" first, so an address that also holds
 * "mailto:" gets its scheme.
 */
#include "locations/KeywordDefault.h"

#include "shell/Text.h"

namespace qv::locations {

std::string defaultKeyword(std::string_view location) {
    const auto scheme = location.find("://");
    if (scheme != std::string_view::npos) {
        return shell::cutToWidth(location.substr(0, scheme), 10);
    }
    if (location.find("mailto:") != std::string_view::npos) {
        return "mailto:";
    }
    return "?";
}

} // namespace qv::locations
