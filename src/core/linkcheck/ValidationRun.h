#pragma once

#include "linkcheck/CancelSignal.h"
#include "linkcheck/LinkVerdict.h"

#include <chrono>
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
    std::size_t maxParallel = 64;
    std::size_t maxPerHost = 4;
    LinkTestOptions test;
    // A site that answers 429 or 503 with Retry-After is waited for as long as it asks, when that
    // is no longer than this, and asked again, at most `waitRetries` times.
    std::chrono::milliseconds longestWait{std::chrono::seconds(60)};
    int waitRetries = 2;
    // A reset connection, a time-out, 502 and 504 are tried once more after this pause; so is a
    // 429 that does not say how long to wait.
    std::chrono::milliseconds retryPause{std::chrono::seconds(2)};
};

struct ValidationSummary {
    std::size_t total = 0;
    std::size_t judged = 0;      // verdicts passed, failed or not tested
    std::size_t interrupted = 0; // tests ended by Cancel, reported as cancelled
    std::size_t untested = 0;    // never started because of Cancel, not reported
    bool cancelled = false;
};

// Where a test stands, for a window that shows one test's steps.
enum class TestStage {
    Started,   // the request is on its way
    Responded, // the page has begun to arrive
    Waiting,   // the site asked to wait: tried again after `wait`
    Retrying,  // the answer may be passing trouble: tried again after `wait`
};

// Tests many locations at once, at most maxParallel at a time and at most maxPerHost on one host,
// starting them in the order given; connections to a site are kept and shared by its tests.
// Once per site and run, when a page other than the site's first one passed, it asks for a page
// that cannot exist: a site that answers that with the same page fails its pages.
class ValidationRun final {
public:
    using VerdictCallback = std::function<void(const LinkJob& job, const LinkVerdict& verdict)>;
    using ProgressCallback = std::function<void(std::size_t done, std::size_t total)>;
    using StageCallback =
        std::function<void(const LinkJob& job, TestStage stage, std::chrono::milliseconds wait)>;

    explicit ValidationRun(ValidationOptions options = {});

    // Blocks until every job has its verdict or the run is cancelled. The callbacks run on the
    // calling thread, one at a time, as each test completes; progress follows each verdict.
    // After Cancel, the tests still running are reported as cancelled and the rest not at all.
    ValidationSummary run(const std::vector<LinkJob>& jobs, const VerdictCallback& onVerdict,
                          const ProgressCallback& onProgress = {}, const StageCallback& onStage = {});

    // Callable from any thread: no new test starts and the running ones end at once.
    // A cancelled run stays cancelled.
    void cancel() { m_cancel.cancel(); }
    bool cancelled() const { return m_cancel.cancelled(); }

private:
    ValidationOptions m_options;
    CancelSignal m_cancel;
};

} // namespace qv::linkcheck
