/*
 * Draws the shelf's shared surfaces: strokes that stay crisp when scaled, animations made once and
 * reused, the empty row, card shadows and the backing of previews. Sizes are given in unscaled
 * points and multiplied by the island's layout factor. The views read that factor from the
 * environment when their body runs, while the shadow functions are handed a scale by their caller.
 * Opacities are not scaled.
 */
#include "Tarnwick/WindowShelf/WindowShelfSurfaces.hpp"

#include <algorithm>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

double windowShelfHairline(double width, const IslandLayoutScale& scale) {
    // At factor 1 the width is returned untouched, without rounding to pixels.
    if (scale.factor == 1) return width;
    // A display scale of zero or less would make the division below meaningless, so it counts as
    // 1.
    const double d = scale.displayScale > 0 ? scale.displayScale : 1;
    // Rounds in device pixels, then converts back to points. With width 1, factor 0.6 and display
    // scale 2, 1.2 pixels round to 1, giving 0.5 points; at factor 0.2 the 0.4 rounds to 0 and is
    // raised to one pixel, so the line never disappears.
    return std::max(1.0, roundHalfAwayFromZero(width * scale.factor * d)) / d;
}

const ui::Animation& windowShelfEaseOut() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const ui::Animation a = ui::Animation::easeOut(0.16);
    return a;
}

const ui::Animation& windowShelfQuickEaseOut() {
    static const ui::Animation a = ui::Animation::easeOut(0.14);
    return a;
}

const ui::Animation& windowShelfTimingCurve() {
    // The duration comes from the header's constant because the deck also sleeps for it before
    // trusting its edges; a literal here would let the two drift apart.
    static const ui::Animation a = ui::Animation::timingCurve(0.33, 1, 0.68, 1, windowShelfTimingCurveDuration);
    return a;
}

// The view layer's transitions carry no timing of their own: the change that inserts or removes the content
// sets it (0.2 s in, 0.12 s out, 0.1 s each under reduce motion).
ui::AnyTransition windowShelfFadeTransition(bool) { return ui::AnyTransition::opacity(); }

ui::View WindowShelfEmptyState::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views texts { ui::Text(ui::verbatim, title).font(ui::Font::system(scaled(12.5, f), ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.86)) };
    // An empty detail adds no view at all, so the title is centred alone without the stack's
    // spacing beneath it.
    if (!detail.empty())
        texts.push_back(ui::Text(ui::verbatim, detail)
                            .font(ui::Font::system(scaled(10.5, f)))
                            .foregroundStyle(ui::primary.opacity(0.52))
                            .lineLimit(2)
                            .fixedSize(false, true));
    ui::Views row {
        ui::Image::system(systemImage)
            .font(ui::Font::system(scaled(24, f), ui::Weight::medium))
            .foregroundStyle(ui::primary.opacity(0.42))
            .frame(ui::width(scaled(34, f))),
        ui::VStack(ui::HorizontalAlignment::leading, scaled(3, f), std::move(texts)),
        ui::Spacer(scaled(12, f)),
    };
    if (buttonLabel) {
        // The button's closure holds its own copy of the action, not this struct. An empty action
        // leaves a button that does nothing when pressed.
        const auto run = action;
        row.push_back(ui::View(ui::Button(ui::Text(ui::verbatim, *buttonLabel), [run] {
                          if (run) run();
                      }))
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::bordered())
                          .environment<ui::ControlSizeKey>(ui::ControlSize::small));
    }
    return ui::HStack(ui::VerticalAlignment::center, scaled(12, f), std::move(row))
        .padding(ui::Edge::horizontal, scaled(18, f))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

// The first shadow is the wide one and the second the tight one; lifting strengthens both but
// moves only the first. Scale 2 when lifted gives the first a radius of 18 and an offset of 8,
// still at opacity 0.25.
std::pair<WindowShelfShadow, WindowShelfShadow> windowShelfCardShadowValues(bool lifted, double s) {
    if (lifted) return { { 0.25, 9 * s, 4 * s }, { 0.10, 1.2 * s, 0.6 * s } };
    return { { 0.18, 7 * s, 3 * s }, { 0.08, 1.2 * s, 0.6 * s } };
}

ui::View windowShelfCardShadows(ui::View content, bool isLifted, double scale) {
    const auto [first, second] = windowShelfCardShadowValues(isLifted, scale);
    return content.shadow(ui::Color::black.opacity(first.opacity), first.radius, 0, first.y)
        .shadow(ui::Color::black.opacity(second.opacity), second.radius, 0, second.y);
}

namespace {

// A view of its own so that the scale, colour scheme and glass setting are read from the
// environment where the preview is shown.
struct WindowShelfPreviewSurfaceView {
    ui::View content;
    double cornerRadius;
    ui::View body(const ui::Environment& env) const {
        const auto scale = env.get<IslandLayoutScaleKey>();
        const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
        const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
        const ui::RoundedRectangle shape(scaled(cornerRadius, scale.factor), ui::CornerStyle::continuous);
        const ui::LinearGradient fill { ui::Gradient::colors({ ui::Color::white.opacity(dark ? 0.055 : 0.10), ui::Color::white.opacity(dark ? 0.025 : 0.05) }),
                                        ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing() };
        const SteadyGlass backing = dark ? SteadyGlass { .cornerRadius = cornerRadius, .style = ui::GlassStyle::regular, .tint = ui::Color::black.opacity(0.25) }
                                         : SteadyGlass { .cornerRadius = cornerRadius,
                                                         .style = ui::GlassStyle::clear,
                                                         .tint = ui::Color::gray(0.55, 0.22),
                                                         .flatFill = ui::Color::white };
        // The gradient lies over the glass and both lie behind the content, so neither tints the
        // picture.
        ui::View out = content.background(shape.fill(fill).background(ui::View(backing)));
        if (!glass) return out;
        const ui::LinearGradient highlight { ui::Gradient::colors({ ui::Color::white.opacity(dark ? 0.09 : 0.55), ui::Color::white.opacity(0) }),
                                             ui::UnitPoint::top(), ui::UnitPoint::bottom() };
        // The stroke fades to nothing at the bottom edge and takes no hits, leaving clicks to the
        // content under it.
        return out.overlay(shape.strokeBorder(highlight, windowShelfHairline(1, scale)).allowsHitTesting(false));
    }
};

}

ui::View windowShelfPreviewSurface(ui::View content, double cornerRadius) {
    return ui::View(WindowShelfPreviewSurfaceView { std::move(content), cornerRadius });
}

}
