#pragma once
#include <array>
#include <optional>

#include "Tarnwick/Island/IslandSurfaceSheen.hpp"
#include "UI/Shape.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The island's body behind its content: the tinted shell, the glass seen through it, a layer as opaque as
// the background progress asks, the light rim and, with dock-style glass, two soft shadows. Lengths are
// unscaled points; the surface applies the layout factor itself. It never takes hits.
struct IslandShellSurface {
    double backgroundProgress { 0 };  // 0 no background layer, 1 fully solid
    bool usesDockStyleGlass { false };
    double shellHeight { 0 };
    double notchHeight { 0 };
    double bottomCornerRadius { 0 };
    double shoulderInset { 0 };
    double shoulderHeight { 0 };
    bool isExpanded { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    // Compared, so the surface that stands in for it behind glass is not evaluated again as its opacity changes.
    bool operator==(const IslandShellSurface&) const = default;

    enum class ProgressLayer { none, solid, gradient, archedFill };
    struct Shadow {
        double opacity { 0 };
        double radius { 0 };
        double y { 0 };
        bool operator==(const Shadow&) const = default;
    };
    // What the surface derives from its inputs, the glass switch and the colour scheme.
    struct Values {
        double progress { 0 };
        bool dockGlass { false };
        bool dark { false };
        ui::Color solidColor {};
        double glassStrength { 1 };
        std::optional<ui::Color> glassTint {};
        GradientStops sheenStops {};
        GradientStops blendStops {};
        ProgressLayer progressLayer { ProgressLayer::none };
        std::array<Shadow, 2> shadows {};  // unscaled
    };
    Values values(bool glassEffectEnabled, ui::ColorScheme scheme) const;

    // The five sheen stops of the merged style, the notch band holding the top opacity.
    static GradientStops notchSheenStops(ui::ColorScheme scheme, double notchHeight, double shellHeight);
    // The arched fill of a layer `layer` large (scaled) at factor `f`: arcs that bow upwards.
    static ui::RadialGradient archedFill(const GradientStops& blendStops, Size layer, double f);
};

// A thin gradient stroke along an outline, kept on whole device pixels when the island is scaled.
struct IslandGlassEdge {
    ui::Shape outline;
    double solidAmount { 0 };
    double lineWidth { 1 };
    double blurRadius { 0 };
    std::optional<GradientStops> stops {};
    ui::UnitPoint startPoint { ui::UnitPoint::top() };
    ui::UnitPoint endPoint { ui::UnitPoint::bottom() };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // `lineWidth` at factor 1; otherwise f × lineWidth on whole device pixels (halves away from zero), at
    // least one.
    static double strokeWidth(double lineWidth, double factor, double displayScale);
};

// The light rim along the shell's shoulders, sides and bottom.
struct IslandShellRim {
    double cornerRadius { 0 };  // already scaled, as the two below
    double shoulderInset { 0 };
    double shoulderHeight { 0 };
    double solidAmount { 0 };
    std::optional<GradientStops> stops {};

    static constexpr double lineWidth = 0.62;
    static constexpr double blurRadius = 0.2;
    IslandGlassEdge edge() const;
    ui::View body(const ui::Environment& env) const { return edge(); }
    TARNWICK_VIEW_MODIFIERS
};

}
