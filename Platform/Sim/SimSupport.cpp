#include "Platform/Sim/SimSupport.hpp"

#include <atomic>
#include <utility>

namespace tarnwick::platform::sim {

void SimAnnouncer::later(std::function<void()> fn) const {
    std::weak_ptr<int> alive = m_alive;
    m_loop.post([alive, fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

void SimAnnouncer::after(double seconds, std::function<void()> fn) const {
    std::weak_ptr<int> alive = m_alive;
    m_loop.scheduleAt(m_loop.uptime() + seconds, 0, RunLoopMode::common, [alive, fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

Cancellable SimAnnouncer::reply(double delay, double timeout, std::function<void()> reply,
                                std::function<void()> timedOut) const {
    auto pending = std::make_shared<bool>(true);
    const bool late = timeout > 0 && delay > timeout;
    after(late ? timeout : delay, [pending, fn = late ? std::move(timedOut) : std::move(reply)] {
        if (std::exchange(*pending, false)) fn();
    });
    return Cancellable([pending] { *pending = false; });
}

std::int64_t nextWindowNumber() {
    static std::atomic<std::int64_t> next { 100 };
    return next++;
}

std::uint64_t nextOrderStamp() {
    static std::atomic<std::uint64_t> next { 1 };
    return next++;
}

}
