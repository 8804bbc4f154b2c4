/*
 * Turns one header slot and the model's current state into a drawn view. body wraps a closure in
 * an observer for the object the slot depends on; the closure calls readout, which picks a form,
 * symbol, text, tint and accessibility text, and hands the result to draw, which lays it out. The
 * battery glyph and the two-line date are exceptions: draw reads their content from the model
 * again. Base sizes come from metrics and are multiplied by the view's scale and, for most
 * elements, by the layout factor from the environment. A new slot needs a case in readout and, if
 * its data lives in a service, an observer in body.
 */
#include "Tarnwick/IslandContent/EarSlotView.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"
#include "Tarnwick/IslandContent/EarLaneChrome.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
using Form = EarSlotReadout::Form;
using Tint = EarSlotTint;
constexpr const char* dash = "\u2014";

// These are the slots whose readout comes from model->systemStats; body uses the answer to choose
// that service as the one to observe.
bool isStatistics(EarSlot s) {
    return s == EarSlot::cpu || s == EarSlot::gpu || s == EarSlot::memory || s == EarSlot::network
        || s == EarSlot::systemStats;
}
// The timer belongs here because its remaining time is worked out from model->clock.now, so its
// text goes stale unless the clock is observed.
bool readsClock(EarSlot s) {
    return s == EarSlot::time || s == EarSlot::date || s == EarSlot::weekday || s == EarSlot::weekdayAndDate
        || s == EarSlot::timer;
}

