#pragma once

#include "linkcheck/CancelSignal.h"
#include "linkcheck/LinkVerdict.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::linkcheck {

struct LinkJob {
    std::int64_t id = 0; // the caller's own reference, a record id for instance
    std::string location;
};

struct ValidationOptions {
    std::size_t maxParallel = 16;
    std::size_t maxPerHost = 4;
    LinkTestOptions test;
};

struct ValidationSummary {
    std::size_t total = 0;
    std::size_t judged = 0;      // verdicts passed, failed or not tested
    std::size_t interrupted = 0; // tests ended by Cancel, reported as cancelled
    std::size_t untested = 0;    // never started because of Cancel, not reported
    bool cancelled = false;
};

// Tests many locations at once, each exactly as LinkTester would test it alone, at most
// maxParallel at a time and at most maxPerHost on one host, starting them in the order given.
class ValidationRun final {
public:
    using VerdictCallback = std::function<void(const LinkJob& job, const LinkVerdict& verdict)>;
    using ProgressCallback = std::function<void(std::size_t done, std::size_t total)>;

    explicit ValidationRun(ValidationOptions options = {});

    // Blocks until every job has its verdict or the run is cancelled. Both callbacks run on the
    // calling thread, one at a time, as each test completes; progress follows each verdict.
    // After Cancel, the tests still running are reported as cancelled and the rest not at all.
    ValidationSummary run(const std::vector<LinkJob>& jobs, const VerdictCallback& onVerdict,
                          const ProgressCallback& onProgress = {});

    // Callable from any thread: no new test starts and the running ones end at once.
    // A cancelled run stays cancelled.
    void cancel() { m_cancel.cancel(); }

private:
    ValidationOptions m_options;
    CancelSignal m_cancel;
};

} // namespace qv::linkcheck
