#pragma once
#include <memory>

#include "Foundation/Date.hpp"
#include "Foundation/Publisher.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick {

// The once-a-minute tick that keeps relative times ("now", "5m") of the cards and the history fresh. Its
// one timer runs in the common modes, so it keeps ticking while a menu tracks, and exists only while
// something is subscribed: the first subscriber connects it, the last one to leave invalidates it.
class RelativeTimeTicker {
    struct State {
        Signal<Date> ticks;
        Timer timer;
    };
    std::shared_ptr<State> m_state;

public:
    static constexpr double interval = 60;
    static constexpr double tolerance = 5;

    // Made on first use, on the main thread.
    static RelativeTimeTicker& shared();

    RelativeTimeTicker();
    RelativeTimeTicker(const RelativeTimeTicker&) = delete;
    RelativeTimeTicker& operator=(const RelativeTimeTicker&) = delete;

    // The date of each tick, on the main thread.
    const Publisher<Date> publisher;

    bool isTicking() const { return m_state->timer.isValid(); }
};

}
