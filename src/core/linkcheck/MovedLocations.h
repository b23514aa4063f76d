#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::store {
class Session;
}

namespace qv::linkcheck {

struct MovedLocation {
    std::string location;
    std::string movedTo;
};

struct MovesApplied {
    std::size_t moved = 0;
    // Left as they were: their new address is stored already, as another location.
    std::vector<MovedLocation> skipped;
    bool failed = false; // the store failed (and said so); nothing was changed
};

// Update Moved Locations: each of the locations `ids` that has a moved-to address takes it as its
// address, and its moved-to address is emptied, all in one transaction. A location whose new address
// another location has already is left as it is and listed; so is nothing when the store fails.
MovesApplied applyMoves(store::Session& session, const std::vector<std::int64_t>& ids);

// "2 locations now use their new address." with, when some were left, a line for each of them.
std::string movesText(const MovesApplied& applied);

} // namespace qv::linkcheck
