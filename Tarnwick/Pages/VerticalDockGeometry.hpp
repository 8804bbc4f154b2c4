#pragma once
#include <algorithm>
#include <cmath>
#include <optional>

#include "Tarnwick/EdgeDock/DetachedDockActivityState.hpp"

namespace tarnwick {

// The rows of a vertical dock beside the island: 36 high inside an inset of 11, so the first row's centre
// is 29 from the top, and `pitch` apart. A drag counts after 6 points.
struct VerticalDockGeometry {
    double pitch { 45 };
    static constexpr double firstRowCenter = 29;
    static constexpr double dragThreshold = 6;

    double rowCenter(int index) const { return firstRowCenter + pitch * index; }
    // A dragged row's centre kept between the first and the last row's centres.
    double clampedCenter(double y, int count) const { return std::clamp(y, firstRowCenter, rowCenter(std::max(count - 1, 0))); }
    // The slot a centre stands over, halves away from zero; none for no rows or a centre that is not finite.
    std::optional<int> targetIndex(int count, double centerY) const {
        if (!std::isfinite(centerY) || count <= 0) return std::nullopt;
        return std::clamp(int(std::round((centerY - firstRowCenter) / pitch)), 0, count - 1);
    }
    static bool passesThreshold(double dx, double dy) { return dx * dx + dy * dy >= dragThreshold * dragThreshold; }
};

// A dock that leaves the screen forgets its hover and presses.
inline void clearDetachedDockActivity(DetachedDockActivityState& activity) {
    activity.cancelIdleTimer();
    activity.isHoldingPress = false;
    activity.wasPressed = false;
    if (activity.isActive.get()) activity.isActive = false;
}

}
