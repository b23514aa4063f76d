#pragma once

#include "linkcheck/LinkVerdict.h"
#include "linkcheck/ValidationRun.h"

#include <functional>
#include <string_view>

namespace qv::linkcheck {

// Tests whether one location still answers: it opens the location (following redirects), reads
// the first block of at most 1024 bytes and judges what came back, exactly as a validation run of
// that one location does. The steps of the Link Test window run back to back; each reports its
// progress.
class LinkTester final {
public:
    // Progress from 10 to 100 by tens, with the status text the window shows at that step.
    using Progress = std::function<void(int percent, std::string_view status)>;

    // The limits of a validation run hold for the one test: time limits, waits and second tries.
    explicit LinkTester(ValidationOptions options = {});

    // Runs on the calling thread and blocks until the test ends or is cancelled.
    LinkVerdict test(std::string_view location, const Progress& progress = {});

    // Callable from any thread; ends a running test at once, also inside a blocked network wait.
    // A cancelled tester stays cancelled: one tester serves one Link Test window.
    void cancel() { m_run.cancel(); }

private:
    ValidationRun m_run;
};

} // namespace qv::linkcheck
