/*
 * Runs many link probes at once on one thread over a single curl multi handle. HostQueues decides
 * which job may start next, run keeps the started probes in a map, and each finished transfer
 * frees room on its host before its verdict is reported. The cancel signal may be set from another
 * thread, so the loops check it before each start and each wait. In the end a job counts as
 * judged, interrupted or untested.
 */
#include "linkcheck/ValidationRun.h"

#include "linkcheck/CurlMulti.h"
#include "linkcheck/LinkProbe.h"
#include "shell/Text.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace qv::linkcheck {
namespace {

constexpr std::chrono::milliseconds PollLimit{1000};

// Ports, schemes and letter case do not matter, so addresses differing only in these share one
// limit. Text that curl cannot parse gives an empty name, and such locations share one queue too.
std::string hostOf(const std::string& location) {
    std::string host;
    CURLU* url = curl_url();
    char* part = nullptr;
    if (url != nullptr && curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = shell::toLower(part);
        curl_free(part);
    }
    curl_url_cleanup(url);
    return host;
}

// Hands out jobs in the order given, skipping those whose host already has its fill of tests.
class HostQueues final {
public:
    HostQueues(const std::vector<std::string>& locations, std::size_t maxPerHost)
        : m_maxPerHost(std::max<std::size_t>(maxPerHost, 1)) {
        for (std::size_t index = 0; index < locations.size(); ++index) {
            // Elements of a std::map stay in place as others are added, so the pointers to Host
            // remain valid.
            auto& host = m_hosts[hostOf(locations[index])];
            host.pending.push_back(index);
            m_hostOfJob.push_back(&host);
        }
        for (auto& [name, host] : m_hosts) {
            offer(host);
        }
    }

    // Takes the lowest ready index. With a limit of 2, jobs 0, 1, 2 on one host and 3 on another,
    // it yields 0, 1, 3 and then nothing; job 2 waits until 0 or 1 is released.
    std::optional<std::size_t> take() {
        if (m_ready.empty()) {
            return std::nullopt;
        }
        const auto [index, host] = *m_ready.begin();
        m_ready.erase(m_ready.begin());
        host->pending.pop_front();
        ++host->running;
        offer(*host);
        return index;
    }

    void release(std::size_t index) {
        auto& host = *m_hostOfJob[index];
        --host.running;
        offer(host);
    }

private:
    struct Host {
        std::deque<std::size_t> pending;
        std::size_t running = 0;
    };

    void offer(Host& host) {
        if (!host.pending.empty() && host.running < m_maxPerHost) {
            // If the host's front job is already on offer, emplace finds the key taken and changes
            // nothing, so a host stands here at most once.
            m_ready.emplace(host.pending.front(), &host);
        }
    }

    std::size_t m_maxPerHost;
    std::map<std::string, Host> m_hosts;
    std::vector<Host*> m_hostOfJob;
    // The first waiting job of every host with room, keyed by its place in the list.
    std::map<std::size_t, Host*> m_ready;
};

LinkVerdict verdictWithout(LinkResult result, int step) {
    LinkVerdict verdict;
    verdict.result = result;
    verdict.endStep = step;
    return verdict;
}

} // namespace

ValidationRun::ValidationRun(ValidationOptions options)
    : m_options(options) {}

ValidationSummary ValidationRun::run(const std::vector<LinkJob>& jobs, const VerdictCallback& onVerdict,
                                     const ProgressCallback& onProgress) {
    ValidationSummary summary;
    summary.total = jobs.size();
    std::vector<std::string> locations;
    locations.reserve(jobs.size());
    for (const auto& job : jobs) {
        locations.push_back(shell::trimmedRight(job.location));
    }
    HostQueues queues(locations, m_options.maxPerHost);
    std::map<LinkProbe*, std::pair<std::size_t, std::unique_ptr<LinkProbe>>> running;
    CurlMulti multi;
    // Declared after multi and so destroyed before the handle it refers to.
    const CancelAttachment attachment(m_cancel, multi.handle());
    const auto maxParallel = std::max<std::size_t>(m_options.maxParallel, 1);

    const auto report = [&](std::size_t index, const LinkVerdict& verdict) {
        ++summary.judged;
        if (onVerdict) {
            onVerdict(jobs[index], verdict);
        }
        if (onProgress) {
            onProgress(summary.judged, summary.total);
        }
    };
    const auto fill = [&] {
        while (!m_cancel.cancelled() && running.size() < maxParallel) {
            const auto index = queues.take();
            if (!index) {
                return;
            }
            auto probe = std::make_unique<LinkProbe>(locations[*index], m_options.test);
            if (!multi.add(*probe)) {
                // Without giving the slot back, this host would have less room for the rest of the
                // run.
                queues.release(*index);
                report(*index, verdictWithout(LinkResult::NotTested, 1));
                continue;
            }
            // Read before the pointer is moved into the map below.
            auto* key = probe.get();
            running.emplace(key, std::pair(*index, std::move(probe)));
        }
    };

    fill();
    while (!running.empty() && !m_cancel.cancelled()) {
        for (const auto& [probe, code] : multi.perform()) {
            // The extracted node keeps the probe alive until the end of this pass, though it no
            // longer counts as running. The probe must leave the multi handle before the node
            // destroys it.
            auto node = running.extract(probe);
            if (node.empty()) {
                continue;
            }
            multi.remove(*probe);
            const auto index = node.mapped().first;
            queues.release(index);
            report(index, probe->verdict(code));
        }
        fill();
        if (!running.empty() && !m_cancel.cancelled()) {
            multi.wait(PollLimit);
        }
    }

    summary.cancelled = m_cancel.cancelled();
    std::vector<std::size_t> interrupted;
    for (auto& [probe, entry] : running) {
        multi.remove(*probe);
        interrupted.push_back(entry.first);
    }
    running.clear();
    // The map is ordered by probe address, so sorting restores the order of the job list.
    std::sort(interrupted.begin(), interrupted.end());
    for (const auto index : interrupted) {
        if (onVerdict) {
            // Bypasses report: interrupted tests are not judged and bring no progress.
            onVerdict(jobs[index], verdictWithout(LinkResult::Cancelled, 2));
        }
    }
    summary.interrupted = interrupted.size();
    // With 10 jobs, 4 judged and 3 interrupted, 3 were never started.
    summary.untested = summary.total - summary.judged - summary.interrupted;
    return summary;
}

} // namespace qv::linkcheck
