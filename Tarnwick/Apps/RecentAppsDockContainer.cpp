/*
 * Builds the shared frame of a detached dock from centred layers: the surface, an optional
 * highlight ring and the content on top. The body takes unscaled rectangles from the geometry
 * step, multiplies them by the layout scale, and lets one activity test choose between full size
 * and the idle look. The activity state is reached through a raw pointer: it is read while drawing
 * and reset when the dock disappears. A separate button style passes press changes on to a
 * callback.
 */
#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"

#include <cmath>

#include "Tarnwick/EdgeDock/DetachedDockActivityState.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

RecentAppsDockContainer::Geometry RecentAppsDockContainer::geometry(Size size, bool isMenu, RecentAppsDockOrientation orientation) {
    // Outside a menu the surface stays 84 thick whatever the size's height, while the content
    // keeps the full height. A horizontal 360 by 96 dock gets a 360 by 84 surface and a 366 by 90
    // ring; a vertical one swaps each pair.
    const double thickness = isMenu ? size.height : 84;
    Geometry g;
    if (isVertical(orientation)) {
        g.surface = { thickness, size.width };
        g.content = { size.height, size.width };
    } else {
        g.surface = { size.width, thickness };
        g.content = size;
    }
    g.ring = { g.surface.width + 6, g.surface.height + 6 };
    return g;
}

double RecentAppsDockContainer::ringLineWidth(bool active, const IslandLayoutScale& scale) {
    const double w = active ? 1.5 : 3.75;
    if (scale.factor == 1) return w;
    // A zero, negative or non-finite display scale counts as 1, which keeps the division defined.
    // At factor 0.8 and display scale 2 the active width is 1.5 * 0.8 * 2 = 2.4, rounded to 2
    // pixels, so 1 is returned.
    const double d = scale.displayScale > 0 && std::isfinite(scale.displayScale) ? scale.displayScale : 1;
    return std::max(1.0, std::round(w * scale.factor * d)) / d;
}

bool RecentAppsDockContainer::isDrawnActive() const {
    return isMenu || keepsExpanded || (activityState && activityState->isActive.get());
}

ui::View RecentAppsDockContainer::body(const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool active = isDrawnActive();
    const Geometry g = geometry(size, isMenu, orientation);
    const auto scaled = [f](Size s) { return ui::size(s.width * f, s.height * f); };

    ui::Views layers;
    layers.push_back(ui::View(DetachedIslandDockSurface { .outline = ui::RoundedRectangle(26 * f, ui::CornerStyle::continuous),
                                                          .cornerRadius = 26,
                                                          .renderedHeight = g.surface.height,
                                                          .backgroundProgress = backgroundProgress,
                                                          .usesCrownGradient = true,
                                                          .gradientStartPoint = ui::UnitPoint::top(),
                                                          .gradientEndPoint = ui::UnitPoint::bottom(),
                                                          .falloffLength = g.surface.height })
                         .frame(scaled(g.surface))
                         .allowsHitTesting(false));
    if (isHighlighted) {
        // Radius 29 is the surface's 26 plus the 3 by which the ring stands out on each side, so
        // the corners stay concentric.
        const ui::Shape ring = ui::RoundedRectangle(29 * f, ui::CornerStyle::continuous);
        layers.push_back(ring.fill(highlightColor().opacity(0.1))
                             .overlay(ring.strokeBorder(highlightColor().opacity(0.85), ringLineWidth(active, scale)))
                             .frame(scaled(g.ring))
                             .allowsHitTesting(false)
                             .accessibilityHidden());
    }
    layers.push_back(content.frame(scaled(g.content)).clipShape(ui::RoundedRectangle(26 * f, ui::CornerStyle::continuous)));

    auto* state = activityState;
    return ui::View(ui::ZStack(std::move(layers)))
        .frame(scaled(g.content))
        .scaleEffect(active ? 1.0 : idleScale, ui::UnitPoint::top())
        .opacity(active ? 1.0 : idleOpacity)
        .animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::easeOut(0.18)), active)
        .animation(reduceMotion || !animatesSizeChanges ? std::nullopt : std::optional(ui::Animation::timingCurve(0.33, 1.0, 0.68, 1.0, 0.34)),
                   std::pair(size.width, size.height))
        .onDisappear([state] {
            // This handler keeps the raw pointer, so the state must outlive the view. Cancelling
            // the timer and clearing the press flags leaves no half-finished press behind;
            // isActive is written only when it is set.
            if (!state) return;
            state->cancelIdleTimer();
            state->isHoldingPress = false;
            state->wasPressed = false;
            if (state->isActive.get()) state->isActive = false;
        });
}

ui::ButtonStyle recentAppsDockPressReportingButtonStyle(std::function<void(bool)> onPressingChanged) {
    return [onPressingChanged](const ui::ButtonStyleConfiguration& configuration) {
        return configuration.label.onChange(configuration.isPressed, [onPressingChanged](const bool&, const bool& pressed) {
            if (onPressingChanged) onPressingChanged(pressed);
        });
    };
}

}
