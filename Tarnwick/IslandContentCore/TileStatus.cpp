/*
 * Puts a drop shadow behind a tile icon; a disabled icon goes through the same grouping and shadow
 * calls with zero values, so both cases build the same chain of modifiers.
 */
#include "Tarnwick/IslandContentCore/TileStatus.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

ui::View tileIconShadow(ui::View icon, bool isEnabled, ui::ColorScheme scheme, double factor, bool balanced) {
    const double f = factor == 1 ? 1 : factor;
    if (!isEnabled) return icon.compositingGroup().shadow(ui::Color::black.opacity(0), 0, 0, 0);
    // Balanced in dark mode gives opacity 0.3 × 0.5 = 0.15.
    const double k = balanced ? 0.3 : 1.0;
    const double m = balanced ? 0.65 : 1.0;
    const double opacity = k * (scheme == ui::ColorScheme::dark ? 0.5 : 0.25);
    return icon.compositingGroup().shadow(ui::Color::black.opacity(opacity), 4 * m * f, 0, 2 * m * f);
}

}
