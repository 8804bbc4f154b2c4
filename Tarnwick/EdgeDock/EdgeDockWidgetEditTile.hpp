#pragma once
#include <functional>
#include <string>

#include "Foundation/Geometry.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// A small card with one symbol beside the rail while the dock's widgets are edited ("Add a widget",
// "Done"): a collapsed face's size, surface and shadow; the prominent one is always highlighted.
struct EdgeDockWidgetEditTile {
    std::string symbol;
    std::string label;
    bool isVertical { false };
    bool isProminent { false };
    std::function<void()> action;
    ui::State<bool> isHovered { false };

    // The tile's size in unscaled points.
    Size tileSize() const { return isVertical ? Size { 64, 44 } : Size { 44, 58 }; }
    bool isHighlighted() const { return isHovered.get() || isProminent; }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
