#pragma once

#include "store/Session.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::locations {

// Two or more stored locations with one normal form (normalLocation), their ids in location order.
struct DuplicateGroup {
    std::string normal;
    std::vector<std::int64_t> members;
};

// Finds the groups of locations that name the same site, in the order of their normal forms. The
// addresses are read once in stored order and their normal forms worked out on every core; only
// a hash of each form is kept, and the forms of the locations whose hash is shared are worked out
// again to tell a real group from a collision.
class DuplicateFinder final {
public:
    // Told now and then how many of about `total` locations have been read.
    using Progress = std::function<void(std::int64_t read, std::int64_t total)>;

    explicit DuplicateFinder(store::Session& session)
        : m_session(session) {}

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Asked between blocks whether to stop; find() then hands back no groups, with cancelled().
    void setStopRequest(std::function<bool()> stopRequested) { m_stopRequested = std::move(stopRequested); }

    // False (the message shown) when Locations cannot be read.
    [[nodiscard]] bool find(std::vector<DuplicateGroup>& groups);
    bool cancelled() const { return m_cancelled; }

private:
    bool stopped() const { return m_stopRequested && m_stopRequested(); }

    store::Session& m_session;
    Progress m_progress;
    std::function<bool()> m_stopRequested;
    bool m_cancelled = false;
};

} // namespace qv::locations
