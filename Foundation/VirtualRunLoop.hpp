#pragma once
#include <algorithm>
#include <functional>
#include <map>

#include "Foundation/LoopCore.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// The tests' main loop. Time moves only when the test says advance(); real descriptors are still polled by
// runUntil(). It installs itself as RunLoop::main() for its lifetime, so make it a fixture's first member.
// A repeating timer never lets the loop go idle in time, but runUntilIdle() runs only what is due now.
class VirtualRunLoop final : public RunLoop {
public:
    VirtualRunLoop();
    ~VirtualRunLoop() override;
    VirtualRunLoop(const VirtualRunLoop&) = delete;
    VirtualRunLoop& operator=(const VirtualRunLoop&) = delete;

    MainQueue& main() { return m_main; }

    // Moves the clock forward, running every item at its own due time, in order.
    void advance(double seconds);
    // Runs posted and due work until there is none; false if it was still busy after many rounds.
    bool runUntilIdle();
    // Runs work and polls real descriptors until `condition` holds or `realLimit` real seconds pass.
    bool runUntil(const std::function<bool()>& condition, double realLimit = 5.0);

    // The work running now took `seconds` (a frame that is slow to draw): the clock moves on and nothing runs
    // meanwhile; what came due runs after it, late.
    void spend(double seconds) { m_uptime += std::max(seconds, 0.0); }

    void setWallDate(Date d) { m_wallBase = d.secondsSince1970 - m_uptime; }
    // The machine slept: the wall and continuous clocks move, uptime does not. Work waiting on the
    // continuous clock that came due while asleep runs on the next turn.
    void sleepMachine(double seconds);
    // Runs fn once when continuousTime() reaches `deadline`, counting sleep; cancelled by its id.
    Id scheduleAtContinuous(double deadline, std::function<void()> fn);
    void cancelContinuous(Id id);
    // Simulates a menu tracking around `advance` calls.
    void setState(RunLoopState s) { m_state = s; }

    double uptime() const override { return m_uptime; }
    double continuousTime() const override { return m_uptime + m_sleptFor; }
    Date wallDate() const override { return Date { m_wallBase + m_uptime }; }
    void post(std::function<void()> fn) override;
    Id scheduleAt(double deadline, double tolerance, RunLoopMode mode, std::function<void()> fn) override;
    void cancelScheduled(Id id) override { m_core.cancel(id); }
    Id watchFd(int fd, unsigned events, std::function<void(unsigned)> fn) override;
    void unwatchFd(Id id) override { m_core.unwatch(id); }
    void run() override;
    void stop() override { m_stopped = true; }
    void runNested(const std::function<bool()>& done) override;
    RunLoopState state() const override { return m_state; }

private:
    bool pollOnce(int timeoutMs);
    tarnwick::detail::LoopCore m_core;
    MainQueue m_main { *this };
    RunLoop* m_previous { nullptr };
    double m_uptime { 1000 };
    double m_sleptFor { 0 };
    double m_wallBase { 1798761600.0 - 1000 };  // 2027-01-01 00:00:00 UTC at start
    RunLoopState m_state { RunLoopState::ordinary };
    bool m_stopped { false };
    int m_wakeFd { -1 };
    struct ContinuousItem {
        double deadline { 0 };
        std::function<void()> fn;
        Id scheduled { 0 };
    };
    void scheduleContinuousItem(Id id);
    std::map<Id, ContinuousItem> m_continuous;
    Id m_nextContinuous { 1 };
};

}
