#include "Tarnwick/Island/IslandClock.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace tarnwick {

namespace {
// Far beyond any countdown, and small enough that the conversion below is always defined.
constexpr double maximumRemainingSeconds = 1e12;
}

std::string timerRemainingText(const TimerActivityState& state, Date now) {
    double remaining = state.paused ? state.pausedRemaining : state.endsAt.timeIntervalSince(now);
    if (!std::isfinite(remaining) || remaining <= 0) remaining = 0;
    remaining = std::min(remaining, maximumRemainingSeconds);
    // std::round rounds halves away from zero: 59.5 → 60.
    const auto seconds = static_cast<std::int64_t>(std::round(remaining));
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

}
