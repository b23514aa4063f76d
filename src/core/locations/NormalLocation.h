#pragma once

#include <string>
#include <string_view>

namespace qv::locations {

// The form in which two addresses of the same site are equal. Web addresses (http and https alike)
// come without their scheme: the host lower-cased in its ASCII form without a leading "www." or a
// trailing dot, no default port, the path with "." and ".." resolved and without a trailing "/" or
// default document ("/" when empty), escapes of unreserved characters decoded and the others in
// upper case, tracking parameters dropped and the others sorted by name, no fragment unless it is a
// "#!" route. Any other scheme only has its scheme and host lower-cased; text without a scheme is
// compared without regard to letter case, as the location key compares it.
std::string normalLocation(std::string_view location);

} // namespace qv::locations
