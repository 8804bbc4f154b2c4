/*
 * Draws the shared pieces of the coach cards: the card's background and border, a thin progress
 * bar and a symbol tile, coloured from the setup theme. The accent gradient feeds both card and
 * bar, while the tile passes the deeper button gradient through the same private helper. Each body
 * reads the layout factor from the environment and puts its sizes through it, so no view stores a
 * scale.
 */
#include "Tarnwick/Learning/IslandCoachCard.hpp"

#include <algorithm>

#include "Tarnwick/Settings/SettingsPalette.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"

namespace tarnwick {

namespace {

ui::LinearGradient coachGradient(const std::array<ui::Color, 3>& colors, double opacity, ui::UnitPoint start, ui::UnitPoint end) {
    return ui::LinearGradient { ui::Gradient::colors({ colors[0].opacity(opacity), colors[1].opacity(opacity), colors[2].opacity(opacity) }),
                                start, end };
}

}

ui::LinearGradient coachAccent(double opacity, ui::UnitPoint start, ui::UnitPoint end) {
    return coachGradient(setupAccentGradient(), opacity, start, end);
}

ui::HierarchicalStyle coachSecondaryInk(ui::ColorScheme scheme) { return setupSecondaryText(scheme); }

double coachHairline(double points, const IslandLayoutScale& scale) { return settingsPixelLine(points, scale); }

ui::View IslandCoachCard::body(const ui::Environment& env) const {
    const auto& pt = env.get<IslandLayoutScaleKey>();
    const bool dark = scheme == ui::ColorScheme::dark;
    const ui::RoundedRectangle shape(scaled(16, pt.factor), ui::CornerStyle::continuous);
    const ui::View solid = dark ? shape.fill(ui::primary.opacity(0.07)) : shape.fill(ui::Color::white.opacity(0.62));
    const ui::View tint = shape.fill(coachAccent(dark ? 0.10 : 0.07, ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing()));
    const ui::StrokeStyle line { .lineWidth = coachHairline(1, pt), .cap = ui::LineCap::butt, .join = ui::LineJoin::miter };
    // Both layers ignore hits, so clicks reach the content. The border is drawn inside the shape
    // and adds no size.
    return content.background(ui::ZStack({ solid, tint }).allowsHitTesting(false))
        .overlay(shape.strokeBorder(coachAccent(0.45), line).allowsHitTesting(false));
}

double IslandCoachProgressBar::fillWidth(double offered, double factor, double fraction) {
    // The 4-point floor equals the bar's height, so the stub is a round dot. At factor 1 with 200
    // points offered, a fraction of 0.25 gives 50, while 0.01 gives 2 and is raised to 4; a
    // fraction of 1.3 counts as 1.
    return std::max(unscaled(offered, factor) * std::clamp(fraction, 0.0, 1.0), 4.0);
}

ui::View IslandCoachProgressBar::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    // Copied to a local because the closure below may run after this body returns; naming the
    // member there would capture `this` instead of the value.
    const double share = fraction;
    const ui::Capsule capsule(ui::CornerStyle::continuous);
    return ui::GeometryReader([=](const ui::GeometryProxy& proxy) {
               const double fill = scaled(fillWidth(proxy.size().width, f, share), f);
               return ui::ZStack(ui::Alignment::leading,
                                 { capsule.fill(ui::primary.opacity(dark ? 0.10 : 0.08)),
                                   capsule.fill(coachAccent()).frame(ui::width(fill)).accessibilityIdentifier("coach.progress.fill") })
                   .frame(ui::size(proxy.size().width, scaled(4, f)), ui::Alignment::leading);
           })
        .frame(ui::height(scaled(4, f)))
        .animation(ui::Animation::spring(0.45, 0.8), fraction)
        .accessibilityHidden();
}

ui::View IslandCoachIconTile::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // Symbol size and corner radius follow from the scaled side, so the tile keeps its
    // proportions: a side of 20 gives an 8.8-point symbol and 5.6-point corners.
    const double side = scaled(size, f);
    const auto& deep = setupButtonGradient();
    // A changed symbol fades in over the old one, as a replacement.
    const ui::View symbol = ui::Image::system(systemImage)
                                .font(ui::Font::system(0.44 * side, ui::Weight::semibold))
                                .foregroundStyle(ui::Color::white)
                                .id(systemImage)
                                .transition(ui::AnyTransition::opacity());
    return ui::RoundedRectangle(0.28 * side, ui::CornerStyle::continuous)
        .fill(coachGradient(deep, 1, ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing()))
        .frame(ui::size(side, side))
        .overlay(symbol)
        .shadow(deep[1].opacity(0.35), scaled(6, f), 0, scaled(2, f))
        .accessibilityHidden();
}

}
