#pragma once
#include <string>

#include "Tarnwick/Island/CrownReadouts.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// A battery: a rounded body filled to the level, a nub on its right, a bolt while powered, and the
// percentage inside the body or beside it. `height` is in unscaled points; every length follows it.
struct BatteryGlyphView {
    int percentage { 100 };
    bool isCharging { false };
    bool isPluggedIn { false };
    double height { 13 };
    IslandBatteryPercentagePlacement placement { IslandBatteryPercentagePlacement::inside };

    bool isPowered() const { return isCharging || isPluggedIn; }
    // The fill's share of the body, 0...1.
    double fillFraction() const;
    // Low and not powered: the fill turns red.
    bool isLow() const { return percentage <= 20 && !isPowered(); }
    // "Battery 85 percent, charging".
    std::string accessibilityLabel() const;

    // The number inside the body: its font sizes and the bolt's overlap, as multiples of the height.
    struct InsideMetrics {
        double textSize;
        double boltSize;
        double spacing;
        double shift;
    };
    InsideMetrics insideMetrics() const;

    ui::View body(const ui::Environment& env) const;
    bool operator==(const BatteryGlyphView&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

}
