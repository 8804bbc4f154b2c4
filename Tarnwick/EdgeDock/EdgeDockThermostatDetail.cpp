/*
 * Draws a thermostat card from ready texts: the dial and the state column side by side, with the
 * mode strip below them. The optional fields decide what appears: targetFraction brings the set
 * arc and its knob, target the stepper, outside a second status line, and mode the strip. The view
 * keeps no state of its own; presses go out through the callbacks, and new readings arrive as new
 * field values. The arcs in body and knobCentre use the same 270° sweep from 135°, so a change to
 * one must be made in the other.
 */
#include "Tarnwick/EdgeDock/EdgeDockThermostatDetail.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"

namespace tarnwick {

const std::vector<EdgeDockThermostatDetail::ModeRow>& EdgeDockThermostatDetail::modeRows() {
    // Built on the first call and shared afterwards, so the returned reference stays valid; the
    // order here is the order of the buttons on screen.
    static const std::vector<ModeRow> rows {
        { ClimateMode::off, "Off", "power" },
        { ClimateMode::cool, "Cool", "snowflake" },
        { ClimateMode::heat, "Heat", "flame.fill" },
        { ClimateMode::automatic, "Auto", "arrow.up.arrow.down" },
    };
    return rows;
}

// Body hands this one colour to the set arc, the active status line, the stepper and the mode
// buttons, so they change together.
platform::Color EdgeDockThermostatDetail::ink(bool dark) {
    return dark ? EdgeDockColor::cyan().resolved(true) : platform::Color::rgb(0, 0.251, 0.867);
}

// Angles run clockwise from three o'clock because y grows downward. Fraction 0 gives 135° (lower
// left), 0.5 gives 270° (top) and 1 gives 405°, the same as 45° (lower right). In a 115 by 115
// area the radius is 57.5, so 0.5 lands at (57.5, 0).
Point EdgeDockThermostatDetail::knobCentre(Size size, double fraction) {
    // NaN is tested first because clamp compares with less-than and would pass it through.
    const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const double r = std::min(size.width, size.height) * 0.5;
    const double theta = (f * 270 + 135) * std::numbers::pi / 180;
    return { size.width * 0.5 + r * std::cos(theta), size.height * 0.5 + r * std::sin(theta) };
}

// Stands in for everything inside the dial, whose children body hides from accessibility; the
// target is named only when there is one.
std::string EdgeDockThermostatDetail::dialAccessibilityLabel() const {
    std::string label = "Indoor temperature " + current;
    if (target) label += ", target " + *target;
    return label;
}

ui::View EdgeDockThermostatDetail::body(const ui::Environment& env) const {
    const bool dark = edgeDockDetailIsDark(env);
    const platform::Color accent = ink(dark);
    const ui::StrokeStyle stroke { 9, ui::LineCap::round };
    // A trim of 0.75 is 270° of the circle, and the rotation moves its start to the lower left,
    // which leaves the gap at the bottom for the scale texts.
    const auto arc = [](double to) { return ui::Circle().trim(0, to).rotation(ui::Angle::degrees(135)); };

    std::vector<ui::View> layers { arc(0.75).stroke(ui::ShapeStyle(ui::primary.opacity(0.1)), stroke) };
    if (targetFraction) {
        const double f = std::isnan(*targetFraction) ? 0.0 : std::clamp(*targetFraction, 0.0, 1.0);
        // The fraction is scaled to the 270° sweep: 0.4 becomes 0.3 of the circle, or 108°. The
        // floor of 0.001 keeps a sliver, so that the round caps still draw a dot at 0.
        layers.push_back(arc(std::max(f * 0.75, 0.001)).stroke(ui::ShapeStyle(accent), stroke));
        // The reader supplies the ring's real size, which the knob needs to sit on the stroke's
        // centre line. The clamped fraction is captured by value, so the closure does not depend
        // on this view.
        layers.push_back(ui::GeometryReader([f](const ui::GeometryProxy& proxy) {
            const Point c = knobCentre(proxy.size(), f);
            return ui::View(ui::Circle().fill(ui::ShapeStyle(platform::Color::white(1))))
                .frame(ui::size(15, 15))
                .shadow(ui::Color::gray(0, 0.35), 1.5, 0, 0.5)
                .position(c.x, c.y);
        }));
    }
    layers.push_back(ui::VStack(ui::HorizontalAlignment::center, 1,
                                { ui::Text(current).font(ui::Font::system(38, ui::Weight::light, ui::FontDesign::rounded).monospacedDigit())
                                      .tracking(-1).lineLimit(1).minimumScaleFactor(0.6),
                                  ui::Text("Indoor").font(ui::Font::system(9.5, ui::Weight::semibold)).tracking(0.8)
                                      .textCase(ui::TextCase::uppercase).foregroundStyle(edgeDockDetailQuiet(env, 2)) })
                         .padding(ui::Edge::horizontal, 16));
    // The padding is half of the 9 point stroke, which is centred on the circle's edge; without it
    // the ring would spill over the 124 point frame.
    ui::View dial = ui::ZStack(layers)
                        .padding(4.5)
                        .overlay(ui::HStack({ ui::Text(scaleLow), ui::Spacer(), ui::Text(scaleHigh) })
                                     .font(ui::Font::system(9).monospacedDigit())
                                     .foregroundStyle(edgeDockDetailQuiet(env, 2))
                                     .padding(ui::Edge::horizontal, 12),
                                 ui::Alignment::bottom)
                        .frame(ui::size(124, 124))
                        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                        .accessibilityLabel(dialAccessibilityLabel());

    std::vector<ui::View> top { ui::HStack(ui::VerticalAlignment::center, 6,
                                           { ui::View(ui::Image::system(statusSymbol)).font(ui::Font::system(13, ui::Weight::semibold)),
                                             ui::Text(status).font(ui::Font::system(17, ui::Weight::semibold)).lineLimit(1) })
                                    .foregroundStyle(isActive ? ui::ShapeStyle(accent) : edgeDockDetailQuiet(env)) };
    if (outside) top.push_back(ui::Text(*outside).font(ui::Font::system(11.5)).foregroundStyle(edgeDockDetailQuiet(env)).lineLimit(1));
    std::vector<ui::View> column { ui::VStack(ui::HorizontalAlignment::leading, 4, top), ui::Spacer(8) };
    if (target) {
        // Shared by both stepper buttons, so they keep the same size, ink and enabled state. It
        // captures by reference and is used only within this call.
        const auto step = [&](const char* symbol, const char* label, std::function<void()> action) {
            return EdgeDockSquareButton { symbol, label, std::nullopt, accent, std::nullopt, 34.0, 34, isEnabled, std::move(action) };
        };
        column.push_back(ui::VStack(ui::HorizontalAlignment::leading, 0,
                                    { ui::Text("Target").font(ui::Font::system(10, ui::Weight::semibold)).tracking(0.8)
                                          .textCase(ui::TextCase::uppercase).foregroundStyle(edgeDockDetailQuiet(env, 2))
                                          .padding(ui::Edge::bottom, 6),
                                      ui::HStack(ui::VerticalAlignment::center, 4,
                                                 { step("minus", "Lower the target temperature", onDecrease),
                                                   ui::Text(*target).font(ui::Font::system(26, ui::Weight::regular, ui::FontDesign::rounded).monospacedDigit())
                                                       .lineLimit(1).minimumScaleFactor(0.7)
                                                       .frame(ui::maxWidth(ui::infinity))
                                                       .accessibilityLabel("Target temperature " + *target),
                                                   step("plus", "Raise the target temperature", onIncrease) }) }));
    }
    ui::View state = ui::VStack(ui::HorizontalAlignment::leading, 0, column).padding(ui::Edge::vertical, 4);

    std::vector<ui::View> rows { ui::HStack(ui::VerticalAlignment::center, 16, { dial, state }).frame(ui::height(124)) };
    if (mode) {
        std::vector<ui::View> buttons;
        for (const auto& row : modeRows()) {
            // The callback and the mode are copied for the button's closure, which may run after
            // this view value is gone.
            const auto action = onMode;
            const auto m = row.mode;
            buttons.push_back(EdgeDockSquareButton { row.symbol, std::string(row.label) + " mode", std::string(row.label), accent,
                                                     row.mode == *mode, std::nullopt, 54, isEnabled, [action, m] {
                                                         // Calling an empty std::function throws, so a press
                                                         // without a callback does nothing.
                                                         if (action) action(m);
                                                     } });
        }
        rows.push_back(ui::HStack(ui::VerticalAlignment::center, 8, buttons));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 14, rows);
}

}
