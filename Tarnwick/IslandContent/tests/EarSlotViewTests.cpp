/*
 * Checks what an ear slot reports for a given model state: its form, value, symbol, tint and
 * accessibility texts. A test writes to the shared fixture model, builds a fresh view of one slot
 * and compares the readout computed from it. Model changes stay in force until the end of a test,
 * so the order of steps within a test matters. Where the readout alone does not settle the result,
 * as with the notification count, the view is laid out and its tree is searched. The last test
 * keeps its views alive and runs the loop to see which of them update.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/EarSlotView.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"

namespace tarnwick {
namespace {

using S = EarSlot;
using Form = EarSlotReadout::Form;
using Tint = EarSlotTint;
using Mode = CrownReadoutMode;
using ui::testing::label;
using ui::testing::text;

struct EarSlotReadouts : test::IslandContentFixture {
    // Builds a new view on the shared model at each call, so a changed setting or service shows up
    // in the next call. The view is returned by value, which lets a test alter a field on its own
    // copy before reading it.
    EarSlotView view(S slot, EarSlotStyle style = EarSlotStyle::compact, std::optional<Mode> override = std::nullopt,
                     bool fallback = false) const {
        return EarSlotView { .model = model, .slot = slot, .style = style, .usesIconFallback = fallback,
                             .readoutModeOverride = override };
    }
    // Has no fallback argument, so a test that needs the icon fallback must go through view().
    EarSlotReadout readout(S slot, EarSlotStyle style = EarSlotStyle::compact, std::optional<Mode> override = std::nullopt) const {
        return view(slot, style, override).readout();
    }
    // Edits a copy of the current snapshot and assigns it back, which leaves its other fields as
    // they were. Both flags default to false, so battery(20) also ends any charging or plugged
    // state set earlier in the test.
    void battery(int percentage, bool charging = false, bool plugged = false) {
        BatterySnapshot b = model->battery.get();
        b.percentage = percentage;
        b.isCharging = charging;
        b.isPluggedIn = plugged;
        model->battery = b;
    }
};

TEST_F(EarSlotReadouts, TheModeComesFromTheOverrideAndTheFallbackAndPicksTheGlyphForm) {
    // One combination of inputs, with the mode that must come out of it.
    struct Case {
        Mode setting;
        std::optional<Mode> override;
        bool fallback;
        Mode effective;
    };
    // The override replaces the setting first, and only then does the fallback turn automatic into
    // icons. So a text setting with an automatic override and the fallback gives icons, while a
    // text setting with the fallback alone stays text.
    const Case cases[] = {
        { Mode::automatic, std::nullopt, false, Mode::automatic }, { Mode::automatic, std::nullopt, true, Mode::icons },
        { Mode::icons, Mode::text, true, Mode::text },             { Mode::text, Mode::automatic, true, Mode::icons },
        { Mode::text, std::nullopt, true, Mode::text },
    };
    for (const auto& c : cases) {
        model->crownReadoutMode = c.setting;
        EXPECT_EQ(view(S::time, EarSlotStyle::compact, c.override, c.fallback).effectiveReadoutMode(), c.effective);
    }

    // Automatic through the fallback: the slot's fixed symbol whatever the charge.
    battery(50, true);
    // The loop above leaves the setting at text, which the fallback does not change. It has to be
    // automatic again for the next readout to be a glyph.
    model->crownReadoutMode = Mode::automatic;
    auto glyph = view(S::battery, EarSlotStyle::compact, std::nullopt, true).readout();
    EXPECT_EQ(glyph.form, Form::glyph);
    EXPECT_EQ(glyph.symbol, "battery.100");
    EXPECT_EQ(glyph.accessibilityLabel, "Battery");
    EXPECT_EQ(glyph.accessibilityValue, "50 percent, charging");
    // Icons chosen as the setting give a live symbol, unlike the fallback: the same charging
    // battery now shows the bolt.
    model->crownReadoutMode = Mode::icons;
    EXPECT_EQ(readout(S::battery).symbol, "battery.100.bolt");
    // The charge goes to the nearest quarter, and values out of range end up at the nearest end.
    // For example 12 / 25 = 0.48 gives battery.0 and 13 / 25 = 0.52 gives battery.25; 87 gives 75
    // and 88 gives 100.
    const std::pair<int, const char*> buckets[] = { { -4, "battery.0" }, { 12, "battery.0" }, { 13, "battery.25" },
                                                    { 50, "battery.50" }, { 87, "battery.75" }, { 88, "battery.100" },
                                                    { 140, "battery.100" } };
    for (const auto& [percent, symbol] : buckets) {
        battery(percent);
        EXPECT_EQ(readout(S::battery).symbol, symbol) << percent;
    }
    // Mute wins over the volume level when the symbol is picked.
    model->isMuted = true;
    EXPECT_EQ(readout(S::volume).symbol, "speaker.slash.fill");
    EXPECT_EQ(readout(S::weather).symbol, "cloud.sun.fill") << "no reading";
    EXPECT_EQ(readout(S::weather).accessibilityValue, "Unavailable");

    // Slots without a value readout keep their own shapes in the icons mode.
    EXPECT_EQ(readout(S::notifications).form, Form::notifications);
    EXPECT_EQ(readout(S::windows).form, Form::icon);
    EXPECT_EQ(readout(S::wifi, EarSlotStyle::featured).form, Form::row);
    EXPECT_EQ(readout(S::pin, EarSlotStyle::featured).value, "Off");
    EXPECT_EQ(readout(S::bluetooth, EarSlotStyle::compact).form, Form::icon);

    // Text over icons: every text form shows, the control icons stay in the small style.
    for (S slot : { S::time, S::date, S::battery, S::cpu, S::volume, S::timer, S::weather })
        EXPECT_EQ(readout(slot, EarSlotStyle::compact, Mode::text).form, Form::text) << toRaw(slot);
    for (S slot : { S::wifi, S::bluetooth, S::pin, S::windows })
        EXPECT_EQ(readout(slot, EarSlotStyle::compact, Mode::text).form, Form::icon) << toRaw(slot);
    EXPECT_EQ(readout(S::notifications, EarSlotStyle::compact, Mode::text).form, Form::notifications);
    // The empty slot stays empty even with the featured style and an icons override.
    for (S slot : { S::none }) EXPECT_EQ(readout(slot, EarSlotStyle::featured, Mode::icons).form, Form::nothing);
}

TEST_F(EarSlotReadouts, StatisticsShowPercentagesInTheirLoadColours) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // The text is rounded and clamped, but the tint follows the unrounded load: 0.85 and 0.851
    // both read 85%, yet only the second is hot. The limits 0.6 and 0.85 belong to the lower
    // colour. Infinity is treated like NaN and gives 0%, not the 100% that an oversized finite
    // load such as 1.7 gets.
    const struct {
        double load;
        const char* text;
        Tint tint;
    } loads[] = {
        { 0.426, "43%", Tint::primary(0.85) }, { 0.6, "60%", Tint::primary(0.85) }, { 0.61, "61%", Tint::amber() },
        { 0.85, "85%", Tint::amber() },        { 0.851, "85%", Tint::hot() },       { 1.7, "100%", Tint::hot() },
        { -0.3, "0%", Tint::primary(0.85) },   { nan, "0%", Tint::primary(0.85) },  { inf, "0%", Tint::primary(0.85) },
        { 0.005, "1%", Tint::primary(0.85) },
    };
    for (const auto& l : loads) {
        model->systemStats->cpuUsage = l.load;
        // Both slots must give the same row for the same processor load.
        for (S slot : { S::cpu, S::systemStats }) {
            const auto r = readout(slot);
            EXPECT_EQ(r.form, Form::row);
            EXPECT_EQ(r.value, l.text) << l.load;
            EXPECT_EQ(r.tint, l.tint) << l.load;
        }
    }
    // A missing sample is a dimmed dash, which keeps it apart from a real load of 0%.
    EXPECT_EQ(readout(S::gpu).value, "\u2014") << "no GPU sample";
    EXPECT_EQ(readout(S::gpu).tint, Tint::primary(0.45));
    // 12.5 percent rounds up to 13, so halves do not go to the even number.
    model->systemStats->gpuUsage = 0.125;
    EXPECT_EQ(readout(S::gpu).value, "13%");
    EXPECT_EQ(readout(S::memory).value, "0%") << "no total";
    // 3 / 8 is 37.5 percent, shown as 38%. Until the total is set the ratio has no valid divisor,
    // and the readout gives 0%.
    model->systemStats->memoryTotal = 8;
    model->systemStats->memoryUsed = 3;
    EXPECT_EQ(readout(S::memory).value, "38%");
    // The rate uses decimal units: 1,500,000 / 1,000,000 is 1.5 MB/s.
    model->systemStats->networkDownBytesPerSec = 1'500'000;
    EXPECT_EQ(readout(S::network).value, "1.5 MB/s");
    EXPECT_EQ(readout(S::network).symbol, "arrow.down");
    EXPECT_EQ(readout(S::network, EarSlotStyle::compact, Mode::text).tint, Tint::primary(0.95));
}

TEST_F(EarSlotReadouts, ControlsAndLevelsFollowTheirServices) {
    model->volume = 0.5f;
    EXPECT_EQ(readout(S::volume).value, "50%");
    EXPECT_EQ(readout(S::volume).tint, Tint::primary(0.85));
    // Muting swaps the symbol and dims the tint but leaves the 50% text in place.
    model->isMuted = true;
    EXPECT_EQ(readout(S::volume).symbol, "speaker.slash.fill");
    EXPECT_EQ(readout(S::volume).tint, Tint::primary(0.45));
    EXPECT_EQ(readout(S::volume).value, "50%");
    // A volume that is not a number becomes a dash, while a processor load that is not a number
    // becomes 0%.
    EXPECT_EQ(EarSlotView::volumeText(std::nan("")), "\u2014");
    EXPECT_EQ(EarSlotView::volumeText(0.125), "13%");

    auto& wifi = *model->wifi;
    EXPECT_EQ(readout(S::wifi).symbol, "wifi.slash") << "off";
    EXPECT_EQ(readout(S::wifi).tint, Tint::primary(0.45));
    wifi.isPoweredOn = true;
    wifi.hasLink = true;
    // The full symbol still holds at -70 and changes at -71. At -95 the symbol is the same as with
    // the radio off, so the tint is what tells a very weak link from no Wi-Fi.
    const std::pair<int, const char*> signals[] = { { -71, "wifi.exclamationmark" }, { -70, "wifi" }, { -95, "wifi.slash" } };
    for (const auto& [rssi, symbol] : signals) {
        wifi.publishedRSSI = rssi;
        EXPECT_EQ(readout(S::wifi).symbol, symbol) << rssi;
        EXPECT_EQ(readout(S::wifi).tint, Tint::primary(0.85));
    }
    EXPECT_EQ(readout(S::wifi, EarSlotStyle::featured, Mode::text).value, "Wi-Fi");

    // The featured value moves through four stages as the state fills in: a dash with nothing
    // paired, Idle with paired devices but no connection, then the number connected, then the name
    // of the primary device.
    auto& bt = *model->bluetooth;
    EXPECT_EQ(readout(S::bluetooth, EarSlotStyle::featured).value, "\u2014") << "nothing paired";
    bt.pairedDeviceCount = 3;
    EXPECT_EQ(readout(S::bluetooth, EarSlotStyle::featured).value, "Idle");
    EXPECT_EQ(readout(S::bluetooth, EarSlotStyle::featured).tint, Tint::primary(0.45));
    bt.connectedDeviceCount = 2;
    // An empty name counts as no name, so the value falls back to the number of connected devices.
    bt.primaryDeviceName = std::string();
    EXPECT_EQ(readout(S::bluetooth, EarSlotStyle::featured).value, "2");
    EXPECT_EQ(readout(S::bluetooth, EarSlotStyle::featured).tint, Tint::primary(0.85));
    bt.primaryDeviceName = std::string("Desk Speaker");
    EXPECT_EQ(readout(S::bluetooth, EarSlotStyle::featured).value, "Desk Speaker");

    const auto pin = readout(S::pin, EarSlotStyle::featured);
    EXPECT_EQ(pin.symbol, "pin");
    EXPECT_EQ(pin.tint, Tint::primary(0.45));
    // The pinned state is a field of the view and not of the model, so it is set on this copy.
    auto pinned = view(S::pin, EarSlotStyle::featured);
    pinned.isPinned = true;
    EXPECT_EQ(pinned.readout().value, "Pinned");
    EXPECT_EQ(pinned.readout().symbol, "pin.fill");
}

TEST_F(EarSlotReadouts, TimerAndNotificationsHaveTheirOwnShapes) {
    // End times are set relative to the model's clock, which this test does not advance, so the
    // time left is exactly what run() is given.
    const Date now = model->clock.now.get();
    // Replaces the whole activity list with a single timer that ends the given number of seconds
    // from now. A negative number gives a timer already past its end.
    const auto run = [&](double left) {
        model->activities = std::vector { IslandActivity::makeTimer({ .endsAt = now.addingTimeInterval(left), .totalDuration = 300 }) };
    };
    const auto timer = [&](EarSlotStyle style, std::optional<Mode> mode = std::nullopt) { return readout(S::timer, style, mode); };
    EXPECT_EQ(timer(EarSlotStyle::compact).form, Form::icon);
    EXPECT_EQ(timer(EarSlotStyle::compact).tint, Tint::primary(0.45));
    EXPECT_EQ(timer(EarSlotStyle::featured).value, "\u2014");
    EXPECT_EQ(timer(EarSlotStyle::featured, Mode::text).value, "Timer");
    EXPECT_EQ(timer(EarSlotStyle::featured).accessibilityLabel, "Timer");
    EXPECT_EQ(view(S::timer).accessibilityValueText(), "No active timer");
    // Time left is rounded to the nearest second: 125.4 becomes 125, or 2:05, while 125.5 becomes
    // 126, or 2:06.
    run(125.4);
    EXPECT_EQ(timer(EarSlotStyle::compact).value, "2:05");
    EXPECT_EQ(timer(EarSlotStyle::compact).tint, Tint::amber());
    EXPECT_EQ(timer(EarSlotStyle::compact).accessibilityLabel, "Timer, 2:05 remaining");
    run(125.5);
    EXPECT_EQ(timer(EarSlotStyle::compact).value, "2:06");
    run(-3);
    EXPECT_EQ(timer(EarSlotStyle::compact).value, "0:00") << "past its end until the model ends it";
    // The expired timer is still in the activity list, but the ringing flag takes over and
    // replaces 0:00 with Done.
    model->timerRinging = true;
    EXPECT_EQ(timer(EarSlotStyle::featured).value, "Done");
    EXPECT_EQ(timer(EarSlotStyle::featured).tint, Tint::amber());
    EXPECT_EQ(timer(EarSlotStyle::featured).accessibilityLabel, "Timer finished. Dismiss timer.");
    EXPECT_EQ(view(S::timer).accessibilityValueText(), "Finished");

    EXPECT_EQ(readout(S::notifications).symbol, "bell");
    EXPECT_EQ(readout(S::notifications).tint, Tint::primary(0.44));
    AppNotificationState note;
    note.deliveredAt = Date::now();
    model->notificationHistory = std::vector<AppNotificationState>(150, note);
    EXPECT_EQ(readout(S::notifications).symbol, "bell.fill");
    EXPECT_EQ(readout(S::notifications).tint, Tint::primary(0.8));
    // The count is looked up in the laid-out view. It stops at 99, so 150 entries show 99.
    ui::testing::LaidOutView many(view(S::notifications), {}, island());
    EXPECT_TRUE(many.find(text("99")));
    model->notificationHistory = std::vector<AppNotificationState>(1, note);
    ui::testing::LaidOutView one(view(S::notifications, EarSlotStyle::featured), {}, island());
    EXPECT_TRUE(one.find(text("1")));
    // With an empty history the badge goes away instead of showing a zero.
    model->notificationHistory = std::vector<AppNotificationState> {};
    ui::testing::LaidOutView none(view(S::notifications), {}, island());
    EXPECT_FALSE(none.find(text("0")));
}

TEST_F(EarSlotReadouts, BatteryAndWeatherCarryTheirOwnLabels) {
    // 20 percent is the highest charge that still turns red; 21 is back to the normal text tint.
    battery(20);
    auto text20 = readout(S::battery, EarSlotStyle::compact, Mode::text);
    EXPECT_EQ(text20.value, "20%");
    EXPECT_EQ(text20.tint, Tint::red());
    EXPECT_EQ(text20.accessibilityLabel, "Battery, 20 percent");
    battery(21);
    EXPECT_EQ(readout(S::battery, EarSlotStyle::compact, Mode::text).tint, Tint::primary(0.95));
    // External power suppresses the red tint even when the battery is not charging, here at 15
    // percent.
    battery(15, false, true);
    EXPECT_EQ(readout(S::battery, EarSlotStyle::compact, Mode::text).tint, Tint::primary(0.95));
    EXPECT_EQ(readout(S::battery, EarSlotStyle::compact, Mode::text).accessibilityLabel, "Battery, 15 percent, plugged in");
    EXPECT_EQ(readout(S::battery, EarSlotStyle::compact, Mode::automatic).form, Form::batteryGlyph);

    const auto empty = readout(S::weather, EarSlotStyle::featured);
    EXPECT_EQ(empty.value, "\u2014");
    EXPECT_EQ(empty.symbol, "cloud.sun.fill");
    EXPECT_EQ(empty.tint, Tint::primary(0.45));
    EXPECT_EQ(empty.accessibilityLabel, "Weather unavailable. Open Weather to set up a location.");

    WeatherGlanceService::Reading reading;
    reading.temperatureC = 21;
    reading.weatherCode = 0;
    model->weather->unit = WeatherGlanceService::Unit::celsius;
    model->weather->reading = reading;
    const auto noCity = readout(S::weather, EarSlotStyle::featured);
    // The expected text comes from the service's own formatter, so these checks hold whatever the
    // exact format is.
    const std::string temperature = WeatherGlanceService::formatTemperature(21, WeatherGlanceService::Unit::celsius);
    EXPECT_EQ(noCity.value, temperature);
    EXPECT_EQ(noCity.tint, Tint::primary(0.85));
    // This reading sets no symbol of its own, so the symbol is derived from the weather code.
    // Without a city the label starts with the word Weather.
    EXPECT_EQ(noCity.symbol, WeatherGlanceService::symbolName(0, true));
    EXPECT_EQ(noCity.accessibilityLabel, "Weather, " + temperature + ", " + reading.conditionName());
    // A city takes the place of the word Weather in the label, and a symbol named by the reading
    // wins over the one from the code. The accessibility value leaves the city out.
    reading.city = "Lyon";
    reading.conditionSymbolName = "sun.max.fill";
    model->weather->reading = reading;
    EXPECT_EQ(readout(S::weather).symbol, "sun.max.fill");
    EXPECT_EQ(readout(S::weather).accessibilityLabel, "Lyon, " + temperature + ", " + reading.conditionName());
    EXPECT_EQ(view(S::weather).accessibilityValueText(), temperature + ", " + reading.conditionName());

    // The labels reach the accessibility tree of the drawn readouts.
    battery(20);
    ui::testing::LaidOutView drawn(view(S::battery, EarSlotStyle::compact, Mode::text), {}, island());
    EXPECT_TRUE(drawn.find(label("Battery, 20 percent")));
    // The drawn battery glyph has a label without the comma that the text form uses.
    ui::testing::LaidOutView glyph(view(S::battery, EarSlotStyle::compact, Mode::automatic), {}, island());
    EXPECT_TRUE(glyph.find(label("Battery 20 percent")));
    ui::testing::LaidOutView sky(view(S::weather, EarSlotStyle::featured), {}, island());
    EXPECT_TRUE(sky.find(label("Lyon, " + temperature + ", " + reading.conditionName())));
}

TEST_F(EarSlotReadouts, TextsFollowTheModelAndTheTwoLineDateItsParts) {
    model->crownDateFormat = CrownDateFormat::date;
    model->clockLocale = std::string("en_US");
    const auto date = readout(S::date);
    EXPECT_EQ(date.value, model->crownDateText());
    EXPECT_EQ(date.accessibilityLabel, model->crownDateText());
    EXPECT_EQ(readout(S::time).value, model->crownTimeText());
    // The compact style joins both parts with a space on one line; the featured style uses the
    // two-line form.
    EXPECT_EQ(readout(S::weekdayAndDate).value, model->shortWeekdayText() + " " + model->shortDateText());
    EXPECT_EQ(readout(S::weekdayAndDate, EarSlotStyle::featured).form, Form::twoLine);
    // A glyph shows no text, so the accessibility value has to carry it. The weekday slot gives
    // the full name there, while the combined slot keeps the short one.
    model->crownReadoutMode = Mode::icons;
    EXPECT_EQ(readout(S::weekdayAndDate).accessibilityValue, model->shortWeekdayText() + " " + model->shortDateText());
    EXPECT_EQ(readout(S::weekday).accessibilityValue, model->fullWeekdayText());
    EXPECT_EQ(readout(S::windows).accessibilityValue, "");
}

TEST_F(EarSlotReadouts, AReadoutRedrawsOnlyForTheServiceItReads) {
    ui::testing::LaidOutView cpu(view(S::cpu), {}, island(), nullptr, &loop.main());
    ui::testing::LaidOutView time(view(S::time), {}, island(), nullptr, &loop.main());
    // Finishes the work left from the first layout before the counts are taken. Otherwise a late
    // first update could be mistaken for a reaction to the new sample.
    loop.runUntilIdle();
    const int cpuUpdates = cpu.root().updateCount();
    const int timeUpdates = time.root().updateCount();
    model->systemStats->cpuUsage = 0.7;
    loop.runUntilIdle();
    EXPECT_GT(cpu.root().updateCount(), cpuUpdates);
    EXPECT_EQ(time.root().updateCount(), timeUpdates) << "a statistics sample reaches no clock readout";
    EXPECT_TRUE(cpu.find(text("70%")));
    // Moves the clock by a whole minute, which shows that the time view does update when its own
    // source changes and was not simply idle above.
    model->clock.now = model->clock.now.get().addingTimeInterval(60);
    loop.runUntilIdle();
    EXPECT_GT(time.root().updateCount(), timeUpdates);
}

}
}
