#pragma once
#include "Tarnwick/IslandContent/CrownReadouts.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// The battery symbol with its percentage inside or beside it. Until the header readouts join it is a
// plain outline filled to the level, `height` unscaled points tall.
struct BatteryGlyphView {
    int percentage { 100 };
    bool isCharging { false };
    bool isPluggedIn { false };
    double height { 13 };
    IslandBatteryPercentagePlacement placement { IslandBatteryPercentagePlacement::inside };

    // The outline's width for a height, nub included.
    static double bodyWidth(double height) { return height * 25 / 13; }

    ui::View body(const ui::Environment& env) const;
    bool operator==(const BatteryGlyphView&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

}
