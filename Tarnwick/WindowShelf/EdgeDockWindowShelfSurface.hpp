#pragma once
#include "Platform/Path.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "UI/Shape.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// A shape drawn as if it hung from the top edge of its rectangle, turned so that edge lies against the dock.
platform::Path edgeOrientedPath(const ui::Shape& base, AppDockEdge edge, const Rect& rect);
ui::Shape edgeOrientedShape(ui::Shape base, AppDockEdge edge);

// How far the shelf's glass reaches past its bounds: past the dock side by the cap, past both ends by the side.
struct EdgeDockWindowShelfGlassGeometry {
    double radius { 0 };
    double shoulderInset { 0 };
    double shoulderHeight { 0 };
    double capExtension { 0 };
    double sideExtension { 0 };
    // The glass's frame around bounds (0, 0, w, h) with y up, as the panel's own coordinates.
    Rect hostFrame;
    static EdgeDockWindowShelfGlassGeometry compute(AppDockEdge edge, Size bounds, double cornerRadius, double shoulderInset,
                                                    double shoulderHeight);
};

// The shelf's background: the island's shell turned to the dock edge, with its sheen, glass, fill as opaque
// as the background progress, edge light and two shadows. Draws only; takes no hits.
struct EdgeDockWindowShelfSurface {
    AppDockEdge edge { AppDockEdge::bottom };
    double backgroundProgress { 1 };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The stored native-glass choice where no surface settings are in the tree; true when nothing is stored.
    static bool storedDockStyleGlass();
};

}
