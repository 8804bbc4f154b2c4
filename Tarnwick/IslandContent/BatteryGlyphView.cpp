/*
 * Draws the battery glyph in layers, track, masked fill, then the bolt or the number, all sized
 * from one scaled height. body() reads the scale and the colour scheme from the environment, takes
 * proportions from insideMetrics() when the number is inside, and otherwise puts the percentage
 * text before the glyph. The layers share one compositing group, because the bolt makes its gap by
 * erasing what lies under it.
 */
#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"

#include <algorithm>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
const ui::Color lowBatteryRed { 1.0, 0.45, 0.45 };

// Where the bolt's erasing copies sit around it, as multiples of (a, b).
constexpr std::pair<double, double> haloOffsets[] = {
    { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 }, { -0.707, -0.707 }, { 0.707, -0.707 }, { -0.707, 0.707 }, { 0.707, 0.707 },
};
}

// The clamp covers the fill alone: 120 fills the body completely, but the number and the label
// would still say 120.
double BatteryGlyphView::fillFraction() const { return std::clamp(percentage / 100.0, 0.0, 1.0); }

// Charging is tested first, so a battery that is both charging and plugged in reads as charging.
std::string BatteryGlyphView::accessibilityLabel() const {
    const char* tail = isCharging ? " percent, charging" : isPluggedIn ? " percent, plugged in" : " percent";
    return "Battery " + std::to_string(percentage) + tail;
}

BatteryGlyphView::InsideMetrics BatteryGlyphView::insideMetrics() const {
    // 100 has three digits, so next to a bolt the text shrinks from 0.76 to 0.66 and the bolt from
    // 0.66 to 0.56. The overlap between them goes as well.
    const bool full = percentage > 99;
    return {
        .textSize = isPowered() && full ? 0.66 : 0.76,
        .boltSize = full ? 0.56 : 0.66,
        .spacing = isPowered() && !full ? -0.08 : 0,
        .shift = isPowered() ? 0.06 : 0,
    };
}

ui::View BatteryGlyphView::body(const ui::Environment& env) const {
    // Every length below is a multiple of h. At height 13 and factor 1 the body is 24.96 by 13
    // with the number inside, and 21.45 by 10.92 with it beside.
    const double h = height * env.get<IslandLayoutScaleKey>().factor;
    const bool beside = placement == IslandBatteryPercentagePlacement::beside;
    const bool powered = isPowered();
    const double W = (beside ? 1.65 : 1.92) * h;
    const double H = (beside ? 0.84 : 1.0) * h;
    const auto track = ui::primary.opacity(0.48);
    const auto outline = ui::RoundedRectangle(0.3 * H, ui::CornerStyle::continuous);

    ui::Views layers;
    layers.push_back(outline.fill(track));
    // This is the rule of isLow() turned round, so the two must change together.
    const ui::ShapeStyle fill = percentage > 20 || powered ? ui::ShapeStyle(ui::primary) : ui::ShapeStyle(lowBatteryRed);
    // The fill has the body's full shape and is cut by a mask from the leading side, so its
    // corners match the track at any level. At 50 percent half of W shows.
    layers.push_back(ui::View(outline.fill(fill)).mask(ui::Rectangle().frame(ui::size(fillFraction() * W, H)),
                                                       ui::Alignment::leading));
    if (beside && powered) {
        const auto bolt = ui::Image::system("bolt.fill").font(ui::Font::system(0.89 * h, ui::Weight::semibold));
        const double a = 0.095 * h, b = 0.04 * h;
        // The copies erase the track and fill under them, inside this body's own group only.
        for (const auto& [x, y] : haloOffsets)
            layers.push_back(bolt.foregroundStyle(ui::Color::white).offset(0.02 * h + x * a, y * b)
                                 .blendMode(ui::BlendMode::destinationOut));
        layers.push_back(bolt.foregroundStyle(ui::primary.opacity(0.96)).offset(0.02 * h, 0));
    }
    if (!beside) {
        const auto m = insideMetrics();
        ui::Views number { ui::Text(std::to_string(percentage)).font(ui::Font::system(m.textSize * h, ui::Weight::regular)) };
        if (powered)
            number.push_back(ui::Image::system("bolt.fill")
                                 .font(ui::Font::system(m.boltSize * h, ui::Weight::medium))
                                 .scaleEffect(0.86, 0.82));
        const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
        layers.push_back(ui::HStack(m.spacing * h, std::move(number))
                             .lineLimit(1)
                             .fixedSize()
                             .offset(m.shift * h, 0)
                             .foregroundStyle(dark ? ui::Color::black.opacity(0.78) : ui::Color::white.opacity(0.88)));
    }
    const auto bodyView = ui::View(ui::Color::clear)
                              .frame(ui::size(W, H))
                              .background(ui::ZStack(std::move(layers)).frame(ui::size(W, H)).compositingGroup());
    const auto nub = ui::UnevenRoundedRectangle(0, 0, 0.1 * H, 0.1 * H, ui::CornerStyle::continuous)
                         .fill(track)
                         .frame(ui::size(0.1 * h, (beside ? 0.29 : 0.36) * h));
    const auto glyph = ui::HStack(0.08 * h, { bodyView, nub });
    ui::View content = glyph;
    if (beside)
        content = ui::HStack(0.24 * h, {
            ui::Text(std::to_string(percentage) + "%")
                .font(ui::Font::system(0.9 * h, ui::Weight::regular).monospacedDigit())
                .foregroundStyle(ui::primary)
                .lineLimit(1)
                .fixedSize(),
            glyph,
        });
    // One accessibility element with its own label stands for the parts, so the digits and the
    // bolt are not read out separately.
    return content.accessibilityElement().accessibilityLabel(accessibilityLabel());
}

}
