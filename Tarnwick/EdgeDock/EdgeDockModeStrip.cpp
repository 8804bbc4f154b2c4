/*
 * Lays out the dock's strip in two steps and draws the control at its end. pieces decides from the
 * layout alone which children appear, in which order and with which unscaled lengths; body turns
 * each piece into a view, multiplies by the scale factor and stacks them along the dock's axis.
 * Widgets and editing carry no length and size themselves, so only they are left unboxed. The mode
 * control is a separate view that the host passes into the strip.
 */
#include "Tarnwick/EdgeDock/EdgeDockModeStrip.hpp"

#include <numbers>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

std::vector<EdgeDockModeStrip::Piece> EdgeDockModeStrip::pieces(const EdgeDockWidgetModeLayout& layout) {
    std::vector<Piece> result;
    const bool expanded = layout.isExpanded;
    if (layout.showsApps) result.push_back({ PieceKind::apps, layout.appsLength() });
    // Expanded, a plain 14-point gap stands before the widgets; otherwise a 16-point divider does,
    // and only when something is pinned.
    if (expanded) result.push_back({ PieceKind::spacer, 14 });
    if (!expanded && layout.pinnedContent > 0) result.push_back({ PieceKind::divider, 16 });
    // The widgets' place is kept even with nothing pinned as long as the control is shown or the
    // strip is expanded.
    if (layout.showsControl || expanded || layout.pinnedRailLength() > 0) result.push_back({ PieceKind::widgets, std::nullopt });
    if (expanded && layout.editingLength > 0) {
        result.push_back({ PieceKind::spacer, 8 });
        result.push_back({ PieceKind::editing, std::nullopt });
    }
    // The control takes 4 + 28 + 14 = 46 points at the end. Without it, an expanded strip still
    // closes with the 14-point margin that matches its start.
    if (layout.showsControl) {
        result.push_back({ PieceKind::spacer, 4 });
        result.push_back({ PieceKind::control, 28 });
        result.push_back({ PieceKind::spacer, 14 });
    } else if (expanded) {
        result.push_back({ PieceKind::spacer, 14 });
    }
    return result;
}

ui::View EdgeDockModeStrip::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // Swaps the axes for a side dock: 28 along the strip at factor 1 is 28 by 96 on the bottom and
    // 96 by 28 on a side. Callers pass unscaled lengths, since the factor is applied here.
    const auto box = [&](ui::View content, double along, ui::Alignment alignment = ui::Alignment::center) {
        return content.frame(isVertical ? ui::size(thickness * f, along * f) : ui::size(along * f, thickness * f), alignment);
    };
    ui::Views children;
    for (const auto& piece : pieces(layout)) {
        switch (piece.kind) {
        case PieceKind::apps: {
            // The apps lean towards the widgets: their trailing edge on the bottom dock, their bottom on a side.
            auto view = box(apps, *piece.length, isVertical ? ui::Alignment::bottom : ui::Alignment::trailing);
            // In the expanded strip the apps still take up their length but are invisible, let
            // clicks through and are hidden from accessibility.
            if (layout.isExpanded) view = view.opacity(0).allowsHitTesting(false).accessibilityHidden();
            children.push_back(view.id("apps"));
            break;
        }
        case PieceKind::spacer:
            children.push_back(box(ui::View(ui::Color::clear), *piece.length).accessibilityHidden());
            break;
        case PieceKind::divider: {
            // The divider's transition is offset back by the whole length of the apps, along the
            // strip, so it travels from where the apps begin while it fades.
            const double shift = -layout.appsLength() * f;
            children.push_back(box(divider, 16)
                                   .transition(ui::AnyTransition::offset(isVertical ? 0 : shift, isVertical ? shift : 0)
                                                   .combined(ui::AnyTransition::opacity()))
                                   .id("divider"));
            break;
        }
        case PieceKind::widgets: children.push_back(widgets.id("widgets")); break;
        case PieceKind::editing: children.push_back(editing.id("editing")); break;
        case PieceKind::control: children.push_back(box(control, 28).id("control")); break;
        }
    }
    const ui::View stack = isVertical ? ui::View(ui::VStack(0, std::move(children))) : ui::View(ui::HStack(0, std::move(children)));
    // The outer frame has the layout's full length, whatever the self-sized children add up to.
    return box(stack, layout.length);
}

ui::View EdgeDockModeControl::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // One symbol serves both states: half a turn makes the right chevron point left, or the down
    // chevron point up, once expanded.
    const auto chevron = ui::View(ui::Image::system(isVertical ? "chevron.down" : "chevron.right"))
                             .font(ui::Font::system(12 * f, ui::Weight::semibold))
                             .foregroundStyle(ui::primary.opacity(0.72))
                             .rotationEffect(ui::Angle::fromRadians(isExpanded ? std::numbers::pi : 0))
                             .frame(isVertical ? ui::size(64 * f, 28 * f) : ui::size(28 * f, 58 * f))
                             .contentShape(ui::Rectangle());
    // The hover closure holds its own copy of the binding, so it does not refer to this struct
    // after body returns.
    auto hovered = isHovered.binding();
    ui::View button = ui::View(ui::Button(chevron, action))
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                          .background(ui::RoundedRectangle(9 * f, ui::CornerStyle::continuous)
                                          .fill(ui::primary.opacity(isHovered.get() ? 0.06 : 0)))
                          .onHover([hovered](bool inside) { hovered.set(inside); });
    // The dot shows only while collapsed, the same condition that fills the accessibility hint. It
    // takes no clicks, so the button beneath it gets them.
    if (showsActivityDot())
        button = button.overlay(ui::View(ui::Circle().fill(env.get<ui::TintKey>()))
                                    .frame(ui::size(5 * f, 5 * f))
                                    .offset(7 * f, -10 * f)
                                    .allowsHitTesting(false)
                                    .accessibilityHidden());
    return button.help(label())
        .accessibilityLabel(label())
        .accessibilityValue(value())
        .accessibilityHint(hint())
        .accessibilityIdentifier(identifier);
}

}
