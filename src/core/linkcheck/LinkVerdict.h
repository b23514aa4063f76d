#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qv::linkcheck {

// The numbers are stored: URL:Validated keeps 1 or 2 (0 when never tested).
enum class LinkResult : int { Cancelled = -1, NotTested = 0, Passed = 1, Failed = 2 };

inline constexpr std::string_view UserAgent = "Quorvane-Pro 2.000000b";
inline constexpr std::string_view WaitingForResponse = "Waiting for response";
inline constexpr std::string_view ReadingDocument = "Reading HTML document";

struct LinkTestOptions {
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(30)};
};

struct LinkVerdict {
    LinkResult result = LinkResult::NotTested;
    // What the Link Test window shows at the end: empty after a passing read, the first block when
    // it held "404", or why the location could not be opened or read.
    std::string statusText;
    // The server's last response line ("HTTP/1.1 200 OK", or an FTP reply); shown, never stored.
    std::string response;
    long httpStatus = 0;
    // The address the test ended at after following redirects, when that differs from the tested
    // one; empty otherwise. The caller sets URL:MovedTo from it and never clears URL:MovedTo.
    std::string movedTo;
    // The step (1 to 10) at which the test ended.
    int endStep = 0;
};

inline int resultNumber(LinkResult result) {
    return static_cast<int>(result);
}

} // namespace qv::linkcheck
