/*
 * Builds the colour stops of the surface's top sheen and the two colours of the shell edge stroke,
 * all chosen by light or dark scheme.
 */
#include "Tarnwick/Island/IslandSurfaceSheen.hpp"

namespace tarnwick {

namespace {
constexpr double topBand = 72;
}

GradientStops topSheenStops(ui::ColorScheme scheme, double height, bool spansFullHeight) {
    const bool dark = scheme == ui::ColorScheme::dark;
    const ui::Color base = dark ? ui::Color::black : ui::Color(0.96, 0.97, 0.99);
    const double opacities[4] = { dark ? 0.48 : 0.2, dark ? 0.1 : 0.14, dark ? 0.06 : 0.1, dark ? 0.04 : 0.07 };
    const double locations[4] = { 0, 0.38, 0.72, 1.0 };
    GradientStops stops;
    for (int i = 0; i < 4; ++i) stops.push_back({ base.rgba.multipliedAlpha(opacities[i]), locations[i] });
    return spansFullHeight ? stops : compressStopsToTopBand(std::move(stops), height);
}

GradientStops compressStopsToTopBand(GradientStops stops, double height) {
    // Heights of 72 or less, NaN and an empty list come back unchanged; the empty test also keeps
    // back() below valid.
    if (stops.empty() || height <= 1 || !(topBand / height < 0.999)) return stops;
    const double factor = topBand / height;
    for (auto& s : stops) s.location *= factor;
    // At height 144 the factor is 0.5, so the sheen's stops move to 0, 0.19, 0.36 and 0.5, and
    // this stop repeats the last colour at 1.
    stops.push_back({ stops.back().color, 1 });
    return stops;
}

std::array<ui::Color, 2> shellEdgeColors(ui::ColorScheme scheme) {
    if (scheme == ui::ColorScheme::dark) return { ui::Color::white.opacity(0.08), ui::Color::white.opacity(0.22) };
    return { ui::Color::white.opacity(0.88), ui::Color::black.opacity(0.14) };
}

}
