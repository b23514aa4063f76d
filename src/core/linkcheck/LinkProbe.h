#pragma once

#include "linkcheck/LinkVerdict.h"

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qv::linkcheck {

// What the page at the end of a test looked like, for telling a real page from the one page a
// site gives for every address.
struct PageFacts {
    long status = 0;
    std::string finalAddress;
    std::string title;
    long long length = -1; // bytes of the body; -1 when unknown
};

// Whether a test's answer asks for another try.
struct RetryAdvice {
    enum Kind { None, Wait, Transient } kind = None;
    // For Wait: how long the site asked to wait; nothing when it did not say.
    std::optional<std::chrono::seconds> wait;
};

// One link test's transfer: an easy handle that opens the location with GET (following up to ten
// redirects) and keeps the first block of at most 1024 bytes. A small page is read to its end so
// that its connection can serve the next test of the site. The single tester and the validation
// run both judge it with verdict(), so a location gets the same verdict either way.
class LinkProbe final {
public:
    static constexpr std::size_t BlockSize = 1024;
    static constexpr long MaxRedirects = 10;

    LinkProbe(std::string location, const LinkTestOptions& options);
    ~LinkProbe();
    LinkProbe(const LinkProbe&) = delete;
    LinkProbe& operator=(const LinkProbe&) = delete;

    bool valid() const { return m_handle != nullptr; }
    CURL* handle() const { return m_handle; }
    const std::string& location() const { return m_location; }

    // True once the body of a page (not of an error answer) has begun to arrive.
    bool responded() const;

    // The verdict once the transfer has ended with `code`.
    LinkVerdict verdict(CURLcode code) const;
    RetryAdvice retryAdvice(CURLcode code) const;
    PageFacts pageFacts(CURLcode code) const;

    static LinkProbe* fromHandle(CURL* handle);

private:
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    void configure(const LinkTestOptions& options);
    void headerLine(std::string_view line);
    long status() const;
    bool isHttp() const;
    bool readOk(CURLcode code) const;
    std::string errorText(CURLcode code) const;
    std::string reasonFor(CURLcode code) const;
    std::string finalAddress() const;

    CURL* m_handle = nullptr;
    std::string m_location;
    LinkTestOptions m_options;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::string m_block; // the first block: what the verdict reads
    std::string m_start; // a longer start of the page, for its title
    long long m_bodyBytes = 0;
    std::string m_response;
    std::string m_responseText; // the server's text after the status number
    std::vector<RedirectHop> m_hops;
    std::optional<std::string> m_retryAfter;
    bool m_bodyStarted = false;
    bool m_stoppedReading = false;
    char m_error[CURL_ERROR_SIZE] = {};
};

// libcurl's global state, set up once before the first transfer.
bool curlReady();

} // namespace qv::linkcheck
