/*
 * Turns the favorites that have an address into jobs, runs them through the shared ValidationRun
 * and returns copies of those that failed. The position in the favorites list serves as job id and
 * leads a verdict back to its entry.
 */
#include "linkcheck/ValidateFavorites.h"

#include <algorithm>

namespace qv::linkcheck {

ValidateFavorites::ValidateFavorites(ValidationOptions options)
    : m_run(options) {}

ValidateFavoritesOutcome ValidateFavorites::run(const std::vector<import::FavoriteEntry>& favorites,
                                                const ProgressCallback& progress) {
    std::vector<LinkJob> jobs;
    for (std::size_t index = 0; index < favorites.size(); ++index) {
        if (!favorites[index].address.empty()) {
            jobs.push_back({static_cast<std::int64_t>(index), favorites[index].address});
        }
    }
    ValidateFavoritesOutcome outcome;
    outcome.tested = jobs.size();
    std::vector<std::size_t> failed;
    const auto summary = m_run.run(
        jobs,
        [&failed](const LinkJob& job, const LinkVerdict& verdict) {
            if (verdict.result == LinkResult::Failed) {
                failed.push_back(static_cast<std::size_t>(job.id));
            }
        },
        progress);
    outcome.cancelled = summary.cancelled;
    if (outcome.cancelled) {
        return outcome;
    }
    // Verdicts arrive in order of completion, so failures coming in as 7, 2, 5 are put back into
    // list order: 2, 5, 7.
    std::sort(failed.begin(), failed.end());
    for (const auto index : failed) {
        outcome.invalid.push_back(favorites[index]);
    }
    return outcome;
}

} // namespace qv::linkcheck
