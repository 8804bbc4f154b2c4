/*
 * Draws a battery reading in one of two layouts and offers a button that flips Low Power Mode. The
 * body takes one reading from the model, turns it into a fraction, texts and accent colours
 * through the static helpers, then builds the views once the available width is known. The narrow
 * layout stacks centred text over a bar; the wide one fills its whole background up to the charge.
 * A button press goes out through LowPowerHelper, and its answer returns to the model, whose flag
 * decides how the button looks.
 */
#include "Tarnwick/Glances/BatteryGlanceWidget.hpp"

#include <algorithm>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"

namespace tarnwick {

// Dividing by 100.0 keeps the decimals, and the clamp holds widths derived from this within the
// widget: 104 gives 1.0 and -3 gives 0.0.
double BatteryWidget::fraction(const BatterySnapshot& b) { return std::clamp(b.percentage / 100.0, 0.0, 1.0); }
// The limit is inclusive, and only charging lifts it: 20% plugged in without charging still counts
// as low, 21% does not.
bool BatteryWidget::isLow(const BatterySnapshot& b) { return b.percentage <= 20 && !b.isCharging; }
std::string BatteryWidget::percentText(const BatterySnapshot& b) { return std::to_string(b.percentage) + "%"; }

std::string BatteryWidget::statusText(const BatterySnapshot& b) {
    // Charging is tested first because a charging battery may also report being plugged in; the
    // second test is then left with power connected but no charging.
    if (b.isCharging) return "CHARGING";
    if (b.isPluggedIn) return "PLUGGED IN";
    return "ON BATTERY";
}

std::optional<std::string> BatteryWidget::timeText(const BatterySnapshot& b, bool isWide) {
    // The empty check must precede the dereference. Zero and negative minutes also give no text,
    // so callers leave the time out entirely.
    if (!b.timeRemaining || *b.timeRemaining < 1) return std::nullopt;
    const int m = *b.timeRemaining;
    // Minutes are padded to two digits: 125 gives 125 / 60 = 2 and 125 % 60 = 5, so "2h 05m".
    // Under an hour the zero stays, as in "0h 45m".
    return isWide ? formatted("%dh %02dm", m / 60, m % 60) : formatted("%dH %02dM", m / 60, m % 60);
}

BatteryWidget::Accents BatteryWidget::accents(bool low, ui::ColorScheme scheme) {
    const bool dark = scheme == ui::ColorScheme::dark;
    if (low) return dark ? Accents { { 1.0, 0.42, 0.38 }, { 0.85, 0.2, 0.16 } } : Accents { { 0.667, 0.133, 0.098 }, { 0.478, 0.086, 0.063 } };
    return dark ? Accents { { 0.227, 0.82, 0.373 }, { 0.157, 0.651, 0.282 } } : Accents { { 0.118, 0.502, 0.227 }, { 0.071, 0.345, 0.153 } };
}

ui::Color BatteryWidget::lowPowerYellow() {
    static const ui::Color c { 1.0, 0.84, 0.25 };
    return c;
}

int BatteryWidget::litTicks(double fraction) {
    int lit = 0;
    // The comparison is strict, so a tick lights once the charge passes its start: 0.0 lights
    // none, 0.5 lights five (0 to 4), 0.51 lights six and 1.0 all ten.
    for (int i = 0; i < 10; ++i)
        if (fraction > i / 10.0) ++lit;
    return lit;
}

void BatteryWidget::toggleLowPower(const std::shared_ptr<IslandViewModel>& model) {
    // The callback holds only a weak reference, so a pending request doesn't keep the model alive;
    // if the model has gone, the result is dropped. The flag is not changed here, only read to
    // choose the opposite mode. The model passed in must not be null.
    std::weak_ptr<IslandViewModel> weak = model;
    LowPowerHelper::setLowPowerMode(!model->isLowPowerModeEnabled.get(), [weak](bool applied) {
        if (auto m = weak.lock()) m->handleLowPowerToggleResult(applied);
    });
}

namespace {

struct BatteryLowPowerButton {
    std::shared_ptr<IslandViewModel> model;
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        const auto scheme = env.get<ui::ColorSchemeKey>();
        // The flag the model keeps in step with the system's power-state changes.
        const bool on = model->isLowPowerModeEnabled.get();
        const ui::ShapeStyle disc = on ? ui::ShapeStyle(BatteryWidget::lowPowerYellow().opacity(0.16)) : ui::ShapeStyle(ui::primary.opacity(0.08));
        const ui::View face = ui::Image::system("battery.25percent")
                                  .font(glanceFont(12, ui::Weight::semibold, pt))
                                  .foregroundStyle(on ? BatteryWidget::lowPowerYellow() : glancePrimaryInk(scheme).opacity(0.9))
                                  .frame(ui::size(glanceScaled(27, pt), glanceScaled(27, pt)))
                                  .background(ui::Circle().fill(disc))
                                  .contentShape(ui::Circle());
        // The action captures its own shared pointer rather than this, so it stays valid after
        // this struct is gone.
        const auto m = model;
        return ui::View(GlanceWidgetButton { face, [m] { BatteryWidget::toggleLowPower(m); } })
            .help(on ? "Turn off Low Power Mode" : "Turn on Low Power Mode")
            .accessibilityLabel("Low Power Mode")
            .accessibilityValue(on ? "On" : "Off");
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View BatteryWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    // One copy of the reading feeds the texts, colours and fill, so they can't disagree within a
    // single pass.
    const BatterySnapshot b = model->battery.get();
    const double frac = fraction(b);
    const Accents accent = accents(isLow(b), scheme);
    const bool dark = scheme == ui::ColorScheme::dark;
    const auto time = timeText(b, isWide);
    // A local copy lets the closure below capture the value; naming the member there would capture
    // this, which the closure could outlive.
    const bool wide = isWide;
    const auto ease = ui::Animation::easeOut(0.6);

