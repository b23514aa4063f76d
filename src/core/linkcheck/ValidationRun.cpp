/*
 * Tests many links at once from a single loop, with limits on the transfers in all and per host.
 * The schedule gives out tasks, a task becomes a probe in the curl multi handle, and an ended
 * probe is judged, put back for another try or reported. A passed page may first wait for its
 * site's answer to an address that should not exist, so that a site giving one page for everything
 * does not pass. The callbacks are called from that same loop, between transfers, while a cancel
 * may come from another thread.
 */
#include "linkcheck/ValidationRun.h"

#include "linkcheck/CurlMulti.h"
#include "linkcheck/HostSchedule.h"
#include "linkcheck/LinkAddress.h"
#include "linkcheck/LinkProbe.h"
#include "linkcheck/SamePage.h"
#include "shell/Text.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace qv::linkcheck {
namespace {

using Clock = HostSchedule::Clock;
using std::chrono::milliseconds;

// Upper bound for one wait, so that the loop looks at the cancel signal and the schedule again
// even when nothing arrives.
constexpr milliseconds PollLimit{1000};
constexpr std::size_t NoSite = static_cast<std::size_t>(-1);

LinkVerdict verdictWithout(LinkResult result, int step) {
    LinkVerdict verdict;
    verdict.result = result;
    verdict.endStep = step;
    return verdict;
}

// Works on a copy: the server's response, status and hops stay, while the moved-to address is
// dropped so that no caller stores it.
LinkVerdict askedToWait(LinkVerdict verdict) {
    verdict.result = LinkResult::NotTested;
    verdict.askedToWait = true;
    verdict.reason = AskedToWait;
    verdict.statusText = "Not tested: the site asked to wait.";
    verdict.movedTo.clear();
    return verdict;
}

LinkVerdict answersEveryAddress(LinkVerdict verdict) {
    verdict.result = LinkResult::Failed;
    verdict.reason = AnswersEveryAddress;
    verdict.statusText = "The site answers every address with the same page.";
    verdict.movedTo.clear();
    return verdict;
}

// One site's answer to an address it cannot have, asked for once per run.
struct Site {
    enum State { Unknown, Asking, NoSuchPage, AnswersAll } state = Unknown;
    std::string host;
    std::string missingAddress;
    PageFacts missing;
    // Passed pages of the site that wait for that answer.
    struct Parked {
        std::size_t job;
        LinkVerdict verdict;
        PageFacts page;
    };
    std::vector<Parked> parked;
};

// Lives for one run. It keeps references to the jobs, options and callbacks, which must outlast
// it. A started job is held in one place at a time until it is reported: m_running,
// m_awaitingRetry or the parked list of its site; a cancel collects it from there.
class Runner final {
public:
    Runner(const std::vector<LinkJob>& jobs, const ValidationOptions& options, CancelSignal& cancel,
           const ValidationRun::VerdictCallback& onVerdict, const ValidationRun::ProgressCallback& onProgress,
           const ValidationRun::StageCallback& onStage);

    ValidationSummary run();

private:
    struct Transfer {
        // Its index is a place in m_jobs for a Test and in m_sites for a MissingPage.
        ScheduledTask task;
        // Points at the string the schedule gave out, which has to stay in place until the host is
        // released.
        const std::string* host;
        std::unique_ptr<LinkProbe> probe;
        bool responded = false;
    };
    // Counted per job over all its transfers, with waits and retries apart, so a transient error
    // does not use up a wait.
    struct Attempts {
        int waits = 0;
        int retries = 0;
    };

    void fill();
    void start(const ScheduledTask& task, const std::string& host);
    void ended(LinkProbe* probe, CURLcode code);
    void testEnded(const Transfer& transfer, CURLcode code);
    bool retried(const Transfer& transfer, const RetryAdvice& advice);
    void judgePassed(std::size_t job, const LinkVerdict& verdict, const PageFacts& page, std::size_t order);
    void missingPageEnded(const Transfer& transfer, CURLcode code);
    void report(std::size_t job, const LinkVerdict& verdict);
    void stage(std::size_t job, TestStage stage, milliseconds wait = {});
    void noticeResponses();
    milliseconds waitLimit() const;
    void reportInterrupted();

