#pragma once
#include <array>
#include <string_view>
#include <utility>

#include <optional>
#include <string>

#include "Foundation/JsonEnum.hpp"
#include "Tarnwick/Island/EarSlot.hpp"

namespace tarnwick {

class UserDefaults;

// Where a battery readout puts its percentage: inside the battery symbol or beside it.
enum class IslandBatteryPercentagePlacement { inside, beside };
enum class CrownReadoutMode { automatic, icons, text };

template <> struct RawCases<IslandBatteryPercentagePlacement> {
    static constexpr std::string_view typeName = "IslandBatteryPercentagePlacement";
    static constexpr std::array values {
        std::pair { IslandBatteryPercentagePlacement::inside, std::string_view("inside") },
        std::pair { IslandBatteryPercentagePlacement::beside, std::string_view("beside") },
    };
};
template <> struct RawCases<CrownReadoutMode> {
    static constexpr std::string_view typeName = "CrownReadoutMode";
    static constexpr std::array values {
        std::pair { CrownReadoutMode::automatic, std::string_view("automatic") },
        std::pair { CrownReadoutMode::icons, std::string_view("icons") },
        std::pair { CrownReadoutMode::text, std::string_view("text") },
    };
};

struct CrownReadoutSettings {
    bool crownClockShowsSeconds { false };
    IslandBatteryPercentagePlacement crownBatteryPercentagePlacement { IslandBatteryPercentagePlacement::inside };
};

// The crown's own seconds and percentage settings, taken over from the compact readout's on first use:
// a missing key is copied from the older setting, a value of another kind is replaced by the default.
CrownReadoutSettings migrateCrownReadoutSettings(UserDefaults& defaults);
CrownReadoutMode readCrownReadoutMode(const UserDefaults& defaults);

}
