/*
 * Builds the parts that settings pages share: folding sections, the page heading with its brand
 * mark, and hairline dividers. A section keeps no fold state of its own; it reads the disclosure
 * object, sends hovers and accessibility actions back to it, and is rebuilt when that object
 * changes. Sizes follow the island's layout factor from the environment, and the dividers also use
 * the display scale to land on whole device pixels.
 */
#include "Tarnwick/Settings/SettingsSectionViews.hpp"

#include <cmath>

namespace tarnwick {

namespace {
const SettingsPalette& sectionPalette() { return SettingsPalette::shared(); }
}

ui::View SettingsFlatSection::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // A null disclosure falls back to the shared one, so sections without their own fold together.
    SettingsSectionDisclosure* d = disclosure ? disclosure : &SettingsSectionDisclosure::shared();
    const bool collapsed = d->isCollapsed(title);
    ui::Views header { ui::Text(title).font(settingsFont(15, ui::Weight::medium, f)).foregroundStyle(ui::primary) };
    if (icon)
        header.push_back(ui::Image::system(*icon)
                             .font(settingsFont(11, ui::Weight::medium, f))
                             .foregroundStyle(sectionPalette().secondaryText)
                             .accessibilityHidden());
    // The same symbol serves both states: upright when unfolded, turned a quarter when folded.
    header.push_back(ui::Image::system("chevron.down")
                         .font(settingsFont(10, ui::Weight::semibold, f))
                         .foregroundStyle(sectionPalette().secondaryText)
                         .rotationEffect(ui::Angle::degrees(collapsed ? -90 : 0))
                         .accessibilityHidden());
    // The handlers run after this body has returned, so they capture a copy of the title, which is
    // also the key the disclosure knows the section by.
    const std::string t = title;
    // The content shape makes the whole row width react, not just the text. Disappearing counts as
    // the end of a hover, so a title that leaves the screen cannot unfold later. Children are
    // hidden from accessibility and the row speaks for them.
    ui::View headerRow = ui::HStack(ui::VerticalAlignment::center, scaled(7, f), std::move(header))
                             .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                             .contentShape(ui::Rectangle())
                             .onContinuousHover([d, t](const ui::HoverPhase& phase) { d->hoverChanged(t, phase.active); })
                             .onDisappear([d, t] { d->hoverChanged(t, false); })
                             .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                             .accessibilityAddTraits(ui::AccessibilityTraits::isHeader())
                             .accessibilityLabel(title)
                             .accessibilityValue(collapsed ? "Collapsed" : "Expanded")
                             .accessibilityHint(collapsed ? "Shows this section." : "Hides this section.")
                             .accessibilityAction([d, t] { d->toggleAnimated(t); });
    ui::Views column { headerRow };
    // Folded content is left out of the tree rather than hidden, so it takes no space. It fades
    // when the disclosure changes inside an animation.
    if (!collapsed)
        column.push_back(ui::VStack(ui::HorizontalAlignment::leading, 0, { content }).transition(ui::AnyTransition::opacity()));
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(3, f), std::move(column))
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading)
        .observe(*d);
}

ui::View SettingsPageHeading::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::View row = ui::HStack(ui::VerticalAlignment::center, scaled(12, f),
                                    {
                                        ui::Text(title)
                                            .font(settingsFont(25, ui::Weight::semibold, f))
                                            .foregroundStyle(ui::primary)
                                            .accessibilityAddTraits(ui::AccessibilityTraits::isHeader()),
                                        ui::Spacer(scaled(12, f)),
                                        SettingsBrandMark {},
                                    })
                             .padding(ui::Edge::bottom, scaled(3.5, f));
    // The rule is decoration, so accessibility skips it.
    const ui::View rule = ui::Rectangle()
                              .fill(sectionPalette().headingRule.in(env))
                              .frame(ui::height(scaled(0.8, f)))
                              .accessibilityHidden()
                              .padding(ui::Edge::bottom, scaled(4.5, f));
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(8, f), { row, rule });
}

ui::View SettingsBrandMark::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The mark: a screen with the island at its top edge, drawn at the height of the 13-point font.
    const double side = scaled(13, f);
    // Every measure is a fraction of the side, so the mark keeps its proportions. A side of 13
    // gives a frame of 14.95 by 11.7, a border of 1.3 and an island of 6.5 by 2.6. The border
    // never gets thinner than 1.
    const ui::View mark = ui::ZStack(ui::Alignment::top,
                                     {
                                         ui::RoundedRectangle(side * 0.22, ui::CornerStyle::continuous)
                                             .strokeBorder(sectionPalette().secondaryText, std::max(1.0, side * 0.1)),
                                         ui::Capsule().fill(sectionPalette().secondaryText)
                                             .frame(ui::size(side * 0.5, side * 0.2))
                                             .padding(ui::Edge::top, side * 0.18),
                                     })
                              .frame(ui::size(side * 1.15, side * 0.9));
    return ui::HStack(ui::VerticalAlignment::center, scaled(6, f),
                      { mark, ui::Text("tarnwick").font(settingsFont(13, ui::Weight::regular, f)).foregroundStyle(ui::primary) })
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel("tarnwick");
}

// At factor 1 and display scale 2, 0.5 × 1 × 2 rounds to 1 pixel, or 0.5 points. At factor 1.5 it
// is 1.5, rounded to 2 pixels, or 1 point. The lower bound keeps small factors from rounding the
// line away.
double SettingsFlatDivider::thickness(double factor, double displayScale) {
    const double n = std::round(0.5 * factor * displayScale);
    return std::max(1.0, n) / displayScale;
}

// For y 10.25 at scale 2, 20.5 rounds to 21, which is 10.5 points, so the shift is 0.25. It is
// never more than half a device pixel either way.
double SettingsFlatDivider::pixelShift(double y, double displayScale) {
    return std::round(y * displayScale) / displayScale - y;
}

ui::View SettingsFlatDivider::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double t = thickness(scale.factor, scale.displayScale);
    const ui::Color color = sectionPalette().divider.in(env);
    const double displayScale = scale.displayScale;
    // The line's position in the window is known only inside the reader, so the shift is worked
    // out there. The offset moves the drawing alone, and the outer frame holds the row to the
    // line's thickness.
    return ui::GeometryReader([t, color, displayScale](const ui::GeometryProxy& g) {
               const double y = g.frame(ui::CoordinateSpace::global()).origin.y;
               return ui::View(ui::Rectangle().fill(color).frame(ui::height(t)).offset(0, pixelShift(y, displayScale)));
           })
        .frame(ui::height(t))
        .accessibilityHidden();
}

}
