/*
 * Draws a small slider between the captions "Glass" and "Solid", and words its value once for both
 * the accessibility value and the help text.
 */
#include "Tarnwick/Presentation/BackgroundBlendControl.hpp"

#include <cmath>

#include "UI/UI.hpp"

namespace tarnwick {

int BackgroundBlendControl::percent(double value) { return int(std::round(value * 100)); }

std::string BackgroundBlendControl::description(double value) {
    const int p = percent(value);
    // The limits apply to the rounded percentage: 0.004 rounds to 0 and reads "Glass", 0.006
    // rounds to 1 and reads "1 percent solid", and 0.996 rounds to 100 and reads "Solid".
    if (p < 1) return "Glass";
    if (p > 99) return "Solid";
    return std::to_string(p) + " percent solid";
}

std::string BackgroundBlendControl::helpText(double value) {
    return description(value) + ". Applies to expanded and compact islands.";
}

ui::View BackgroundBlendControl::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double v = value.get();
    // The captions are hidden from accessibility because the slider carries its own label and
    // spoken value.
    const auto label = [f](const char* text) {
        return ui::Text(ui::verbatim, text)
            .font(ui::Font::system(11 * f))
            .foregroundStyle(ui::ShapeStyle(ui::primary.opacity(0.62)))
            .lineLimit(1)
            .accessibilityHidden();
    };
    ui::View slider = islandScaledControl(ui::Slider { .value = value, .minimum = 0, .maximum = 1 }
                                              .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                                              .environment<ui::TintKey>(tint))
                          .accessibilityLabel("Island background")
                          .accessibilityValue(description(v));
    return ui::HStack(8 * f, { label("Glass"), slider, label("Solid") }).help(helpText(v));
}

}
