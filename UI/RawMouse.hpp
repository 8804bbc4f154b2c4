#pragma once
// A platform view that takes the pointer's own events (presses with their click count and modifier keys,
// drags, releases, moves, exits) and lets a region of its choosing through to what lies under it.
#include <cstdint>

#include "UI/PlatformViewHost.hpp"

namespace tarnwick::ui {

struct RawMouseEvent {
    enum class Kind { down, rightDown, dragged, up, moved, exited };
    Kind kind { Kind::down };
    // In the view's own coordinates (top left, y down); unset for an exit.
    Point location;
    int clickCount { 1 };
    std::uint64_t modifiers { 0 };
};

class RawMouseView : public PlatformView {
public:
    virtual void mouseEvent(const RawMouseEvent&) {}
    // True where a press at `p` (own coordinates) should reach what lies under the view. `secondary` is a
    // right click or a click with Control.
    virtual bool passesThrough(Point, bool) const { return false; }
};

// Hosts the view `host` makes (a RawMouseView) and routes to it the pointer events that fall on it.
// A left press starts a drag that wins over the gestures of the views around it, so the view sees every
// drag and the release of its own presses.
struct RawMouseHost {
    PlatformViewHost host;
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
