/*
 * Arms one callback on the main loop for a moment on a clock that runs on through sleep. Each
 * start builds a fresh State, held strongly by m_state and weakly by the callback, so a callback
 * left over from an earlier start finds nothing to do. A virtual loop keeps its own schedule;
 * otherwise the loop watches a timerfd that becomes readable at expiry.
 */
#include "Foundation/BootClockTimer.hpp"

#include <cmath>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick {

struct BootClockTimer::State {
    RunLoop* loop { nullptr };
    std::weak_ptr<const void> loopLifetime;
    VirtualRunLoop* virtualLoop { nullptr };
    RunLoop::Id id { 0 };
    int fd { -1 };

    void stop() {
        // Once the loop is gone its pointer dangles, so only the descriptor is released.
        if (loopLifetime.expired()) {
            if (fd >= 0) close(fd);
            fd = -1;
            return;
        }
        if (virtualLoop) {
            virtualLoop->cancelContinuous(id);
        } else if (fd >= 0) {
            // Unwatch before closing, as the kernel may give the freed number to another
            // descriptor while the loop still watches it.
            loop->unwatchFd(id);
            close(fd);
            fd = -1;
        }
    }
};

void BootClockTimer::start(double seconds, std::function<void()> fn) {
    cancel();
    auto state = std::make_shared<State>();
    RunLoop& loop = RunLoop::main();
    state->loop = &loop;
    state->loopLifetime = loop.lifetime();
    auto fire = [this, weak = std::weak_ptr<State>(state), fn = std::move(fn)] {
        const auto live = weak.lock();
        if (!live || live != m_state) return;
        // Stopping drops the watch that holds this callback: keep what runs next on the stack.
        auto callback = fn;
        BootClockTimer* timer = this;
        live->stop();
        // Clearing m_state first lets the callback start this timer again; nothing touches the
        // timer afterwards, so the callback may also destroy it.
        timer->m_state.reset();
        callback();
    };
    if (auto* virtualLoop = dynamic_cast<VirtualRunLoop*>(&loop)) {
        state->virtualLoop = virtualLoop;
        m_state = state;
        state->id = virtualLoop->scheduleAtContinuous(loop.continuousTime() + std::max(seconds, 0.0), std::move(fire));
        return;
    }
    // The kernel counts the sleep itself: an absolute expiry on CLOCK_BOOTTIME.
    state->fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (state->fd < 0) return;
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double at = double(now.tv_sec) + double(now.tv_nsec) / 1e9 + std::max(seconds, 1e-6);
    itimerspec spec {};
    // An expiry at 12.25 becomes 12 s and 250000000 ns.
    spec.it_value.tv_sec = static_cast<time_t>(std::floor(at));
    spec.it_value.tv_nsec = static_cast<long>((at - std::floor(at)) * 1e9);
    timerfd_settime(state->fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    m_state = state;
    state->id = loop.watchFd(state->fd, fdReadable, [fire = std::move(fire)](unsigned) mutable { fire(); });
}

void BootClockTimer::cancel() {
    if (!m_state) return;
    auto state = std::move(m_state);
    state->stop();
}

}
