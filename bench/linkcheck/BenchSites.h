#pragma once

#include "linkcheck/LinkVerdict.h"
#include "support/LoopbackHttpServer.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qv::bench {

// One address of the benchmark with the verdict it must get.
struct BenchLink {
    std::string location;
    linkcheck::LinkResult expected;
    std::string expectedMovedTo;
};

// Loopback web sites on 127.0.0.2 to 127.0.0.(1 + hosts), sharing out `paths` addresses among them:
// 80 % pages, 10 % "404" (a 404 status or a page saying 404), 5 % redirects to a page and 5 % pages
// that answer after `slowDelay`.
class BenchSites final {
public:
    BenchSites(int hosts, int paths, std::chrono::milliseconds slowDelay);

    bool listening() const;
    const std::vector<BenchLink>& links() const { return m_links; }

    // Requests to one host per second since the last clearRecords(), over `seconds`: on average,
    // and in the busiest whole second of the busiest host.
    struct Rates {
        std::size_t requests = 0;
        double meanPerHost = 0;
        std::size_t busiestSecond = 0;
    };
    Rates rates(std::chrono::steady_clock::time_point start, double seconds) const;
    // The most requests that one host was answering at the same time.
    std::size_t peakOnOneHost() const;
    void clearRecords();

private:
    void addLink(test::LoopbackHttpServer& server, int index, int kind, std::chrono::milliseconds slowDelay);

    std::vector<std::unique_ptr<test::LoopbackHttpServer>> m_servers;
    std::vector<BenchLink> m_links;
};

} // namespace qv::bench
