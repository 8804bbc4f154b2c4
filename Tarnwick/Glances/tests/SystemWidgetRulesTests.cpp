// The rules of the system and time widgets and their shared chrome, through the real types.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Glances/BatteryGlanceWidget.hpp"
#include "Tarnwick/Glances/BrightnessGlanceWidget.hpp"
#include "Tarnwick/Glances/ClockGlanceWidget.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/ShortcutsGlanceWidget.hpp"
#include "Tarnwick/Glances/TimerGlanceWidget.hpp"
#include "Tarnwick/Glances/VitalsGlanceWidget.hpp"
#include "Tarnwick/Glances/VolumeGlanceWidget.hpp"
#include "Tarnwick/Glances/WeatherGlanceWidget.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using Weather = WeatherGlanceService;

// Checks the static rule functions of the widgets with plain values and compares exact results,
// mostly without laying out a view. The first tests cover the chrome the widgets share, namely
// hairlines, the glass switch, the surface and the chips; the rest take one widget at a time. Many
// expected values sit right at a threshold, a rounding step or a clamp, so a small change in a
// rule shows up here. Dates, locales and time zones are passed in explicitly, which keeps the
// results independent of the machine.
TEST(GlanceChrome, HairlinesCoverWholePixelsExceptAtFactorOne) {
    struct Case {
        double width, factor, displayScale, expected;
    };
    // A width of 0.8 at factor 1 stays 0.8 although that is 1.6 pixels, which shows that rounding
    // is skipped there rather than happening to change nothing.
    const Case cases[] = {
        { 1, 1, 2, 1 }, { 0.8, 1, 2, 0.8 },      // unchanged at exactly 1
        { 1, 1.25, 2, 1.5 }, { 0.8, 1.25, 2, 1 },  // round(2.5) = 3 px, round(2.0) = 2 px
        { 1, 0.75, 1, 1 }, { 0.8, 0.75, 1, 1 },    // never under one pixel
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(glanceHairline(c.width, { c.factor, c.displayScale }), c.expected) << c.width << " at " << c.factor;
}

TEST(GlanceChrome, TheStoredGlassSwitchReadsOnUnlessItIsABooleanFalse) {
    // Comes before the first use of the defaults, since the expectation below needs a store with
    // no value for the switch.
    test::TemporaryHome home;
    auto& defaults = UserDefaults::standard();
    EXPECT_TRUE(glassEffectEnabled(defaults));
    defaults.set(glassEffectEnabledDefaultsKey, false);
    EXPECT_FALSE(glassEffectEnabled(defaults));
    // A number 0 is not a boolean, so it does not switch the glass off; neither does the string
    // "no" below.
    defaults.set(glassEffectEnabledDefaultsKey, PlistValue(0));
    EXPECT_TRUE(glassEffectEnabled(defaults));
    defaults.set(glassEffectEnabledDefaultsKey, std::string("no"));
    EXPECT_TRUE(glassEffectEnabled(defaults));
}

// Without settings the glass flag decides alone. The factor 1.25 at display scale 2 is behind the
// scaled widths and radii expected below.
ui::Environment surfaceEnv(ui::ColorScheme scheme, bool glass, std::optional<IslandSurfaceSettings> settings = std::nullopt) {
    return ui::Environment {}
        .with<ui::ColorSchemeKey>(scheme)
        .with<GlassEffectEnabledEnvironmentKey>(glass)
        .with<IslandSurfaceSettingsKey>(settings)
        .with<IslandLayoutScaleKey>({ 1.25, 2 });
}

TEST(GlanceChrome, TheSurfaceHasThreeLooks) {
    const auto light = ui::ColorScheme::light, dark = ui::ColorScheme::dark;
    // The fourth value, 0.82, is the strength. The flat looks ignore it: their sheen is 0 in light
    // and 1 in dark.
    GlanceSurface flat { ui::View(), 14, false, 0.82, false };
    const auto lightFlat = flat.look(surfaceEnv(light, false));
    EXPECT_EQ(lightFlat.sheenOpacity, 0);
    EXPECT_EQ(lightFlat.flatFill, ui::Color::white);
    EXPECT_EQ(lightFlat.outerShadowOpacity, 0.02);
    EXPECT_EQ(lightFlat.outerSoftShadowOpacity, 0.03);
    // A radius of 1.25 points multiplied by the layout factor of 1.25.
    EXPECT_DOUBLE_EQ(lightFlat.outerShadowRadius, 1.25 * 1.25);
    EXPECT_EQ(lightFlat.edgeWidth, 0);
    const auto darkFlat = flat.look(surfaceEnv(dark, false));
    EXPECT_EQ(darkFlat.sheenOpacity, 1);
    EXPECT_EQ(darkFlat.flatFill, ui::Color::gray(0.1));
    EXPECT_EQ(darkFlat.outerShadowOpacity, 0.22);
    EXPECT_EQ(darkFlat.outerSoftShadowOpacity, 0);

    // Glass without native glass: the strength reaches the dark scheme only.
    const auto darkGlass = flat.look(surfaceEnv(dark, true));
    EXPECT_DOUBLE_EQ(darkGlass.baseStrength, 0.82);
    EXPECT_DOUBLE_EQ(darkGlass.sheenOpacity, 0.82);
    EXPECT_EQ(darkGlass.plateShadowOpacity, 0);
    // The same as a hairline of width 1 at this scale: 2.5 pixels round to 3, which is 1.5 points.
    EXPECT_DOUBLE_EQ(darkGlass.edgeWidth, 1.5);
    const auto lightGlass = flat.look(surfaceEnv(light, true));
    EXPECT_EQ(lightGlass.baseStrength, 1);
    EXPECT_EQ(lightGlass.sheenOpacity, 1);
    EXPECT_EQ(lightGlass.outerShadowOpacity, 0.08);

    // Native glass: the plate shadows instead of the outer one; surface settings overrule the stored flag.
    GlanceSurface native { ui::View(), 14, true, 1, true };
    const auto n = native.look(surfaceEnv(dark, true));
    EXPECT_TRUE(n.native);
    EXPECT_EQ(n.outerShadowOpacity, 0);
    EXPECT_EQ(n.plateShadowOpacity, 0.26);
    EXPECT_EQ(n.highlightOpacity, 0.05);
    IslandSurfaceSettings noNative;
    // The settings win in both directions: here they turn off a surface that asks for native
    // glass, and below they turn it on for one that does not.
    noNative.usesNativeGlass = false;
    EXPECT_FALSE(native.look(surfaceEnv(dark, true, noNative)).native);
    // Left at its defaults, which already ask for native glass.
    IslandSurfaceSettings yesNative;
    EXPECT_TRUE(flat.look(surfaceEnv(light, true, yesNative)).native);
    // Out-of-range strengths are clamped.
    EXPECT_EQ((GlanceSurface { ui::View(), 14, false, 3, false }.look(surfaceEnv(dark, true)).baseStrength), 1);
    // A strength of -1 becomes 0. It is read through the sheen, which follows the strength on dark
    // glass as the 0.82 case shows.
    EXPECT_EQ((GlanceSurface { ui::View(), 14, false, -1, false }.look(surfaceEnv(dark, true)).sheenOpacity), 0);
}

TEST(GlanceChrome, AChipTreatmentCountsOnlyOnDarkGlass) {
    using T = GlanceGlassChip::Treatment;
    // A special treatment needs both glass and the dark scheme; losing either one falls back to
    // the standard look.
    EXPECT_EQ(GlanceGlassChip::effective(T::dashboardScene, true, ui::ColorScheme::dark), T::dashboardScene);
    EXPECT_EQ(GlanceGlassChip::effective(T::dashboardScene, true, ui::ColorScheme::light), T::standard);
    EXPECT_EQ(GlanceGlassChip::effective(T::dashboardControl, false, ui::ColorScheme::dark), T::standard);
    EXPECT_EQ(GlanceGlassChip::factors(T::dashboardControl), (GlanceGlassChip::Factors { 0.6, 0.65, 0.5 }));
    EXPECT_EQ(GlanceGlassChip::factors(T::dashboardScene), (GlanceGlassChip::Factors { 0.4, 0.65, 0.5 }));
}

TEST(ShortcutsWidgetRules, GridMetricsItemsAndHover) {
    using G = ShortcutsWidget::GridMetrics;
    // The results are columns, visible items and icon size. The size is half of what remains after
    // 37 points: (140 - 37) / 2 = 51.5, and for the 122 point height further down (122 - 37) / 2 =
    // 42.5.
    EXPECT_EQ(ShortcutsWidget::gridMetrics(3, 140, 140), (G { 2, 3, 51.5 }));
    // A single shortcut gets one column and a size of 54, not the 51.5 of a grid in the same
    // space.
    EXPECT_EQ(ShortcutsWidget::gridMetrics(1, 140, 140), (G { 1, 1, 54 }));
    // Two columns hold two rows, so the fifth shortcut is dropped; with four columns eight of ten
    // remain.
    EXPECT_EQ(ShortcutsWidget::gridMetrics(5, 140, 140), (G { 2, 4, 51.5 }));
    EXPECT_EQ(ShortcutsWidget::gridMetrics(10, 292, 140 - 11 - 7), (G { 4, 8, 42.5 }));
    EXPECT_EQ(ShortcutsWidget::gridMetrics(2, 60, 60), (G { 2, 2, 11.5 }));
    // Only the visible count is checked, as the other metrics mean nothing without items.
    EXPECT_EQ(ShortcutsWidget::gridMetrics(0, 140, 140).visible, 0);

    const std::vector<ShortcutInfo> store { { "A", {} }, { "B", {} }, { "C", {} } };
    const auto names = [](const std::vector<ShortcutInfo>& v) {
        std::vector<std::string> out;
        for (const auto& s : v) out.push_back(s.name);
        return out;
    };
    // The chosen order wins over the store's, and a name the store does not know is skipped.
    EXPECT_EQ(names(ShortcutsWidget::items({ "B", "X", "A" }, store)), (std::vector<std::string> { "B", "A" }));
    // When no chosen name is known, the whole store is shown in its own order instead of an empty
    // widget.
    EXPECT_EQ(names(ShortcutsWidget::items({ "X" }, store)), (std::vector<std::string> { "A", "B", "C" }));

    // From A straight onto B, whichever event comes first, B stays hovered.
    std::optional<std::string> h = "A";
    // Leaving A clears the hover only while A is still the hovered one. Here B was entered first,
    // so the late exit from A must not wipe it out.
    h = ShortcutsWidget::hovered(ShortcutsWidget::hovered(h, "B", true), "A", false);
    EXPECT_EQ(h, "B");
    h = "A";
    // In this order the exit clears the hover and the entry then sets it to B.
    h = ShortcutsWidget::hovered(ShortcutsWidget::hovered(h, "A", false), "B", true);
    EXPECT_EQ(h, "B");
}

TEST(VolumeWidgetRules, PercentAndSymbolFollowTheClampedLevel) {
    struct Case {
        float level;
        const char* percent;
        const char* symbol;
    };
    // The level is clamped before it is used, so 1.2 reads 100% and -0.1 reads 0%. The waves start
    // just above 0.02, which is why 1% has a percent but no wave yet.
    const Case cases[] = {
        { 0.5f, "50%", "speaker.wave.2.fill" }, { 1.2f, "100%", "speaker.wave.3.fill" }, { -0.1f, "0%", "speaker.fill" },
        { 0.01f, "1%", "speaker.fill" },        { 0.03f, "3%", "speaker.wave.1.fill" },  { 0.35f, "35%", "speaker.wave.1.fill" },
        { 0.37f, "37%", "speaker.wave.2.fill" }, { 0.69f, "69%", "speaker.wave.2.fill" }, { 0.71f, "71%", "speaker.wave.3.fill" },
        // The single-precision values nearest 0.7 and 0.02 lie just below the double thresholds.
        { 0.7f, "70%", "speaker.wave.2.fill" }, { 0.02f, "2%", "speaker.fill" },
        { 0.125f, "13%", "speaker.wave.1.fill" },  // half a percent rounds away from zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VolumeWidget::percentText(c.level), c.percent) << c.level;
        EXPECT_EQ(VolumeWidget::symbolName(c.level, false), c.symbol) << c.level;
        // Mute overrides the level in every row, the loudest included.
        EXPECT_EQ(VolumeWidget::symbolName(c.level, true), "speaker.slash.fill");
    }
}

TEST(VolumeWidgetRules, TheDragRatioIsClampedAndDividedByTheFactor) {
    // Positions outside the tile are held at its edges, so a drag may run past either end.
    EXPECT_EQ(VolumeWidget::dragRatio(-20, 140, 1), 0.0);
    EXPECT_EQ(VolumeWidget::dragRatio(200, 140, 1), 1.0);
    // A tile measured 200 points wide at factor 2 is 100 unscaled.
    EXPECT_EQ(VolumeWidget::dragRatio(100, 100, 2), 0.5);
    // The far edge has to give exactly 1, or full volume could not be reached by dragging.
    EXPECT_EQ(VolumeWidget::dragRatio(287, 287, 1), 1.0);
    // A width of zero or less gives no ratio at all, which callers can tell apart from a real 0 at
    // the left edge.
    EXPECT_EQ(VolumeWidget::dragRatio(10, 0, 1), std::nullopt);
    EXPECT_EQ(VolumeWidget::dragRatio(10, -5, 1), std::nullopt);
    EXPECT_EQ(VolumeWidget::dragDetail(70, 140, 0.5), "drag x 70.0 of width 140.0 \u2192 ratio 0.5");
    // Numbers are written with as many digits as they need to be read back exactly, and whole ones
    // keep a ".0".
    EXPECT_EQ(VolumeWidget::dragDetail(0.1, 3, 0.1 / 3), "drag x 0.1 of width 3.0 \u2192 ratio 0.03333333333333333");
}

TEST(VitalsWidgetRules, PercentWarningAndSparkBars) {
    // Halves round up, so 0.005 is already 1%. Infinity shows the dash and not 100%, so the check
    // for a finite value has to come before the clamp.
    const std::pair<std::optional<double>, const char*> texts[] = {
        { 0.004, "0%" }, { 0.005, "1%" }, { 0.995, "100%" }, { 1.4, "100%" }, { -0.2, "0%" }, { std::nullopt, "\u2014" },
        { std::numeric_limits<double>::quiet_NaN(), "\u2014" }, { std::numeric_limits<double>::infinity(), "\u2014" },
    };
    for (const auto& [value, text] : texts) EXPECT_EQ(VitalsWidget::percentText(value), text);
    // The limit itself counts as a warning; a missing value does not.
    EXPECT_TRUE(VitalsWidget::isWarning(0.75));
    EXPECT_FALSE(VitalsWidget::isWarning(0.7499));
    EXPECT_FALSE(VitalsWidget::isWarning(std::nullopt));

    // A short history is padded with zeros in front: three values become twelve zeros and the
    // three, so the newest stays at the right end.
    const std::vector<double> three { 0.2, 0.5, 0.9 };
    auto drawn = SparkBars::values(three);
    ASSERT_EQ(drawn.size(), 15u);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0.0), 12);
    EXPECT_EQ(std::vector<double>(drawn.end() - 3, drawn.end()), three);
    std::vector<double> thirty;
    // The spike at index 3 lies outside the last fifteen values, indices 15 to 29, so the bars
    // leave it out while the peak still has to find it.
    for (int i = 0; i < 30; ++i) thirty.push_back(i == 3 ? 0.99 : i / 100.0);
    drawn = SparkBars::values(thirty);
    EXPECT_EQ(drawn.front(), 0.15);
    EXPECT_EQ(drawn.back(), 0.29);
    EXPECT_EQ(VitalsWidget::peak(thirty), 0.99);  // the peak looks at the whole history
    EXPECT_EQ(VitalsWidget::peak({}), std::nullopt);
    EXPECT_EQ(SparkBars::values({}), std::vector<double>(15, 0.0));
    // Fifteen bars have fourteen gaps of 1.6 points, 22.4 in all. At a width of 30 only about 0.5
    // would be left per bar, so the minimum of 1 applies.
    EXPECT_NEAR(SparkBars::barWidth(60), (60 - 22.4) / 15, 1e-12);
    EXPECT_EQ(SparkBars::barWidth(30), 1);
    // Even a value of 0 is drawn one point high, which leaves the padded bars visible as a base
    // line.
    EXPECT_EQ(SparkBars::barHeight(0, 20), 1);
    EXPECT_EQ(SparkBars::barHeight(1.3, 20), 20);
    EXPECT_EQ(SparkBars::barHeight(0.5, 20), 10);
}

