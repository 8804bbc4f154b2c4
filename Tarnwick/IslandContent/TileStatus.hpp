#pragma once
#include "UI/UI.hpp"

namespace tarnwick {

// A tile's live state as its host reads it: a running or paused timer's progress, idle, or active.
struct TileStatus {
    enum class Kind { progress, idle, active };
    Kind kind { Kind::idle };
    double fraction { 0 };
    bool isPaused { false };

    static TileStatus idle() { return {}; }
    static TileStatus active() { return { Kind::active }; }
    static TileStatus progress(double fraction, bool isPaused) { return { Kind::progress, fraction, isPaused }; }
    bool isIdle() const { return kind == Kind::idle; }
    bool operator==(const TileStatus&) const = default;
};

// How many square tiles of which side fit the 608-point row of the actions pane.
struct ActionTileSide {
    int count { 0 };
    int rows { 1 };
    int tilesPerRow { 1 };
    double side { 72 };  // unscaled
    bool operator==(const ActionTileSide&) const = default;
};
ActionTileSide actionTileSide(int count, bool compact);

// A tile icon composited as one group over a soft drop shadow, or over none when not enabled.
ui::View tileIconShadow(ui::View icon, bool isEnabled, ui::ColorScheme scheme, double factor);

}
