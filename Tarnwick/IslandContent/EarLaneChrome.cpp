/*
 * Draws the parts of a lane's controls: symbol, button plate and divider. Sizes are multiplied by
 * the layout factor from the environment, so they grow together, and the button style passes its
 * open state to a Plate that turns it into glass.
 */
#include "Tarnwick/IslandContent/EarLaneChrome.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View EarLaneGlyph::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The font and its square share both multipliers: scale 1.5 at factor 1 gives 18 pt in a 27 pt
    // square.
    return ui::Image::system(systemImage)
        .font(ui::Font::system(12 * scale * f, ui::Weight::semibold))
        .frame(ui::size(18 * scale * f, 18 * scale * f));
}

ui::View EarLaneButtonStyle::Plate::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    auto hovered = isHovered;
    // The glass ignores hits, leaving hover and presses to the content shape.
    return label.padding(ui::Edge::horizontal, 5 * f)
        .frame(ui::height(28 * f))
        .background(ui::View(SteadyGlass { .cornerRadius = 7, .style = ui::GlassStyle::regular, .isInteractive = true,
                                           .strength = glassStrength() })
                        .allowsHitTesting(false))
        .contentShape(ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous))
        .onHover([hovered](bool inside) { hovered.set(inside); });
}

EarLaneButtonStyle::operator ui::ButtonStyle() const {
    // Copies the style, since the returned function can outlive it.
    return [style = *this](const ui::ButtonStyleConfiguration& c) { return ui::View(style.makeBody(c)); };
}

ui::View EarLaneDivider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::RoundedRectangle(0.5 * f, ui::CornerStyle::continuous)
        .fill(ui::primary.opacity(0.22))
        .frame(ui::size(1 * f, 12 * f))
        .padding(ui::Edge::horizontal, 3 * f)
        .accessibilityHidden(true);
}

}