TEST(BrightnessWidgetRules, TargetPercentAndDragBounds) {
    using D = BrightnessDisplay;
    DisplayBrightnessState state;
    // With no displays there is no target, and the texts fall back to a dash and a generic name.
    EXPECT_EQ(BrightnessWidget::target(state, std::nullopt), std::nullopt);
    EXPECT_EQ(BrightnessWidget::percentText(BrightnessWidget::level(state, std::nullopt)), "\u2014");
    EXPECT_EQ(BrightnessWidget::tooltip(std::nullopt), "Adjust brightness for Display");
    state.displays = { { 1, "Built-in", true, D::Control::hardware }, { 2, "Studio", false, D::Control::software } };
    state.levels = { { 1, 0.125f }, { 2, 0.5f } };
    // An island display that is not listed gives no target rather than the preferred one.
    EXPECT_EQ(BrightnessWidget::target(state, 9), std::nullopt);
    EXPECT_EQ(BrightnessWidget::target(state, 1)->id, 1u);
    // Sends display 1 to display 2, so asking for the first now yields the second.
    state.overrides = { { 1, 2 } };
    const auto routed = BrightnessWidget::target(state, 1);
    // An assertion, because the next line dereferences the result.
    ASSERT_TRUE(routed);
    EXPECT_EQ(routed->id, 2u);
    // The target is controlled in software, and that selects this longer text about dimming the
    // image.
    EXPECT_EQ(BrightnessWidget::tooltip(routed), "Studio: dims the computer\u2019s image without changing the display\u2019s backlight. 100% removes dimming.");
    EXPECT_EQ(BrightnessWidget::percentText(0.125), "13%");
    EXPECT_EQ(BrightnessWidget::percentText(0.004), "0%");
    EXPECT_EQ(BrightnessWidget::percentText(1.0), "100%");
    // Dragging to the left edge stops at 0.02 rather than 0, so the display cannot be made fully
    // dark this way.
    EXPECT_EQ(BrightnessWidget::dragLevel(0, 140), 0.02);
    EXPECT_EQ(BrightnessWidget::dragLevel(287, 287), 1.0);
    EXPECT_EQ(BrightnessWidget::dragLevel(10, 0), std::nullopt);
    // Steps keep to the same bounds as the drag: up from 0.97 ends at 1, and down from 0.05 ends
    // at 0.02.
    EXPECT_EQ(BrightnessWidget::adjusted(0.97, true), 1.0);
    EXPECT_EQ(BrightnessWidget::adjusted(0.05, false), 0.02);
}

