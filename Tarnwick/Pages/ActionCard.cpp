/*
 * Builds a selectable card and a minutes stepper at the layout factor found in the environment.
 * Text, frames and shapes are multiplied by that factor here, while hairlines go through
 * islandHairline, which rounds them to device pixels. The card keeps nothing but its hover state
 * and leaves selection to its owner, who learns of a tap through onTap. The stepper owns no value
 * either: it reads and writes the minutes through its binding and keeps its steps within the
 * bounds.
 */
#include "Tarnwick/Pages/ActionCard.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

#include <cmath>

#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

namespace {
using Kind = TileAction::Kind;
}

double islandHairline(double points, const IslandLayoutScale& scale) {
    if (scale.factor == 1) return points;
    // The lower limit keeps thin lines visible: half a point at factor 0.8 and display scale 1 is
    // 0.4 pixels, which would round to none.
    const double pixels = std::max(1.0, std::round(points * scale.factor * scale.displayScale));
    return pixels / scale.displayScale;
}

ui::View ActionCard::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    // A custom label replaces the kind's short label whenever it is set, even to an empty string.
    const ui::View caption = ui::Text(customLabel.value_or(std::string(TileAction::shortLabel(kind))))
                                 .font(ui::Font::system(scaled(13, f), ui::Weight::medium))
                                 .foregroundStyle(ui::primary.opacity(isSelected ? 1.0 : 0.82))
                                 .lineLimit(1)
                                 .truncation(ui::Truncation::tail)
                                 // A label a little wider than the card's room ("Low Power", "Passwords" in this
                                 // desktop's font) tightens and shrinks a little rather than lose its end.
                                 .allowsTightening(true)
                                 .minimumScaleFactor(0.85)
                                 .layoutPriority(1);
    ui::View icon;
    // The chevron takes the symbol's place in the same 16-point slot, so the caption has equal
    // room either way.
    if (showsMenuChevron) {
        icon = ui::Image::system("chevron.up.chevron.down")
                   .font(ui::Font::system(scaled(9.5, f), ui::Weight::semibold))
                   .foregroundStyle(ui::primary.opacity(0.55));
    } else {
        icon = ActionSymbolView {
            .name = std::string(TileAction::defaultSystemImage(kind)),
            .size = 13.5,
            .tint = isSelected ? accent : ui::hierarchicalColor(0, scheme).multipliedAlpha(0.55),
            .style = ActionIconStyle::current,
            .usesBluetoothLogo = kind == Kind::openBluetoothPanel,
        };
    }
    const ui::RoundedRectangle shape(scaled(cornerRadius, f), ui::CornerStyle::continuous);
    // The glass gets its radius in unscaled points, while the shape carries the scaled one. At
    // rest an unselected card has a fill of opacity 0 instead of no fill, so the hover animation
    // has something to fade.
    const ui::View background = isSelected
        ? ui::View(SteadyGlass { .cornerRadius = cornerRadius, .isInteractive = true, .strength = 1 })
        : ui::View(shape.fill(ui::primary.opacity(isHovering.get() ? 0.06 : 0)));
    // The unlimited width lets cards share a row evenly, and the content shape makes the whole
    // rounded area clickable, including the parts where nothing is drawn.
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, 6 * f, { caption, icon.frame(ui::width(scaled(16, f))) })
                               .padding(ui::Edge::horizontal, scaled(7, f))
                               .frame(ui::maxWidth(ui::infinity).minHeight(scaled(height, f)))
                               .background(background)
                               .contentShape(shape);
    // The hover callback holds its own copy of the state handle and not this card, which may be
    // gone when the pointer moves.
    const auto hovering = isHovering;
    ui::View card = ui::Button(label, onTap)
                        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                        .onHover([hovering](bool inside) { hovering.set(inside); })
                        .animation(ui::Animation::easeOut(0.12), isHovering.get())
                        .animation(ui::Animation::easeOut(0.16), isSelected)
                        .accessibilityHint(std::string(TileAction::subtitle(kind)));
    if (isSelected) card = card.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    return card;
}

ui::View DurationStepper::body(const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    // The frame and rectangular content shape make the whole 30 by 32 cell clickable, not just the
    // thin glyph.
    const auto button = [&](const char* symbol, bool enabled, std::function<void()> action) {
        const ui::View glyph = ui::Image::system(symbol)
                                   .font(ui::Font::system(scaled(10, f), ui::Weight::bold))
                                   .foregroundStyle(ui::primary.opacity(enabled ? 0.75 : 0.25))
                                   .frame(ui::size(scaled(30, f), scaled(32, f)))
                                   .contentShape(ui::Rectangle());
        return ui::View(ui::Button(glyph, std::move(action)))
            .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
            .disabled(!enabled)
            .accessibilityLabel(symbol == std::string("minus") ? "Decrease" : "Increase");
    };
    const auto divider = [&] {
        // The two opacities multiply, 0.1 by 0.4, to a line of about 4 percent.
        return ui::View(ui::Rectangle().fill(ui::primary.opacity(0.1))).frame(ui::width(islandHairline(1, scale)).height(scaled(18, f))).opacity(0.4);
    };
    // The button actions run after this body has returned, so they hold a copy of the stepper. Its
    // binding still leads to the owner's minutes.
    const DurationStepper self = *this;
    // Equal-width digits and a minimum width keep the plus button in place when 9 becomes 10.
    const ui::View value = ui::Text(std::to_string(minutes.get()) + " min")
                               .font(ui::Font::system(scaled(12, f), ui::Weight::medium).monospacedDigit())
                               .foregroundStyle(ui::primary)
                               .frame(ui::minWidth(scaled(64, f)));
    const ui::RoundedRectangle shape(8 * (f == 1 ? 1 : f), ui::CornerStyle::continuous);
    // At a bound the matching button is disabled, and decrease and increase clamp as well, so a
    // step does not pass it. The border drawn on top lets clicks through to the buttons.
    return ui::HStack(ui::VerticalAlignment::center, 0,
                      { button("minus", canDecrease(), [self] { self.decrease(); }), divider(), value, divider(),
                        button("plus", canIncrease(), [self] { self.increase(); }) })
        .frame(ui::height(scaled(32, f)))
        .background(ui::View(SteadyGlass { .cornerRadius = 8, .isInteractive = false, .strength = 1 }))
        .background(shape.fill(ui::primary.opacity(0.05)))
        .overlay(ui::View(shape.stroke(ui::secondary.opacity(0.22), islandHairline(0.5, scale))).allowsHitTesting(false))
        .fixedSize();
}

}
