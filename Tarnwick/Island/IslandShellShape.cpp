/*
 * Wraps both silhouettes as shapes that rebuild their path from a vector of lengths, which lets
 * the lengths animate without a stored path.
 */
#include "Tarnwick/Island/IslandShellShape.hpp"

namespace tarnwick {

ui::Shape IslandShellShape::shape() const {
    return ui::Shape(animatableData(), [](const Rect& r, const std::vector<double>& v) { return withAnimatableData(v).path(r); });
}

ui::Shape islandShellOutlineShape(const IslandShellOutline& o) {
    return ui::Shape({ o.shoulderInset, o.shoulderHeight, o.cornerRadius }, [](const Rect& r, const std::vector<double>& v) {
        // The vector starts with the shoulder inset, but the struct starts with the corner radius,
        // hence the changed order.
        return IslandShellOutline { v.at(2), v.at(0), v.at(1) }.path(r);
    });
}

}