TEST(BatteryWidgetRules, TextsAccentsAndTicks) {
    // Leaves the battery unplugged and without a time estimate unless a test says otherwise.
    const auto snap = [](int percent, bool charging, bool plugged = false, std::optional<int> minutes = std::nullopt) {
        BatterySnapshot b;
        b.percentage = percent;
        b.isCharging = charging;
        b.isPluggedIn = plugged;
        b.timeRemaining = minutes;
        return b;
    };
    // 20 percent is still low and 21 is not; while charging even 5 percent does not count as low.
    EXPECT_TRUE(BatteryWidget::isLow(snap(20, false)));
    EXPECT_FALSE(BatteryWidget::isLow(snap(21, false)));
    EXPECT_FALSE(BatteryWidget::isLow(snap(5, true)));
    // Charging is tested before plugged in, since a charging battery is usually both.
    EXPECT_EQ(BatteryWidget::statusText(snap(50, true, true)), "CHARGING");
    EXPECT_EQ(BatteryWidget::statusText(snap(50, false, true)), "PLUGGED IN");
    EXPECT_EQ(BatteryWidget::statusText(snap(50, false, false)), "ON BATTERY");
    // Minutes are padded to two digits and hours are not: 65 minutes give 1 hour and 05. The flag
    // selects lower case.
    EXPECT_EQ(BatteryWidget::timeText(snap(50, false, false, 65), false), "1H 05M");
    EXPECT_EQ(BatteryWidget::timeText(snap(50, false, false, 65), true), "1h 05m");
    EXPECT_EQ(BatteryWidget::timeText(snap(50, false, false, 600), false), "10H 00M");
    // Zero, negative and absent minutes all mean there is no estimate, so no text is produced.
    for (const std::optional<int> none : { std::optional<int>(0), std::optional<int>(-3), std::optional<int>() })
        EXPECT_EQ(BatteryWidget::timeText(snap(50, false, false, none), false), std::nullopt);
    EXPECT_EQ(BatteryWidget::percentText(snap(85, false)), "85%");

    const auto lowDark = BatteryWidget::accents(true, ui::ColorScheme::dark);
    EXPECT_EQ(lowDark.first, ui::Color(1.0, 0.42, 0.38));
    EXPECT_EQ(lowDark.second, ui::Color(0.85, 0.2, 0.16));
    EXPECT_EQ(BatteryWidget::accents(false, ui::ColorScheme::light).second, ui::Color(0.071, 0.345, 0.153));

    // Ten ticks, with a started one counted in full: 95 percent is 9.5 and lights 10, 1 percent is
    // 0.1 and lights 1, and only an empty battery lights none.
    const std::pair<int, int> ticks[] = { { 95, 10 }, { 90, 9 }, { 1, 1 }, { 0, 0 }, { 100, 10 } };
    for (const auto& [percent, lit] : ticks) EXPECT_EQ(BatteryWidget::litTicks(BatteryWidget::fraction(snap(percent, false))), lit) << percent;
    // A reading above 100 percent is held at a full fraction.
    EXPECT_EQ(BatteryWidget::fraction(snap(140, false)), 1);
}

