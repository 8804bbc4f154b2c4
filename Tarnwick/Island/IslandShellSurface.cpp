/*
 * Draws the island's body in two stages: a pure step turns the inputs, glass switch and colour
 * scheme into colours, stops, a layer choice and shadows, and the body step stacks views from
 * them. Two stackings exist, one for dock-style glass and one for merged glass. Derived values
 * stay unscaled; the layout factor is applied while the views are built. The rim hands its stroke
 * to the edge view, which picks its colours and keeps its width on the pixel grid.
 */
#include "Tarnwick/Island/IslandShellSurface.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Island/IslandMergedGlass.hpp"
#include "Tarnwick/Island/IslandShellShape.hpp"
#include "Tarnwick/Island/IslandDockGlassBackdrop.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/KeptScaleEffect.hpp"

namespace tarnwick {

namespace {

ui::LinearGradient topToBottom(const GradientStops& stops) { return { ui::Gradient(stops), ui::UnitPoint::top(), ui::UnitPoint::bottom() }; }

}

// D is the notch's share of the shell, and the later stops divide what remains below it. A notch
// of 32 in a shell of 128 gives D = 0.25 and, in light mode, a = 0.565 and b = 0.82. A notch as
// tall as the shell puts all but the first stop at 1.
GradientStops IslandShellSurface::notchSheenStops(ui::ColorScheme scheme, double notchHeight, double shellHeight) {
    const bool dark = scheme == ui::ColorScheme::dark;
    const ui::Color sheen = dark ? ui::Color::black : ui::Color(0.96, 0.97, 0.99);
    const double D = std::min(notchHeight / std::max(1.0, shellHeight), 1.0);
    const double a = D + (1 - D) * (dark ? 0.38 : 0.42);
    const double b = D + (1 - D) * (dark ? 0.72 : 0.76);
    const double top = dark ? 0.48 : 0.2;
    return { { sheen.rgba.multipliedAlpha(top), 0 }, { sheen.rgba.multipliedAlpha(top), D },
             { sheen.rgba.multipliedAlpha(dark ? 0.1 : 0.14), a }, { sheen.rgba.multipliedAlpha(dark ? 0.06 : 0.1), b },
             { sheen.rgba.multipliedAlpha(dark ? 0.04 : 0.07), 1 } };
}

// Works in unscaled points and scales just the radii at the end. R is the radius of a circle whose
// arc spans the layer's width and rises by u in the middle. A 400 by 200 layer at factor 1 has u =
// 16, R = 1258 and a centre at 7.25 layer heights, far below the layer, so the arcs look nearly
// flat.
ui::RadialGradient IslandShellSurface::archedFill(const GradientStops& blendStops, Size layer, double f) {
    const double W = layer.width / f;
    double Hc = layer.height / f;
    if (Hc <= 1) Hc = 1;
    double a = 0.5 * W;
    if (a <= 1) a = 1;
    const double u = std::min(0.08 * Hc, 20.0);
    const double R = (a * a + u * u) / (2 * u);
    GradientStops reversed;
    // Radius grows from the bottom edge upwards while the stops run from the top down, so each
    // location is mirrored. Walking backwards keeps the new locations ascending.
    for (auto it = blendStops.rbegin(); it != blendStops.rend(); ++it) reversed.push_back({ it->color, 1 - it->location });
    return { ui::Gradient(reversed), { 0.5, (Hc + R - u / 2) / Hc }, R * f, (Hc + R) * f };
}

IslandShellSurface::Values IslandShellSurface::values(bool glass, ui::ColorScheme scheme) const {
    Values v;
    // With glass off the progress counts as 1 whatever was asked, which selects the solid layer.
    const double p = glass ? backgroundProgress : 1;
    // A NaN progress fails the comparison and becomes 0, so the blend below receives a value
    // within 0 to 1.
    v.progress = p > 0 ? std::min(p, 1.0) : 0;
    v.dockGlass = glass && usesDockStyleGlass;
    v.dark = scheme == ui::ColorScheme::dark;
    v.solidColor = v.dark ? ui::Color::black : ui::Color(0.95, 0.96, 0.98);
    // Uses the same limit as the solid layer below: once that layer covers the shell, the glass
    // behind it gets no strength.
    v.glassStrength = v.progress >= 0.999 ? 0 : 1;
    if (v.dark) v.glassTint = ui::Color::black.opacity(0.12);
    v.sheenStops = v.dockGlass ? topSheenStops(scheme, shellHeight, false) : notchSheenStops(scheme, notchHeight, shellHeight);
    // One flag picks both the opacity profile and the arched layer, so the two must stay paired:
    // the arched fill is used only with first-profile stops.
    const bool firstProfile = isExpanded && v.dockGlass && v.dark;
    for (const auto& s : IslandSurfaceBlend { v.progress }.gradientStops(v.solidColor, firstProfile)) v.blendStops.push_back({ s.color, s.location });
    if (v.progress >= 0.999) v.progressLayer = ProgressLayer::solid;
    else if (v.progress > 0.001) v.progressLayer = firstProfile ? ProgressLayer::archedFill : ProgressLayer::gradient;
    if (v.dockGlass) {
        const double o1 = 1.15 * (isExpanded ? (v.dark ? 0.42 : 0.24) : (v.dark ? 0.38 : 0.22));
        v.shadows = { Shadow { o1, isExpanded ? 12.0 : 9.0, isExpanded ? 12.0 : 10.0 }, Shadow { v.dark ? 0.16 : 0.08, 2, 2 } };
    } else {
        // Zero opacities let the body leave out both shadows. With glass off this branch is the
        // one taken, since dock style needs glass.
        v.shadows = { Shadow { 0, isExpanded ? 12.0 : 9.0, isExpanded ? 12.0 : 10.0 }, Shadow { 0, 2, 2 } };
    }
    return v;
}

ui::View IslandShellSurface::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    const Values v = values(glass, scheme);
    // Lengths are multiplied by the factor here and again for the backdrops and the rim from the
    // unscaled fields; scaling this shape a second time would part it from them.
    const ui::Shape shell = IslandShellShape { shoulderInset * f, shoulderHeight * f, bottomCornerRadius * f }.shape();

