#pragma once
#include <optional>
#include <string>

namespace tarnwick {

// One reading of the computer's internal battery. The defaults are what a machine without a power-source
// service reads as: full, no battery, not plugged in.
struct BatterySnapshot {
    int percentage { 100 };
    bool isCharging { false };
    // Whole minutes to empty; absent when unknown and while on external power.
    std::optional<int> timeRemaining;
    bool isPresent { false };
    bool isPluggedIn { false };
    bool operator==(const BatterySnapshot&) const = default;
};

// "80% and climbing", "80% available" or "4h 7m remaining".
std::string batteryDetailText(int percentage, bool isCharging, std::optional<int> timeRemaining);
// "45m", "4h 7m", "2h 0m".
std::string batteryTimeText(int minutes);

}
