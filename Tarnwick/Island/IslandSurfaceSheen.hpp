#pragma once
#include <array>
#include <vector>

#include "UI/Style.hpp"

namespace tarnwick {

using GradientStops = std::vector<ui::Gradient::Stop>;

// The top sheen of the island's black surface and of the window-shelf surfaces, top to bottom.
GradientStops topSheenStops(ui::ColorScheme scheme, double height, bool spansFullHeight);
// Keeps the sheen in the top 72 points of a taller surface; the last colour holds below.
GradientStops compressStopsToTopBand(GradientStops stops, double height);
// The shell edge stroke's two colours, first then second.
std::array<ui::Color, 2> shellEdgeColors(ui::ColorScheme scheme);

}
