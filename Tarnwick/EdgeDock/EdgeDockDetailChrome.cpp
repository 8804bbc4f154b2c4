/*
 * Builds the shared parts of the dock's detail views: the padded container, header, onward link,
 * thin meter, two kinds of icon button and the empty state. Colours depend on the light or dark
 * scheme read from the environment, and quiet text takes its ink from one common helper. The
 * buttons share a style that only dims on press, so hover, selection and focus are drawn by their
 * own bodies. Hover state is written through bindings held by the event handlers and read again
 * when a body is built.
 */
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/EdgeDock/EdgeDockPopoverFocus.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

bool edgeDockDetailIsDark(const ui::Environment& env) { return env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark; }

// Tier 1 or lower is the strongest quiet ink, 2 the middle one, and 3 or higher the faintest, so
// no number is out of range.
ui::ShapeStyle edgeDockDetailQuiet(const ui::Environment& env, int tier) {
    const auto t = tier <= 1 ? EdgeDockQuietTier::secondary : tier == 2 ? EdgeDockQuietTier::tertiary : EdgeDockQuietTier::quaternary;
    return edgeDockQuietInk(edgeDockDetailIsDark(env), t, true);
}

ui::ButtonStyle edgeDockDetailButtonStyle() {
    return [](const ui::ButtonStyleConfiguration& c) { return c.label.opacity(c.isPressed ? 0.7 : 1); };
}

ui::View EdgeDockDetailContainer::body(const ui::Environment& env) const {
    // The extra 36 is the 18 points of padding on the left and right, which leaves the content
    // exactly `contentWidth`.
    ui::View padded = ui::VStack(ui::HorizontalAlignment::leading, 12, { content })
                          .padding(EdgeInsets { 16, 18, 18, 18 })
                          .frame(ui::width(contentWidth + 36));
    if (edgeDockDetailIsDark(env)) return padded;
    // Light appearance: near-black default text over a faint white backing that takes no hits.
    return padded.foregroundStyle(ui::ShapeStyle(lightForeground))
        .background(ui::RoundedRectangle(16, ui::CornerStyle::continuous).fill(ui::Color::gray(1, 0.25)).allowsHitTesting(false));
}

ui::View EdgeDockDetailHeader::body(const ui::Environment& env) const {
    // Symbol and title are combined into one accessibility element marked as a header, so they are
    // read as a single heading. Upper case is applied for display; the `title` string itself is
    // unchanged.
    ui::View titleGroup = ui::HStack(ui::VerticalAlignment::center, 6,
                                     { ui::View(ui::Image::system(symbol)).font(ui::Font::system(10.5, ui::Weight::semibold)),
                                       ui::Text(title).font(ui::Font::system(11, ui::Weight::semibold)).tracking(0.7)
                                           .textCase(ui::TextCase::uppercase) })
                              .foregroundStyle(ui::ShapeStyle(ink))
                              .lineLimit(1)
                              .accessibilityElement(ui::AccessibilityChildBehavior::combine)
                              .accessibilityAddTraits(ui::AccessibilityTraits::isHeader());
    // The spacer pushes `trailing` to the far edge, and the fixed height keeps the header the same
    // size whatever that view contains.
    return ui::HStack(ui::VerticalAlignment::center, 8,
                      { titleGroup, ui::Spacer(8),
                        trailing.font(ui::Font::system(11)).foregroundStyle(edgeDockDetailQuiet(env)).lineLimit(1) })
        .frame(ui::height(16));
}

ui::View EdgeDockDetailOnward::body(const ui::Environment& env) const {
    // The handler keeps a copy of the binding instead of `this`, so it can still write the hover
    // state after this view value is gone.
    const auto hover = isHovered.binding();
    // The rectangular content shape makes the gap between title and arrow react to hover and
    // clicks too, not just the drawn glyphs.
    ui::View label = ui::HStack(ui::VerticalAlignment::center, 3,
                                { ui::Text(title), ui::View(ui::Image::system("arrow.up.right")).font(ui::Font::system(7.5, ui::Weight::bold)) })
                         .font(ui::Font::system(11, ui::Weight::medium))
                         .foregroundStyle(isHovered.get() ? ui::ShapeStyle(ui::primary) : edgeDockDetailQuiet(env))
                         .contentShape(ui::Rectangle());
    return ui::View(ui::Button(label, action))
        .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
        .onHover([hover](bool h) { hover.set(h); });
}

