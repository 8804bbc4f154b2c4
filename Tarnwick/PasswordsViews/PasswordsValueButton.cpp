/*
 * Draws one vault value as a plain-styled button and works out the text and numbers that go with
 * it. The body method reads the layout scale and colour scheme from the environment, lays out an
 * optional countdown ring beside the value, covers both with "Copied" after a copy, and feeds
 * hover and focus back into the two states that light the plate. The smaller methods depend on
 * nothing but fields and arguments, so they can be checked without laying out a view.
 */
#include "Tarnwick/PasswordsViews/PasswordsValueButton.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

std::string PasswordsValueButton::accessibilityValueText() const {
    if (copied) return "Copied";
    if (!secondsRemaining) return accessibleValue;
    return accessibleValue + ", " + std::to_string(*secondsRemaining) + " seconds left";
}

double PasswordsValueButton::ringFraction() const {
    if (!secondsRemaining) return 0;
    // The result is not capped at a full turn: 12 seconds of 30 give 0.4, but 12 seconds with a
    // period of 0 give 12.
    return double(*secondsRemaining) / double(std::max<std::int64_t>(period, 1));
}

// Rounds in device pixels, then converts back to points. Factor 0.75 at display scale 2 gives 2 *
// 0.75 * 2 = 3 pixels, so 1.5 points. At least one pixel is kept for small factors, and a scale of
// 0 or less is read as 1, which avoids dividing by zero.
double PasswordsValueButton::ringLineWidth(double factor, double displayScale) {
    if (factor == 1) return 2;
    const double scale = displayScale > 0 ? displayScale : 1;
    // std::round rounds halves away from zero.
    return std::max(1.0, std::round(2 * factor * scale)) / scale;
}

ui::View PasswordsValueButton::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const auto scheme = env.get<ui::ColorSchemeKey>();

    ui::Views line;
    if (secondsRemaining) {
        const double width = ringLineWidth(f, pt.displayScale);
        // The arc changes colour at exactly 5 seconds left; at 6 it still has the accent colour.
        const ui::Color progress = *secondsRemaining > 5 ? islandAccent() : islandAlertRed(scheme);
        ui::StrokeStyle track;
        track.lineWidth = width;
        track.cap = ui::LineCap::butt;
        track.miterLimit = 10;
        ui::StrokeStyle arc = track;
        arc.cap = ui::LineCap::round;
        line.push_back(ui::ZStack({ ui::Circle().stroke(ui::primary.opacity(0.12), track),
                                    ui::Circle()
                                        .trim(0, ringFraction())
                                        .stroke(progress, arc)
                                        .rotationEffect(ui::Angle::degrees(-90)),
                                    ui::Text(std::to_string(*secondsRemaining))
                                        .font(ui::Font::system(scaled(8, f), ui::Weight::semibold, ui::FontDesign::rounded)
                                                  .monospacedDigit()) })
                           .frame(ui::size(scaled(20, f), scaled(20, f)))
                           .accessibilityHidden());
    }
    line.push_back(ui::Text(value)
                       .font(ui::Font::system(scaled(13, f), ui::Weight::regular,
                                              monospaced ? ui::FontDesign::monospaced : ui::FontDesign::standard))
                       .lineLimit(1)
                       .truncation(ui::Truncation::middle));
    // The faded value stays in the layout, so the button does not shrink to the width of "Copied"
    // while that layer is shown.
    ui::Views layers { ui::HStack(ui::VerticalAlignment::center, scaled(8, f), line).opacity(copied ? 0.08 : 1) };
    if (copied)
        layers.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(4, f),
                                    { ui::Image::system("doc.on.doc.fill"), ui::Text("Copied") })
                             .font(ui::Font::system(scaled(12, f), ui::Weight::medium))
                             .fixedSize());
    const bool highlighted = isHovered.get() || isFocused.get() || copied;
    const ui::RoundedRectangle plate(scaled(6, f), ui::CornerStyle::continuous);
    const ui::View label = ui::ZStack(layers)
                               .frame(ui::minHeight(scaled(28, f)))
                               .padding(ui::Edge::horizontal, scaled(8, f))
                               .background(plate.fill(ui::primary.opacity(highlighted ? 0.1 : 0)))
                               .contentShape(plate);
    // The callbacks capture bindings by value instead of this struct, which may be gone by the
    // time they run.
    const auto hovered = isHovered.binding();
    const auto focused = isFocused.binding();
    return ui::Button(label, action)
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .focusable([focused] { return focused.get(); }, [focused](bool on) { focused.set(on); })
        .onHover([hovered](bool on) { hovered.set(on); })
        .accessibilityLabel(accessibilityTitle)
        .accessibilityValue(accessibilityValueText())
        .help(help);
}

}
