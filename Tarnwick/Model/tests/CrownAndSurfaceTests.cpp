/*
 * Checks the model's crown lanes, clock and date texts, surface look, in-place edits of presets
 * and shortcut names, and the dark mode switch. The tests set published properties on a started
 * model and read back derived values; the saved layout is looked up in the shared UserDefaults
 * store, and the dark mode request shows up in the simulated machine only after the run loop has
 * turned.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"

namespace tarnwick {
namespace {

using Lane = std::vector<EarSlot>;
using S = EarSlot;

using Crown = test::StartedModelFixture;

// A lane takes three slots. The weekday and date slots count as one readout, stored as date, so
// placing weekdayAndDate adds date, and removing weekday takes it away.
TEST_F(Crown, PlacingMovesTheOneDateReadoutAndRespectsFullLanes) {
    model->crownLayout = CrownLayout { { S::time }, { S::wifi, S::battery, S::cpu } };
    // Without autosave, the stored key could not tell whether a change was written.
    model->slotsAutosave = true;
    EXPECT_TRUE(model->placeCrownSlot(S::weekdayAndDate, EarPosition::left, std::nullopt));
    EXPECT_EQ(model->crownLaneSlots(false), (Lane { S::time, S::date }));
    EXPECT_FALSE(model->placeCrownSlot(S::gpu, EarPosition::right, std::nullopt));
    // Moving a slot within its own full lane is allowed, as the count stays at three; battery
    // lands directly before wifi.
    EXPECT_TRUE(model->placeCrownSlot(S::battery, EarPosition::right, S::wifi));
    EXPECT_EQ(model->crownLaneSlots(true), (Lane { S::battery, S::wifi, S::cpu }));

    // Where it already stands: true, and nothing is written.
    UserDefaults::standard().removeObject("tarnwick.crownLayout.v1");
    // The first value is dropped because a subscriber gets the current layout at once; only later
    // changes count.
    int changes = 0;
    auto watch = model->crownLayout.publisher().dropFirst().sink([&](const auto&) { ++changes; });
    EXPECT_TRUE(model->placeCrownSlot(S::battery, EarPosition::right, S::wifi));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(UserDefaults::standard().object("tarnwick.crownLayout.v1"));

    model->removeCrownSlot(S::weekday);
    EXPECT_EQ(model->crownLaneSlots(false), (Lane { S::time }));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(UserDefaults::standard().object("tarnwick.crownLayout.v1"));
    EXPECT_FALSE(model->placeCrownSlot(S::none, EarPosition::left, std::nullopt));
}

TEST_F(Crown, TextsFollowTheLocaleAndTheSecondsSetting) {
    loop.setWallDate(Date::fromTimeIntervalSince1970(1781860500));  // a Friday afternoon in June, UTC
    model->clock.now = Date::now();
    model->clockLocale = std::string("en_US");
    const std::string twelve = model->crownTimeText();
    model->clockLocale = std::string("de_DE");
    const std::string twentyFour = model->crownTimeText();
    // The letter M comes from the AM or PM mark, which the German 24-hour text lacks.
    EXPECT_NE(twelve.find("M"), std::string::npos) << twelve;
    EXPECT_EQ(twentyFour.find("M"), std::string::npos) << twentyFour;
    model->crownClockShowsSeconds = true;
    // Still the German locale, so the extra length comes from the seconds alone.
    EXPECT_GT(model->crownTimeText().size(), twentyFour.size());
    model->clockLocale = std::string("en_US");
    model->crownDateFormat = CrownDateFormat::date;
    const std::string date = model->crownDateText();
    model->crownDateFormat = CrownDateFormat::dayAndDate;
    EXPECT_GT(model->crownDateText().size(), date.size());
    EXPECT_FALSE(model->fullWeekdayText().empty());
    EXPECT_LE(model->shortWeekdayText().size(), model->fullWeekdayText().size());
}

// All settings but the locale stay the same, so the AM or PM mark alone tips the layout into the
// wide form.
TEST_F(Crown, TheWideLayoutFollowsTheTwelveHourClock) {
    model->compactDisplayLayout = CompactDisplayLayout { S::time, S::battery };
    model->clockShowsSeconds = false;
    model->batteryPercentagePlacement = IslandBatteryPercentagePlacement::inside;
    model->clockLocale = std::string("de_DE");
    EXPECT_FALSE(model->compactReadoutNeedsWideLayout());
    model->clockLocale = std::string("en_US");
    EXPECT_TRUE(model->compactReadoutNeedsWideLayout());
}

// The dark settings apply because the modes are separated and the look is dark. Native glass is
// asked for there, but it does not count while the glass effect itself is off.
TEST_F(Crown, SurfaceSettingsFollowTheLookAndNativeGlassNeedsTheEffect) {
    IslandSurfacePreferences prefs = model->surfacePreferences.get();
    prefs.separatesModes = true;
    IslandSurfaceSettings dark;
    dark.adaptiveOpacityEnabled = true;
    dark.glassEffectEnabled = false;
    dark.usesNativeGlass = true;
    prefs.dark = dark;
    model->surfacePreferences = prefs;
    model->appearancePreference = IslandViewModel::AppearancePreference::dark;
    EXPECT_TRUE(model->activeAdaptiveOpacityEnabled());
    EXPECT_FALSE(model->usesNativeGlassSurface());
}

TEST_F(Crown, PresetsAndShortcutNamesAreEditedInPlace) {
    model->timerPresets = std::vector<std::int64_t> { 5, 10, 25, 45 };
    // Valid positions are 0 to 3, so this call changes nothing. The next two are clamped to 1 to
    // 120 minutes: 0 becomes 1 and 500 becomes 120.
    model->setTimerPreset(4, 30);
    model->setTimerPreset(0, 0);
    model->setTimerPreset(1, 500);
    EXPECT_EQ(model->timerPresets.get(), (std::vector<std::int64_t> { 1, 120, 25, 45 }));
    model->shortcutWidgetNames = std::vector<std::string> { "a", "b", "c" };
    // The first toggle removes "b" and the second appends it, so it comes back at the end and not
    // in its old place.
    model->toggleShortcutWidgetName("b");
    model->toggleShortcutWidgetName("b");
    EXPECT_EQ(model->shortcutWidgetNames.get(), (std::vector<std::string> { "a", "c", "b" }));
}

TEST_F(Crown, DarkModeSwitchesAfterwardsToTheOppositeLook) {
    model->isSystemDarkMode = false;
    // The request waits for a later turn of the loop, hence the empty list right after the call.
    model->toggleSystemDarkMode();
    EXPECT_TRUE(sim.appearance.darkModeRequests.empty());
    loop.runUntilIdle();
    EXPECT_EQ(sim.appearance.darkModeRequests, std::vector<bool> { true });
}

}
}
