#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/Island/IslandClock.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// The island's countdown: the four presets while idle; the time left over an orange fill that grows as
// the time passes, with pause and cancel, and (wide) a strip of the presets that restarts it.
struct TimerWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static double remaining(const TimerActivityState& timer, Date now);
    // The elapsed share, 0...1; 0 without a timer or a positive length.
    static double progress(const std::optional<TimerActivityState>& timer, Date now);
    static std::int64_t runningMinutes(const TimerActivityState& timer);
    static std::int64_t presetMinutes(const std::vector<std::int64_t>& presets, int index);
    // "ENDS 11:00", with "PAUSED · " or (wide) "REMAINING · " before it.
    static std::string endLine(const TimerActivityState& timer, bool isWide, const std::string& locale,
                               const std::string& timeZone = {});
    static std::string startTip(std::int64_t minutes);
};

}
