/*
 * Checks values the model computes on demand from its fields: dark appearance, background opacity,
 * the unread count, the current track and timer, and the clock and date text. Most tests set
 * fields and read the result at once. The opacity test also sends a system appearance change
 * through the simulated machine and the run loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/Text.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

using Model = IslandViewModel;
using Preference = IslandViewModel::AppearancePreference;

// The machine holds on to the loop it is given, so the loop must be declared first: members are
// built in this order and destroyed in reverse.
struct Readings : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    Model model;
};

// A fixed preference ignores the system flag; only Preference::system follows it.
TEST_F(Readings, DarkAppearanceFollowsThePreferenceOrTheSystem) {
    const std::tuple<Preference, bool, bool> cases[] = {
        { Preference::dark, false, true },   { Preference::dark, true, true },
        { Preference::light, true, false },  { Preference::light, false, false },
        { Preference::system, true, true },  { Preference::system, false, false },
    };
    for (const auto& [preference, systemDark, expected] : cases) {
        model.appearancePreference = preference;
        model.isSystemDarkMode = systemDark;
        EXPECT_EQ(model.prefersDarkAppearance(), expected) << int(preference) << systemDark;
    }
}

TEST_F(Readings, BackgroundOpacityIsTheCurrentAppearancesAndSolidWithoutGlass) {
    IslandSurfacePreferences separate;
    separate.separatesModes = true;
    // Light and dark get different opacities, so the number read shows which of the two settings
    // was used.
    separate.light = IslandSurfaceSettings { true, 0.6, false, true };
    separate.dark = IslandSurfaceSettings { true, 0.3, false, true };
    model.surfacePreferences = separate;
    model.appearancePreference = Preference::system;
    model.observeSystemAppearance();
    EXPECT_EQ(model.islandBackgroundOpacity(), 0.6);
    sim.appearance.setDark(true);
    // The appearance change reaches the model through the loop, so it has to run before the
    // checks.
    loop.runUntilIdle();
    EXPECT_TRUE(model.prefersDarkAppearance());
    EXPECT_EQ(model.islandBackgroundOpacity(), 0.3);

    // Here the modes are not separated, so the shared settings apply although the system is still
    // dark.
    IslandSurfacePreferences shared;
    shared.shared = IslandSurfaceSettings { false, 0.4, false, true };
    model.surfacePreferences = shared;
    EXPECT_EQ(model.islandBackgroundOpacity(), 1.0) << "no glass: solid";
    // NaN has to be caught on its own, since comparisons with it are false and range checks can
    // miss it. It reads as 0.95, while the 1.7 below is cut to 1.0.
    shared.shared = IslandSurfaceSettings { true, std::numeric_limits<double>::quiet_NaN(), false, true };
    model.surfacePreferences = shared;
    EXPECT_EQ(model.islandBackgroundOpacity(), 0.95);
    shared.shared.backgroundOpacity = 1.7;
    model.surfacePreferences = shared;
    EXPECT_EQ(model.islandBackgroundOpacity(), 1.0);
}

// Without a second time ingestedAt stays unset, and the delivery time counts instead.
AppNotificationState note(double delivered, std::optional<double> ingested = std::nullopt) {
    AppNotificationState n;
    n.deliveredAt = Date { delivered };
    if (ingested) n.ingestedAt = Date { *ingested };
    return n;
}

// The time taken in decides when there is one, and it must be later than the last look, not equal
// to it. With the look at 1000, the first two notes count; the third does not, although it was
// delivered at 1100.
TEST_F(Readings, UnreadNotificationsAreThoseTakenInAfterTheLastLook) {
    model.notificationsLastSeenAt = Date { 1000 };
    model.notificationHistory = std::vector {
        note(1001),           // delivered after
        note(900, 1001),      // delivered before, taken in after
        note(1100, 1000),     // taken in exactly at the last look
        note(1000),           // delivered exactly then
        note(999),
    };
    EXPECT_EQ(model.unreadNotificationCount(), 2);

    // An empty practice list still replaces the history; only nullopt brings the history back.
    model.practiceNotifications = std::vector<AppNotificationState> {};
    EXPECT_EQ(model.unreadNotificationCount(), 0) << "a practice never counts the real history";
    model.practiceNotificationsSeenAt = Date { 50 };
    model.practiceNotifications = std::vector { note(40), note(60), note(10, 70) };
    // Measured against the practice's own last look at 50: 60 counts, and so does the note
    // delivered at 10 but taken in at 70.
    EXPECT_EQ(model.unreadNotificationCount(), 2);
    model.practiceNotifications = std::nullopt;
    EXPECT_EQ(model.unreadNotificationCount(), 2);
}

TEST_F(Readings, ATrackNeedsATitleAndTheTimerIsTheFirstActivity) {
    EXPECT_FALSE(model.hasNowPlayingTrack());
    // A state without a title is not a track, even though the value is present.
    model.nowPlaying = NowPlayingState {};
    EXPECT_FALSE(model.hasNowPlayingTrack());
    NowPlayingState playing;
    playing.title = "Song";
    model.nowPlaying = playing;
    EXPECT_TRUE(model.hasNowPlayingTrack());

    EXPECT_FALSE(model.primaryTimerActivity());
    const TimerActivityState first { Date { 10 }, false, 5, 5 };
    // Two timers are listed, and the whole first one is expected back.
    model.activities = std::vector { IslandActivity::makeTimer(first),
                                     IslandActivity::makeTimer({ Date { 20 }, true, 7, 9 }) };
    EXPECT_EQ(model.primaryTimerActivity(), first);
}

bool hasDayPeriod(const std::string& s) { return s.find("AM") != std::string::npos || s.find("PM") != std::string::npos; }
// One colon means hours and minutes, two mean that seconds are shown.
int colons(const std::string& s) { return int(std::count(s.begin(), s.end(), ':')); }

TEST_F(Readings, TheClockShowsADayPeriodOnlyWithoutSeconds) {
    // Only the shape of the text is checked, not its digits, because the hour depends on the time
    // zone.
    model.clock.now = Date { 1'797'000'000 };  // a date in December 2026
    struct Case {
        const char* locale;
        bool seconds;
        int colons;
        bool dayPeriod;
    };
    const Case cases[] = {
        { "en_US", true, 2, false },
        { "en_US", false, 1, true },
        { "de_DE", true, 2, false },
        { "de_DE", false, 1, false },
    };
    for (const auto& c : cases) {
        model.clockLocale = std::string(c.locale);
        model.clockShowsSeconds = c.seconds;
        const auto text = model.clockText();
        SCOPED_TRACE(text);
        EXPECT_EQ(colons(text), c.colons) << c.locale << c.seconds;
        EXPECT_EQ(hasDayPeriod(text), c.dayPeriod) << c.locale << c.seconds;
        // The cast is needed because std::isdigit is undefined for negative char values. A leading
        // digit also rules out a day period in front.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text.front())));
    }
}

TEST_F(Readings, TheDateHasTheFullMonthTheDayAndTheYear) {
    // Noon UTC is still the 14th from twelve hours behind up to just under twelve hours ahead.
    model.clock.now = Date { 1'797'249'600 };  // 2026-12-14 12:00 UTC
    model.clockLocale = std::string("de_DE");     // the date keeps the system's locale
    const auto text = model.dateText();
    EXPECT_NE(text.find("2026"), std::string::npos) << text;
    // The exact wording is known only for an English system locale; elsewhere the year alone is
    // checked.
    if (text::currentLocaleIdentifier().starts_with("en")) {
        EXPECT_EQ(text, "December 14, 2026");
    }
}

}
}
