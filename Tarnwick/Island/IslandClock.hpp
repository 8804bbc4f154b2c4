#pragma once
#include <string>
#include <string_view>

#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"

namespace tarnwick {

// The observable current time that every clock, countdown and relative-time display redraws from. The view
// model owns the one clock and replaces `now` on its 1 s tick. Main thread only.
class IslandClock : public ObservableObject {
public:
    IslandClock() : now(this, Date::now()) {}
    explicit IslandClock(Date start) : now(this, start) {}

    Published<Date> now;
};

// A countdown. While paused, `pausedRemaining` stands in for `endsAt`.
struct TimerActivityState {
    Date endsAt;
    bool paused { false };
    double pausedRemaining { 0 };
    double totalDuration { 0 };

    // Field-wise; a not-a-number interval equals nothing, as double comparison already gives.
    bool operator==(const TimerActivityState&) const = default;
};

// "m:ss" of the time left at `now`; minutes are not capped at 59 and no hours are shown (3725 s → "62:05").
// A countdown past its end, or a remaining time that is negative or not finite, shows "0:00".
std::string timerRemainingText(const TimerActivityState& state, Date now);

// A live activity the island shows besides communications. The countdown timer is its one kind.
struct IslandActivity {
    enum class Kind { timer };
    Kind kind { Kind::timer };
    TimerActivityState timer;

    static IslandActivity makeTimer(TimerActivityState state) { return { Kind::timer, state }; }
    // The identity in lists: "timer" whatever the payload.
    std::string_view id() const { return "timer"; }
    bool operator==(const IslandActivity&) const = default;
};

}
