/*
 * Words the outcome of a link test for the user. A transfer that failed goes through
 * failureReason(), which has its own phrase for the common curl codes and falls back on the
 * library's text for the others; an answer with an HTTP status goes through statusReason().
 * Nothing is stored, and the results are independent strings.
 */
#include "linkcheck/FailureReason.h"

#include <cerrno>
#include <cstring>

namespace qv::linkcheck {
namespace {

std::string_view standardText(long status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 414:
        return "URI Too Long";
    case 429:
        return "Too Many Requests";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Empty means that the status is not listed, which sends statusReason() to the server's
        // text.
        return {};
    }
}

std::string withoutPrefix(std::string_view text, std::string_view prefix) {
    if (text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
    }
    return std::string(text);
}

std::string detailOr(const TransferEnd& end) {
    // The detail belongs to this one failure and says more than curl's general text for the code,
    // which serves when there is none.
    return !end.detail.empty() ? std::string(end.detail) : std::string(curl_easy_strerror(end.code));
}

} // namespace

std::string secondsText(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    if (ms % 1000 == 0) {
        return std::to_string(ms / 1000) + " s";
    }
    // Rounds to the nearest tenth: 1250 ms gives 13 tenths, "1.3 s", and 1960 ms gives 20, "2.0
    // s". Whole seconds have returned above without a decimal.
    const auto tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string statusReason(long status, std::string_view serverText) {
    // The standard text comes before the server's, so that a listed status reads the same for
    // every server and sorts together. With neither text the number stands alone.
    auto text = standardText(status);
    if (text.empty()) {
        text = serverText;
    }
    return text.empty() ? std::to_string(status) : std::to_string(status) + " " + std::string(text);
}

std::string failureReason(const TransferEnd& end) {
    switch (end.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "host not found";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "proxy not found";
    case CURLE_COULDNT_CONNECT:
        // An unknown errno, 0, is worded as a refusal too, since strerror(0) describes no error.
        if (end.osError == ECONNREFUSED || end.osError == 0) {
            return "connection refused";
        }
        return "could not connect: " + std::string(std::strerror(static_cast<int>(end.osError)));
    // The text names the limit, not the time measured. With limits of 5 s to connect and 10 s in
    // total, an end after 5.1 s reads "5 s" and one after 10.2 s reads "10 s". A connection limit
    // above the total can never run out first, so the total is named then.
    case CURLE_OPERATION_TIMEDOUT:
        // Whichever limit ran out: the whole test's, or the connection's before it.
        return "timed out after " +
               secondsText(end.elapsed >= end.totalTimeout || end.connectTimeout > end.totalTimeout
                               ? end.totalTimeout
                               : end.connectTimeout);
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects";
    // The prefixes are taken off in this order, each only if the text starts with it: "SSL
    // certificate problem: self-signed certificate" leaves "self-signed certificate".
    case CURLE_PEER_FAILED_VERIFICATION:
        return "certificate not valid: " +
               withoutPrefix(withoutPrefix(detailOr(end), "SSL certificate problem: "), "SSL: ");
    case CURLE_SSL_CONNECT_ERROR:
        return "secure connection failed: " + withoutPrefix(detailOr(end), "OpenSSL SSL_connect: ");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return end.osError == ECONNRESET ? std::string("connection reset") : detailOr(end);
    case CURLE_GOT_NOTHING:
        return "the server closed the connection without an answer";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "not a web or FTP address";
    case CURLE_URL_MALFORMAT:
        return "not a valid address";
    default:
        return detailOr(end);
    }
}

} // namespace qv::linkcheck
