#pragma once
#include <functional>
#include <string>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// What a length handle or the divider hands on: a begin that may refuse, the drag steps and the end, each
// with the pointer in screen points, and the assistive step of 20 points.
struct EdgeAppDockResizeActions {
    std::function<bool(Point)> onBegin;
    std::function<void(Point)> onDrag;
    std::function<void()> onEnd;
    std::function<void(double)> onAdjust;
};

// One grip that follows a press and drag with the pointer's screen position; a refused begin drags nothing.
struct EdgeAppDockResizeHandle {
    bool isVertical { false };
    std::string toolTip;
    std::function<bool(Point)> onBegin;
    std::function<void(Point)> onDrag;
    std::function<void()> onEnd;
    std::function<void(bool)> onHoverChange;
    // Where the pointer is, in screen points; tests give their own.
    std::function<Point()> pointer;
    ui::State<bool> isDragging { false };

    std::string helpText() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The two handles at the ends of a dock that set its length.
struct EdgeAppDockResizeHandles {
    bool isVertical { false };
    double length { 0 };
    std::function<bool(EdgeAppDockResizeEnd, Point)> onBegin;
    std::function<void(Point)> onDrag;
    std::function<void()> onEnd;
    std::function<void(double)> onAdjust;
    std::function<Point()> pointer;

    std::string handleLabel() const { return isVertical ? "Dock height" : "Dock width"; }
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The grip between the apps and the pinned widgets.
struct EdgeAppDockSplitDivider {
    bool isVertical { false };
    double appLength { 0 };
    bool isDragging { false };
    EdgeAppDockResizeActions actions;
    std::function<Point()> pointer;
    ui::State<bool> isHovered { false };

    static constexpr const char* toolTip = "Drag to adjust space for recent apps and widgets";
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// "<whole points> points", the value the handles and the divider announce.
std::string edgeDockPointsValue(double length);

}