TEST(TimerWidgetRules, RemainingProgressAndPresets) {
    const Date start = Date::fromTimeIntervalSince1970(1'000'000);
    // The fields are the end date, the paused flag, the seconds left when paused and the total
    // length.
    TimerActivityState t { start.addingTimeInterval(1500), false, 0, 1500 };
    EXPECT_NEAR(TimerWidget::progress(t, start.addingTimeInterval(1)), 1.0 / 1500, 1e-12);
    EXPECT_EQ(timerRemainingText(t, start.addingTimeInterval(1)), "24:59");
    EXPECT_EQ(TimerWidget::runningMinutes(t), 25);
    // With 500 of 1500 seconds left, 1000 have passed, hence two thirds; progress counts elapsed
    // time, not what remains.
    EXPECT_NEAR(TimerWidget::progress(t, start.addingTimeInterval(1500 - 500)), 2.0 / 3, 1e-12);
    // Past the end but not yet ended: nothing left and a full fill.
    EXPECT_EQ(TimerWidget::remaining(t, start.addingTimeInterval(1600)), 0);
    EXPECT_EQ(TimerWidget::progress(t, start.addingTimeInterval(1600)), 1);
    // Paused: frozen whatever the time.
    TimerActivityState paused { start.addingTimeInterval(1500), true, 500, 1500 };
    // A paused timer uses its stored 500 seconds and ignores both the end date and the current
    // time.
    EXPECT_EQ(TimerWidget::progress(paused, start), TimerWidget::progress(paused, start.addingTimeInterval(900)));
    EXPECT_EQ(TimerWidget::remaining(paused, start.addingTimeInterval(900)), 500);
    // No length, no timer.
    EXPECT_EQ(TimerWidget::progress(TimerActivityState { start, false, 0, 0 }, start.addingTimeInterval(-10)), 0);
    // The moment asked for is ten seconds before the end, so time does remain; the zero comes from
    // the check on the length, which also covers negative ones.
    EXPECT_EQ(TimerWidget::progress(TimerActivityState { start, false, 0, -5 }, start.addingTimeInterval(-10)), 0);
    EXPECT_EQ(TimerWidget::progress(std::nullopt, start), 0);
    EXPECT_EQ(TimerWidget::runningMinutes(TimerActivityState { start, false, 0, 90 * 60 }), 90);

    const std::vector<std::int64_t> three { 5, 10, 25 };
    EXPECT_EQ(TimerWidget::presetMinutes(three, 2), 25);
    // An index past either end gives 5, which here is also the first preset, so a stored index
    // stays usable when the list gets shorter.
    EXPECT_EQ(TimerWidget::presetMinutes(three, 3), 5);
    EXPECT_EQ(TimerWidget::presetMinutes(three, -1), 5);
    EXPECT_EQ(TimerWidget::startTip(25), "Start a 25 minute timer");
}

