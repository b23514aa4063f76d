#pragma once

#include "store/Session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::store {

// Locations whose category is not stored, as a stopped program of an earlier build could leave
// them, or a repair that could not read every category.
struct MissingCategories {
    std::int64_t locations = 0;
    std::vector<std::string> categories; // one spelling of each
};

MissingCategories findMissingCategories(Session& session);

// Stores each of the categories again, with an empty description. False when that failed.
[[nodiscard]] bool restoreCategories(Session& session, const MissingCategories& missing);

} // namespace qv::store