std::string upper(std::string s) {
    // The cast to unsigned char is required: toupper is undefined for negative values other than
    // EOF, which a plain char can hold for non-ASCII bytes. Conversion is byte by byte, so it does
    // not handle multi-byte letters as units.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}

ui::ShapeStyle EarSlotTint::style() const {
    switch (kind) {
    // The opacity applies to this kind alone; the other colours are drawn at full strength.
    case Kind::primary: return ui::primary.opacity(opacity);
    case Kind::amber: return ui::Color(1.0, 0.78, 0.35);
    case Kind::hot: return ui::Color(1.0, 0.45, 0.45);
    case Kind::red: return ui::Color::red;
    }
    return ui::primary;
}

// Both lists fill Metrics by position, so reordering its fields means reordering the numbers here
// too. The sizes are unscaled; the drawing methods multiply them.
EarSlotView::Metrics EarSlotView::metrics(EarSlotStyle style) {
    if (style == EarSlotStyle::featured) return { 23, 15, 16, 6, 0.92, 0.92, 16, 30, 34, 22 };
    return { 13, 0, 12, 4, 0.92, 0.9, 11.5, 23, 30, 13 };
}

CrownReadoutMode EarSlotView::effectiveReadoutMode() const {
    const CrownReadoutMode mode = readoutModeOverride.value_or(model->crownReadoutMode.get());
    // An override wins over the model's mode. The icon fallback then affects automatic alone,
    // whether it came from the override or the model; a mode chosen explicitly stays as it is.
    return mode == CrownReadoutMode::automatic && usesIconFallback ? CrownReadoutMode::icons : mode;
}

std::string EarSlotView::percentText(double fraction) {
    // NaN and infinities are replaced before the clamp, because clamp would let NaN through and
    // converting it to int is undefined. 0.874 gives "87%", 1.3 gives "100%" and NaN gives "0%".
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    return std::to_string(static_cast<int>(roundHalfAwayFromZero(f * 100))) + "%";
}

EarSlotTint EarSlotView::loadTint(double fraction) {
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Both limits are exclusive: 0.85 is still amber and 0.6 still primary. A non-finite load
    // counts as 0 and so gets the primary tint.
    return f > 0.85 ? Tint::hot() : f > 0.6 ? Tint::amber() : Tint::primary(0.85);
}

std::string EarSlotView::volumeText(double volume) {
    // Unlike percentText, this shows a dash for a non-finite value and does not clamp, so 1.2
    // reads "120%".
    if (!std::isfinite(volume)) return dash;
    return std::to_string(static_cast<long long>(roundHalfAwayFromZero(volume * 100))) + "%";
}

std::string EarSlotView::glyphSymbolName() const {
    // This tests the model's own mode, not the effective one. When automatic falls back to icons,
    // the slot keeps its fixed table symbol; the state-dependent symbols below apply when the
    // model holds another mode.
    if (model->crownReadoutMode.get() == CrownReadoutMode::automatic) return std::string(systemImage(slot));
    switch (slot) {
    case EarSlot::battery: {
        const auto& b = model->battery.get();
        if (b.isCharging) return "battery.100.bolt";
        // Adding 12 before the integer division rounds to the nearest quarter: 37 gives 49 / 25 =
        // 1 and "battery.25", while 38 gives 50 / 25 = 2 and "battery.50". The clamp keeps the
        // step between 0 and 4 for percentages out of range.
        return "battery." + std::to_string(std::clamp((b.percentage + 12) / 25, 0, 4) * 25);
    }
    case EarSlot::volume: return model->isMuted.get() ? "speaker.slash.fill" : std::string(systemImage(slot));
    case EarSlot::weather:
        if (const auto& r = model->weather->reading.get())
            return r->conditionSymbolName.value_or(WeatherGlanceService::symbolName(r->weatherCode, r->isDay));
        return std::string(systemImage(slot));
    default: return std::string(systemImage(slot));
    }
}

std::optional<std::string> EarSlotView::timerText() const {
    // front() on an empty container is undefined, so this test has to come first. Of several
    // activities, the first one supplies the text.
    if (model->activities->empty()) return std::nullopt;
    return timerRemainingText(model->activities->front().timer, model->clock.now.get());
}

std::string EarSlotView::accessibilityValueText() const {
    switch (slot) {
    case EarSlot::time: return model->crownTimeText();
    case EarSlot::date: return model->crownDateText();
    case EarSlot::weekday: return model->fullWeekdayText();
    case EarSlot::weekdayAndDate: return model->shortWeekdayText() + " " + model->shortDateText();
    case EarSlot::battery: {
        const auto& b = model->battery.get();
        // Charging takes precedence over plugged in, so a charging battery reads "80 percent,
        // charging" and the plugged-in state is mentioned just when it is not charging.
        return std::to_string(b.percentage) + " percent"
            + (b.isCharging ? ", charging" : b.isPluggedIn ? ", plugged in" : "");
    }
    case EarSlot::weather:
        if (const auto& r = model->weather->reading.get())
            return WeatherGlanceService::formatTemperature(r->temperatureC, model->weather->unit.get()) + ", "
                + r->conditionName();
        return "Unavailable";
    case EarSlot::timer:
        if (model->timerRinging.get()) return "Finished";
        return timerText().value_or("No active timer");
    default: return {};
    }
}

EarSlotReadout EarSlotView::readout() const {
    const bool text = textMode();
    const bool compact = style == EarSlotStyle::compact;
    // Decided before the switch, so in icons mode a slot with a text readout becomes a glyph
    // whatever the style. The accessibility value carries what the glyph no longer shows as text.
    if (effectiveReadoutMode() == CrownReadoutMode::icons && hasTextReadout(slot))
        return { .form = Form::glyph, .symbol = glyphSymbolName(), .tint = Tint::primary(0.85),
                 .accessibilityLabel = std::string(title(slot)), .accessibilityValue = accessibilityValueText() };
    // A value readout: text in text mode, else the symbol and the value.
    const auto valued = [&](std::string symbol, std::string value, Tint tint, bool digits = true) {
        // In text mode the caller's tint is replaced by a uniform 0.95 primary, so load colours
        // and dimming show up in the row form alone. The symbol is stored in both forms, though
        // the text form does not draw it.
        return EarSlotReadout { .form = text ? Form::text : Form::row, .symbol = std::move(symbol),
                                .value = std::move(value), .tint = text ? Tint::primary(0.95) : tint,
                                .monospacedDigits = digits };
    };
    // A control readout: its icon alone in the small style, else as a value.
    const auto control = [&](std::string symbol, std::string value, Tint tint) {
        // The compact style drops the value even in text mode; this test comes before valued looks
        // at the mode.
        if (compact) return EarSlotReadout { .form = Form::icon, .symbol = std::move(symbol), .tint = tint };
        return valued(std::move(symbol), std::move(value), tint, false);
    };
    switch (slot) {
    case EarSlot::none: return {};
    case EarSlot::notifications: {
        // The count is passed on uncapped; notificationsReadout limits what is displayed and
        // leaves the badge out at zero.
        const int count = model->unreadNotificationCount();
        return { .form = Form::notifications, .symbol = count == 0 ? "bell" : "bell.fill",
                 .tint = Tint::primary(count == 0 ? 0.44 : 0.8), .badge = count };
    }
    case EarSlot::windows:
        return { .form = Form::icon, .symbol = std::string(systemImage(slot)), .tint = Tint::primary(0.85) };
    case EarSlot::time: return { .form = Form::text, .value = model->crownTimeText(), .monospacedDigits = true };
    case EarSlot::date: {
        const std::string date = model->crownDateText();
        return { .form = Form::text, .value = date, .monospacedDigits = true, .accessibilityLabel = date };
    }
    case EarSlot::weekday: return { .form = Form::text, .value = upper(model->fullWeekdayText()) };
    case EarSlot::weekdayAndDate:
        return { .form = compact ? Form::text : Form::twoLine,
                 .value = model->shortWeekdayText() + " " + model->shortDateText() };
    case EarSlot::battery: {
        const auto& b = model->battery.get();
        if (!text) return { .form = Form::batteryGlyph };
        // Red needs both a charge of 20 or less and no power connected: 20 unplugged is red, 21
        // unplugged or 20 plugged in is not.
        return { .form = Form::text, .value = std::to_string(b.percentage) + "%",
                 .tint = b.percentage <= 20 && !b.isPluggedIn ? Tint::red() : Tint::primary(0.95),
                 .monospacedDigits = true, .accessibilityLabel = "Battery, " + accessibilityValueText() };
    }
    case EarSlot::weather: {
        const auto& reading = model->weather->reading.get();
        // A symbol supplied with the reading is preferred to one derived from the weather code and
        // time of day. Without a reading, the slot shows its table symbol, a dash and a dimmer
        // tint, and the label tells the user how to set up a location.
        auto r = valued(reading ? reading->conditionSymbolName.value_or(WeatherGlanceService::symbolName(reading->weatherCode, reading->isDay))
                                : std::string(systemImage(slot)),
                        reading ? WeatherGlanceService::formatTemperature(reading->temperatureC, model->weather->unit.get())
                                : dash,
                        Tint::primary(reading ? 0.85 : 0.45));
        r.accessibilityLabel = reading ? reading->city.value_or("Weather") + ", " + r.value + ", " + reading->conditionName()
                                       : "Weather unavailable. Open Weather to set up a location.";
        return r;
    }
    case EarSlot::timer: {
        const bool ringing = model->timerRinging.get();
        const auto remaining = timerText();
        // Ringing outranks the remaining time, so a finished timer reads "Done" even while an
        // activity is still listed. value is empty just when nothing rings and no activity exists.
        const auto value = ringing ? std::optional<std::string>("Done") : remaining;
        const Tint tint = value ? Tint::amber() : Tint::primary(0.45);
        const std::string label = ringing ? "Timer finished. Dismiss timer."
                                  : remaining ? "Timer, " + *remaining + " remaining" : "Timer";
        // An idle timer shrinks to its icon in the compact style. Otherwise it shows "Timer" in
        // text mode, or a dash beside the symbol.
        if (!value && compact && !text)
            return { .form = Form::icon, .symbol = "timer", .tint = tint };
        return { .form = text ? Form::text : Form::timerRow, .symbol = "timer",
                 .value = value.value_or(text ? "Timer" : dash), .tint = text ? Tint::primary(0.95) : tint,
                 .monospacedDigits = true, .accessibilityLabel = label };
    }
    case EarSlot::volume: {
        const bool muted = model->isMuted.get();
        return valued(muted ? "speaker.slash.fill" : "speaker.wave.2.fill", volumeText(model->volume.get()),
                      Tint::primary(muted ? 0.45 : 0.85));
    }
    case EarSlot::wifi: {
        const auto& w = *model->wifi;
        const double signal = w.signalStrength();
        // Tested from worst to best: off or no signal gives the slash, 0.2 the exclamation mark,
        // and 0.33 or more the full symbol. The tint follows the power state alone, so a powered
        // radio with no signal shows a slash at normal brightness.
        const char* symbol = !w.isPoweredOn.get() || signal <= 0 ? "wifi.slash"
                             : signal < 0.33                     ? "wifi.exclamationmark"
                                                                 : "wifi";
        return control(symbol, "Wi-Fi", Tint::primary(w.isPoweredOn.get() ? 0.85 : 0.45));
    }
    case EarSlot::bluetooth: {
        const auto& b = *model->bluetooth;
        const auto& name = b.primaryDeviceName.get();
        const int connected = b.connectedDeviceCount.get();
        // Falls through from the most specific fact to the least: the device name, the number
        // connected, "Idle" when devices are merely paired, then a dash. An empty name counts as
        // no name.
        const std::string value = name && !name->empty() ? *name
                                  : connected >= 1       ? std::to_string(connected)
                                  : b.pairedDeviceCount.get() > 0 ? "Idle"
                                                                  : dash;
        return control("wave.3.forward", value, Tint::primary(connected >= 1 ? 0.85 : 0.45));
    }
    case EarSlot::cpu:
        return valued("cpu", percentText(model->systemStats->cpuUsage.get()), loadTint(model->systemStats->cpuUsage.get()));
    case EarSlot::gpu: {
        const auto gpu = model->systemStats->gpuUsage.get();
        // gpuUsage is optional; without a value the slot shows a dimmed dash, which keeps "no
        // figure" apart from a real 0%.
        return valued("display", gpu ? percentText(*gpu) : dash, Tint::primary(gpu ? 0.85 : 0.45));
    }
    case EarSlot::memory:
        return valued("memorychip", percentText(model->systemStats->memoryUsageFraction()), Tint::primary(0.85));
    case EarSlot::network:
        return valued("arrow.down", earNetworkRateText(model->systemStats->networkDownBytesPerSec.get()),
                      Tint::primary(0.85));
    case EarSlot::systemStats:
        // The figure and tint are the CPU load, as in the cpu case; the symbol is what differs.
        return valued("gauge.with.dots.needle.bottom.50percent", percentText(model->systemStats->cpuUsage.get()),
                      loadTint(model->systemStats->cpuUsage.get()));
    case EarSlot::pin:
        return control(isPinned ? "pin.fill" : "pin", isPinned ? "Pinned" : "Off", Tint::primary(isPinned ? 0.85 : 0.45));
    }
    return {};
}

ui::View EarSlotView::textReadout(const std::string& value, const ui::Environment& env) const {
    const double k = env.get<IslandLayoutScaleKey>().factor;
    return ui::Text(value)
        .font(ui::Font::system(metrics(style).valueFont * scale * k, ui::Weight::medium))
        .foregroundStyle(ui::primary.opacity(0.95))
        .lineLimit(1);
}

ui::View EarSlotView::iconReadout(const std::string& symbol, EarSlotTint tint, const ui::Environment& env) const {
    const double k = env.get<IslandLayoutScaleKey>().factor;
    // Without an override the lane glyph gets just the view's scale. With one, the image is sized
    // here, so the layout factor has to be multiplied in as well.
    if (!readoutModeOverride) return ui::View(EarLaneGlyph { symbol, scale }).foregroundStyle(tint.style());
    return ui::Image::system(symbol)
        .font(ui::Font::system(12 * scale * k, ui::Weight::semibold))
        .foregroundStyle(tint.style())
        .frame(ui::size(17 * scale * k, 24 * scale * k));
}

ui::View EarSlotView::iconValueRow(const std::string& symbol, const std::string& value, EarSlotTint tint,
                                   const ui::Environment& env) const {
    const double k = env.get<IslandLayoutScaleKey>().factor * scale;
    const auto m = metrics(style);
    return ui::HStack(m.spacing * k, {
        ui::Image::system(symbol).font(ui::Font::system(m.symbol * k, ui::Weight::semibold)).foregroundStyle(tint.style()),
        ui::Text(value).font(ui::Font::system(m.valueFont * k, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(m.rowTextOpacity)).lineLimit(1),
    });
}

ui::View EarSlotView::timerReadout(const EarSlotReadout& r, const ui::Environment& env) const {
    const double k = env.get<IslandLayoutScaleKey>().factor * scale;
    const auto m = metrics(style);
    ui::View shown;
    if (r.form == Form::icon) shown = iconReadout(r.symbol, r.tint, env);
    else if (r.form == Form::text) shown = textReadout(r.value, env);
    else
        shown = ui::HStack(m.spacing * k, {
            ui::Image::system("timer").font(ui::Font::system(m.symbol * k, ui::Weight::semibold)).foregroundStyle(r.tint.style()),
            ui::Text(r.value).font(ui::Font::system(m.valueFont * k, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(m.timerTextOpacity)).lineLimit(1),
        });
    // The icon leaves early because the digit font below is meant for forms that show a changing
    // number.
    if (r.form == Form::icon) return shown;
    return shown.font(ui::Font::system(m.valueFont * k, ui::Weight::medium).monospacedDigit());
}

ui::View EarSlotView::notificationsReadout(const EarSlotReadout& r, const ui::Environment& env) const {
    const double k = env.get<IslandLayoutScaleKey>().factor;
    const double s = scale;
    const auto m = metrics(style);
    // The lane glyph is used for the compact style without an override; the choice also decides
    // how far the badge is shifted further down.
    const bool glyph = style == EarSlotStyle::compact && !readoutModeOverride;
    ui::View bell = glyph ? ui::View(EarLaneGlyph { r.symbol, s })
                          : ui::View(ui::Image::system(r.symbol).font(ui::Font::system(m.bell * s * k, ui::Weight::semibold)))
                                .frame(ui::size(m.bellWidth * s * k, m.bellHeight * s * k));
    bell = bell.foregroundStyle(r.tint.style());
    if (r.badge < 1) return bell;
    // The text is capped, so 120 unread shows "99"; r.badge itself keeps the real count.
    const auto badge = ui::Text(std::to_string(std::min(r.badge, 99)))
                           .font(ui::Font::system(7 * s * k, ui::Weight::semibold))
                           .foregroundStyle(ui::primary)
                           .padding(ui::Edge::horizontal, 3 * s * k)
                           .frame(ui::minWidth(12 * s * k).minHeight(12 * s * k))
                           .background(ui::View(SteadyGlass { .cornerRadius = 6 * s }).allowsHitTesting(false));
    const auto moved = glyph ? badge.offset(3 * s * k, -3 * s * k) : badge.offset(s * k, 2 * s * k);
    return bell.overlay(moved.fixedSize(), ui::Alignment::topTrailing);
}

ui::View EarSlotView::draw(const EarSlotReadout& r, const ui::Environment& env) const {
    const double k = env.get<IslandLayoutScaleKey>().factor * scale;
    const auto m = metrics(style);
    const auto digits = [&](ui::View v) {
        return r.monospacedDigits ? v.font(ui::Font::system(m.valueFont * k, ui::Weight::medium).monospacedDigit()) : v;
    };
    const auto labelled = [&](ui::View v) {
        return r.accessibilityLabel ? v.accessibilityElement().accessibilityLabel(*r.accessibilityLabel) : v;
    };
    switch (r.form) {
    case Form::nothing: return ui::View();
    case Form::glyph:
        // This form needs a label, since dereferencing an empty optional is undefined. readout
        // sets one wherever it returns a glyph.
        return ui::View(EarLaneGlyph { r.symbol, scale })
            .foregroundStyle(r.tint.style())
            .accessibilityElement()
            .accessibilityLabel(*r.accessibilityLabel)
            .accessibilityValue(r.accessibilityValue);
    case Form::text: {
        // The timer goes through timerReadout in its text, icon and row forms, so that its styling
        // stays in one place.
        if (slot == EarSlot::timer) return labelled(timerReadout(r, env));
        ui::View t = ui::Text(r.value)
                         .font(ui::Font::system(m.valueFont * k, ui::Weight::medium))
                         .foregroundStyle(r.tint.style())
                         .lineLimit(1);
        if (slot == EarSlot::date) t = t.minimumScaleFactor(0.8);
        // Letter spacing follows the layout factor but not the view's scale, unlike the font size.
        if (slot == EarSlot::weekday) t = t.tracking(0.8 * env.get<IslandLayoutScaleKey>().factor);
        return labelled(digits(t));
    }
    case Form::row: return labelled(digits(iconValueRow(r.symbol, r.value, r.tint, env)));
    case Form::icon: return slot == EarSlot::timer ? labelled(timerReadout(r, env)) : iconReadout(r.symbol, r.tint, env);
    case Form::timerRow: return labelled(timerReadout(r, env));
    case Form::notifications: return notificationsReadout(r, env);
    case Form::batteryGlyph: {
        const auto& b = model->battery.get();
        return BatteryGlyphView { b.percentage, b.isCharging, b.isPluggedIn, m.batteryHeight * scale,
                                  model->crownBatteryPercentagePlacement.get() };
    }
    case Form::twoLine: {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        const auto label = ui::Font::system(m.labelFont * k, ui::Weight::medium);
        // The two parts are fetched from the model separately, because r.value holds them already
        // joined for the one-line form.
        return ui::VStack(alignment.horizontal, 0, {
            ui::Text(model->shortWeekdayText()).font(label).tracking(0.6 * f).foregroundStyle(ui::primary.opacity(0.85)).lineLimit(1),
            ui::Text(model->shortDateText()).font(label).foregroundStyle(ui::primary.opacity(0.6)).lineLimit(1),
        });
    }
    }
    return ui::View();
}

ui::View EarSlotView::body(const ui::Environment& env) const {
    // The view and environment are captured by value, so the closure stays usable after this view
    // object is gone. readout runs inside it, so each call sees the model's current state.
    const auto content = [view = *this, env] { return view.draw(view.readout(), env); };
    const auto observed = [&]() -> ui::View {
        // The aliasing shared_ptr points at a part of the model but shares ownership of the whole,
        // so the model stays alive as long as the observer holds the pointer. The service branches
        // below do the same.
        if (readsClock(slot)) return Observing<IslandClock>(std::shared_ptr<IslandClock>(model, &model->clock), content);
        if (slot == EarSlot::weather)
            return Observing<ObservableObject>(std::shared_ptr<ObservableObject>(model, &model->weather->readingChanges), content);
        if (slot == EarSlot::wifi)
            return Observing<WiFiService>(std::shared_ptr<WiFiService>(model, model->wifi.get()), content);
        if (slot == EarSlot::bluetooth)
            return Observing<BluetoothService>(std::shared_ptr<BluetoothService>(model, model->bluetooth.get()), content);
        if (isStatistics(slot))
            return Observing<SystemStatsService>(std::shared_ptr<SystemStatsService>(model, model->systemStats.get()), content);
        return content();
    };
    // The model is observed for every slot, on top of any service above; slots such as volume and
    // notifications have no other observer.
    return observed().observe(*model);
}

}
