#pragma once
#include <functional>
#include <memory>

#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// A one-shot timer on the clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME), in the
// main loop's common modes: a lifetime measured on it ends on time even across a sleep, which an uptime
// timer would overrun by the time slept. Destroying or cancelling it drops the callback.
class BootClockTimer {
public:
    BootClockTimer() = default;
    ~BootClockTimer() { cancel(); }
    BootClockTimer(const BootClockTimer&) = delete;
    BootClockTimer& operator=(const BootClockTimer&) = delete;

    // Fires `fn` once `seconds` from now on the continuous clock; restarting cancels the earlier start.
    void start(double seconds, std::function<void()> fn);
    void cancel();
    bool isActive() const { return m_state != nullptr; }

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
