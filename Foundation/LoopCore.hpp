#pragma once
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::detail {

// The bookkeeping every RunLoop shares: the posted queue, the scheduled items ordered by deadline then
// by order of scheduling (equal deadlines first in first out), and the watched descriptors.
class LoopCore {
public:
    struct Scheduled {
        double deadline;
        double tolerance;
        RunLoopMode mode;
        std::function<void()> fn;
    };
    struct Watch {
        int fd;
        unsigned events;
        std::function<void(unsigned)> fn;
    };

    // Drops every posted, scheduled and watched callback. What they own may cancel or post into this core
    // as it goes (a task's frame with its timers); that is drained too. Loops call it first when destroyed.
    void clear();

    void post(std::function<void()> fn);
    bool hasPosted() const;
    // Runs what was posted before this call; returns how many ran.
    std::size_t runPosted();

    RunLoop::Id schedule(Scheduled s);
    void cancel(RunLoop::Id id);
    // The earliest item that may run in `state`, due at or before `limit`; nullopt-like false when none.
    bool nextDue(double limit, RunLoopState state, double& deadline) const;
    // Removes and runs the earliest eligible item due by `limit`. Returns false if there was none.
    bool runOneDue(double limit, RunLoopState state);
    // The earliest deadline of an item eligible in `state`, or a negative number.
    double earliestDeadline(RunLoopState state) const;
    // When to wake for the earliest eligible item: its deadline, or later within its tolerance (and `longestWait`)
    // where another item falls due by then, so one wake runs both; a negative number for none.
    double wakeDeadline(RunLoopState state, double longestWait) const;

    RunLoop::Id watch(Watch w);
    void unwatch(RunLoop::Id id);
    std::vector<std::pair<RunLoop::Id, Watch>> watches() const;
    void dispatchFd(RunLoop::Id id, unsigned events);

private:
    using Key = std::pair<double, std::uint64_t>;
    static bool eligible(const Scheduled& s, RunLoopState state) {
        return state == RunLoopState::ordinary || s.mode == RunLoopMode::common;
    }
    mutable std::mutex m_postMutex;
    std::deque<std::function<void()>> m_posted;
    std::map<Key, std::pair<RunLoop::Id, Scheduled>> m_scheduled;
    std::map<RunLoop::Id, Key> m_keys;
    std::map<RunLoop::Id, Watch> m_watches;
    std::uint64_t m_seq { 0 };
    RunLoop::Id m_nextId { 1 };
};

}
