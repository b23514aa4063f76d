/*
 * Serves a fixed mix of pages, errors, redirects and slow answers from several loopback servers
 * and keeps, for each address, the verdict a checker should reach. The constructor starts one
 * server per host and deals the addresses out; addLink() sets up the route and the expected
 * verdict together, so the two cannot drift apart. The servers record the requests they get, and
 * the rates and the peak are worked out from those records. Callers check listening() first and
 * clear the records before each run they want to measure separately.
 */
#include "BenchSites.h"

#include <algorithm>
#include <map>

namespace qv::bench {
namespace {

constexpr int Kinds = 20; // kinds 0-15 pages, 16 status 404, 17 page saying 404, 18 redirect, 19 slow

std::string pageBody(int index) {
    std::string body = "<html><head><title>A page</title></head><body>";
    body.append(index % 2 == 0 ? 400 : 3000, 'x'); // half of them longer than the block the test reads
    return body + "</body></html>";
}

} // namespace

BenchSites::BenchSites(int hosts, int paths, std::chrono::milliseconds slowDelay) {
    for (int host = 0; host < hosts; ++host) {
        m_servers.push_back(
            std::make_unique<test::LoopbackHttpServer>("127.0.0." + std::to_string(host + 2)));
        // The peer of bench/peers, linkchecker, lifts its limit of requests per second to a host only
        // for a server that answers with this header.
        m_servers.back()->addHeader("LinkChecker: no limit");
    }
    // Every host gets each kind in the same share.
    for (int index = 0; index < paths && hosts > 0; ++index) {
        addLink(*m_servers[static_cast<std::size_t>(index % hosts)], index, (index / hosts) % Kinds,
                slowDelay);
    }
}

BenchSites::Rates BenchSites::rates(std::chrono::steady_clock::time_point start, double seconds) const {
    Rates rates;
    for (const auto& server : m_servers) {
        // Counted afresh for each server, so the busiest second is that of one host and not of all
        // together.
        std::map<long long, std::size_t> perSecond;
        for (const auto& request : server->requests()) {
            ++rates.requests;
            // The time since `start` is cut to whole seconds: a request at 2.7 s counts in second
            // 2.
            ++perSecond[std::chrono::duration_cast<std::chrono::seconds>(request.at - start).count()];
        }
        for (const auto& [second, count] : perSecond) {
            rates.busiestSecond = std::max(rates.busiestSecond, count);
        }
    }
    // Avoids dividing by zero. As an example, 2100 requests to 50 hosts in 10 s give a mean of
    // 4.2.
    if (!m_servers.empty() && seconds > 0) {
        rates.meanPerHost =
            static_cast<double>(rates.requests) / static_cast<double>(m_servers.size()) / seconds;
    }
    return rates;
}

std::size_t BenchSites::peakOnOneHost() const {
    std::size_t peak = 0;
    for (const auto& server : m_servers) {
        peak = std::max(peak, server->peakInFlight(server->address()));
    }
    return peak;
}

void BenchSites::clearRecords() {
    for (const auto& server : m_servers) {
        server->clearRecords();
    }
}

// One server that could not listen is enough for false, since its addresses would all get wrong
// verdicts.
bool BenchSites::listening() const {
    for (const auto& server : m_servers) {
        if (!server->listening()) {
            return false;
        }
    }
    return true;
}

void BenchSites::addLink(test::LoopbackHttpServer& server, int index, int kind,
                         std::chrono::milliseconds slowDelay) {
    const auto path = "/link" + std::to_string(index);
    const auto location = server.url(path);
    using linkcheck::LinkResult;
    if (kind < 16) {
        server.route(path, {.body = pageBody(index)});
        m_links.push_back({location, LinkResult::Passed, ""});
    } else if (kind == 16) {
        server.route(path, {.status = 404, .body = "<html>Not Found</html>"});
        m_links.push_back({location, LinkResult::Failed, ""});
    } else if (kind == 17) {
        // No error status is set here; the failure has to be recognised from the text of the page.
        server.route(path, {.body = "<html><h1>Error 404</h1></html>"});
        m_links.push_back({location, LinkResult::Failed, ""});
    } else if (kind == 18) {
        // The target gets a route of its own but no entry in m_links, so a followed redirect costs
        // two requests while counting as one address.
        const auto target = path + "-target";
        server.route(path, {.status = 301, .location = target});
        server.route(target, {.body = pageBody(index)});
        m_links.push_back({location, LinkResult::Passed, server.url(target)});
    } else {
        server.route(path, {.body = pageBody(index), .delay = slowDelay});
        m_links.push_back({location, LinkResult::Passed, ""});
    }
}

} // namespace qv::bench
