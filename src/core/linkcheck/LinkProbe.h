#pragma once

#include "linkcheck/LinkVerdict.h"

#include <curl/curl.h>

#include <string>

namespace qv::linkcheck {

// One link test's transfer: an easy handle that opens the location and keeps the first block of
// at most 1024 bytes. The single tester and the validation run both judge it with verdict(), so a
// location gets the same verdict either way.
class LinkProbe final {
public:
    static constexpr std::size_t BlockSize = 1024;

    LinkProbe(std::string location, const LinkTestOptions& options);
    ~LinkProbe();
    LinkProbe(const LinkProbe&) = delete;
    LinkProbe& operator=(const LinkProbe&) = delete;

    bool valid() const { return m_handle != nullptr; }
    CURL* handle() const { return m_handle; }
    const std::string& location() const { return m_location; }

    // True once the body has begun to arrive.
    bool responded() const { return m_bodyStarted; }

    // The verdict once the transfer has ended with `code`.
    LinkVerdict verdict(CURLcode code) const;

    static LinkProbe* fromHandle(CURL* handle);

private:
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    void configure(const LinkTestOptions& options);
    std::string errorText(CURLcode code) const;
    std::string finalAddress() const;

    CURL* m_handle = nullptr;
    std::string m_location;
    std::string m_block;
    std::string m_response;
    bool m_bodyStarted = false;
    bool m_stoppedAfterBlock = false;
    char m_error[CURL_ERROR_SIZE] = {};
};

// libcurl's global state, set up once before the first transfer.
bool curlReady();

} // namespace qv::linkcheck
