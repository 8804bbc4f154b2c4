#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// The distributed notifications of the login window.
inline constexpr std::string_view screenIsLockedNotification = "com.apple.screenIsLocked";
inline constexpr std::string_view screenIsUnlockedNotification = "com.apple.screenIsUnlocked";

// The login session: whether its screen is locked.
class Session {
public:
    virtual ~Session() = default;

    virtual bool sessionScreenIsLocked() const = 0;
    // Whether this login session owns the console (not switched away).
    virtual bool isOnConsole() const = 0;

    Signal<> screenIsLocked;
    Signal<> screenIsUnlocked;
};

inline constexpr std::string_view acPower = "AC Power";
inline constexpr std::string_view batteryPower = "Battery Power";

struct PowerSource {
    std::string name;
    // "InternalBattery", "UPS"
    std::string type { "InternalBattery" };
    int currentCapacity { 0 };
    int maxCapacity { 100 };
    bool isCharging { false };
    bool isCharged { false };
    bool isPresent { true };
    // acPower or batteryPower: what this source itself is running on.
    std::string powerSourceState { std::string(acPower) };
    // Minutes; absent while the system is still estimating.
    std::optional<int> timeToEmpty;
    std::optional<int> timeToFullCharge;
    bool operator==(const PowerSource&) const = default;
};

class Power {
public:
    virtual ~Power() = default;

    // Batteries and UPSs; empty on a machine without one.
    virtual std::vector<PowerSource> powerSources() const = 0;
    // acPower or batteryPower.
    virtual std::string providingPowerSourceType() const = 0;
    // False when no power-source service answers at all, so there is no list to read.
    virtual bool answers() const = 0;
    // The system's estimate of the seconds left on battery; absent while it has none or on external power.
    virtual std::optional<double> timeRemainingEstimate() const = 0;
    // The system's power-saving mode.
    virtual bool isLowPowerModeEnabled() const = 0;

    // Any change of a power source: capacity, charging, the adapter.
    Signal<> powerSourcesDidChange;
    // The power-saving mode changed.
    Signal<> powerStateDidChange;
};

}
