/*
 * Turns flat colours, gradients and content levels into paints for the canvas. ShapeStyle::resolve
 * chooses by the alternative the variant holds, reading the colour scheme from the environment and
 * placing gradient points in the given bounds. representativeColor goes through the same
 * resolution and reduces the paint to one colour.
 */
#include "UI/Style.hpp"

#include "UI/EnvironmentValues.hpp"

namespace tarnwick::ui {

Gradient Gradient::colors(std::vector<Color> colors) {
    Gradient g;
    const std::size_t n = colors.size();
    // Three colours land at 0, 0.5 and 1. A single colour takes 0, since dividing by n - 1 would
    // be 0 / 0.
    for (std::size_t i = 0; i < n; ++i) g.stops.push_back({ colors[i], n > 1 ? double(i) / double(n - 1) : 0 });
    return g;
}

platform::Color hierarchicalColor(int level, ColorScheme scheme) {
    // Primary is the opaque content colour of the scheme; the others are it at the label opacities.
    static constexpr double dark[] = { 1, 0.55, 0.25, 0.1 };
    static constexpr double light[] = { 1, 0.5, 0.26, 0.1 };
    // Levels outside the four are clamped, so the index stays within both arrays: level 7 reads as
    // quaternary.
    const int i = std::clamp(level, 0, 3);
    return scheme == ColorScheme::dark ? platform::Color::white(1, dark[i]) : platform::Color::white(0, light[i]);
}

namespace {

std::vector<platform::GradientStop> stopsOf(const Gradient& g) {
    std::vector<platform::GradientStop> out;
    out.reserve(g.stops.size());  // made for every gradient drawn, each frame
    for (const auto& s : g.stops) out.push_back({ s.color, s.location });
    return out;
}

}

platform::Paint ShapeStyle::resolve(const Environment& env, const Rect& bounds) const {
    if (const auto* c = std::get_if<platform::Color>(&value)) return *c;
    if (const auto* h = std::get_if<HierarchicalStyle>(&value))
        return hierarchicalColor(h->level, env.get<ColorSchemeKey>()).multipliedAlpha(h->opacityFactor);
    if (const auto* g = std::get_if<LinearGradient>(&value))
        return platform::LinearGradientPaint { stopsOf(g->gradient), g->startPoint.in(bounds), g->endPoint.in(bounds) };
    const auto& r = std::get<RadialGradient>(value);
    return platform::RadialGradientPaint { stopsOf(r.gradient), r.center.in(bounds), r.startRadius, r.endRadius };
}

Color ShapeStyle::representativeColor(const Environment& env) const {
    // Empty bounds do here, because the gradient's points are dropped and its stops do not depend
    // on them.
    const auto paint = resolve(env, {});
    if (const auto* c = std::get_if<platform::Color>(&paint)) return *c;
    if (const auto* g = std::get_if<platform::LinearGradientPaint>(&paint)) return g->stops.empty() ? Color::clear : Color(g->stops.front().color);
    const auto& r = std::get<platform::RadialGradientPaint>(paint);
    return r.stops.empty() ? Color::clear : Color(r.stops.front().color);
}

}
