#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/Island/IslandClock.hpp"

namespace tarnwick {

// The one countdown: running, paused, or rung out and chiming until someone silences it.
struct IslandViewModelTimer : IslandViewModelArea {
    explicit IslandViewModelTimer(ObservableObject* model) : IslandViewModelArea(model) {}

    // Absent while idle and while ringing (the ended countdown is cleared before the chime starts).
    std::optional<TimerActivityState> timerActivity;
    // One timer entry carrying `timerActivity` while it exists, else empty.
    Published<std::vector<IslandActivity>> activities { m_model, {} };
    Published<bool> timerRinging { m_model, false };
    // Repeats the chime every 2.5 s; valid only while `timerRinging`.
    Timer chimeTimer;
    // The four durations, in minutes, that the timer widgets and menus offer.
    Published<std::vector<std::int64_t>> timerPresets { m_model, defaultTimerPresets() };

    static std::vector<std::int64_t> defaultTimerPresets() { return { 5, 10, 25, 45 }; }
};

}
