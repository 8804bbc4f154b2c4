/*
 * Keeps callbacks until they are due and picks which one runs next; the waiting itself is left to
 * the caller. Only the posted queue is guarded by the mutex, so post() and hasPosted() work across
 * threads, while scheduled items and watches are touched without a lock. A scheduled item sits in
 * two maps, by key in m_scheduled and by id in m_keys, and both must change together. Callbacks
 * run with the mutex released, so they may call back into the core.
 */
#include "Foundation/LoopCore.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tarnwick::detail {

void LoopCore::clear() {
    for (;;) {
        // Emptied into locals, so destructors that cancel or post work on fresh members, not on a
        // container being torn down; a pass that finds nothing ends the loop.
        auto scheduled = std::exchange(m_scheduled, {});
        m_keys.clear();
        auto watches = std::exchange(m_watches, {});
        std::deque<std::function<void()>> posted;
        {
            std::lock_guard lock(m_postMutex);
            posted.swap(m_posted);
        }
        if (scheduled.empty() && watches.empty() && posted.empty()) return;
    }
}

void LoopCore::post(std::function<void()> fn) {
    std::lock_guard lock(m_postMutex);
    m_posted.push_back(std::move(fn));
}

bool LoopCore::hasPosted() const {
    std::lock_guard lock(m_postMutex);
    return !m_posted.empty();
}

std::size_t LoopCore::runPosted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_postMutex);
        batch.swap(m_posted);
    }
    // A callback that posts again lands in m_posted, not in this batch, so reposting cannot keep
    // this loop going.
    for (auto& fn : batch) fn();
    return batch.size();
}

RunLoop::Id LoopCore::schedule(Scheduled s) {
    const RunLoop::Id id = m_nextId++;
    const Key key { s.deadline, m_seq++ };
    m_scheduled.emplace(key, std::make_pair(id, std::move(s)));
    m_keys.emplace(id, key);
    return id;
}

void LoopCore::cancel(RunLoop::Id id) {
    auto it = m_keys.find(id);
    if (it == m_keys.end()) return;
    m_scheduled.erase(it->second);
    m_keys.erase(it);
}

bool LoopCore::nextDue(double limit, RunLoopState state, double& deadline) const {
    for (const auto& [key, entry] : m_scheduled) {
        if (key.first > limit) return false;
        if (eligible(entry.second, state)) {
            deadline = key.first;
            return true;
        }
    }
    return false;
}

bool LoopCore::runOneDue(double limit, RunLoopState state) {
    for (auto it = m_scheduled.begin(); it != m_scheduled.end(); ++it) {
        if (it->first.first > limit) return false;
        if (!eligible(it->second.second, state)) continue;
        // Moved out and erased from both maps first, so fn may cancel its own id or schedule more.
        auto fn = std::move(it->second.second.fn);
        m_keys.erase(it->second.first);
        m_scheduled.erase(it);
        fn();
        return true;
    }
    return false;
}

double LoopCore::earliestDeadline(RunLoopState state) const {
    for (const auto& [key, entry] : m_scheduled)
        if (eligible(entry.second, state)) return key.first;
    return -1;
}

double LoopCore::wakeDeadline(RunLoopState state, double longestWait) const {
    double wake = -1;
    double latest = std::numeric_limits<double>::infinity();
    for (const auto& [key, entry] : m_scheduled) {
        if (key.first > latest) break;
        if (!eligible(entry.second, state)) continue;
        wake = key.first;
        // With longestWait 60, items at 10 (tolerance 5) and 12 (tolerance 1) bring latest to 15,
        // then 13; an item at 14 ends the scan and the wake is 12.
        latest = std::min(latest, key.first + std::min(entry.second.tolerance, longestWait));
    }
    return wake;
}

RunLoop::Id LoopCore::watch(Watch w) {
    const RunLoop::Id id = m_nextId++;
    m_watches.emplace(id, std::move(w));
    return id;
}

void LoopCore::unwatch(RunLoop::Id id) { m_watches.erase(id); }

std::vector<std::pair<RunLoop::Id, LoopCore::Watch>> LoopCore::watches() const {
    return { m_watches.begin(), m_watches.end() };
}

void LoopCore::dispatchFd(RunLoop::Id id, unsigned events) {
    auto it = m_watches.find(id);
    if (it == m_watches.end()) return;
    auto fn = it->second.fn;  // the callback may unwatch itself
    fn(events);
}

}
