/*
 * Runs several probes' transfers on one libcurl multi handle and keeps a list of the probes added,
 * without owning them. A caller alternates perform() and wait(), and needs valid() to hold before
 * either.
 */
#include "linkcheck/CurlMulti.h"

#include "linkcheck/LinkProbe.h"

#include <algorithm>

namespace qv::linkcheck {

CurlMulti::CurlMulti() {
    if (curlReady()) {
        m_multi = curl_multi_init();
    }
}

CurlMulti::~CurlMulti() {
    // Easy handles have to leave the multi handle before its cleanup. This reads each probe, so a
    // probe must outlive this object or be removed first.
    for (auto* probe : m_added) {
        curl_multi_remove_handle(m_multi, probe->handle());
    }
    if (m_multi != nullptr) {
        curl_multi_cleanup(m_multi);
    }
}

bool CurlMulti::add(LinkProbe& probe) {
    if (m_multi == nullptr || !probe.valid() || curl_multi_add_handle(m_multi, probe.handle()) != CURLM_OK) {
        return false;
    }
    m_added.push_back(&probe);
    return true;
}

void CurlMulti::remove(LinkProbe& probe) {
    const auto found = std::find(m_added.begin(), m_added.end(), &probe);
    if (found != m_added.end()) {
        curl_multi_remove_handle(m_multi, probe.handle());
        m_added.erase(found);
    }
}

std::vector<std::pair<LinkProbe*, CURLcode>> CurlMulti::perform() {
    int running = 0;
    curl_multi_perform(m_multi, &running);
    std::vector<std::pair<LinkProbe*, CURLcode>> ended;
    int queued = 0;
    // Results are copied out because libcurl's message does not survive the removal of its handle.
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            ended.emplace_back(LinkProbe::fromHandle(message->easy_handle), message->data.result);
        }
    }
    return ended;
}

void CurlMulti::wait(std::chrono::milliseconds limit) {
    // Unlike curl_multi_wait, the poll can be ended by curl_multi_wakeup, which CancelSignal uses.
    curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(limit.count()), nullptr);
}

} // namespace qv::linkcheck