    ui::View progressLayer;
    switch (v.progressLayer) {
    case ProgressLayer::none: break;
    case ProgressLayer::solid: progressLayer = shell.fill(v.solidColor); break;
    case ProgressLayer::gradient: progressLayer = shell.fill(topToBottom(v.blendStops)); break;
    case ProgressLayer::archedFill:
        // The proxy reports the laid-out, scaled size, which is what archedFill expects along with
        // the factor.
        progressLayer = ui::GeometryReader([shell, stops = v.blendStops, f](const ui::GeometryProxy& proxy) {
            return ui::View(shell.fill(archedFill(stops, proxy.size(), f)));
        });
        break;
    }

    IslandShellRim rim { bottomCornerRadius * f, shoulderInset * f, shoulderHeight * f, v.progress };
    ui::View rimGroup;
    if (v.dockGlass && v.dark) {
        rim.stops = GradientStops { { ui::Color::white.opacity(0.08), 0 }, { ui::Color::clear, 0.35 }, { ui::Color::black.opacity(0.22), 1 } };
        // A stroke straddles its outline, so clipping to the shell removes the part that would
        // fall outside the body.
        rimGroup = rim.clipShape(shell);
    } else {
        rimGroup = rim;
    }

    ui::View composed;
    if (v.dockGlass) {
        composed = ui::ZStack({
                                  IslandDockGlassBackdrop { bottomCornerRadius * f, shoulderInset * f, shoulderHeight * f, v.glassStrength, v.glassTint }
                                      .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)),
                                  shell.fill(topToBottom(v.sheenStops)),
                                  progressLayer,
                              })
                       .clipShape(shell)
                       .overlay(rimGroup);
    } else {
        composed = ui::ZStack({
            shell.fill(topToBottom(v.sheenStops)),
            IslandMergedGlassBackdrop { bottomCornerRadius * f, shoulderInset * f, shoulderHeight * f, f, v.glassStrength, v.glassTint, false }
                .clipShape(shell),
            progressLayer,
            glass ? rimGroup : ui::View(),
        });
    }
    const Shadow& s1 = v.shadows[0];
    const Shadow& s2 = v.shadows[1];
    // Shadows that cast nothing take no layers of their own: one layer keeps the surface, which an opacity
    // change draws again on every frame.
    if (s1.opacity <= 0 && s2.opacity <= 0) return composed.compositingGroup().allowsHitTesting(false);
    return composed.shadow(ui::Color::black.opacity(s1.opacity), s1.radius * f, 0, s1.y * f)
        .shadow(ui::Color::black.opacity(s2.opacity), s2.radius * f, 0, s2.y * f)
        .allowsHitTesting(false);
}

// At factor 1.25 on a display of scale 2, a width of 0.62 comes to 1.55 pixels, rounds to 2 and is
// returned as 1 point. At factor 1 the 0.62 is returned untouched, even though it is no whole
// pixel count.
double IslandGlassEdge::strokeWidth(double lineWidth, double factor, double displayScale) {
    if (factor == 1) return lineWidth;
    return std::max(1.0, roundHalfAwayFromZero(factor * lineWidth * displayScale)) / displayScale;
}

ui::View IslandGlassEdge::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    // Stops given by the owner win; otherwise the scheme's two edge colours are used.
    const ui::Gradient gradient = stops ? ui::Gradient(*stops) : [&] {
        const auto colors = shellEdgeColors(env.get<ui::ColorSchemeKey>());
        return ui::Gradient::colors({ colors[0], colors[1] });
    }();
    const ui::View line = outline.stroke(ui::LinearGradient { gradient, startPoint, endPoint }, strokeWidth(lineWidth, scale.factor, scale.displayScale));
    // Where the softening shows no pixel (up to two pixels a point), no layer of the panel's size for it.
    return ui::fadingBlur(line, blurRadius * scale.factor)
        .opacity(1 - 0.25 * solidAmount)
        .accessibilityHidden()
        .allowsHitTesting(false);
}

// The outline's lengths arrive scaled, but line width and blur go in unscaled, because the edge
// applies the factor to those two itself. Passing scaled ones would apply it twice.
IslandGlassEdge IslandShellRim::edge() const {
    return IslandGlassEdge { islandShellOutlineShape({ cornerRadius, shoulderInset, shoulderHeight }), solidAmount, lineWidth, blurRadius,
                             stops, ui::UnitPoint::top(), ui::UnitPoint::bottom() };
}

}