TEST(TimerWidgetRules, TheEndLineInATwentyFourHourLocale) {
    const Calendar utc = Calendar::gregorian("UTC", "de_DE");
    // 10:35 plus 1500 seconds is 11:00, the end time in all four lines.
    const Date startedAt = *utc.date({ 2026, 3, 18, 10, 35, 0 });
    TimerActivityState t { startedAt.addingTimeInterval(1500), false, 0, 1500 };
    EXPECT_EQ(TimerWidget::endLine(t, false, "de_DE", "UTC"), "ENDS 11:00");
    EXPECT_EQ(TimerWidget::endLine(t, true, "de_DE", "UTC"), "REMAINING \u00b7 ENDS 11:00");
    t.paused = true;
    // Paused takes the place of the "REMAINING" prefix, so the flag makes no difference from here
    // on.
    EXPECT_EQ(TimerWidget::endLine(t, false, "de_DE", "UTC"), "PAUSED \u00b7 ENDS 11:00");
    EXPECT_EQ(TimerWidget::endLine(t, true, "de_DE", "UTC"), "PAUSED \u00b7 ENDS 11:00");
}

TEST(ClockWidgetRules, DayProgressAndTimeLeftUseTheRealLengthOfTheDay) {
    const Calendar berlin = Calendar::gregorian("Europe/Berlin", "de_DE");
    const Date midnight = *berlin.date({ 2026, 3, 18, 0, 0, 0 });
    EXPECT_EQ(ClockWidget::dayProgress(midnight, berlin), 0);
    // At midnight the whole day is still left, so it reads 24 hours and not 0.
    EXPECT_EQ(ClockWidget::timeLeftText(midnight, berlin), "24H 0M LEFT");
    const Date nextMidnight = *berlin.date({ 2026, 3, 19, 0, 0, 0 });
    // Minutes are cut off, not rounded: 30 seconds read as 0M, and 59 minutes 59 seconds below as
    // 59M.
    EXPECT_EQ(ClockWidget::timeLeftText(nextMidnight.addingTimeInterval(-30), berlin), "0H 0M LEFT");
    EXPECT_NEAR(ClockWidget::dayProgress(nextMidnight.addingTimeInterval(-30), berlin), 1 - 30.0 / 86400, 1e-12);
    EXPECT_EQ(ClockWidget::timeLeftText(nextMidnight.addingTimeInterval(-(59 * 60 + 59)), berlin), "0H 59M LEFT");
    // Unlike the battery's text, the minutes here are not padded.
    EXPECT_EQ(ClockWidget::timeLeftText(nextMidnight.addingTimeInterval(-(7 * 3600 + 5 * 60)), berlin), "7H 5M LEFT");

    // 29 March 2026 has 23 hours in Berlin, 25 October 25.
    const Date spring = *berlin.date({ 2026, 3, 29, 0, 0, 0 });
    // Half of 23 hours is 11.5 hours after midnight. Dividing by a fixed 86400 seconds would give
    // about 0.48 instead.
    EXPECT_NEAR(ClockWidget::dayProgress(spring.addingTimeInterval(23 * 3600 / 2.0), berlin), 0.5, 1e-12);
    EXPECT_EQ(ClockWidget::timeLeftText(spring.addingTimeInterval(3600), berlin), "22H 0M LEFT");
    const Date autumn = *berlin.date({ 2026, 10, 25, 0, 0, 0 });
    EXPECT_NEAR(ClockWidget::dayProgress(autumn.addingTimeInterval(25 * 3600 / 2.0), berlin), 0.5, 1e-12);
    // One hour into a day of 25 leaves 24, so this text can show 24H at a time other than
    // midnight.
    EXPECT_EQ(ClockWidget::timeLeftText(autumn.addingTimeInterval(3600), berlin), "24H 0M LEFT");
}

