/*
 * Draws the backdrop of the detached island: a sheen, glass over it and a fill on top, clipped to
 * the outline, with an optional glass edge and up to two shadows. The method body picks the
 * progress, either directly or through a function from the environment, and surface reads the
 * remaining environment. Between them, values turns progress and flags into plain numbers and
 * colours without touching the environment. As progress goes from 0 to 1, the look moves from bare
 * glass to a solid fill.
 */
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/IslandShellSurface.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

// The environment's settings win over the member when present, but neither gives native glass
// while glass effects are switched off.
bool DetachedIslandDockSurface::usesNativeGlass(const ui::Environment& env) const {
    const auto& settings = env.get<IslandSurfaceSettingsKey>();
    return (settings ? settings->usesNativeGlass : usesDockStyleIslandGlass) && env.get<GlassEffectEnabledEnvironmentKey>();
}

DetachedIslandDockSurface::Values DetachedIslandDockSurface::values(double progress, bool nativeGlass, bool glass,
                                                                   ui::ColorScheme scheme) const {
    Values v;
    const bool dark = scheme == ui::ColorScheme::dark;
    // NaN compares false both ways and would slip through clamp, so it is caught first. Any
    // non-finite progress counts as 1, the solid look.
    const double t = std::clamp(std::isfinite(progress) ? progress : 1.0, 0.0, 1.0);
    v.progress = t;
    v.usesNativeGlass = nativeGlass;
    v.baseColor = dark ? ui::Color::black : ui::Color(0.95, 0.96, 0.98);
    // Filled only for the crown gradient. surface picks the sheen by the same flag, so the two
    // conditions must stay alike.
    if (usesCrownGradient) v.sheenStops = topSheenStops(scheme, falloffLength, false);
    v.sheenFill = dark ? ui::Color::black.opacity(0.04) : ui::Color(0.96, 0.97, 0.99).opacity(0.07);
    if (dark) v.glassTint = ui::Color::black.opacity(0.12);
    // The glass drops to zero strength at the same threshold at which the fill turns solid and
    // covers it.
    v.glassStrength = t < 0.999 ? 1 : 0;
    // From 0.999 up the fill is solid. At 0.001 or below no branch runs and fill keeps its initial
    // value.
    if (t >= 0.999) {
        v.fill = FillLayer::solid;
    } else if (t > 0.001 && usesCrownGradient) {
        v.fill = FillLayer::gradient;
        GradientStops stops;
        for (const auto& s : IslandSurfaceBlend { t }.gradientStops(v.baseColor, false)) stops.push_back({ s.color, s.location });
        v.fillStops = compressStopsToTopBand(std::move(stops), falloffLength);
    } else if (t > 0.001) {
        v.fill = FillLayer::flat;
        // The two powers multiply to an exponent of 2.88, so the fill comes in late: a progress of
        // 0.5 gives an opacity of about 0.14.
        v.flatOpacity = std::pow(std::pow(t, 1.6), 1.8);
    }
    v.hasGlassEdge = glass;
    // Each branch sets exactly two shadows, the outer one first and the contact one second,
    // because surface reads them by index. Native glass is tested first, since glass is on in that
    // case too.
    if (nativeGlass) v.shadows = { Shadow { dark ? 0.38 : 0.22, 9, 10 }, Shadow { dark ? 0.16 : 0.08, 2, 2 } };
    else if (glass) v.shadows = { Shadow { dark ? 0.30 : 0.15, 10, 3 }, Shadow { 0, 2, 1.5 } };
    else v.shadows = { Shadow { dark ? 0.62 : 0.28, 11, 5 }, Shadow { dark ? 0.30 : 0.12, 2, 1.5 } };
    return v;
}

ui::View DetachedIslandDockSurface::surface(double progress, const ui::Environment& env) const {
    // The layout factor scales the height, shadow radii and offsets below; opacities do not depend
    // on it.
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    const Values v = values(progress, usesNativeGlass(env), glass, env.get<ui::ColorSchemeKey>());
    const auto gradient = [&](const GradientStops& stops) { return ui::LinearGradient { ui::Gradient(stops), gradientStartPoint, gradientEndPoint }; };

    ui::View sheen = usesCrownGradient ? ui::View(outline.fill(gradient(v.sheenStops))) : ui::View(outline.fill(v.sheenFill));
    ui::View glassLayer = SteadyGlass { .cornerRadius = cornerRadius, .tint = v.glassTint, .strength = v.glassStrength }.frame(
        ui::maxWidth(ui::infinity).height(scaled(renderedHeight, f)));
    ui::View fill;
    switch (v.fill) {
    case FillLayer::none: break;
    case FillLayer::solid: fill = outline.fill(v.baseColor); break;
    case FillLayer::gradient: fill = outline.fill(gradient(v.fillStops)); break;
    case FillLayer::flat: fill = outline.fill(v.baseColor.opacity(v.flatOpacity)); break;
    }
    // Later entries lie on top, so the fill covers the glass. The clip comes before the shadows,
    // which fall outside the outline and would otherwise be cut away.
    ui::View composed = ui::ZStack({ std::move(sheen), std::move(glassLayer), std::move(fill) }).clipShape(outline);
    if (v.hasGlassEdge)
        composed = std::move(composed).overlay(IslandGlassEdge { outline, v.progress, 0.62, 0.2, std::nullopt, gradientStartPoint, gradientEndPoint });
    const Shadow& outer = v.shadows[0];
    const Shadow& contact = v.shadows[1];
    if (outer.opacity > 0) composed = std::move(composed).shadow(ui::Color::black.opacity(outer.opacity), scaled(outer.radius, f), 0, scaled(outer.y, f));
    // A shadow that casts nothing takes no layer of its own.
    if (contact.opacity > 0)
        composed = std::move(composed).shadow(ui::Color::black.opacity(contact.opacity), scaled(contact.radius, f), 0, scaled(contact.y, f));
    // The backdrop is decoration only: it is hidden from accessibility and lets pointer events
    // pass to what lies behind.
    return std::move(composed).accessibilityHidden().allowsHitTesting(false);
}

ui::View DetachedIslandDockSurface::body(const ui::Environment& env) const {
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    const double base = baseProgress(glass);
    const auto& adaptive = env.get<DockSurfaceAdaptiveOpacityKey>();
    if (!adaptive) return surface(base, env);
    // The closure takes copies of this object and the environment, so it still works if the
    // adaptive function calls it after this method has returned. Whatever progress it passes is
    // clamped in values.
    return adaptive(base, glass, [self = *this, env](double progress) { return self.surface(progress, env); });
}

}
