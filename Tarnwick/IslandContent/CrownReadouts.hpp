#pragma once
#include <array>
#include <string_view>
#include <utility>

#include <optional>
#include <string>

#include "Foundation/JsonEnum.hpp"
#include "Tarnwick/IslandContent/EarSlot.hpp"

namespace tarnwick {

class UserDefaults;

// Where a battery readout puts its percentage: inside the battery symbol or beside it.
enum class IslandBatteryPercentagePlacement { inside, beside };
enum class CrownReadoutMode { automatic, icons, text };
enum class CrownDateFormat { date, dayAndDate, day, dateAndTime };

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
template <> struct RawCases<CrownDateFormat> {
    static constexpr std::string_view typeName = "CrownDateFormat";
    static constexpr std::array values {
        std::pair { CrownDateFormat::date, std::string_view("date") },
        std::pair { CrownDateFormat::dayAndDate, std::string_view("dayAndDate") },
        std::pair { CrownDateFormat::day, std::string_view("day") },
        std::pair { CrownDateFormat::dateAndTime, std::string_view("dateAndTime") },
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

struct ImpliedCrownConfiguration {
    std::vector<EarSlot> left;
    std::vector<EarSlot> right;
    CrownDateFormat dateFormat { CrownDateFormat::dayAndDate };
};
// Clean lanes from the layout (the default one when none), weekday readouts turned into date; the stored
// format name when it parses, else the one the layout's date readouts imply (the last one decides).
ImpliedCrownConfiguration impliedCrownDateFormat(const std::optional<CrownLayout>& layout,
                                                 const std::optional<std::string>& storedFormatName);

}
