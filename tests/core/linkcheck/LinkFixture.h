#pragma once

#include "linkcheck/LinkVerdict.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::linkcheck {

// The loopback server must be reached directly, whatever proxies the machine's environment names.
class WithoutProxies final {
public:
    WithoutProxies() {
        for (std::size_t i = 0; i < Names.size(); ++i) {
            if (const char* value = std::getenv(Names[i])) {
                // Copied into a string before unsetenv, since the pointer from getenv need not
                // stay valid after it. An unset variable leaves its slot empty, so the destructor
                // doesn't bring it back as an empty one.
                m_saved[i] = value;
            }
            unsetenv(Names[i]);
        }
    }
    ~WithoutProxies() {
        for (std::size_t i = 0; i < Names.size(); ++i) {
            if (m_saved[i]) {
                setenv(Names[i], m_saved[i]->c_str(), 1);
            }
        }
    }

private:
    static constexpr std::array<const char*, 6> Names = {"http_proxy", "https_proxy", "ftp_proxy",
                                                         "all_proxy",  "ALL_PROXY",   "HTTPS_PROXY"};
    std::array<std::optional<std::string>, 6> m_saved;
};

// A loopback port on which nothing listens: connections to it are refused. The port stays bound
// while the object lives: let go, it could be given to another test's server, or be the port a
// connection to it is made from, and be answered.
class RefusedPort final {
public:
    RefusedPort()
        : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~RefusedPort() { ::close(m_socket); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    std::string text() const { return std::to_string(m_port); }

private:
    int m_socket;
    int m_port = 0;
};

// An address whose host no name server is asked about: its first label is longer than the 63
// characters a name may have, so the resolver refuses it at once, with or without a network, however
// slow the machine's name server answers.
inline std::string unresolvableLocation() {
    return "http://" + std::string(64, 'a') + ".invalid/";
}

struct LinkCase {
    const char* name;
    std::string location;
    LinkResult result;
    std::string movedTo;
    std::string reason;
};

// The request for a page that cannot exist, by which a run learns what a site answers for it.
inline bool asksForMissingPage(const test::HttpRequestRecord& request) {
    return request.path.size() == 25 && std::all_of(request.path.begin() + 1, request.path.end(),
                                                    [](char c) { return c >= 'a' && c <= 'z'; });
}

inline std::vector<std::string> pathsAsked(const test::LoopbackHttpServer& server) {
    std::vector<std::string> paths;
    for (const auto& request : server.requests()) {
        paths.push_back(asksForMissingPage(request) ? std::string("(missing page)") : request.path);
    }
    return paths;
}

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture() {
        m_server.route("/page", {.body = "<html><body>Welcome</body></html>"});
        m_server.route("/empty", {});
        m_server.route("/mentions-404", {.body = "<html><title>Error 404 - gone</title></html>"});
        // The first block (1024 bytes) ends after the first byte of an "é".
        m_server.route("/cut-character", {.body = "<title>404</title>" + std::string(1005, 'a') +
                                                  "\xC3\xA9 and more after the block"});
        m_server.route("/latin-404", {.body = "<html><title>Caf\xE9 404</title></html>"});
        m_server.route("/late-404", {.body = std::string(1100, 'x') + " 404 "});
        // "404" is the page's word that it is gone only as a number of its own in its title or a
        // heading, or followed by "not found"; elsewhere the digits are a page or product number.
        m_server.route("/page-1404",
                       {.body = "<html><title>Catalogue</title><h2>Page 1404 of 2000</h2></html>"});
        m_server.route("/numbers", {.body = "<h1>Parts</h1><p>Part 4040, img404.png, A404, 404x, 404</p>"});
        m_server.route("/heading-404", {.body = "<html><body><H1 class=big>Error 404</H1></body></html>"});
        m_server.route("/not-found", {.body = "<html><p>Error 404: that page was NOT Found.</p></html>"});
        m_server.route("/cut-heading", {.body = std::string(1010, ' ') + "<h3>Gone (404"});
        m_server.route("/error-page", {.status = 500, .body = "<html>Something broke</html>"});
        // The body of a redirect is not the page: its "404" must not count.
        m_server.route("/moved",
                       {.status = 302, .body = "<html>Moved, no 404 here</html>", .location = "/page"});
        m_server.route("/moved-twice", {.status = 301, .location = m_server.url("/moved")});
        m_server.route("/silent", {.neverAnswer = true});
        std::string chain = "/chain10";
        for (int hop = 9; hop >= 0; --hop) {
            const auto next = "/chain" + std::to_string(hop);
            m_server.route(chain, {.status = 301, .location = next});
            chain = next;
        }
        m_server.route("/chain0", {.body = "<html>the end of the chain</html>"});
        m_server.route("/chain11", {.status = 302, .location = "/chain10"});
        m_options.connectTimeout = std::chrono::milliseconds(2000);
        m_options.totalTimeout = std::chrono::milliseconds(400);
    }