TEST(ClockWidgetRules, TheDayPeriodIsItsOwnRunInTwelveHourLocalesOnly) {
    const Calendar utc = Calendar::gregorian("UTC", "en_US");
    const Date evening = *utc.date({ 2026, 12, 15, 21, 7, 0 });
    using Run = ClockWidget::TimeRun;
    // The narrow no-break space stays with the digits, so the marker's run holds nothing but "PM".
    EXPECT_EQ(ClockWidget::timeRuns(evening, "en_US", "UTC"), (std::vector<Run> { { "9:07\u202f", false }, { "PM", true } }));
    EXPECT_EQ(ClockWidget::timeRuns(evening, "de_DE", "UTC"), (std::vector<Run> { { "21:07", false } }));
    // A locale whose marker comes first.
    const auto korean = ClockWidget::timeRuns(evening, "ko_KR", "UTC");
    // Needs at least two runs, as otherwise front and back would be the same one and could not
    // differ.
    ASSERT_GE(korean.size(), 2u);
    EXPECT_TRUE(korean.front().isDayPeriod);
    EXPECT_FALSE(korean.back().isDayPeriod);
    // The locale decides the order and the punctuation, and the result is then put in upper case.
    EXPECT_EQ(ClockWidget::dateText(evening, "en_US", "UTC"), "TUE, DEC 15");
    EXPECT_EQ(ClockWidget::dateText(evening, "de_DE", "UTC"), "DI., 15. DEZ.");
}

