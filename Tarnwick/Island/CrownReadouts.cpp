/*
 * Reads the crown's settings from the defaults and gives typed values, with a built-in default
 * wherever the stored one cannot be used. The migration also writes, so after one run both of its
 * keys hold usable values and a later run no longer consults the older keys. The readout mode is
 * only read, and a bad stored value stays where it is.
 */
#include "Tarnwick/Island/CrownReadouts.hpp"

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {
constexpr const char* crownSecondsKey = "tarnwick.crownClockShowsSeconds.v1";
constexpr const char* crownBatteryKey = "tarnwick.crownBatteryPercentagePlacement.v1";
constexpr const char* crownReadoutModeKey = "tarnwick.crownReadoutMode.v1";
}

CrownReadoutSettings migrateCrownReadoutSettings(UserDefaults& defaults) {
    CrownReadoutSettings settings;
    // Tests for presence, not truth: a stored false is a choice and must not be overridden by the
    // older setting.
    if (const auto stored = defaults.object(crownSecondsKey)) {
        if (const bool* b = stored->boolean()) settings.crownClockShowsSeconds = *b;
        else defaults.set(crownSecondsKey, false);
    } else {
        settings.crownClockShowsSeconds = defaults.boolForKey("tarnwick.clockShowsSeconds.v1");
        // Written even when false. From then on the crown has its own value, and changes to the
        // older setting no longer reach it.
        defaults.set(crownSecondsKey, settings.crownClockShowsSeconds);
    }

    const auto place = [](const std::optional<std::string>& raw) {
        return raw && *raw == "beside" ? IslandBatteryPercentagePlacement::beside
                                       : IslandBatteryPercentagePlacement::inside;
    };
    if (const auto stored = defaults.object(crownBatteryKey)) {
        const std::string* raw = stored->string();
        // Both a value that is no string and an unknown name end as nullopt here, so both are
        // overwritten with "inside".
        const auto parsed = raw ? fromRaw<IslandBatteryPercentagePlacement>(*raw) : std::nullopt;
        settings.crownBatteryPercentagePlacement = parsed.value_or(IslandBatteryPercentagePlacement::inside);
        if (!parsed) defaults.set(crownBatteryKey, "inside");
    } else {
        const auto older = defaults.object("tarnwick.batteryPercentagePlacement.v1");
        settings.crownBatteryPercentagePlacement
            = place(older && older->string() ? std::optional(*older->string()) : std::nullopt);
        defaults.set(crownBatteryKey, std::string(toRaw(settings.crownBatteryPercentagePlacement)));
    }
    return settings;
}

CrownReadoutMode readCrownReadoutMode(const UserDefaults& defaults) {
    const auto stored = defaults.object(crownReadoutModeKey);
    // The pointer refers into stored, so stored has to remain a named local until the name is
    // parsed.
    const std::string* raw = stored ? stored->string() : nullptr;
    return (raw ? fromRaw<CrownReadoutMode>(*raw) : std::nullopt).value_or(CrownReadoutMode::automatic);
}

}