double EdgeDockFootMeter::filledWidth(double width, double fraction) {
    // NaN is caught first because `clamp` would pass it through and make the width NaN. In a
    // 200-point meter 0.25 fills 50 points, and 1.4 fills 200.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return width * f;
}

ui::View EdgeDockFootMeter::body(const ui::Environment&) const {
    // Copied to locals so that the geometry closure holds plain values and does not refer to this
    // view.
    const double f = fraction;
    const platform::Color fillColor = tint;
    return ui::GeometryReader([f, fillColor](const ui::GeometryProxy& proxy) {
               // The fill has two frames: the inner one sets its width, the outer one stretches
               // across the meter and holds the fill at the leading edge.
               return ui::ZStack(ui::Alignment::leading,
                                 { ui::Rectangle().fill(ui::ShapeStyle(ui::primary.opacity(0.08))),
                                   ui::Rectangle().fill(ui::ShapeStyle(fillColor))
                                       .frame(ui::width(filledWidth(proxy.size().width, f)))
                                       .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) })
                   .frame(ui::size(proxy.size().width, proxy.size().height));
           })
        .frame(ui::height(4))
        .accessibilityHidden(true);
}

// `isOn` has three states. Absent means a plain action button tinted with `ink`; on is the same
// tint, stronger at rest (0.24 against 0.18); off drops the ink for a faint wash of white in dark
// or black in light.
platform::Color EdgeDockSquareButton::fill(bool hovered, bool dark) const {
    const platform::Color primary = dark ? platform::Color::white(1) : platform::Color::white(0);
    if (!isOn) return ink.multipliedAlpha(hovered ? 0.30 : 0.18);
    if (*isOn) return ink.multipliedAlpha(hovered ? 0.30 : 0.24);
    return primary.multipliedAlpha(hovered ? 0.10 : 0.06);
}

ui::View EdgeDockSquareButton::body(const ui::Environment& env) const {
    const bool dark = edgeDockDetailIsDark(env);
    const bool hovered = isHovered.get();
    std::vector<ui::View> parts { ui::View(ui::Image::system(symbol)).font(ui::Font::system(glyphSize(), ui::Weight::semibold)) };
    if (caption) parts.push_back(ui::Text(*caption).font(ui::Font::system(10.5, ui::Weight::semibold)));
    ui::ShapeStyle contentColor = ui::primary;
    // Only a toggle that is off gets dimmed content; a plain button and one that is on keep the
    // primary colour.
    if (isOn && !*isOn)
        contentColor = dark ? ui::ShapeStyle(ui::primary.opacity(0.62)) : ui::ShapeStyle(platform::Color::rgb(0.227, 0.227, 0.247));
    const auto shape = ui::RoundedRectangle(cornerRadius(), ui::CornerStyle::continuous);
    ui::View label = ui::VStack(ui::HorizontalAlignment::center, 5, parts).foregroundStyle(contentColor);
    // Without a set width the button stretches to share the room it is given. The frames must come
    // before the background, border and content shape, so that these cover the whole button and
    // not just the glyph.
    if (!width) label = label.frame(ui::maxWidth(ui::infinity));
    label = label.frame(width ? ui::width(*width).height(height) : ui::height(height));
    label = label.background(shape.fill(ui::ShapeStyle(fill(hovered, dark))));
    if (isOn && *isOn) label = label.overlay(shape.strokeBorder(ui::ShapeStyle(ink.multipliedAlpha(0.6)), 1));
    label = label.contentShape(shape);
    const auto hover = isHovered.binding();
    // The local `label` view hides the member of that name, so the help and accessibility texts
    // need `this->label` to reach the string.
    ui::View button = ui::View(ui::Button(label, action))
                          .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
                          .onHover([hover](bool h) { hover.set(h); })
                          .disabled(!isEnabled)
                          .opacity(isEnabled ? 1 : 0.45)
                          .help(this->label)
                          .accessibilityLabel(this->label);
    // Tells assistive technology that the toggle is on, which is otherwise shown by fill and
    // border alone.
    if (isOn && *isOn) button = button.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    return button;
}

