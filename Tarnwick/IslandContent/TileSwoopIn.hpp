#pragma once
#include "UI/UI.hpp"

namespace tarnwick {

// Below a view that sets it, every tile entrance lands at once (a grid rebuilt during a drag, for instance).
struct SkipsTileEntranceKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
inline ui::View skipsTileEntrance(ui::View content, bool skips = true) {
    return content.environment<SkipsTileEntranceKey>(skips);
}

// A tile dropping in from just above its place, fading and sharpening, `index` × 35 ms after the one before.
// An inactive grid keeps its tiles waiting above; a disabled entrance leaves the tile as it is.
struct TileSwoopIn {
    ui::View content;
    int index { 0 };
    bool isActive { true };
    bool isEnabled { true };
    ui::State<bool> landed { false };

    static constexpr double delayStep = 0.035;
    static ui::Animation animation(int index);
    // What the waiting and the landed tile look like, before the layout factor.
    struct Look {
        double opacity { 1 };
        double scale { 1 };
        double offsetY { 0 };
        double blur { 0 };
        bool operator==(const Look&) const = default;
    };
    static Look look(bool landed);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
