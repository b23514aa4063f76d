#pragma once

#include "reports/FilterResult.h"
#include "store/Sqlite.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::store {
class Session;
}

namespace qv::reports {

// A filter expression made ready for a read of Locations (alias "T") in a session: the join that
// brings in the location's category (alias "c"), the condition and its parameters.
struct LocationFilter {
    std::string join;
    std::string where;
    std::vector<store::SqlValue> parameters;
};

// Compiles `expression` for the session's Locations table; Locations must be opened by the caller.
// A blank expression gives an empty filter.
FilterResult<LocationFilter> locationFilter(store::Session& session, std::string_view expression);

} // namespace qv::reports
