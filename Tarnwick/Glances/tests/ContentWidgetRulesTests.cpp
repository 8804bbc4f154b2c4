// The pure rules of the live content widgets: playing times, clip ages, the progress row's numbers, the drag
// fraction, the overdue rule and the two equalities that keep the clock's ticks from redrawing.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Tarnwick/Glances/ContentWidgetHelpers.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {
namespace {

// Seconds are rounded with halves going up, so 2.5 gives 3 and 59.5 carries into 1:00. Minutes do
// not roll over into hours: 3725 is 62 × 60 + 5. Negative and non-finite values, and 1e19, which
// exceeds a signed 64-bit integer, fall back to 0:00.
TEST(ContentWidgetRules, PlaybackTimeTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* text;
    } cases[] = { { 0, "0:00" },     { 0.49, "0:00" }, { 0.5, "0:01" },  { 2.5, "0:03" },   { 59.5, "1:00" },
                  { 61, "1:01" },    { 3725, "62:05" }, { -1, "0:00" }, { inf, "0:00" },   { -inf, "0:00" },
                  { std::nan(""), "0:00" }, { 1e19, "0:00" } };
    for (const auto& c : cases) EXPECT_EQ(playbackTimeText(c.seconds), c.text) << c.seconds;
}

// Ages are cut down to whole units, never rounded up: 119 seconds is still 1M and 86399 still 23H.
// A date in the future or an age that is not a number reads NOW.
TEST(ContentWidgetRules, ShortAges) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    const struct {
        double age;
        const char* text;
    } cases[] = { { 0, "NOW" },      { 59.9, "NOW" },  { 60, "1M" },     { 119, "1M" },     { 3599, "59M" },
                  { 3600, "1H" },    { 7199, "1H" },   { 86399, "23H" }, { 86400, "1D" },   { 7 * 86400 + 5, "7D" },
                  { -10, "NOW" },    { std::nan(""), "NOW" } };
    for (const auto& c : cases) EXPECT_EQ(shortAge(now.addingTimeInterval(-c.age), now), c.text) << c.age;
}

// While playing, the time since the stamp is added: 30 + 10 = 40 of 200 seconds leaves 160 and
// gives 0.2. The sum is held between zero and the duration, so 250 becomes 200 and -40 + 10
// becomes 0. A scrub replaces the clock's position altogether: 0.75 × 200 = 150 is shown, with 50
// remaining.
TEST(ContentWidgetRules, TheProgressRowFollowsTheClockUntilAScrubTakesOver) {
    const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);
    const auto track = [&](bool playing, double elapsed, double duration, double stampedAgo) {
        NowPlayingState s;
        s.title = "Song";
        s.isPlaying = playing;
        s.elapsed = elapsed;
        s.duration = duration;
        s.elapsedTimestamp = now.addingTimeInterval(-stampedAgo);
        return s;
    };
    const struct {
        NowPlayingState state;
        std::optional<double> scrub;
        const char* shown;
        const char* remaining;
        double fraction;
    } cases[] = {
        { track(true, 30, 200, 10), std::nullopt, "0:40", "2:40", 0.2 },
        { track(false, 250, 200, 99), std::nullopt, "3:20", "0:00", 1 },
        { track(true, -40, 200, 10), std::nullopt, "0:00", "3:20", 0 },
        { track(false, -5, 200, 0), std::nullopt, "0:00", "3:20", 0 },
        { track(false, 0, 3725, 0), std::nullopt, "0:00", "62:05", 0 },
        { track(true, 30, 200, 10), 0.75, "2:30", "0:50", 0.75 },
    };
    for (const auto& c : cases) {
        const auto p = playbackProgress(c.state, now, c.scrub);
        EXPECT_EQ(playbackTimeText(p.shownElapsed), c.shown);
        EXPECT_EQ(playbackTimeText(p.remaining), c.remaining);
        EXPECT_DOUBLE_EQ(p.fraction, c.fraction);
    }
}