    const std::vector<LinkJob>& m_jobs;
    const ValidationOptions& m_options;
    CancelSignal& m_cancel;
    const ValidationRun::VerdictCallback& m_onVerdict;
    const ValidationRun::ProgressCallback& m_onProgress;
    const ValidationRun::StageCallback& m_onStage;

    ValidationSummary m_summary;
    // m_locations, m_isRoot, m_siteOfJob and m_attempts run parallel to m_jobs: one index means
    // the same location in each.
    std::vector<std::string> m_locations;
    std::vector<bool> m_isRoot;
    std::vector<std::size_t> m_siteOfJob;
    std::vector<Site> m_sites;
    std::vector<Attempts> m_attempts;
    std::set<std::size_t> m_awaitingRetry;
    HostSchedule m_schedule;
    CurlMulti m_multi;
    std::map<LinkProbe*, Transfer> m_running;
};

Runner::Runner(const std::vector<LinkJob>& jobs, const ValidationOptions& options, CancelSignal& cancel,
               const ValidationRun::VerdictCallback& onVerdict,
               const ValidationRun::ProgressCallback& onProgress, const ValidationRun::StageCallback& onStage)
    : m_jobs(jobs)
    , m_options(options)
    , m_cancel(cancel)
    , m_onVerdict(onVerdict)
    , m_onProgress(onProgress)
    , m_onStage(onStage)
    , m_attempts(jobs.size())
    , m_schedule(options.maxPerHost) {
    m_summary.total = jobs.size();
    std::map<std::string, std::size_t> siteOfOrigin;
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        m_locations.push_back(shell::trimmedRight(jobs[index].location));
        const auto address = linkAddress(m_locations.back());
        m_isRoot.push_back(address.root);
        auto site = NoSite;
        if (!address.origin.empty()) {
            // The first location of an origin creates its site and lends it the address that
            // missingPageAddress later works on; the next ones find the same index.
            const auto [found, added] = siteOfOrigin.try_emplace(address.origin, m_sites.size());
            if (added) {
                m_sites.push_back({.host = address.host, .missingAddress = m_locations.back()});
            }
            site = found->second;
        }
        m_siteOfJob.push_back(site);
        m_schedule.add(address.host, {ScheduledTask::Test, index, index});
    }
}

// Each round takes the ended transfers first, which frees places, and then fills them. Parked
// pages have a MissingPage task scheduled or running, so the loop cannot end without a cancel
// while they wait.
ValidationSummary Runner::run() {
    const CancelAttachment attachment(m_cancel, m_multi.handle());
    fill();
    while (!m_cancel.cancelled() && (!m_running.empty() || m_schedule.pending() > 0)) {
        for (const auto& [probe, code] : m_multi.perform()) {
            ended(probe, code);
        }
        noticeResponses();
        fill();
        // Asked again because a callback called in this round may have cancelled, or the last job
        // may have ended.
        if (!m_cancel.cancelled() && (!m_running.empty() || m_schedule.pending() > 0)) {
            m_multi.wait(waitLimit());
        }
    }
    m_summary.cancelled = m_cancel.cancelled();
    if (m_summary.cancelled) {
        reportInterrupted();
    }
    // With 10 jobs, 6 judged and 3 interrupted, 1 was never started.
    m_summary.untested = m_summary.total - m_summary.judged - m_summary.interrupted;
    return m_summary;
}

milliseconds Runner::waitLimit() const {
    const auto due = m_schedule.nextDue();
    if (!due) {
        return PollLimit;
    }
    // Rounded up, because 0.4 ms cut to 0 would let the loop spin until the task is due. A due
    // time in the past gives 0, one 2.5 s away the limit of 1000 ms.
    const auto untilDue = std::chrono::ceil<milliseconds>(*due - Clock::now());
    return std::clamp(untilDue, milliseconds(0), PollLimit);
}

