// Runs the validation engine over loopback web sites and reports its speed and any wrong verdict.
#include "BenchSites.h"

#include "linkcheck/ValidationRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The defaults give each host 40 addresses, two of each kind that BenchSites serves.
struct BenchOptions {
    int hosts = 50;
    int links = 2000;
    int jobs = 64;
    int perHost = 4;
};

// Reads the arguments as pairs of name and value. A value that is not a number becomes 0 in atoi()
// and is refused together with zero and negative ones.
bool parse(int argc, char** argv, BenchOptions& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (value <= 0) {
            return false;
        }
        if (std::strcmp(argv[i], "--jobs") == 0) {
            options.jobs = value;
        } else if (std::strcmp(argv[i], "--per-host") == 0) {
            options.perHost = value;
        } else if (std::strcmp(argv[i], "--links") == 0) {
            options.links = value;
        } else if (std::strcmp(argv[i], "--hosts") == 0 && value <= 250) {
            // A count above 250 does not reach this branch and is refused. With 250 hosts the last
            // address is 127.0.0.251.
            options.hosts = value;
        } else {
            return false;
        }
    }
    // The program name plus whole pairs make an odd count, so "--jobs 8" gives 3 and passes. A
    // last name without a value is never looked at by the loop and is caught here.
    return argc % 2 == 1;
}

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    BenchOptions options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_linkcheck [--jobs N] [--per-host N] [--links N] [--hosts N]\n");
        return 2;
    }
    // The checks run in this process, so its own environment must not send the loopback requests
    // to a proxy.
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        unsetenv(name);
    }
    bench::BenchSites sites(options.hosts, options.links, std::chrono::seconds(1));
    if (!sites.listening()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.2 to 127.0.0.%d\n", options.hosts + 1);
        return 1;
    }
    // A fixed shuffle, so that slow pages are spread over the run as in a real collection.
    std::vector<std::size_t> order(sites.links().size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Unshuffled, the kinds would come in blocks: with 50 hosts, addresses 950 to 999 are all slow
    // ones. The constant seed repeats the same order from run to run.
    std::shuffle(order.begin(), order.end(), std::mt19937(2000));
    std::vector<linkcheck::LinkJob> jobs;
    for (const auto index : order) {
        // The id is the index into sites.links(), not the position in the shuffled list, so the
        // callback can find the expected verdict again.
        jobs.push_back({static_cast<std::int64_t>(index), sites.links()[index].location});
    }

    std::size_t wrong = 0;
    linkcheck::ValidationRun run({.maxParallel = static_cast<std::size_t>(options.jobs),
                                  .maxPerHost = static_cast<std::size_t>(options.perHost)});
    const auto started = std::chrono::steady_clock::now();
    const auto summary =
        run.run(jobs, [&](const linkcheck::LinkJob& job, const linkcheck::LinkVerdict& verdict) {
            const auto& link = sites.links()[static_cast<std::size_t>(job.id)];
            // Both parts have to match: a redirect that passes but reports another target is wrong
            // too.
            if (verdict.result != link.expected || verdict.movedTo != link.expectedMovedTo) {
                ++wrong;
                std::fprintf(stderr, "wrong verdict %d for %s: %s\n", linkcheck::resultNumber(verdict.result),
                             link.location.c_str(), verdict.statusText.c_str());
            }
        });
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    // Addresses that never got a verdict count as wrong: with 2000 in total and 1990 judged, 10
    // are added.
    wrong += summary.total - summary.judged;

    std::printf("links: %zu on %d hosts, %d at once, %d per host\n", summary.total, options.hosts,
                options.jobs, options.perHost);
    std::printf("wall time: %.2f s\n", seconds.count());
    // Only judged addresses count towards the speed, so skipped ones cannot improve it.
    std::printf("links per second: %.1f\n", static_cast<double>(summary.judged) / seconds.count());
    std::printf("wrong verdicts: %zu\n", wrong);
    // `started` is the moment from which the seconds are numbered, so it has to be the same one
    // that the wall time was measured from.
    const auto rates = sites.rates(started, seconds.count());
    std::printf("most requests at once on one host: %zu\n", sites.peakOnOneHost());
    std::printf("requests per host per second: %.1f, %zu in the busiest second\n", rates.meanPerHost,
                rates.busiestSecond);
    return wrong == 0 ? 0 : 1;
}
