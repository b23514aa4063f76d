#pragma once

#include "linkcheck/ValidationRun.h"
#include "shell/Clock.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qv::store {
class Session;
}

namespace qv::linkcheck {

struct ValidateAllOptions {
    bool includeSecure = false; // also test "https://" locations
    ValidationOptions engine;
};

struct ValidateAllOutcome {
    std::size_t selected = 0; // locations that qualified for a test
    std::size_t written = 0;  // locations whose result was stored: passed + failed
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t moved = 0;              // of those written, the ones that answered from another address
    std::size_t asked = 0;              // not tested because their site asked to wait
    std::size_t secureLeftOut = 0;      // https:// locations left out while the option leaves them out
    std::vector<std::int64_t> movedIds; // the record ids of the moved ones
    bool cancelled = false;
    bool writeFailed = false;
};

// "12 tested: 9 passed, 3 failed, 2 moved", the summary shown at the end of a run, with
// "; 1 not tested: the site asked to wait" when a site kept asking to wait, and
// "; 40 https:// locations left out (Also test https:// links in Tools › Options)" when the option
// left such locations out.
std::string summaryText(const ValidateAllOutcome& outcome);

// Tests every qualifying location (read in category-then-location order) and stores each verdict
// as it arrives: Validated 1 or 2, LastValidated today, MovedTo when the test ended elsewhere,
// LastError the reason of a failure (emptied by a pass). A location whose site asked to wait keeps
// what it had.
// Only these fields are written, onto the record as it is stored at that moment, so that changes
// made meanwhile in other windows are kept. A failed write is reported and ends the run.
class ValidateAllLinks final {
public:
    using ProgressCallback = std::function<void(std::size_t done, std::size_t total)>;

    ValidateAllLinks(store::Session& session, const shell::Clock& clock, ValidateAllOptions options = {});

    // `onVerdict` sees every verdict as it arrives, after it was stored.
    ValidateAllOutcome run(const ProgressCallback& progress = {},
                           const ValidationRun::VerdictCallback& onVerdict = {});
    // Callable from any thread.
    void cancel() { m_run.cancel(); }

private:
    std::vector<LinkJob> qualifyingLocations(std::size_t& secureLeftOut);
    bool store(const LinkJob& job, const LinkVerdict& verdict);
    bool count(ValidateAllOutcome& outcome, const LinkJob& job, const LinkVerdict& verdict);

    store::Session& m_session;
    const shell::Clock& m_clock;
    ValidateAllOptions m_options;
    ValidationRun m_run;
};

} // namespace qv::linkcheck
