#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>

namespace qv::linkcheck {

// How a transfer ended, as far as its reason needs it.
struct TransferEnd {
    CURLcode code = CURLE_OK;
    long osError = 0;        // errno of the failed connect or read, 0 when unknown
    std::string_view detail; // the library's own text of the failure
    std::chrono::milliseconds elapsed{0};
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds totalTimeout{0};
};

// Why a transfer failed, in a few words the user can sort and search by: "host not found",
// "connection refused", "timed out after 10 s", "certificate not valid: self-signed certificate",
// "too many redirects".
std::string failureReason(const TransferEnd& end);

// "404 Not Found": the status with its standard text, else the server's own text.
std::string statusReason(long status, std::string_view serverText);

// "10 s", "0.4 s".
std::string secondsText(std::chrono::milliseconds duration);

} // namespace qv::linkcheck
