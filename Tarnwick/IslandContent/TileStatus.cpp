/*
 * Works out the grid and side of the action tiles and puts a drop shadow under tile icons.
 */
#include "Tarnwick/IslandContent/TileStatus.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

ActionTileSide actionTileSide(int count, bool compact) {
    const int rows = count < 10 ? 1 : 2;
    // Rounds up: 11 tiles in two rows need 6 per row. Counting at least one tile keeps the divisor
    // below above zero.
    const int perRow = int(std::ceil(double(std::max(count, 1)) / rows));
    const double side = std::clamp((608.0 - 10.0 * (perRow - 1)) / perRow, 1.0, compact ? 48.0 : 72.0);
    return { count, rows, perRow, side };
}

ui::View tileIconShadow(ui::View icon, bool isEnabled, ui::ColorScheme scheme, double factor) {
    const double f = factor == 1 ? 1 : factor;
    if (!isEnabled) return icon.compositingGroup().shadow(ui::Color::black.opacity(0), 0, 0, 0);
    const double opacity = scheme == ui::ColorScheme::dark ? 0.5 : 0.25;
    return icon.compositingGroup().shadow(ui::Color::black.opacity(opacity), 4 * f, 0, 2 * f);
}

}
