#pragma once
#include <array>
#include <functional>
#include <optional>

#include "Tarnwick/Island/IslandSurfaceSheen.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// How deeper dock surfaces follow the island's adaptive opacity: draws `content` at the progress it derives
// from the baseline; none outside an island or edge dock that adapts. The presentation installs it.
struct DockSurfaceAdaptiveOpacityKey {
    using Value = std::function<ui::View(double baseline, bool isEnabled, std::function<ui::View(double)> content)>;
    static Value defaultValue() { return {}; }
};

// The surface behind a dock or panel shown apart from the island: a sheen, the glass, a fill as opaque as
// the background progress asks, the glass edge and two shadows, all clipped to `outline`. Lengths are
// unscaled; it never takes hits and is hidden from accessibility.
struct DetachedIslandDockSurface {
    ui::Shape outline;
    double cornerRadius { 21 };     // unscaled
    double renderedHeight { 0 };    // unscaled
    double backgroundProgress { 1 };  // 0 glass only, 1 opaque
    bool usesCrownGradient { true };
    ui::UnitPoint gradientStartPoint { ui::UnitPoint::top() };
    ui::UnitPoint gradientEndPoint { ui::UnitPoint::bottom() };
    double falloffLength { 0 };
    bool usesDockStyleIslandGlass { true };  // the user's setting where no surface settings are in the tree

    ui::View body(const ui::Environment& env) const;

    enum class FillLayer { none, solid, gradient, flat };
    struct Shadow {
        double opacity { 0 };
        double radius { 0 };  // unscaled, as y
        double y { 0 };
        bool operator==(const Shadow&) const = default;
    };
    // What the surface draws at progress `t` (clamped) with these switches.
    struct Values {
        double progress { 0 };
        bool usesNativeGlass { false };
        ui::Color baseColor {};
        GradientStops sheenStops {};  // with the crown gradient
        ui::Color sheenFill {};       // without it
        std::optional<ui::Color> glassTint {};
        double glassStrength { 1 };
        FillLayer fill { FillLayer::none };
        GradientStops fillStops {};  // the gradient fill
        double flatOpacity { 0 };    // the flat fill without the crown gradient
        bool hasGlassEdge { false };
        std::array<Shadow, 2> shadows {};  // outer, then contact
    };
    Values values(double progress, bool usesNativeGlass, bool glassEffectEnabled, ui::ColorScheme scheme) const;
    // The native-glass choice and the base progress the environment gives.
    bool usesNativeGlass(const ui::Environment& env) const;
    double baseProgress(bool glassEffectEnabled) const { return glassEffectEnabled ? backgroundProgress : 1; }

private:
    ui::View surface(double progress, const ui::Environment& env) const;
};

}