    // The run's limits for tests: the pause before a second try is short.
    ValidationOptions runOptions() const {
        return {.test = m_options, .retryPause = std::chrono::milliseconds(20)};
    }

    std::vector<LinkCase> cases() const {
        const auto refused = m_refused.text();
        return {
            {"page", m_server.url("/page"), LinkResult::Passed, "", ""},
            {"trailing blanks", m_server.url("/page") + "   ", LinkResult::Passed, "", ""},
            {"empty page", m_server.url("/empty"), LinkResult::Passed, "", ""},
            {"404 status", m_server.url("/nothing-here"), LinkResult::Failed, "", "404 Not Found"},
            {"500 status", m_server.url("/error-page"), LinkResult::Failed, "", "500 Internal Server Error"},
            {"404 in first block", m_server.url("/mentions-404"), LinkResult::Failed, "",
             "the page says 404"},
            {"404 after first block", m_server.url("/late-404"), LinkResult::Passed, "", ""},
            {"page number 1404", m_server.url("/page-1404"), LinkResult::Passed, "", ""},
            {"404 inside numbers and names", m_server.url("/numbers"), LinkResult::Passed, "", ""},
            {"404 in a heading", m_server.url("/heading-404"), LinkResult::Failed, "", "the page says 404"},
            {"404 then not found", m_server.url("/not-found"), LinkResult::Failed, "", "the page says 404"},
            {"404 in a heading the block cuts off", m_server.url("/cut-heading"), LinkResult::Failed, "",
             "the page says 404"},
            {"redirect", m_server.url("/moved"), LinkResult::Passed, m_server.url("/page"), ""},
            {"two redirects", m_server.url("/moved-twice"), LinkResult::Passed, m_server.url("/page"), ""},
            {"ten redirects", m_server.url("/chain10"), LinkResult::Passed, m_server.url("/chain0"), ""},
            {"eleven redirects", m_server.url("/chain11"), LinkResult::Failed, "", "too many redirects"},
            {"never answers", m_server.url("/silent"), LinkResult::Failed, "", "timed out after 0.4 s"},
            {"unresolvable", unresolvableLocation(), LinkResult::Failed, "", "host not found"},
            {"refused", "http://127.0.0.1:" + refused + "/", LinkResult::Failed, "", "connection refused"},
            {"refused ftp", "ftp://127.0.0.1:" + refused + "/pub/", LinkResult::Failed, "",
             "connection refused"},
            {"local file", "file:///etc/hostname", LinkResult::Failed, "", "not a web or FTP address"},
            {"no address", "", LinkResult::Failed, "", "not a valid address"},
        };
    }

    WithoutProxies m_noProxies;
    test::LoopbackHttpServer m_server;
    RefusedPort m_refused;
    LinkTestOptions m_options;
};

} // namespace qv::linkcheck