// The position arrives in screen points and the bar's width in unscaled ones, so the position is
// divided by the factor first: 100 / 1.25 = 80 of 160. A bar without width and a position that is
// not a number both give 0 instead of passing NaN on.
TEST(ContentWidgetRules, TheDragFractionIsTakenInUnscaledPointsAndClamped) {
    EXPECT_DOUBLE_EQ(scrubFraction(100, 200, 1), 0.5);
    // 200 pt on screen at 1.25 is a bar of 160 unscaled points.
    EXPECT_DOUBLE_EQ(scrubFraction(100, 160, 1.25), 0.5);
    EXPECT_DOUBLE_EQ(scrubFraction(260, 200, 1), 1);
    EXPECT_DOUBLE_EQ(scrubFraction(-30, 200, 1), 0);
    EXPECT_DOUBLE_EQ(scrubFraction(0, 0, 1), 0);
    EXPECT_DOUBLE_EQ(scrubFraction(std::nan(""), 200, 1), 0);
}

struct ContentWidgetDays : ::testing::Test {
    const Calendar calendar = Calendar::gregorian("UTC", "en_US");
    Date at(int day, int hour, int minute) const {
        return *calendar.date(DateComponents { .year = 2027, .month = 3, .day = day, .hour = hour, .minute = minute });
    }
    RemindersGlanceService::Reminder reminder(std::optional<Date> due, bool hasTime) const {
        RemindersGlanceService::Reminder r;
        r.id = "r";
        r.title = "Call";
        r.due = due;
        r.hasDueTime = hasTime;
        return r;
    }
};

// A timed reminder is overdue once its minute has gone by, a day-only one when the next day
// begins, and one without a due date not at all. Two moments match when no reminder changes state
// between them, as from 1:00 to 23:00 on a day-only reminder's own day. Crossing midnight breaks
// the match even for an empty list.
TEST_F(ContentWidgetDays, TheOverdueRuleAndTheRemindersEquality) {
    const auto timed = reminder(at(10, 9, 0), true);
    const auto dayOnly = reminder(at(10, 0, 0), false);
    EXPECT_FALSE(reminderIsOverdue(reminder(std::nullopt, false), at(20, 0, 0), calendar));
    EXPECT_FALSE(reminderIsOverdue(timed, at(10, 8, 59), calendar));
    EXPECT_TRUE(reminderIsOverdue(timed, at(10, 9, 1), calendar));
    EXPECT_FALSE(reminderIsOverdue(dayOnly, at(10, 23, 59), calendar));
    EXPECT_TRUE(reminderIsOverdue(dayOnly, at(11, 0, 0), calendar));

    EXPECT_FALSE(reminderStatesMatch({ timed }, at(10, 8, 59), at(10, 9, 1), calendar));
    EXPECT_TRUE(reminderStatesMatch({ dayOnly }, at(10, 1, 0), at(10, 23, 0), calendar));
    EXPECT_TRUE(reminderStatesMatch({}, at(10, 1, 0), at(10, 23, 0), calendar));
    EXPECT_FALSE(reminderStatesMatch({}, at(10, 23, 59), at(11, 0, 0), calendar));
}

// From 5 to 25 seconds the label stays NOW, while from 50 to 70 it turns into 1M. With no clips
// there is no label to change, so even a gap of days matches, unlike the reminders' rule.
TEST_F(ContentWidgetDays, ClipAgesMatchWhileEveryLabelStays) {
    Clip clip;
    clip.date = at(10, 12, 0);
    EXPECT_TRUE(clipAgesMatch({ clip }, clip.date.addingTimeInterval(5), clip.date.addingTimeInterval(25)));
    EXPECT_FALSE(clipAgesMatch({ clip }, clip.date.addingTimeInterval(50), clip.date.addingTimeInterval(70)));
    EXPECT_TRUE(clipAgesMatch({}, at(1, 0, 0), at(20, 0, 0)));
}

}
}
