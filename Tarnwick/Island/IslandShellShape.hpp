#pragma once
#include <vector>

#include "Tarnwick/Island/IslandShellOutline.hpp"
#include "UI/Shape.hpp"

namespace tarnwick {

// The island's closed silhouette: the filled shell, the clip of its layers and the island's hit shape.
struct IslandShellShape {
    double shoulderInset { 0 };
    double shoulderHeight { 0 };
    double bottomCornerRadius { 0 };

    platform::Path path(const Rect& rect) const { return islandShellPath(rect, shoulderInset, shoulderHeight, bottomCornerRadius); }
    // The three lengths animate together, in this order.
    std::vector<double> animatableData() const { return { shoulderInset, shoulderHeight, bottomCornerRadius }; }
    static IslandShellShape withAnimatableData(const std::vector<double>& v) { return { v.at(0), v.at(1), v.at(2) }; }
    ui::Shape shape() const;
    bool operator==(const IslandShellShape&) const = default;
};

// The outline as an animatable shape: shoulderInset, shoulderHeight, cornerRadius.
ui::Shape islandShellOutlineShape(const IslandShellOutline& outline);

}
