#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace qv::linkcheck {

// One piece of work of a validation run: a test of a job, or the request for a page that cannot
// exist on one site. `order` is the place in the run: the lowest ready one starts first.
struct ScheduledTask {
    enum Kind { Test, MissingPage } kind = Test;
    std::size_t index = 0; // the job, or the site
    std::size_t order = 0;
};

// Hands out the tasks of many hosts in their order, at most `maxPerHost` of one host at a time.
// A host can be paused (its site asked to wait) and a task can be put back for later (a retry);
// both wait without holding the other hosts.
class HostSchedule final {
public:
    using Clock = std::chrono::steady_clock;

    explicit HostSchedule(std::size_t maxPerHost);

    void add(const std::string& host, ScheduledTask task);
    // Back to the front of its host's queue at `when`.
    void putBack(const std::string& host, ScheduledTask task, Clock::time_point when);
    // No new task of `host` starts before `until`.
    void pause(const std::string& host, Clock::time_point until);

    // The first ready task and its host; nothing when every task waits or has no room.
    std::optional<std::pair<ScheduledTask, const std::string*>> take(Clock::time_point now);
    void release(const std::string& host, Clock::time_point now);

    // Tasks that have not started yet.
    std::size_t pending() const { return m_pending; }
    // When the next paused host or put-back task is due; nothing when none waits.
    std::optional<Clock::time_point> nextDue() const;

private:
    struct Host {
        const std::string* name = nullptr;
        std::deque<ScheduledTask> queue;
        std::size_t running = 0;
        Clock::time_point resumeAt{};
        std::optional<std::size_t> readyOrder;
        bool paused = false;
    };

    Host& host(const std::string& name);
    void offer(Host& host, Clock::time_point now);
    void withdraw(Host& host);
    void promoteDue(Clock::time_point now);

    std::size_t m_maxPerHost;
    std::size_t m_pending = 0;
    std::map<std::string, Host> m_hosts;
    // The first task of every host with room, by its order.
    std::set<std::pair<std::size_t, Host*>> m_ready;
    std::multimap<Clock::time_point, Host*> m_paused;
    std::multimap<Clock::time_point, std::pair<Host*, ScheduledTask>> m_later;
};

} // namespace qv::linkcheck
