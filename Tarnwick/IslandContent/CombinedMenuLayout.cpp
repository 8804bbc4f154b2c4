/*
 * Turns a width and a wanted controls share into whole columns of one common width, so the final
 * split only approximates the requested fraction.
 */
#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

CombinedMenuLayout::CombinedMenuLayout(int itemCount, double width, double controlsFraction, double height) {
    const double usable = std::max(width - 24 - 20, 1.0);
    const double q = std::isfinite(controlsFraction) ? std::clamp(controlsFraction, 0.28, 0.72) : 0.5;
    const double sideMinimum = std::min(usable / 2, 132.0);
    // Each side keeps 132 points, or half of a narrower width.
    const double controls = std::min(std::max(usable * q, sideMinimum), usable - sideMinimum);
    const int n = std::max(itemCount, 1);
    const int k = std::max(int(std::floor((controls + 8) / 60)), 1);
    const int rowsByControls = int(std::ceil(double(n) / k));
    const int a = std::max(int(std::floor((usable - controls + 8) / 84)), 1);
    const int b = std::max(std::max(int(std::floor((width + 8) / 84)), 2) - a, 1);
    const int rowsByWidth = int(std::ceil(double(n) / b));
    // For 8 items, width 444 and fraction 0.5, both estimates give 3 rows, so 3 control columns
    // join 2 app columns. Each is (444 - 32) / 5 = 82.4 wide.
    rowCount = std::max({ rowsByControls, rowsByWidth, 2 });
    controlColumns = std::max(int(std::ceil(double(n) / rowCount)), 1);
    appColumns = a;
    columnWidth = std::max((width - (a + controlColumns - 1) * 8.0) / (a + controlColumns), 1.0);
    controlsWidth = controlColumns * columnWidth + (controlColumns - 1) * 8.0;
    appsWidth = a * columnWidth + (a - 1) * 8.0;
    rowHeight = std::max(height, 52.0);
}

}
