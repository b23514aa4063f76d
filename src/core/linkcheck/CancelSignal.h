#pragma once

#include <atomic>
#include <mutex>

namespace qv::linkcheck {

// A Cancel that takes effect at once: it sets a flag and wakes the transfer loop that is waiting
// for network activity. Once cancelled, it stays cancelled.
class CancelSignal final {
public:
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

    // The transfer loop's multi handle, woken by cancel() while attached.
    void attach(void* multi);
    void detach();

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    void* m_multi = nullptr;
};

// Attaches a multi handle for the lifetime of the object.
class CancelAttachment final {
public:
    CancelAttachment(CancelSignal& signal, void* multi)
        : m_signal(signal) {
        m_signal.attach(multi);
    }
    ~CancelAttachment() { m_signal.detach(); }
    CancelAttachment(const CancelAttachment&) = delete;
    CancelAttachment& operator=(const CancelAttachment&) = delete;

private:
    CancelSignal& m_signal;
};

} // namespace qv::linkcheck
