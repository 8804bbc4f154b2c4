/*
 * Builds one entry of a dock and the badge that removes an entry. The dock's width is turned into
 * plain lengths first, in unscaled points, and the body then scales those and lays out the icon,
 * title and glass. A row with a dock state observes it, so it is laid out again as the dock
 * widens; without one it is drawn collapsed.
 */
#include "Tarnwick/Pages/IslandNavigationDockRow.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

#include <algorithm>

#include "Tarnwick/Pages/ActionCard.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick {

namespace {
constexpr double dockInsets = 22;
constexpr double iconWidth = 20;
}

DockRowMetrics DockRowMetrics::at(double dockWidth, bool isIconOnly) {
    // Expansion runs from 0 to 1 over 106 points and is clamped, so a dock outside that range
    // gives no negative padding or opacity.
    const double e = std::clamp((dockWidth - SettingsNavigationDockState::collapsedWidth) / 106, 0.0, 1.0);
    const double p = isIconOnly ? 8 : 8 + 2 * e;
    // With 58 as the collapsed width, a titled row has 0 points for its title at 58, 51 at 111 and
    // 102 at 164. An icon row ignores the dock's width and stays 36 wide.
    return DockRowMetrics {
        .expansion = e,
        .padding = p,
        .titleWidth = std::max(0.0, dockWidth - dockInsets - iconWidth - 2 * p),
        .rowWidth = isIconOnly ? 36 : dockWidth - dockInsets,
    };
}

ui::View IslandNavigationDockRow::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const double width = dockState ? dockState->width.get() : SettingsNavigationDockState::collapsedWidth;
    const DockRowMetrics m = DockRowMetrics::at(width, isIconOnly);

    ui::View glyph = icon.font(ui::Font::system(scaled(isIconOnly ? 15 : 12.5, f), isIconOnly ? ui::Weight::regular : ui::Weight::medium));
    if (!reduceMotion) glyph = glyph.symbolEffect(ui::SymbolEffect::bounce, hoverBounceTrigger.get());
    ui::Views row { glyph.frame(ui::width(scaled(iconWidth, f))).accessibilityHidden() };
    // The text keeps a fixed 92 points plus 10 of lead, the 102 of the open dock, and the outer
    // frame clips it. Widening thus uncovers the title without cutting its text anew at every
    // step.
    if (!isIconOnly)
        row.push_back(ui::Text(title)
                          .font(ui::Font::system(scaled(12, f), isSelected ? ui::Weight::medium : ui::Weight::regular))
                          .lineLimit(1)
                          .frame(ui::width(scaled(92, f)), ui::Alignment::leading)
                          .padding(ui::Edge::leading, scaled(10, f))
                          .frame(ui::width(scaled(m.titleWidth, f)), ui::Alignment::leading)
                          .clipped()
                          .opacity(m.expansion)
                          .accessibilityHidden());
    const ui::RoundedRectangle shape(scaled(10, f), ui::CornerStyle::continuous);
    const ui::View background = isSelected
        ? ui::View(SteadyGlass { .cornerRadius = 10, .tint = ui::Color(env.get<ui::TintKey>()).opacity(0.3), .isInteractive = true, .strength = 1 })
        : ui::View();
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, 0, std::move(row))
                               .foregroundStyle(ui::primary.opacity(isSelected ? 1.0 : 0.88))
                               .padding(ui::Edge::horizontal, scaled(m.padding, f))
                               .frame(ui::size(scaled(m.rowWidth, f), scaled(36, f)))
                               .background(background)
                               .contentShape(shape);
    // The hover closure runs after body has returned, so it takes the state handles and not this
    // row.
    const auto hovered = isHovered;
    const auto trigger = hoverBounceTrigger;
    const bool bounces = isIconOnly && !reduceMotion;
    ui::View button = ui::Button(label, action)
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                          .onHover([hovered, trigger, bounces](bool inside) {
                              // Compared before the new value is stored, so the icon bounces once
                              // on entry and not again while the pointer stays inside.
                              if (inside && !hovered.get() && bounces) trigger.set(trigger.get() + 1);
                              hovered.set(inside);
                          })
                          .accessibilityLabel(spokenLabel.empty() ? title : spokenLabel)
                          .help(help.empty() ? title : help);
    if (isSelected) button = button.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    if (dockState) button = button.observe(*dockState);
    return button;
}

ui::View DockRemoveBadge::body(const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const ui::View mark = ui::ZStack({
        ui::Circle().fill(ui::primary.opacity(0.18)).overlay(ui::Circle().strokeBorder(ui::primary.opacity(0.1), islandHairline(0.6, scale))),
        ui::Image::system("xmark").font(ui::Font::system(scaled(9 / 1.36, f), ui::Weight::bold)).foregroundStyle(ui::primary.opacity(0.8)),
    });
    // The offset moves the badge 5 points up and left, over the corner of what it removes.
    // Disabled, it stays visible but faint.
    return ui::Button(mark.frame(ui::size(scaled(15, f), scaled(15, f))).contentShape(ui::Circle()), action)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .disabled(!isEnabled)
        .opacity(isEnabled ? 1.0 : 0.35)
        .offset(scaled(-5, f), scaled(-5, f))
        .help(help);
}

}
