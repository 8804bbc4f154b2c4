#pragma once
#include <functional>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Apps/RecentAppsDockOrientation.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class DetachedDockActivityState;

// The frame every detached dock draws in: its surface behind, an optional highlight ring, the content clipped
// to the rounded shape; idle, it shrinks to 0.4 towards its top and fades to 0.9.
struct RecentAppsDockContainer {
    DetachedDockActivityState* activityState { nullptr };
    Size size { 360, 96 };  // unscaled; width along the dock, height across it
    bool isMenu { false };
    double backgroundProgress { 1 };
    RecentAppsDockOrientation orientation { RecentAppsDockOrientation::horizontal };
    bool keepsExpanded { false };
    bool animatesSizeChanges { true };
    bool isHighlighted { false };
    ui::View content;

    static constexpr double idleScale = 0.4;
    static constexpr double idleOpacity = 0.9;

    // Unscaled rectangles, all centred on one another.
    struct Geometry {
        Size surface;
        Size content;
        Size ring;
    };
    static Geometry geometry(Size size, bool isMenu, RecentAppsDockOrientation orientation);
    // The ring's border: 1.5 active, 3.75 idle (1.5 under the idle scale), snapped to whole pixels.
    static double ringLineWidth(bool active, const IslandLayoutScale& scale);
    static ui::Color highlightColor() { return ui::Color(0.72, 0.48, 1.0); }
    bool isDrawnActive() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A button style that tells when its button is pressed and released (never its first state), with no look
// of its own.
ui::ButtonStyle recentAppsDockPressReportingButtonStyle(std::function<void(bool)> onPressingChanged);

}