ui::View EdgeDockDetailButton::body(const ui::Environment& env) const {
    const auto shape = ui::RoundedRectangle(9, ui::CornerStyle::continuous);
    ui::View label = ui::View(ui::Image::system(symbol))
                         .font(ui::Font::system(12, ui::Weight::semibold))
                         .foregroundStyle(ui::ShapeStyle(tint))
                         .frame(ui::size(30, 30))
                         .background(shape.fill(ui::ShapeStyle(tint.multipliedAlpha(hovered.get() ? 0.13 : 0.065))))
                         .contentShape(shape);
    // Inside a detail the focus is the detail's, so the popover focus can clear it; else the button's own.
    const auto shared = env.get<EdgeDockDetailFocusKey>();
    // The label doubles as the button's identity in the shared focus, so labels within one detail
    // must differ, or two buttons would show the focus together.
    const std::string name = this->label;
    const auto focus = focused.binding();
    const std::function<bool()> isFocused = shared ? std::function<bool()>([shared, name] { return shared->get() == name; })
                                                   : std::function<bool()>([focus] { return focus.get(); });
    // Losing focus clears the shared value only while it still names this button. If focus moves
    // from A to B and B reports first, A's late report must not wipe out B's.
    const std::function<void(bool)> setFocused =
        shared ? std::function<void(bool)>([shared, name](bool f) {
            if (f) shared->set(name);
            else if (shared->get() == name) shared->set(std::nullopt);
        })
               : std::function<void(bool)>([focus](bool f) { focus.set(f); });
    // The ring is drawn here in the environment's tint, inside the button's edge, so gaining focus
    // does not change its size.
    if (isFocused()) label = label.overlay(shape.strokeBorder(ui::ShapeStyle(env.get<ui::TintKey>()), 2));
    const auto hover = hovered.binding();
    return ui::View(ui::Button(label, action))
        .environment<ui::ButtonStyleKey>(edgeDockDetailButtonStyle())
        .onHover([hover](bool h) { hover.set(h); })
        .focusable(isFocused, setFocused)
        .help(this->label)
        .accessibilityLabel(this->label);
}

ui::View EdgeDockDetailEmpty::body(const ui::Environment& env) const {
    // With a tint, the glyph takes it in full and the tile at 14 % opacity; without one both fall
    // back to neutral inks.
    const ui::ShapeStyle glyphStyle = tint ? ui::ShapeStyle(*tint) : edgeDockDetailQuiet(env);
    const ui::ShapeStyle tileStyle = tint ? ui::ShapeStyle(tint->multipliedAlpha(0.14)) : ui::ShapeStyle(ui::secondary.opacity(0.14));
    ui::View tile = ui::View(ui::Image::system(symbol))
                        .font(ui::Font::system(21))
                        .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical)
                        .foregroundStyle(glyphStyle)
                        .frame(ui::size(48, 48))
                        .background(ui::RoundedRectangle(12, ui::CornerStyle::continuous).fill(tileStyle));
    // The subtitle is fixed in height but not in width, so long text wraps and shows all its lines
    // instead of being cut off.
    ui::View texts = ui::VStack(ui::HorizontalAlignment::leading, 3,
                                { ui::Text(title).font(ui::Font::system(15, ui::Weight::semibold)),
                                  ui::Text(subtitle).font(ui::Font::system(11.5)).foregroundStyle(edgeDockDetailQuiet(env))
                                      .fixedSize(false, true) });
    return ui::HStack(ui::VerticalAlignment::center, 14, { tile, texts, ui::Spacer(0) });
}

}
