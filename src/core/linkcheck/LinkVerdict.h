#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qv::linkcheck {

// The numbers are stored: URL:Validated keeps 1 or 2 (0 when never tested).
enum class LinkResult : int { Cancelled = -1, NotTested = 0, Passed = 1, Failed = 2 };

inline constexpr std::string_view UserAgent = "Quorvane-Pro 2.000000b";
inline constexpr std::string_view WaitingForResponse = "Waiting for response";
inline constexpr std::string_view ReadingDocument = "Reading HTML document";
// The reason of a location that was not tested because its site kept asking to wait.
inline constexpr std::string_view AskedToWait = "not tested: the site asked to wait";
inline constexpr std::string_view AnswersEveryAddress = "the site answers every address with the same page";

struct LinkTestOptions {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(30)};
    // Certificates (PEM) to trust instead of the system's, for a site with a private authority;
    // empty: the system's.
    std::string certificateAuthorities;
};

// One answer on the way to the page: its HTTP status (or FTP reply code) and the address asked.
struct RedirectHop {
    long status = 0;
    std::string address;

    friend bool operator==(const RedirectHop&, const RedirectHop&) = default;
};

struct LinkVerdict {
    LinkResult result = LinkResult::NotTested;
    // What the Link Test window shows at the end: empty after a passing read, the first block when
    // it held "404", or why the location could not be opened or read.
    std::string statusText;
    // Why the test failed, in a few words, as URL:LastError keeps it ("404 Not Found", "host not
    // found", "timed out after 10 s"); empty when it passed. A location that was not tested
    // because its site asked to wait says so here too.
    std::string reason;
    // The server's last response line ("HTTP/1.1 200 OK", or an FTP reply); shown, never stored.
    std::string response;
    long httpStatus = 0;
    // Every answer from the first address to the last, redirects included; empty when nothing
    // answered.
    std::vector<RedirectHop> hops;
    // The address the test ended at after following redirects, when that differs from the tested
    // one; empty otherwise. The caller sets URL:MovedTo from it and never clears URL:MovedTo.
    std::string movedTo;
    // The step (1 to 10) at which the test ended.
    int endStep = 0;
    // Not tested because the site still asked to wait after the last try.
    bool askedToWait = false;
};

inline int resultNumber(LinkResult result) {
    return static_cast<int>(result);
}

} // namespace qv::linkcheck
