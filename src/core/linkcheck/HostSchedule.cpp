/*
 * Decides which task may start next while limiting how many run at once on each host. Tasks wait
 * in their host's queue; a host with work and a free slot stands in m_ready under the order of its
 * front task, a paused one in m_paused, and tasks put back for later in m_later. take() first
 * moves over what has come due, then hands out a task, and each take() needs one release() to free
 * the slot. offer() must run after every change to a queue, slot or pause.
 */
#include "linkcheck/HostSchedule.h"

#include <algorithm>

namespace qv::linkcheck {

// At least 1, since with 0 no host would ever have room and its tasks would wait for ever.
HostSchedule::HostSchedule(std::size_t maxPerHost)
    : m_maxPerHost(std::max<std::size_t>(maxPerHost, 1)) {}

HostSchedule::Host& HostSchedule::host(const std::string& name) {
    auto [found, added] = m_hosts.try_emplace(name);
    if (added) {
        // The name and the host are referred to by address from here on, in the three waiting
        // lists and in what take() returns, so entries of m_hosts must not move or be erased while
        // in use.
        found->second.name = &found->first;
    }
    return found->second;
}

void HostSchedule::add(const std::string& name, ScheduledTask task) {
    auto& entry = host(name);
    entry.queue.push_back(task);
    ++m_pending;
    // Behind other tasks the new one changes neither the front nor the host's standing, so only
    // the first needs an offer.
    if (entry.queue.size() == 1) {
        offer(entry, Clock::now());
    }
}

void HostSchedule::putBack(const std::string& name, ScheduledTask task, Clock::time_point when) {
    // The task counts as pending at once but joins its host's queue only when due. The slot it ran
    // in is not freed here; that is left to release().
    m_later.emplace(when, std::pair(&host(name), task));
    ++m_pending;
}

void HostSchedule::pause(const std::string& name, Clock::time_point until) {
    auto& entry = host(name);
    // The later time wins, so a short pause cannot cut a longer one short.
    entry.resumeAt = std::max(entry.resumeAt, until);
    withdraw(entry);
    offer(entry, Clock::now());
}

void HostSchedule::withdraw(Host& entry) {
    if (entry.readyOrder) {
        // The entry is erased under the order it was stored with, which is why that order is
        // remembered: the queue's front may have changed since.
        m_ready.erase({*entry.readyOrder, &entry});
        entry.readyOrder.reset();
    }
}

// A host with work and room is ready, unless it is paused: then it waits for its time.
void HostSchedule::offer(Host& entry, Clock::time_point now) {
    withdraw(entry);
    if (entry.queue.empty() || entry.running >= m_maxPerHost) {
        return;
    }
    if (entry.resumeAt > now) {
        // A host stands in m_paused once at most. If its pause is extended from 10 to 15 while it
        // waits, it comes up at 10, promoteDue() clears the flag, and the offer there enters it
        // again for 15.
        if (!entry.paused) {
            entry.paused = true;
            m_paused.emplace(entry.resumeAt, &entry);
        }
        return;
    }
    entry.readyOrder = entry.queue.front().order;
    m_ready.emplace(*entry.readyOrder, &entry);
}

void HostSchedule::promoteDue(Clock::time_point now) {
    while (!m_later.empty() && m_later.begin()->first <= now) {
        auto [entry, task] = m_later.begin()->second;
        m_later.erase(m_later.begin());
        // A task put back goes ahead of those still queued, and the new front needs a new offer
        // because the host's place in m_ready depends on it.
        entry->queue.push_front(task);
        offer(*entry, now);
    }
    while (!m_paused.empty() && m_paused.begin()->first <= now) {
        auto* entry = m_paused.begin()->second;
        m_paused.erase(m_paused.begin());
        entry->paused = false;
        offer(*entry, now);
    }
}

std::optional<std::pair<ScheduledTask, const std::string*>> HostSchedule::take(Clock::time_point now) {
    promoteDue(now);
    if (m_ready.empty()) {
        return std::nullopt;
    }
    auto* entry = m_ready.begin()->second;
    withdraw(*entry);
    const auto task = entry->queue.front();
    entry->queue.pop_front();
    ++entry->running;
    --m_pending;
    // With slots left the host is ready again under its next task, so a limit of 2 lets it be
    // taken twice before a release.
    offer(*entry, now);
    return std::pair(task, entry->name);
}

void HostSchedule::release(const std::string& name, Clock::time_point now) {
    auto& entry = host(name);
    --entry.running;
    offer(entry, now);
}

std::optional<HostSchedule::Clock::time_point> HostSchedule::nextDue() const {
    std::optional<Clock::time_point> due;
    if (!m_later.empty()) {
        due = m_later.begin()->first;
    }
    // The earlier of the two times at which waiting alone can free a task. No value does not mean
    // no work: hosts may be ready now, or full until a release().
    if (!m_paused.empty() && (!due || m_paused.begin()->first < *due)) {
        due = m_paused.begin()->first;
    }
    return due;
}

} // namespace qv::linkcheck