void Runner::fill() {
    // 0 counts as 1: otherwise nothing would start while tasks are pending, and run would not end.
    const auto maxParallel = std::max<std::size_t>(m_options.maxParallel, 1);
    while (!m_cancel.cancelled() && m_running.size() < maxParallel) {
        const auto next = m_schedule.take(Clock::now());
        if (!next) {
            return;
        }
        start(next->first, *next->second);
    }
}

void Runner::start(const ScheduledTask& task, const std::string& host) {
    const bool test = task.kind == ScheduledTask::Test;
    auto probe = std::make_unique<LinkProbe>(test ? m_locations[task.index]
                                                  : missingPageAddress(m_sites[task.index].missingAddress),
                                             m_options.test);
    if (!m_multi.add(*probe)) {
        // No transfer will end for this task, so the host's place is given back here and the
        // outcome settled at once.
        m_schedule.release(host, Clock::now());
        if (test) {
            m_awaitingRetry.erase(task.index);
            report(task.index, verdictWithout(LinkResult::NotTested, 1));
        } else {
            missingPageEnded({task, &host, std::move(probe)}, CURLE_FAILED_INIT);
        }
        return;
    }
    auto* key = probe.get();
    m_running.emplace(key, Transfer{task, &host, std::move(probe)});
    if (test) {
        m_awaitingRetry.erase(task.index);
        stage(task.index, TestStage::Started);
    }
}

void Runner::ended(LinkProbe* probe, CURLcode code) {
    // The extracted node owns the probe until this method returns, so its verdict and page facts
    // can still be read after it left the multi handle.
    auto node = m_running.extract(probe);
    if (node.empty()) {
        return;
    }
    m_multi.remove(*probe);
    const auto& transfer = node.mapped();
    m_schedule.release(*transfer.host, Clock::now());
    if (transfer.task.kind == ScheduledTask::Test) {
        testEnded(transfer, code);
    } else {
        missingPageEnded(transfer, code);
    }
}

void Runner::testEnded(const Transfer& transfer, CURLcode code) {
    const auto job = transfer.task.index;
    const auto verdict = transfer.probe->verdict(code);
    const auto advice = transfer.probe->retryAdvice(code);
    if (retried(transfer, advice)) {
        return;
    }
    // Reached only when no further try is allowed; a Wait then overrides the verdict, whatever it
    // says.
    if (advice.kind == RetryAdvice::Wait) {
        report(job, askedToWait(verdict));
    } else if (verdict.result == LinkResult::Passed) {
        judgePassed(job, verdict, transfer.probe->pageFacts(code), transfer.task.order);
    } else {
        report(job, verdict);
    }
}

// A site that asks to wait is left alone for as long as it asks; passing trouble gets one more try.
bool Runner::retried(const Transfer& transfer, const RetryAdvice& advice) {
    const auto job = transfer.task.index;
    auto& attempts = m_attempts[job];
    const auto now = Clock::now();
    if (advice.kind == RetryAdvice::Wait) {
        // Without a time from the site the general pause is used. With waitRetries 2 the third
        // request to wait is final, and so is a wait above longestWait.
        const auto wait = advice.wait ? milliseconds(*advice.wait) : m_options.retryPause;
        if (attempts.waits >= m_options.waitRetries || wait > m_options.longestWait) {
            return false;
        }
        ++attempts.waits;
        m_schedule.pause(*transfer.host, now + wait);
        m_schedule.putBack(*transfer.host, transfer.task, now + wait);
        m_awaitingRetry.insert(job);
        stage(job, TestStage::Waiting, wait);
        return true;
    }
    if (advice.kind == RetryAdvice::Transient && attempts.retries < 1) {
        ++attempts.retries;
        m_schedule.putBack(*transfer.host, transfer.task, now + m_options.retryPause);
        m_awaitingRetry.insert(job);
        stage(job, TestStage::Retrying, m_options.retryPause);
        return true;
    }
    return false;
}

