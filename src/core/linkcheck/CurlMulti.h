#pragma once

#include <curl/curl.h>

#include <chrono>
#include <utility>
#include <vector>

namespace qv::linkcheck {

class LinkProbe;

// A multi handle driving the transfers of several probes on the calling thread.
class CurlMulti final {
public:
    CurlMulti();
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    bool valid() const { return m_multi != nullptr; }
    void* handle() const { return m_multi; }

    [[nodiscard]] bool add(LinkProbe& probe);
    void remove(LinkProbe& probe);

    // Moves the transfers on without waiting, then hands back those that ended since.
    std::vector<std::pair<LinkProbe*, CURLcode>> perform();
    // Waits for network activity, a timer of the library or a wakeup, at most `limit`.
    void wait(std::chrono::milliseconds limit);

private:
    CURLM* m_multi = nullptr;
    std::vector<LinkProbe*> m_added;
};

} // namespace qv::linkcheck
