/*
 * Tests one location on the calling thread and reports progress in numbered steps. test() first
 * drives the transfer until the body begins, then until it ends, and lets the probe judge the
 * result code. StepReporter holds the current step and status text, which also fill the verdict
 * when a test stops early. Cancel is noticed both between steps and inside the transfer loop.
 */
#include "linkcheck/LinkTester.h"

#include "linkcheck/CurlMulti.h"
#include "linkcheck/LinkProbe.h"
#include "shell/Text.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qv::linkcheck {
namespace {

// Upper bound of a single wait; network activity or a cancel ends it sooner.
constexpr std::chrono::milliseconds PollLimit{1000};

// The status text each step shows; empty where the step leaves the text as it is.
constexpr std::array<std::string_view, 11> StepStatus = {"",
                                                         "",
                                                         WaitingForResponse,
                                                         WaitingForResponse,
                                                         "",
                                                         WaitingForResponse,
                                                         WaitingForResponse,
                                                         ReadingDocument,
                                                         "",
                                                         "",
                                                         ""};

// Reports the steps as they are reached and notices Cancel between them.
class StepReporter final {
public:
    StepReporter(const LinkTester::Progress& progress, const CancelSignal& cancel)
        : m_progress(progress)
        , m_cancel(cancel) {}

    // Passes through every step in between, so going from 2 to 7 reports 30, 40, 50, 60 and 70.
    // False means cancelled, with the step just reported as the current one. A step already
    // reached returns true without a look at the flag. Steps index StepStatus, so 10 is the
    // highest.
    [[nodiscard]] bool advanceTo(int step) {
        while (m_step < step) {
            ++m_step;
            if (!StepStatus[m_step].empty()) {
                m_status = StepStatus[m_step];
            }
            report();
            if (m_cancel.cancelled()) {
                return false;
            }
        }
        return true;
    }

    void setStatus(const std::string& status) {
        if (status != m_status) {
            m_status = status;
            report();
        }
    }

    int step() const { return m_step; }
    const std::string& status() const { return m_status; }

private:
    void report() const {
        if (m_progress) {
            m_progress(m_step * 10, m_status);
        }
    }

    // Held by reference: the callback and the signal must outlive the reporter.
    const LinkTester::Progress& m_progress;
    const CancelSignal& m_cancel;
    int m_step = 0;
    std::string m_status;
};

// Drives the transfer until it ends (its code), until `enough` holds, or until Cancel (nothing).
template <typename Enough>
std::optional<CURLcode> drive(CurlMulti& multi, const LinkProbe& probe, const CancelSignal& cancel,
                              Enough enough) {
    while (!cancel.cancelled()) {
        // Ended transfers are looked at before `enough`, so a short answer that begins and ends in
        // one perform() yields its code at once.
        for (const auto& [ended, code] : multi.perform()) {
            if (ended == &probe) {
                return code;
            }
        }
        if (enough()) {
            return std::nullopt;
        }
        multi.wait(PollLimit);
    }
    return std::nullopt;
}

LinkVerdict ended(LinkResult result, const StepReporter& steps) {
    LinkVerdict verdict;
    verdict.result = result;
    verdict.endStep = steps.step();
    verdict.statusText = steps.status();
    return verdict;
}

} // namespace

LinkTester::LinkTester(LinkTestOptions options)
    : m_options(options) {}

LinkVerdict LinkTester::test(std::string_view location, const Progress& progress) {
    StepReporter steps(progress, m_cancel);
    if (!steps.advanceTo(1)) {
        return ended(LinkResult::Cancelled, steps);
    }
    LinkProbe probe(shell::trimmedRight(location), m_options);
    // Declared after the probe and before the attachment, since destruction runs in reverse: the
    // signal lets go of the multi handle first, then the multi handle releases the probe, which
    // still exists.
    CurlMulti multi;
    if (!multi.add(probe)) {
        return ended(LinkResult::NotTested, steps);
    }
    const CancelAttachment attachment(m_cancel, multi.handle());
    // A cancel that came before the attachment woke nothing; its flag is caught here.
    if (!steps.advanceTo(2)) {
        return ended(LinkResult::Cancelled, steps);
    }
    auto code = drive(multi, probe, m_cancel, [&] { return probe.responded(); });
    // No code and no cancel means the body has begun but not ended. The second drive has no early
    // stop, so it returns a code or nothing on cancel.
    if (!code && !m_cancel.cancelled() && steps.advanceTo(7)) {
        code = drive(multi, probe, m_cancel, [] { return false; });
    }
    if (!code) {
        return ended(LinkResult::Cancelled, steps);
    }
    auto verdict = probe.verdict(*code);
    // The read of step 7 sets the status text that the later steps leave as it is.
    if (!steps.advanceTo(std::min(verdict.endStep, 7))) {
        return ended(LinkResult::Cancelled, steps);
    }
    // For an end step of 9, step 7 is reported first, this text replaces its status, and steps 8
    // and 9 then carry it along. With an end step of 2 no step is left to report, only the text.
    steps.setStatus(verdict.statusText);
    if (!steps.advanceTo(verdict.endStep)) {
        return ended(LinkResult::Cancelled, steps);
    }
    return verdict;
}

} // namespace qv::linkcheck
