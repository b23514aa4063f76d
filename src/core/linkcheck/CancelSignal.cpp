/*
 * Records a cancel and wakes the attached multi handle; the shared mutex makes detach() wait until
 * a wakeup in progress is done.
 */
#include "linkcheck/CancelSignal.h"

#include <curl/curl.h>

namespace qv::linkcheck {

void CancelSignal::cancel() {
    // Set before the wakeup, so the woken loop finds the flag.
    m_cancelled.store(true);
    std::lock_guard lock(m_mutex);
    if (m_multi != nullptr) {
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    }
}

void CancelSignal::attach(void* multi) {
    std::lock_guard lock(m_mutex);
    m_multi = multi;
}

void CancelSignal::detach() {
    std::lock_guard lock(m_mutex);
    m_multi = nullptr;
}

} // namespace qv::linkcheck
