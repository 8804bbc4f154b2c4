/*
 * Draws one quick action as a symbol over its label and decides what a click on it does. The body
 * reads the layout factor and colour scheme from the environment, picks a set of base lengths and
 * scales them. Editing mode steers the rest: it swaps the click's effect and the help text, adds a
 * badge and stops the hover growth.
 */
#include "Tarnwick/IslandContent/QuickActionTileButton.hpp"

#include "Tarnwick/IslandContent/TileButton.hpp"
#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/SymbolTable.hpp"

namespace tarnwick {

namespace {
}

// Editing wins outright, so the action cannot run by accident while entries are being hidden or
// shown. Both closures may be empty, and calling an empty std::function throws, hence the tests.
void QuickActionTileButton::activate() const {
    if (isEditing) {
        if (onToggleHide) onToggleHide();
    } else if (item.action) {
        item.action();
    }
}

std::string QuickActionTileButton::help() const {
    if (!isEditing) return item.label;
    return (isHidden ? "Show " : "Hide ") + item.label;
}

// The heights are sums: symbol frame, spacing, the 16-point title and twice the 7-point vertical
// padding. Compact gives 30 + 4 + 16 + 14 = 64, regular 34 + 6 + 16 + 14 = 70, so changing one
// length means changing the height too.
QuickActionTileButton::Metrics QuickActionTileButton::metrics(bool compact) {
    if (compact) return { 4, 24, 30, 11.5, 64 };
    return { 6, 26, 34, 12.5, 70 };
}

ui::View QuickActionTileButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const Metrics m = metrics(isCompact);
    const bool hovered = isHovered.get();
    const ui::View symbol = ui::Image::system(item.systemImage)
                                .font(ui::Font::system(scaled(m.symbolSize, f), ui::Weight::semibold))
                                .foregroundStyle(item.tint.opacity(hovered ? 1.0 : 0.92))
                                .frame(ui::size(scaled(m.symbolFrame, f), scaled(m.symbolFrame, f)));
    const ui::View title = ui::Text(ui::verbatim, item.label)
                               .font(ui::Font::system(scaled(m.labelSize, f), ui::Weight::regular))
                               .foregroundStyle(ui::primary.opacity(0.92))
                               .lineLimit(1)
                               .minimumScaleFactor(0.82)
                               .frame(ui::height(scaled(16, f)));
    ui::View label = ui::VStack(ui::HorizontalAlignment::center, scaled(m.spacing, f), { tileIconShadow(symbol, true, scheme, f), title })
                         .padding(ui::Edge::vertical, scaled(7, f))
                         .padding(ui::Edge::horizontal, scaled(5, f))
                         .frame(ui::maxWidth(ui::infinity))
                         .frame(ui::height(scaled(m.height, f)))
                         .opacity(isEditing && isHidden ? 0.4 : 1.0);
    if (isEditing) {
        const std::string name = isHidden ? "plus.circle.fill" : "minus.circle.fill";
        const platform::Color back = isHidden ? platform::Color(ui::Color::green) : platform::Color(ui::Color::red);
        const ui::View badge = ui::Image::system(name)
                                   .font(ui::Font::system(scaled(16, f), ui::Weight::bold))
                                   .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::palette)
                                   .environment<ui::SymbolPaletteKey>({ platform::Paint(platform::Color(ui::Color::white)), platform::Paint(back) })
                                   .padding(scaled(5, f));
        // Laid on after the 0.4 opacity, so the badge of a hidden entry keeps its full strength.
        label = label.overlay(badge, ui::Alignment::topLeading);
    }
    const bool grows = hovered && !isEditing;
    // The click closure holds its own copy, so it does not depend on this view value still
    // existing when the click comes.
    const auto self = *this;
    return ui::View(ui::Button(label, [self] { self.activate(); }))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .scaleEffect(grows ? 1.08 : 1.0)
        .brightness(grows ? 0.06 : 0)
        .animation(tileHoverSpring(), hovered)
        .onHover([state = isHovered](bool inside) { state.set(inside); })
        .accessibilityLabel(item.label)
        .help(help());
}

}
