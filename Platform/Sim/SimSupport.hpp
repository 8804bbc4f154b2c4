#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "Foundation/Cancellable.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

// Hands scripted system changes to the main loop the way the system does: notifications on a later turn,
// timed work at its time on the loop's clock (in every loop state, as input and system events arrive).
// Work queued by a Sim service is dropped once the service is gone.
class SimAnnouncer {
public:
    explicit SimAnnouncer(RunLoop& loop) : m_loop(loop) {}

    RunLoop& loop() const { return m_loop; }
    void later(std::function<void()> fn) const;
    void after(double seconds, std::function<void()> fn) const;
    // A reply to a request: `reply` after `delay`, or `timedOut` at `timeout` when that comes first
    // (0: none). Cancelling drops whichever is pending.
    [[nodiscard]] Cancellable reply(double delay, double timeout, std::function<void()> reply,
                                    std::function<void()> timedOut) const;

private:
    RunLoop& m_loop;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

// Window numbers are unique across this application's panels and other applications' windows.
std::int64_t nextWindowNumber();
// Front-to-back order among windows of one level: a larger stamp is nearer the front.
std::uint64_t nextOrderStamp();

}
