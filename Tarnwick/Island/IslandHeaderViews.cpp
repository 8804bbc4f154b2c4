/*
 * Builds the open island's header pieces from shared fonts and one foreground style, with lengths
 * multiplied by the layout factor from the environment. The navigation button hands its symbol to
 * the header button style, whose body adds the padding, the glass plate and the dimming.
 */
#include "Tarnwick/Island/IslandHeaderViews.hpp"

#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

const IslandFont& headerTitleFont() {
    static const IslandFont font { 12, ui::Weight::medium, ui::FontDesign::standard };
    return font;
}

const IslandFont& headerSymbolFont() {
    static const IslandFont font { 10, ui::Weight::medium, ui::FontDesign::standard };
    return font;
}

const ui::ShapeStyle& headerForeground() {
    static const ui::ShapeStyle style(ui::primary.opacity(0.85));
    return style;
}

// The inset is padded inside the fixed width, so it narrows the content and not the lane, while
// the bottom padding is added outside the height. At a factor of 1.25 the lane is 42.5 high plus
// 6.25 below, 48.75 in all. An alignment other than leading gets its inset on the trailing side.
ui::View IslandHeaderLane::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool leading = alignment == ui::Alignment::leading;
    return islandFont(content, headerTitleFont())
        .foregroundStyle(headerForeground())
        .padding(leading ? ui::Edge::leading : ui::Edge::trailing, outerInset * f)
        .frame(ui::width(width * f).height(34 * f), alignment)
        .padding(ui::Edge::bottom, 5 * f);
}

ui::View IslandHeaderTitle::body(const ui::Environment&) const {
    // The tooltip carries the full title, which the one line may cut off.
    return islandFont(ui::Text(title), headerTitleFont())
        .foregroundStyle(headerForeground())
        .lineLimit(1)
        .truncation(ui::Truncation::tail)
        .accessibilityAddTraits(ui::AccessibilityTraits::isHeader())
        .help(title);
}

ui::View IslandHeaderNavigationButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The label and help sit on the symbol: the innermost label names the element, the button's own is generic.
    return ui::Button(islandFont(ui::Image::system(systemImage), headerSymbolFont()).frame(ui::width(16 * f))
                          .accessibilityLabel(label)
                          .help(label),
                      action)
        .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle());
}

ui::View HeaderButtonBody::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool enabled = env.get<ui::IsEnabledKey>();
    const bool focused = env.get<ui::IsFocusedKey>();
    const bool highlighted = showsHighlight(enabled, isHovered.get(), isPressed, focused);
    // The plate takes no hits itself, which leaves the pointer to the button's own content shape.
    ui::View plate = highlighted ? ui::View(SteadyGlass { .cornerRadius = 6, .style = ui::GlassStyle::regular, .isInteractive = true,
                                                          .strength = 1.0 }.allowsHitTesting(false))
                                 : ui::View();
    // The hover closure captures this copy and not `this`, since it runs later than the body.
    auto hovered = isHovered;
    return islandFont(label, headerTitleFont())
        .foregroundStyle(headerForeground())
        .padding(ui::Edge::horizontal, 5 * f)
        .frame(ui::minHeight(24 * f))
        .contentShape(ui::RoundedRectangle(6 * f, ui::CornerStyle::continuous))
        .background(plate)
        .opacity(opacity(enabled, isPressed))
        .onHover([hovered](bool inside) { hovered.set(inside); });
}

// Passes on just the label and the pressed flag; the body reads enabled and focused from its
// environment and tracks hovering itself.
ui::ButtonStyle IslandHeaderButtonStyle() {
    return [](const ui::ButtonStyleConfiguration& c) { return ui::View(HeaderButtonBody { c.label, c.isPressed }); };
}

}
