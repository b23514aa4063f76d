/*
 * Runs a validation run of a single job and translates its stages into numbered progress steps.
 * StepReporter holds the current step and status text; the stage callback moves it on while the
 * transfer is under way, and test() moves it through the remaining steps once the verdict is in.
 * Cancelling is noticed through the run's own flag after each reported step, so the run and the
 * reporter share one cancel state.
 */
#include "linkcheck/LinkTester.h"

#include "linkcheck/FailureReason.h"
#include "linkcheck/LinkProbe.h"
#include "shell/Text.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qv::linkcheck {
namespace {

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
    StepReporter(const LinkTester::Progress& progress, const ValidationRun& run)
        : m_progress(progress)
        , m_run(run) {}

    // Reports each step on the way, so a jump from 2 to 7 still shows 30, 40, 50 and 60 percent. A
    // step already reached does nothing and returns true: progress never goes back when a second
    // try starts. The target must stay within StepStatus, at most 10.
    [[nodiscard]] bool advanceTo(int step) {
        while (m_step < step) {
            ++m_step;
            if (!StepStatus[m_step].empty()) {
                m_status = StepStatus[m_step];
            }
            report();
            if (m_run.cancelled()) {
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

    const LinkTester::Progress& m_progress;
    const ValidationRun& m_run;
    int m_step = 0;
    std::string m_status;
};

// Builds the verdict from what was last reported, so that its step and text agree with the
// progress already shown.
LinkVerdict ended(LinkResult result, const StepReporter& steps) {
    LinkVerdict verdict;
    verdict.result = result;
    verdict.endStep = steps.step();
    verdict.statusText = steps.status();
    return verdict;
}

} // namespace

LinkTester::LinkTester(ValidationOptions options)
    : m_run(std::move(options)) {}

LinkVerdict LinkTester::test(std::string_view location, const Progress& progress) {
    StepReporter steps(progress, m_run);
    if (!steps.advanceTo(1)) {
        return ended(LinkResult::Cancelled, steps);
    }
    // Step 1 has been reported by now and sets no text, so this verdict ends at step 1 with an
    // empty status.
    if (!curlReady()) {
        return ended(LinkResult::NotTested, steps);
    }
    std::optional<LinkVerdict> verdict;
    const auto onStage = [&](const LinkJob&, TestStage stage, std::chrono::milliseconds wait) {
        bool going = true;
        switch (stage) {
        case TestStage::Started:
            going = steps.advanceTo(2);
            break;
        case TestStage::Responded:
            going = steps.advanceTo(7);
            break;
        case TestStage::Waiting:
            steps.setStatus("The site asked to wait " + secondsText(wait) + ".");
            break;
        case TestStage::Retrying:
            steps.setStatus("Trying again in " + secondsText(wait) + ".");
            break;
        }
        if (!going) {
            m_run.cancel();
        }
    };
    m_run.run(
        {{0, shell::trimmedRight(location)}},
        [&](const LinkJob&, const LinkVerdict& reported) { verdict = reported; }, {}, onStage);
    // Cancelling can end the run before a verdict is reported, so an empty one counts as cancelled
    // too.
    if (!verdict || verdict->result == LinkResult::Cancelled) {
        return ended(LinkResult::Cancelled, steps);
    }
    if (verdict->endStep <= 1) {
        return ended(verdict->result, steps);
    }
    // The read of step 7 sets the status text that the later steps leave as it is.
    if (!steps.advanceTo(std::min(verdict->endStep, 7))) {
        return ended(LinkResult::Cancelled, steps);
    }
    // The order matters: set any earlier, this text would be overwritten by the texts of steps 2
    // to 7. For a verdict that ends at step 9, steps 8 and 9 have no text of their own and carry
    // this one on.
    steps.setStatus(verdict->statusText);
    if (!steps.advanceTo(verdict->endStep)) {
        return ended(LinkResult::Cancelled, steps);
    }
    return *verdict;
}

} // namespace qv::linkcheck
