#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// A tick on a fixed grid from its start (every `interval`, as a repeating timer would), that can rest or skip
// ahead and later resume at the next grid point, so every tick falls where a timer that never stopped would
// have put it.
class TickSchedule {
public:
    TickSchedule() = default;
    TickSchedule(const TickSchedule&) = delete;
    TickSchedule& operator=(const TickSchedule&) = delete;
    ~TickSchedule() { stop(); }

    // The first tick comes one interval from now.
    void start(double interval, double tolerance, std::function<void()> tick,
               RunLoopMode mode = RunLoopMode::defaultMode);
    void stop();
    // No tick until resume().
    void rest();
    // Called by the tick itself: no next tick until resume().
    void restAfterTick() { m_restAfterTick = true; }
    // Called by the tick itself: the next tick is the first grid point at or after `uptime` (the loop's clock).
    void skipAfterTickTo(double uptime) { m_skipTo = uptime; }
    // Back at the next grid point after now, also when waiting for a later one; nothing when never started.
    void resume();
    bool isRunning() const { return m_armed != 0; }
    bool isStarted() const { return m_loop != nullptr; }

private:
    void arm(std::uint64_t index);
    std::uint64_t firstIndexAfter(double uptime) const;
    RunLoop* m_loop { nullptr };
    std::weak_ptr<const void> m_loopLifetime;
    double m_origin { 0 };
    double m_interval { 0.05 };
    double m_tolerance { 0 };
    RunLoopMode m_mode { RunLoopMode::defaultMode };
    RunLoop::Id m_armed { 0 };
    std::uint64_t m_next { 0 };
    bool m_restAfterTick { false };
    std::optional<double> m_skipTo;
    std::function<void()> m_tick;
    std::shared_ptr<TickSchedule*> m_alive;
};

}