    const ui::View content = ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
        const double W = proxy.size().width;
        if (!wide) {
            ui::Views column { HeroNumeral { percentText(b), 35, glancePrimaryInk(scheme) } };
            if (time) column.push_back(MicroLabel { *time, 9.5, ui::Weight::regular, 1.1, glanceSecondaryInk(scheme) });
            column.push_back(ui::View(MicroLabel { statusText(b), 9, ui::Weight::medium, 1.2, accent.second }).padding(ui::Edge::top, glanceScaled(4, pt)));
            // The filled part is a share of the measured width: 0.4 of 150 is 60. The animation is
            // tied to the fraction, so it runs when the charge changes.
            const ui::View bar = ui::ZStack(ui::Alignment::leading, {
                ui::Rectangle().fill(ui::primary.opacity(0.07)),
                ui::Rectangle().fill(ui::LinearGradient { ui::Gradient::colors({ accent.first, accent.second }), ui::UnitPoint::leading(), ui::UnitPoint::trailing() })
                    .frame(ui::width(frac * W)),
            }).frame(ui::size(W, glanceScaled(13, pt)), ui::Alignment::leading).animation(ease, frac);
            // The bottom padding equals the bar's height, which keeps the centred text clear of
            // the bar laid over that edge.
            return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), std::move(column))
                .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                .padding(ui::Edge::bottom, glanceScaled(13, pt))
                .overlay(bar, ui::Alignment::bottom);
        }
        const double fill = frac * W;
        // Both the normal and the white text come from this one builder, because they must have
        // the same layout to coincide glyph for glyph.
        const auto textStack = [&](ui::Color numeral, ui::Color label) {
            return ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(3, pt), {
                HeroNumeral { percentText(b), 48, numeral },
                MicroLabel { statusText(b), 9.5, ui::Weight::medium, 1.3, label },
            });
        };
        // Converts the fill's edge into the text's coordinates, as the row is inset by the same
        // 20. Unscaled, a fill of 240 leaves 220 to whiten, while a fill of 15 would give -5 and
        // is held at 0.
        const double maskWidth = std::max(0.0, fill - glanceScaled(20, pt));
        // At its ideal size, as the stack it covers, so the numeral shrinks in neither or both; the room after it
        // keeps the last glyph, which the tight tracking pushes past the text's frame, inside the mask.
        const ui::View whiteCopy = textStack(ui::Color::white, ui::Color::white.opacity(0.85))
                                       .fixedSize()
                                       .padding(ui::Edge::trailing, glanceScaled(8, pt))
                                       .mask(ui::GeometryReader([maskWidth](const ui::GeometryProxy& p) -> ui::View {
                                           // Capped at the copy's own width and pinned to its
                                           // leading edge, so the white spreads rightwards with
                                           // the charge and a numeral can be part white, part
                                           // normal ink.
                                           return ui::Rectangle().frame(ui::width(std::min(maskWidth, p.size().width)).maxHeight(ui::infinity))
                                               .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
                                       }))
                                       .accessibilityHidden()
                                       .allowsHitTesting(false);
        ui::Views right;
        if (time) {
            right.push_back(ui::Text(ui::verbatim, *time)
                                .font(glanceFont(22, ui::Weight::semibold, pt).monospacedDigit())
                                .tracking(glanceScaled(-0.8, pt))
                                .foregroundStyle(glancePrimaryInk(scheme)));
            right.push_back(MicroLabel { "REMAINING", 9.5, ui::Weight::regular, 1.1, glanceSecondaryInk(scheme) });
        }
        const ui::View row = ui::HStack(ui::VerticalAlignment::center, {
            textStack(glancePrimaryInk(scheme), glanceSecondaryInk(scheme)).overlay(whiteCopy, ui::Alignment::leading),
            ui::Spacer(glanceScaled(8, pt)),
            ui::VStack(ui::HorizontalAlignment::trailing, glanceScaled(4, pt), std::move(right)),
        }).padding(ui::Edge::horizontal, glanceScaled(20, pt));
        // Later entries draw over earlier ones: the fill, the line at its edge, the text, then the
        // small trailing bar. The line is 2 wide and shifted back by 1, so it straddles the edge:
        // a fill of 240 puts it from 239 to 241.
        const ui::View layers = ui::ZStack(ui::Alignment::leading, {
            ui::Rectangle().fill(ui::LinearGradient { ui::Gradient::colors({ accent.first.opacity(dark ? 0.38 : 0.95), accent.second.opacity(dark ? 0.28 : 0.92) }),
                                                      ui::UnitPoint::top(), ui::UnitPoint::bottom() })
                .frame(ui::width(fill).maxHeight(ui::infinity)),
            ui::Rectangle().fill(accent.second.opacity(0.7)).frame(ui::width(glanceScaled(2, pt)).maxHeight(ui::infinity)).offset(fill - glanceScaled(1, pt), 0),
            row,
            ui::RoundedRectangle(glanceScaled(3, pt), ui::CornerStyle::continuous).fill(ui::primary.opacity(0.14))
                .frame(ui::size(glanceScaled(5, pt), glanceScaled(34, pt)))
                .frame(ui::maxWidth(ui::infinity), ui::Alignment::trailing),
        }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading).animation(ease, frac);
        ui::Views ticks;
        for (int i = 0; i < 10; ++i) {
            // Uses the same strict test as litTicks, so the two must change together to keep
            // agreeing.
            const ui::ShapeStyle tick = frac > i / 10.0 ? ui::ShapeStyle(ui::Color::white.opacity(0.5)) : ui::ShapeStyle(ui::primary.opacity(0.1));
            // The outer frames share the row equally, giving ten even cells with a thin mark in
            // each.
            ticks.push_back(ui::Rectangle().fill(tick).frame(ui::size(glanceScaled(1, pt), glanceScaled(5, pt))).frame(ui::maxWidth(ui::infinity)).id(std::size_t(i)));
        }
        const ui::View tickRow = ui::HStack(0, std::move(ticks))
                                     .padding(ui::Edge::horizontal, glanceScaled(16, pt))
                                     .padding(ui::Edge::bottom, glanceScaled(7, pt));
        return layers.overlay(tickRow, ui::Alignment::bottom);
    });
    // Attached outside the geometry reader, so both layouts get the button in the same corner,
    // above their content.
    return content.overlay(ui::View(BatteryLowPowerButton { model }).padding(glanceScaled(7, pt)), ui::Alignment::topTrailing);
}

}
