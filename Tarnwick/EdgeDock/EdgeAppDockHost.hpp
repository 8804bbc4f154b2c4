#pragma once
#include <functional>

#include "Foundation/Geometry.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class EdgeAppDockController;

// The root view of an edge dock's panel: the dock surface at the panel's edge side with the recent apps,
// the pinned or all widgets, the divider, the editing tiles, the mode control and the length handles, each
// wired to the controller. A hidden dock draws nothing (its panel is ordered out), so nothing of it is
// computed while it rests.
struct EdgeAppDockHost {
    EdgeAppDockController* controller { nullptr };
    // Where the pointer is, in screen points, for the handles; none: the platform's.
    std::function<Point()> pointer;

    // The dock alone, at the origin: what the panel positions and the pictures draw.
    ui::View dock(const ui::Environment& env) const;
    ui::View body(const ui::Environment& env) const;
};

}
