#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/Model/BatterySnapshot.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// The computer's battery: the charge as a large numeral, the power state, the time left, a charge bar (a
// large battery when wide) and the Low Power Mode button.
struct BatteryWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static double fraction(const BatterySnapshot& battery);
    static bool isLow(const BatterySnapshot& battery);
    static std::string percentText(const BatterySnapshot& battery);
    static std::string statusText(const BatterySnapshot& battery);
    // "1H 05M" narrow, "1h 05m" wide; none without a time of at least a minute.
    static std::optional<std::string> timeText(const BatterySnapshot& battery, bool isWide);
    struct Accents {
        ui::Color first, second;
    };
    static Accents accents(bool low, ui::ColorScheme scheme);
    static ui::Color lowPowerYellow();
    // How many of the ten ticks are lit.
    static int litTicks(double fraction);

    // The Low Power button: asks for the other mode and hands the answer to a model that still exists.
    static void toggleLowPower(const std::shared_ptr<IslandViewModel>& model);
};

}
