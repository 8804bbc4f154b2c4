#include "Tarnwick/WindowShelf/EdgeDockWindowShelfSurface.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/IslandShellShape.hpp"
#include "Tarnwick/Island/IslandShellSurface.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

constexpr const char* edgeShelfDockStyleGlassKey = "tarnwick.usesDockStyleIslandGlass.v1";
constexpr double edgeShelfCornerRadius = 28;
constexpr double edgeShelfShoulderInset = 44;
constexpr double edgeShelfShoulderHeight = 45;

platform::AffineTransform edgeShelfOrientation(AppDockEdge edge, const Rect& r) {
    switch (edge) {
    case AppDockEdge::left: return { 0, 1, 1, 0, r.minX(), r.minY() };
    case AppDockEdge::right: return { 0, 1, -1, 0, r.maxX(), r.minY() };
    case AppDockEdge::bottom: break;
    }
    return { 1, 0, 0, -1, r.minX(), r.maxY() };
}

Rect edgeShelfBaseRect(AppDockEdge edge, const Rect& r) {
    return edge == AppDockEdge::bottom ? Rect(0, 0, r.width(), r.height()) : Rect(0, 0, r.height(), r.width());
}

}

platform::Path edgeOrientedPath(const ui::Shape& base, AppDockEdge edge, const Rect& rect) {
    return base.path(edgeShelfBaseRect(edge, rect)).transformed(edgeShelfOrientation(edge, rect));
}

ui::Shape edgeOrientedShape(ui::Shape base, AppDockEdge edge) {
    // Animating the base's numbers animates the turned shape.
    return ui::Shape(base.animatableData(), [base, edge](const Rect& rect, const std::vector<double>& data) {
        return edgeOrientedPath(base.withAnimatableData(data), edge, rect);
    });
}

EdgeDockWindowShelfGlassGeometry EdgeDockWindowShelfGlassGeometry::compute(AppDockEdge edge, Size bounds, double cornerRadius,
                                                                           double shoulderInset, double shoulderHeight) {
    EdgeDockWindowShelfGlassGeometry g;
    const double w = bounds.width, h = bounds.height;
    const double along = edge == AppDockEdge::bottom ? w : h;
    const double across = edge == AppDockEdge::bottom ? h : w;
    cornerRadius = std::max(cornerRadius, 0.0);
    shoulderInset = std::max(shoulderInset, 0.0);
    shoulderHeight = std::max(shoulderHeight, 0.0);
    const double half = std::min(along, across) / 2;
    g.radius = half >= 0 ? std::min(cornerRadius, half) : std::min(cornerRadius, 0.0);
    const double insetRoom = along / 2 - g.radius;
    const double heightRoom = across - g.radius;
    g.shoulderInset = insetRoom >= 0 ? std::min(shoulderInset, insetRoom) : std::min(shoulderInset, 0.0);
    g.shoulderHeight = heightRoom >= 0 ? std::min(shoulderHeight, heightRoom) : std::min(shoulderHeight, 0.0);
    g.capExtension = g.radius + 4;
    g.sideExtension = g.shoulderInset > 0.01 && g.shoulderHeight > 0.01 ? g.capExtension : 0;
    const double c = g.capExtension, s = g.sideExtension;
    switch (edge) {
    case AppDockEdge::left: g.hostFrame = Rect(-c, -s, w + c, h + 2 * s); break;
    case AppDockEdge::right: g.hostFrame = Rect(0, -s, w + c, h + 2 * s); break;
    case AppDockEdge::bottom: g.hostFrame = Rect(-s, -c, w + 2 * s, h + c); break;
    }
    return g;
}

bool EdgeDockWindowShelfSurface::storedDockStyleGlass() {
    auto& defaults = UserDefaults::standard();
    return defaults.object(edgeShelfDockStyleGlassKey) ? defaults.boolForKey(edgeShelfDockStyleGlassKey) : true;
}

ui::View EdgeDockWindowShelfSurface::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
    const auto& settings = env.get<IslandSurfaceSettingsKey>();
    const bool native = (settings ? settings->usesNativeGlass : storedDockStyleGlass()) && glass;
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const AppDockEdge at = edge;
    const double baseline = glass ? backgroundProgress : 1;

    const auto draw = [f, glass, native, scheme, at](double progress) {
        return ui::View(ui::GeometryReader([f, glass, native, scheme, at, progress](const ui::GeometryProxy& proxy) {
            const double depth = at == AppDockEdge::bottom ? proxy.size().height : proxy.size().width;
            const double h = std::max(1.0, f == 1 ? depth : depth / f);
            const ui::Shape shell = edgeOrientedShape(IslandShellShape { scaled(edgeShelfShoulderInset, f), scaled(edgeShelfShoulderHeight, f),
                                                                         scaled(edgeShelfCornerRadius, f) }
                                                          .shape(),
                                                      at);
            const ui::Shape rim = edgeOrientedShape(islandShellOutlineShape(IslandShellOutline { scaled(edgeShelfCornerRadius, f),
                                                                                                 scaled(edgeShelfShoulderInset, f),
                                                                                                 scaled(edgeShelfShoulderHeight, f) }),
                                                    at);
            // The detached dock's surface draws by the same rules; only its shape and falloff differ.
            const DetachedIslandDockSurface rules { .outline = shell, .falloffLength = h };
            const auto v = rules.values(progress, native, glass, scheme);
            const auto gradient = [](const GradientStops& stops) {
                return ui::LinearGradient { ui::Gradient(stops), ui::UnitPoint::top(), ui::UnitPoint::bottom() };
            };
            ui::View sheen = shell.fill(gradient(v.sheenStops));
            ui::View glassLayer = SteadyGlass { .cornerRadius = edgeShelfCornerRadius, .tint = v.glassTint, .strength = v.glassStrength };
            ui::View fill;
            if (v.fill == DetachedIslandDockSurface::FillLayer::solid) fill = shell.fill(v.baseColor);
            else if (v.fill == DetachedIslandDockSurface::FillLayer::gradient) fill = shell.fill(gradient(v.fillStops));
            ui::View composed = ui::ZStack({ std::move(sheen), std::move(glassLayer), std::move(fill) }).clipShape(shell);
            if (glass) composed = std::move(composed).overlay(IslandGlassEdge { rim, v.progress, 0.62, 0.2 });
            for (const auto& shadow : v.shadows)
                if (shadow.opacity > 0)
                    composed = std::move(composed).shadow(ui::Color::black.opacity(shadow.opacity), scaled(shadow.radius, f), 0, scaled(shadow.y, f));
            return composed;
        }));
    };
    ui::View content;
    const auto& adaptive = env.get<DockSurfaceAdaptiveOpacityKey>();
    if (adaptive) content = adaptive(baseline, glass, draw);
    else content = draw(baseline);
    return std::move(content).accessibilityHidden().allowsHitTesting(false);
}

}
