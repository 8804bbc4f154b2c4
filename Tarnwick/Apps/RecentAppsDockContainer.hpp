#pragma once
#include "Foundation/Geometry.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class DetachedDockActivityState;

// The surface the recent-apps dock and its app-actions menu sit on under the open island, at the size of
// what it shows; a change of size animates where the caller asks for it.
struct RecentAppsDockContainer {
    DetachedDockActivityState* activityState { nullptr };
    Size size { 360, 96 };  // unscaled
    bool isMenu { false };
    double backgroundProgress { 1 };
    ui::Axis orientation { ui::Axis::horizontal };
    bool keepsExpanded { false };
    bool animatesSizeChanges { true };
    bool isHighlighted { false };
    ui::View content;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
