#pragma once

#include <string>

namespace qv::linkcheck {

// The parts of a location that the validation run schedules by.
struct LinkAddress {
    std::string host;   // the host name in lower case: the limit of tests at once applies to it
    std::string origin; // scheme, host and port: one site, whose pages are compared with each other
    bool root = true;   // the site's first page ("/" or no path), or no address that can be read
};

LinkAddress linkAddress(const std::string& location);

// An address on the same site as `location` that no site has: a path of random letters. Empty
// when `location` cannot be read.
std::string missingPageAddress(const std::string& location);

} // namespace qv::linkcheck
