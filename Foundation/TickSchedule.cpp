#include "Foundation/TickSchedule.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {
// A skip target computed from the wall clock may land a hair past the grid point it means.
constexpr double gridSlack = 1e-3;
}

void TickSchedule::start(double interval, double tolerance, std::function<void()> tick, RunLoopMode mode) {
    stop();
    m_loop = &RunLoop::main();
    m_loopLifetime = m_loop->lifetime();
    m_origin = m_loop->uptime();
    m_interval = interval;
    m_tolerance = tolerance;
    m_mode = mode;
    m_tick = std::move(tick);
    m_alive = std::make_shared<TickSchedule*>(this);
    arm(1);
}

void TickSchedule::stop() {
    rest();
    m_loop = nullptr;
    m_tick = nullptr;
    m_alive.reset();
}

void TickSchedule::rest() {
    if (m_armed && m_loop && !m_loopLifetime.expired()) m_loop->cancelScheduled(m_armed);
    m_armed = 0;
}

std::uint64_t TickSchedule::firstIndexAfter(double uptime) const {
    // Grid point n lies at origin + n × interval, as a repeating timer's deadlines do.
    auto n = std::uint64_t(std::max(0.0, std::floor((uptime - m_origin) / m_interval))) + 1;
    while (m_origin + double(n) * m_interval <= uptime) ++n;
    return n;
}

void TickSchedule::resume() {
    if (!m_loop || m_loopLifetime.expired()) return;
    const std::uint64_t n = firstIndexAfter(m_loop->uptime());
    if (m_armed && m_next <= n) return;
    rest();
    arm(n);
}

void TickSchedule::arm(std::uint64_t index) {
    m_next = index;
    std::weak_ptr<TickSchedule*> alive = m_alive;
    m_armed = m_loop->scheduleAt(m_origin + double(index) * m_interval, m_tolerance, m_mode, [alive] {
        auto self = alive.lock();
        if (!self) return;
        TickSchedule& s = **self;
        s.m_armed = 0;
        s.m_skipTo.reset();
        const std::uint64_t fired = s.m_next;
        // The tick may rest the schedule, or stop it.
        auto tick = s.m_tick;
        if (tick) tick();
        if (alive.expired() || s.m_armed || !s.m_loop || !s.m_tick) return;
        if (s.m_restAfterTick) {
            s.m_restAfterTick = false;
            return;
        }
        // A deadline missed (the loop was busy, or paused while a menu tracked) is skipped, not repeated.
        std::uint64_t next = fired + 1;
        const double now = s.m_loop->uptime();
        if (s.m_origin + double(next) * s.m_interval < now) next = s.firstIndexAfter(now);
        if (s.m_skipTo) {
            const double steps = std::ceil((*s.m_skipTo - gridSlack - s.m_origin) / s.m_interval);
            next = std::max(next, std::uint64_t(std::max(0.0, steps)));
        }
        s.arm(next);
    });
}

}