TEST(WeatherWidgetRules, RangeBarsAgainstTheForecastSpan) {
    using R = WeatherForecastRange;
    EXPECT_EQ(R::bar(10, 11, 10, 11, 100), (R::Bar { 0, 100 }));      // one day a degree apart fills the bar
    // The span of half a degree is raised to one, so a difference of 0.5 fills only half of the
    // 100 points.
    EXPECT_EQ(R::bar(10, 10.5, 10, 10.5, 100), (R::Bar { 0, 50 }));   // span at least one degree
    // The bar would start at 100 with no width. It gets the minimum of 3 and is moved back to 97
    // so that it still ends inside.
    EXPECT_EQ(R::bar(20, 20, 10, 20, 100), (R::Bar { 97, 3 }));       // equal low and high, moved in from the end
    // A low of 15 in a span of 10 to 20 starts at 50; the negative length turns into the minimum
    // of 3.
    EXPECT_EQ(R::bar(15, 12, 10, 20, 100), (R::Bar { 50, 3 }));       // a high below the low
    EXPECT_EQ(R::bar(10, 14, 10, 20, 100), (R::Bar { 0, 40 }));
    EXPECT_EQ(R::bar(16, 20, 10, 20, 100), (R::Bar { 60, 40 }));
    EXPECT_EQ(R::color(-0.5), ui::Color(0.28, 0.67, 0.98));
    EXPECT_EQ(R::color(11.9), ui::Color(0.34, 0.82, 0.83));
    EXPECT_EQ(R::color(22), ui::Color(1.0, 0.64, 0.0));
    // NaN compares false with any number, so no "below this temperature" test can hold for it, yet
    // it still has to get a definite colour.
    EXPECT_EQ(R::color(std::nan("")), ui::Color(1.0, 0.43, 0.11));
    EXPECT_EQ(WeatherWidget::leftColumnWidth(400, true), 150);
    // 86 is 43 percent of 200. The same share of 400 would be 172, which is why the line above
    // expects the cap of 150.
    EXPECT_DOUBLE_EQ(WeatherWidget::leftColumnWidth(200, true), 86);
    EXPECT_EQ(WeatherWidget::leftColumnWidth(200, false), 200);
}

