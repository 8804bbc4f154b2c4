// The computer's battery: one reading of the power sources, when it is taken again, and the events a
// change of charging raises.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

namespace {
// Above this a reported time to empty is not believed (72 hours).
constexpr int longestTimeToEmpty = 4320;

platform::Power* power() {
    return platform::Services::isInstalled() ? platform::Services::current().power.get() : nullptr;
}

// On mains there is no time to show. On battery the source's own minutes are used if they lie
// between 1 and 4320; otherwise the system's estimate, in seconds, is rounded up, so 125 seconds
// become 3 minutes.
std::optional<int> timeRemaining(bool pluggedIn, std::optional<int> timeToEmpty, const platform::Power& power) {
    if (pluggedIn) return std::nullopt;
    if (timeToEmpty && *timeToEmpty >= 1 && *timeToEmpty <= longestTimeToEmpty) return timeToEmpty;
    const auto estimate = power.timeRemainingEstimate();
    // An infinite or NaN estimate has to be caught here, before the conversion to int below, which
    // is undefined for NaN.
    if (!estimate || !std::isfinite(*estimate) || *estimate <= 0) return std::nullopt;
    const double minutes = std::ceil(*estimate / 60);
    // The estimate is the system's; keep the minutes within what an int holds.
    return static_cast<int>(std::clamp(minutes, 1.0, double(std::numeric_limits<int>::max())));
}
}

// The first source that is present decides, and later ones are not read. Without a power service,
// or when it does not answer, the result is a default snapshot.
BatterySnapshot IslandViewModelBattery::readBatterySnapshot() {
    const BatterySnapshot fallbackA;
    const auto* source = power();
    if (!source || !source->answers()) return fallbackA;
    for (const auto& s : source->powerSources()) {
        if (!s.isPresent) continue;
        BatterySnapshot snapshot;
        snapshot.percentage = std::clamp(s.currentCapacity, 0, 100);
        snapshot.isCharging = s.isCharging;
        snapshot.isPluggedIn = s.powerSourceState == platform::acPower;
        snapshot.timeRemaining = timeRemaining(snapshot.isPluggedIn, s.timeToEmpty, *source);
        snapshot.isPresent = true;
        return snapshot;
    }
    BatterySnapshot fallbackB;
    // The service answered but listed no battery that is present, so the computer must be running
    // on mains.
    fallbackB.isPluggedIn = true;
    return fallbackB;
}

bool IslandViewModelBattery::powerSourcesAnswer() {
    const auto* source = power();
    return source && source->answers();
}

bool IslandViewModelBattery::readLowPowerMode() {
    const auto* source = power();
    return source && source->isLowPowerModeEnabled();
}

// An event follows a change of isCharging, not of the plug: plugging in a full battery that does
// not start to charge updates the snapshot silently.
void IslandViewModel::refreshBattery() {
    ++m_batteryRefreshes;
    const BatterySnapshot old = battery.get();
    // Taken before the flag is overwritten. If the previous reading got no answer, its snapshot
    // was a mere default, and a difference from it is no change of charging.
    const bool answeredBefore = batteryReadingAnswered;
    batteryReadingAnswered = powerSourcesAnswer();
    const BatterySnapshot fresh = readBatterySnapshot();
    if (fresh != old) battery = fresh;
    refreshLowPowerMode();
    // The snapshot and low power mode are already up to date here; the conditions hold back just
    // the event.
    if (!hasSeenFirstBattery || !answeredBefore || fresh.isCharging == old.isCharging) return;
    IslandEvent event;
    event.id = Uuid::random();
    event.detail = fmt::format("{}%", fresh.percentage);
    if (fresh.isCharging) {
        event.systemImage = "bolt.fill";
        event.title = "Charging";
        event.tint = IslandEvent::Tint::green;
        event.duration = 2.8;
    } else {
        event.systemImage = "powerplug.fill";
        event.title = "On Battery";
        event.tint = IslandEvent::Tint::amber;
        event.duration = 2.4;
    }
    showEvent(std::move(event));
}

// Hours appear from 60 minutes on: 59 gives "59m", 60 gives "1h 0m" and 135 gives "2h 15m".
std::string batteryTimeText(int minutes) {
    if (minutes < 60) return fmt::format("{}m", minutes);
    return fmt::format("{}h {}m", minutes / 60, minutes % 60);
}

// Charging goes before any remaining time. On battery, 80% with 135 minutes left reads "2h 15m
// remaining", and without a time "80% available".
std::string batteryDetailText(int percentage, bool isCharging, std::optional<int> timeRemaining) {
    if (isCharging) return fmt::format("{}% and climbing", percentage);
    if (!timeRemaining) return fmt::format("{}% available", percentage);
    return batteryTimeText(*timeRemaining) + " remaining";
}

}
