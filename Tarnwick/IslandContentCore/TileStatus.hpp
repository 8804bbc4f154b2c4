#pragma once
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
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
    // Exact: only a progress compares its numbers, and a fraction that is not a number equals nothing.
    bool operator==(const TileStatus& o) const {
        if (kind != o.kind) return false;
        return kind != Kind::progress || (fraction == o.fraction && isPaused == o.isPaused);
    }
};

// A tile icon composited as one group over a soft drop shadow, or over none when not enabled; the combined
// menu's quieter tiles cast a fainter, closer one.
ui::View tileIconShadow(ui::View icon, bool isEnabled, ui::ColorScheme scheme, double factor, bool balanced = false);

}
