#pragma once
#include <algorithm>
#include <cmath>

#include "Platform/Path.hpp"

namespace tarnwick {

// A silhouette's lengths as given, with negatives and NaN as none.
inline double atLeastZero(double v) { return std::isnan(v) ? 0 : std::max(v, 0.0); }

// The island's silhouette in a rectangle (top left, y down): a full-width top edge, concave shoulders down
// to the body, straight sides and rounded bottom corners; without room for shoulders, a rectangle with
// square top corners and rounded bottom ones.
platform::Path islandShellPath(const Rect& rect, double shoulderInset, double shoulderHeight, double bottomCornerRadius);

// The same silhouette without its straight top edge: an open path from one end of the top edge round to the
// other, for stroking the rim. A path with no such edge stays closed and whole.
struct IslandShellOutline {
    double cornerRadius { 0 };
    double shoulderInset { 0 };
    double shoulderHeight { 0 };

    platform::Path path(const Rect& rect) const;
    static platform::Path path(const Rect& rect, double cornerRadius, double shoulderInset, double shoulderHeight) {
        return IslandShellOutline { cornerRadius, shoulderInset, shoulderHeight }.path(rect);
    }
    bool operator==(const IslandShellOutline&) const = default;
};

}
