/*
 * Collects the locations that qualify, hands them to the validation run and writes verdicts into
 * their records while the run goes on. The run calls back into count, which stores a passed or
 * failed verdict and adds it to the outcome; the caller's own callback comes after that. A failed
 * write stops the run through the same cancel that a caller can use, so the outcome keeps the two
 * apart.
 */
#include "linkcheck/ValidateAllLinks.h"

#include "linkcheck/LinkSelection.h"
#include "store/Table.h"

namespace qv::linkcheck {

ValidateAllLinks::ValidateAllLinks(store::Session& session, const shell::Clock& clock,
                                   ValidateAllOptions options)
    : m_session(session)
    , m_clock(clock)
    , m_options(options)
    , m_run(options.engine) {}

std::vector<LinkJob> ValidateAllLinks::qualifyingLocations(std::size_t& secureLeftOut) {
    std::vector<LinkJob> jobs;
    // The list is complete before the first test starts, so the updates made by store do not touch
    // a cursor still being read.
    auto cursor = m_session.locations().read({.key = store::LocationsKeys::K_CategoryLocation});
    store::LocationsRecord record;
    while (cursor.next(record)) {
        if (selectedForValidation(record.Location.str(), m_options.includeSecure)) {
            jobs.push_back({record.identity.rowId, record.Location.str()});
        } else if (selectedForValidation(record.Location.str(), true)) {
            // Qualifies only with secure ones allowed, so the option alone kept it out; what fails
            // both tests is not counted.
            ++secureLeftOut;
        }
    }
    return jobs;
}

bool ValidateAllLinks::store(const LinkJob& job, const LinkVerdict& verdict) {
    auto& locations = m_session.locations();
    store::LocationsRecord record;
    const auto found = locations.fetchById(job.id, record);
    if (found == store::StoreResult::NotFound) {
        return true; // deleted meanwhile: nothing to record
    }
    if (found != store::StoreResult::Ok) {
        return false;
    }
    record.Validated = resultNumber(verdict.result);
    record.LastValidated = m_clock.today();
    if (!verdict.movedTo.empty()) {
        record.MovedTo = verdict.movedTo;
    }
    record.LastError = verdict.result == LinkResult::Failed ? verdict.reason : std::string();
    return locations.updateRow(record) == store::StoreResult::Ok;
}

std::string summaryText(const ValidateAllOutcome& outcome) {
    auto text = std::to_string(outcome.written) + " tested: " + std::to_string(outcome.passed) + " passed, " +
                std::to_string(outcome.failed) + " failed, " + std::to_string(outcome.moved) + " moved";
    if (outcome.asked > 0) {
        text += "; " + std::to_string(outcome.asked) + " " + std::string(AskedToWait);
    }
    if (outcome.secureLeftOut > 0) {
        text += "; " + std::to_string(outcome.secureLeftOut) + " https:// " +
                (outcome.secureLeftOut == 1 ? "location" : "locations") +
                " left out (Also test https:// links in Tools › Options)";
    }
    return text;
}

// Stores a verdict that has a result and counts it; false when the write failed.
bool ValidateAllLinks::count(ValidateAllOutcome& outcome, const LinkJob& job, const LinkVerdict& verdict) {
    // Counted before the return below, since such a verdict is NotTested and has nothing to store.
    outcome.asked += verdict.askedToWait ? 1 : 0;
    // Nothing to write is no failure: true lets the run go on, and the verdict still reaches
    // onVerdict.
    if (verdict.result != LinkResult::Passed && verdict.result != LinkResult::Failed) {
        return true;
    }
    if (!store(job, verdict)) {
        return false;
    }
    ++outcome.written;
    ++(verdict.result == LinkResult::Passed ? outcome.passed : outcome.failed);
    if (!verdict.movedTo.empty()) {
        ++outcome.moved;
        outcome.movedIds.push_back(job.id);
    }
    return true;
}

ValidateAllOutcome ValidateAllLinks::run(const ProgressCallback& progress,
                                         const ValidationRun::VerdictCallback& onVerdict) {
    auto& locations = m_session.locations();
    store::TableUse use(locations);
    ValidateAllOutcome outcome;
    const auto jobs = qualifyingLocations(outcome.secureLeftOut);
    outcome.selected = jobs.size();
    // secureLeftOut is filled already, so the summary can still name locations left out when none
    // qualified.
    if (jobs.empty()) {
        return outcome;
    }
    const auto summary = m_run.run(
        jobs,
        [&](const LinkJob& job, const LinkVerdict& verdict) {
            // After a failed write more verdicts can arrive, those of tests already ended and the
            // cancelled ones; none is stored or passed on.
            if (outcome.writeFailed) {
                return;
            }
            if (!count(outcome, job, verdict)) {
                outcome.writeFailed = true;
                m_run.cancel();
            } else if (onVerdict) {
                onVerdict(job, verdict);
            }
        },
        [&](std::size_t done, std::size_t total) {
            if (progress) {
                progress(done, total);
            }
        });
    // The write failure cancelled the run itself, so it is not told as a cancel as well.
    outcome.cancelled = summary.cancelled && !outcome.writeFailed;
    return outcome;
}

} // namespace qv::linkcheck
