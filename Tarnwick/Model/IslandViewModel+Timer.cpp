// The countdown: its operations, the chime while it rings, the readout helpers and the stored presets.
#include <algorithm>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sounds.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/UnreadableValue.hpp"

namespace tarnwick {

namespace {
constexpr const char* timerPresetsKey = "tarnwick.timerPresets.v1";
constexpr double chimeInterval = 2.5;
constexpr double timerStartedDuration = 1.8;
constexpr std::size_t presetCount = 4;

void playChime() {
    if (!platform::Services::isInstalled()) return;
    if (const auto& sounds = platform::Services::current().sounds) sounds->play(IslandViewModel::timerChimeSound);
}
}

void IslandViewModel::installTimerHandlers() {
    timerPresets.onDidSet([this](const std::vector<std::int64_t>& old) { saveTimerPresets(old); });
}

void IslandViewModel::startTimer(std::int64_t minutes) {
    stopTimerRinging();
    // Clamped first, so the seconds below are exact and nothing overflows.
    minutes = std::clamp(minutes, -maximumTimerMinutes, maximumTimerMinutes);
    const double duration = double(minutes) * 60;
    const Date now = Date::now();
    timerActivity = TimerActivityState { now.addingTimeInterval(duration), false, duration, duration };
    if (clock.now.get() != now) clock.now = now;
    publishTimerActivity();
    showEvent(timerStartedEvent(minutes));
}

void IslandViewModel::toggleTimerPause() {
    if (!timerActivity) return;
    auto state = *timerActivity;
    const Date now = Date::now();
    if (state.paused) {
        state.endsAt = now.addingTimeInterval(state.pausedRemaining);
        state.paused = false;
        if (clock.now.get() != now) clock.now = now;
    } else {
        state.pausedRemaining = std::max(state.endsAt.timeIntervalSince(now), 0.0);
        state.paused = true;
    }
    timerActivity = state;
    publishTimerActivity();
}

void IslandViewModel::cancelTimer() {
    stopTimerRinging();
    timerActivity.reset();
    publishTimerActivity();
}

void IslandViewModel::tickTimer() {
    if (!timerActivity || timerActivity->paused || Date::now() < timerActivity->endsAt) return;
    timerActivity.reset();
    publishTimerActivity();
    startTimerRinging();
}

void IslandViewModel::startTimerRinging() {
    timerRinging = true;
    if (!isMuted.get()) playChime();
    // The mute state is read at each firing, so muting silences the chime at once and unmuting brings it
    // back. The timer is the model's: stopping the ringing or releasing the model ends it.
    chimeTimer = Timer::scheduled(chimeInterval, true, 0, [this] {
        if (timerRinging.get() && !isMuted.get()) playChime();
    });
}

void IslandViewModel::stopTimerRinging() {
    if (!timerRinging.get()) return;
    timerRinging = false;
    chimeTimer.invalidate();
}

void IslandViewModel::publishTimerActivity() {
    std::vector<IslandActivity> list;
    if (timerActivity) list.push_back(IslandActivity::makeTimer(*timerActivity));
    if (list != activities.get()) activities = std::move(list);
    clockInputsDidChange();
}

IslandEvent IslandViewModel::timerStartedEvent(std::int64_t minutes) {
    IslandEvent event;
    event.id = Uuid::random();
    event.systemImage = "timer";
    event.title = "Timer Started";
    if (minutes < 60 || minutes % 60 != 0)
        event.detail = std::to_string(minutes) + " min";
    else if (minutes == 60)
        event.detail = "1 hr";
    else
        event.detail = std::to_string(minutes / 60) + " hrs";
    event.tint = IslandEvent::Tint::amber;
    event.duration = timerStartedDuration;
    return event;
}

bool IslandViewModel::hasTimerActivity() const { return primaryTimerActivity().has_value() || timerRinging.get(); }

std::string IslandViewModel::timerReadoutText() const {
    if (!timerActivity) return clockText();
    // Run out, and the tick has not cleared it yet.
    if (!timerActivity->paused && Date::now() >= timerActivity->endsAt) return clockText();
    return timerRemainingText(*timerActivity, clock.now.get());
}

IslandViewModel::CompactReadoutWidths IslandViewModel::compactReadoutWidths() const {
    const auto& layout = compactDisplayLayout.get();
    const bool beside = batteryPercentagePlacement.get() == BatteryPercentagePlacement::beside;
    const auto width = [&](EarSlot slot) {
        return CompactDisplayReadoutMetrics { slot, clockShowsSeconds, beside, clockLocale }.readoutWidth();
    };
    const double side = std::max(width(layout.left), width(layout.right));
    // An ear that shows the timer needs no extra room for it.
    return { side, !activities->empty() && !layout.contains(EarSlot::timer) ? width(EarSlot::timer) : 0.0 };
}

std::vector<std::int64_t> IslandViewModel::loadTimerPresets(UserDefaults& defaults) {
    const auto stored = defaults.object(timerPresetsKey);
    if (!stored) return defaultTimerPresets();
    if (const auto* values = stored->array(); values && values->size() == presetCount) {
        std::vector<std::int64_t> presets;
        for (const auto& value : *values) {
            const auto* integer = value.integer();
            if (!integer || !integer->int64()) break;
            presets.push_back(*integer->int64());
        }
        if (presets.size() == presetCount) return presets;
    }
    // The next change of the presets writes over it. Until then each launch finds it again, so a copy
    // already kept is not made twice.
    const std::string aside = std::string(timerPresetsKey) + ".unreadable-";
    const auto all = defaults.dictionaryRepresentation();
    const bool kept = std::any_of(all.begin(), all.end(), [&](const auto& entry) {
        return entry.first.starts_with(aside) && entry.second == *stored;
    });
    if (!kept) keepUnreadableValueAside(defaults, timerPresetsKey);
    return defaultTimerPresets();
}

void IslandViewModel::saveTimerPresets(const std::vector<std::int64_t>& old) {
    if (timerPresets.get() == old) return;
    PlistValue::Array values(timerPresets->begin(), timerPresets->end());
    UserDefaults::standard().set(timerPresetsKey, std::move(values));
}

}
