#pragma once

#include "store/Session.h"
#include "store/Table.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace qv::gui {

// What a batch run shares with its progress window: the counts, the user text and the cancel
// request. The run's side lives on the worker thread with a store session of its own.
class ProcessControl final {
public:
    explicit ProcessControl(store::Session& session)
        : m_session(session) {}

    store::Session& session() { return m_session; }

    void setTotal(std::int64_t total) { m_total = total; }
    void advance(std::int64_t records = 1) { m_done += records; }
    void setUserText(std::string text) {
        std::lock_guard lock(m_mutex);
        m_userText = std::move(text);
    }

    std::int64_t total() const { return m_total; }
    std::int64_t done() const { return m_done; }
    std::string userText() const {
        std::lock_guard lock(m_mutex);
        return m_userText;
    }
    // Of the records read, 0 to 100.
    int percent() const;

    void requestCancel() {
        m_cancelled = true;
        std::lock_guard lock(m_mutex);
        m_resumed.notify_all();
        if (m_cancelHandler) {
            m_cancelHandler();
        }
    }
    // While the window asks whether to stop, work that calls waitWhilePaused() between its records
    // holds still.
    void setPaused(bool paused) {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
        m_resumed.notify_all();
    }
    void waitWhilePaused() {
        std::unique_lock lock(m_mutex);
        m_resumed.wait(lock, [this] { return !m_paused || m_cancelled; });
    }
    // For work that blocks inside one step (network calls): called, from the GUI thread, on Cancel.
    void setCancelHandler(std::function<void()> handler) {
        std::lock_guard lock(m_mutex);
        m_cancelHandler = std::move(handler);
    }
    bool cancelled() const { return m_cancelled; }

private:
    store::Session& m_session;
    std::atomic<std::int64_t> m_total{0};
    std::atomic<std::int64_t> m_done{0};
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_paused = false;
    std::string m_userText;
    std::function<void()> m_cancelHandler;
};

// Reads `request` of the table for records of type R and hands each record to `step`; a cancel
// ends the read after the current record. True when every record was read (and no step stopped it).
template <class R>
bool processRecords(ProcessControl& control, store::Table<R>& table, const store::ReadRequest<R>& request,
                    const std::function<bool(R& record)>& step) {
    store::TableUse use(table);
    control.setTotal(table.count(request));
    auto cursor = table.read(request);
    R record;
    while (!control.cancelled() && cursor.next(record)) {
        const bool goOn = step(record);
        control.advance();
        if (!goOn) {
            return false;
        }
    }
    return !control.cancelled() && cursor.result() != store::StoreResult::Error;
}

} // namespace qv::gui