// A page other than the site's first one is held until the site has said what it answers for an
// address it cannot have; a site that answers that with 404 costs no more requests.
void Runner::judgePassed(std::size_t job, const LinkVerdict& verdict, const PageFacts& page,
                         std::size_t order) {
    const auto siteIndex = m_siteOfJob[job];
    if (siteIndex == NoSite || m_isRoot[job] || page.status != 200) {
        report(job, verdict);
        return;
    }
    auto& site = m_sites[siteIndex];
    switch (site.state) {
    case Site::NoSuchPage:
        report(job, verdict);
        return;
    case Site::AnswersAll:
        report(job, isSameAsMissingPage(page, site.missing) ? answersEveryAddress(verdict) : verdict);
        return;
    // The first such page asks for the whole site; later ones find Asking and are only parked.
    case Site::Unknown:
        site.state = Site::Asking;
        m_schedule.putBack(site.host, {ScheduledTask::MissingPage, siteIndex, order}, Clock::now());
        break;
    case Site::Asking:
        break;
    }
    site.parked.push_back({job, verdict, page});
}

void Runner::missingPageEnded(const Transfer& transfer, CURLcode code) {
    auto& site = m_sites[transfer.task.index];
    // This request gets no second try. Unless it passed with status 200, the site counts as
    // NoSuchPage and the parked verdicts stand. A probe that never started is not asked, hence the
    // check for CURLE_FAILED_INIT.
    if (code != CURLE_FAILED_INIT && transfer.probe->verdict(code).result == LinkResult::Passed) {
        site.missing = transfer.probe->pageFacts(code);
    }
    site.state = site.missing.status == 200 ? Site::AnswersAll : Site::NoSuchPage;
    auto parked = std::move(site.parked);
    site.parked.clear();
    for (const auto& waiting : parked) {
        const bool same = site.state == Site::AnswersAll && isSameAsMissingPage(waiting.page, site.missing);
        report(waiting.job, same ? answersEveryAddress(waiting.verdict) : waiting.verdict);
    }
}

// Reached once per job that is judged, also by a NotTested one, so judged serves as the progress
// count.
void Runner::report(std::size_t job, const LinkVerdict& verdict) {
    ++m_summary.judged;
    if (m_onVerdict) {
        m_onVerdict(m_jobs[job], verdict);
    }
    if (m_onProgress) {
        m_onProgress(m_summary.judged, m_summary.total);
    }
}

void Runner::stage(std::size_t job, TestStage stage, milliseconds wait) {
    if (m_onStage) {
        m_onStage(m_jobs[job], stage, wait);
    }
}

// Runs after the ended transfers were taken out, so a test that answers and ends in the same round
// tells no Responded stage.
void Runner::noticeResponses() {
    if (!m_onStage) {
        return;
    }
    for (auto& [probe, transfer] : m_running) {
        if (!transfer.responded && transfer.task.kind == ScheduledTask::Test && probe->responded()) {
            transfer.responded = true;
            stage(transfer.task.index, TestStage::Responded);
        }
    }
}

// Tests that had started, were waiting for another try or for their site's answer end as cancelled.
void Runner::reportInterrupted() {
    std::set<std::size_t> interrupted = m_awaitingRetry;
    for (auto& [probe, transfer] : m_running) {
        m_multi.remove(*probe);
        if (transfer.task.kind == ScheduledTask::Test) {
            interrupted.insert(transfer.task.index);
        }
    }
    m_running.clear();
    for (const auto& site : m_sites) {
        for (const auto& waiting : site.parked) {
            interrupted.insert(waiting.job);
        }
    }
    // Sent straight to onVerdict, as report would count them as judged and move the progress. The
    // set gives them in job order.
    for (const auto job : interrupted) {
        if (m_onVerdict) {
            m_onVerdict(m_jobs[job], verdictWithout(LinkResult::Cancelled, 2));
        }
    }
    m_summary.interrupted = interrupted.size();
}

} // namespace

ValidationRun::ValidationRun(ValidationOptions options)
    : m_options(std::move(options)) {}

ValidationSummary ValidationRun::run(const std::vector<LinkJob>& jobs, const VerdictCallback& onVerdict,
                                     const ProgressCallback& onProgress, const StageCallback& onStage) {
    // The runner is new for each run, while the cancel signal belongs to this object, so a cancel
    // can reach a run in progress.
    Runner runner(jobs, m_options, m_cancel, onVerdict, onProgress, onStage);
    return runner.run();
}

} // namespace qv::linkcheck