TEST(WeatherWidgetRules, TheSummaryTakesTheFirstRuleThatHolds) {
    const Date d0 = Date::fromTimeIntervalSince1970(1'800'000'000);
    Weather::Reading r;
    r.weatherCode = 0;
    r.highC = 20;
    r.lowC = 8;
    // The first entry is today and the second tomorrow, so the tests below compare today's 20
    // degrees with the second entry's high.
    r.days = std::vector<Weather::DayForecast> { { d0, "Mon", 8, 20, 0, {} }, { d0.addingTimeInterval(86400), "Tue", 9, 22, 0, {} } };
    const auto unit = Weather::Unit::celsius;
    // One hour into the first day. Tomorrow's 22 is two degrees above 20, which is enough for the
    // warmer text.
    const auto s = WeatherWidget::summary(r, d0.addingTimeInterval(3600), unit, "en_US");
    EXPECT_EQ(s.symbol, "thermometer.medium");
    EXPECT_EQ(s.text, "Warmer tomorrow,\nwith a high of " + Weather::formatTemperature(22, unit, "en_US"));
    (*r.days)[1].highC = 18;
    // 18 is two degrees below 20, so the rule works the same way downwards; only the first word is
    // compared.
    EXPECT_EQ(WeatherWidget::summary(r, d0.addingTimeInterval(3600), unit, "en_US").text.substr(0, 6), "Cooler");
    (*r.days)[1].highC = 21.9;
    // At 21.9 the difference is below two degrees, so the summary falls back to the condition with
    // today's high and low.
    const auto hl = WeatherWidget::summary(r, d0.addingTimeInterval(3600), unit, "en_US");
    EXPECT_EQ(hl.text, r.conditionName() + "\nH:" + Weather::formatTemperature(20, unit, "en_US") + "  L:" +
                           Weather::formatTemperature(8, unit, "en_US"));
    (*r.days)[1].highC = 25;
    // Tomorrow's 25 would make it warmer, but the moment is one second before the first day, so no
    // entry counts as today and the fallback appears.
    EXPECT_EQ(WeatherWidget::summary(r, d0.addingTimeInterval(-1), unit, "en_US").text, hl.text);  // before the first day
    r.days.reset();
    r.highC.reset();
    // Without days or a high there is no comparison and no high and low line, and the condition
    // name stands alone.
    EXPECT_EQ(WeatherWidget::summary(r, d0, unit, "en_US").text, r.conditionName());
}

TEST(WeatherWidgetRules, ValueWidthWidensForFourCharacters) {
    const auto unit = Weather::Unit::celsius;
    std::vector<Weather::DayForecast> days { { {}, "Mon", -5, 35, 0, {} } };
    EXPECT_EQ(WeatherWidget::valueWidth(days, unit, "en_US"), 23);
    days.push_back({ {}, "Tue", -12, 3, 0, {} });
    // -12 has three characters with its sign and still fits the normal width.
    EXPECT_EQ(WeatherWidget::valueWidth(days, unit, "en_US"), 23);
    days.push_back({ {}, "Wed", -123, 3, 0, {} });
    // -123 has four, and one such value widens the column for all days, which keeps their bars
    // aligned.
    EXPECT_EQ(WeatherWidget::valueWidth(days, unit, "en_US"), 27);
}

}
}
