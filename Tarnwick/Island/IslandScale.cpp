/*
 * Brings a requested or stored size factor onto the island's grid of allowed steps.
 */
#include "Tarnwick/Island/IslandScale.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

double normalizedIslandScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0) return 1.05;
    // Two roundings: to whole percent first, so 0.775 (77.5 %) snaps up to 0.8.
    const double percent = std::round(scale * 100);
    // For 1.12: 112 percent, 22.4 steps rounded to 22, so 110 percent and 1.1.
    const double snapped = std::round(percent / 5) * 5;
    return std::clamp(snapped / 100, 0.75, 1.25);
}

double storedIslandScale(const UserDefaults& defaults) {
    const auto stored = defaults.object("tarnwick.islandScale.v1");
    // A boolean is turned away even if it also passes as a number.
    if (!stored || stored->boolean() || !stored->isNumber()) return 1.05;
    return normalizedIslandScale(*stored->numberValue());
}

}
