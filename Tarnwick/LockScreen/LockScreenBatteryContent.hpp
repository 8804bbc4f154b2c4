#pragma once
#include <string>
#include <vector>

#include "Tarnwick/LockScreen/LockScreenWidgetsView.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The battery card: this computer's battery with its level bar and status, and up to four rings for the
// fresh device readings and the accessories.
struct LockScreenBatteryContent {
    BatterySnapshot battery;
    std::vector<PhoneBatteryReading> devices;
    std::vector<LockScreenAccessory> accessories;

    struct Ring {
        std::string id;
        std::string symbol;
        // As shown, not clamped.
        int percent { 0 };
        std::string label;
        bool isCharging { false };
        bool operator==(const Ring&) const = default;
    };
    static constexpr std::size_t maximumRings = 4;

    static ui::Color chargingColor() { return ui::Color(0.30, 0.86, 0.47); }
    static ui::Color lowColor() { return ui::Color(1.00, 0.42, 0.38); }

    std::vector<Ring> rings() const;
    std::string statusText() const;
    static int devicePercent(double level);
    // The arc's colour: charging, else white above 20 %, else the low colour.
    static ui::Color arcColor(const Ring& ring);
    // The level bar's colour, by the same rule at the computer's percentage.
    static ui::Color barColor(const BatterySnapshot& battery);
    std::string macAccessibilityLabel() const;
    static std::string ringAccessibilityLabel(const Ring& ring);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
