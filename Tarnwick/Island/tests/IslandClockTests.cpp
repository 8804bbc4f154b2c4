/*
 * Checks the countdown text of a timer, the equality of timer activities and the announcements of
 * IslandClock. The text depends on a state and a time passed in, so the cases use a fixed now and
 * need no waiting. A running state is read from its end date, a paused one from its stored
 * remainder.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Tarnwick/Island/IslandClock.hpp"

namespace tarnwick {
namespace {

const Date now { 1'800'000'000 };

TimerActivityState running(double secondsLeft) { return { now.addingTimeInterval(secondsLeft), false, 0, 300 }; }
// The end lies 5000 s in the past, so a text worked out from it would read 0:00 and fail the
// paused cases.
TimerActivityState paused(double remaining) { return { now.addingTimeInterval(-5000), true, remaining, 300 }; }

// Seconds are rounded before they are split: 59.5 becomes 60 and shows as 1:00. 3725 is 62 * 60 +
// 5, so the minutes run on past 59.
TEST(TimerRemainingText, RoundsHalvesAwayFromZeroAndKeepsMinutesPastAnHour) {
    const struct {
        TimerActivityState state;
        const char* text;
    } cases[] = {
        { running(0.4), "0:00" }, { running(0.6), "0:01" }, { running(90), "1:30" },
        { running(3725), "62:05" }, { running(-12), "0:00" }, { running(0), "0:00" },
        { paused(59.5), "1:00" }, { paused(0.49), "0:00" },
    };
    for (const auto& c : cases) EXPECT_EQ(timerRemainingText(c.state, now), c.text) << c.text;
}

// NaN and both infinities read 0:00, while the finite 1e300 is capped at 1e12 s, which is
// 16666666666 * 60 + 40.
TEST(TimerRemainingText, NegativeNonFiniteAndHugeRemainingTimesStayDefined) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(timerRemainingText(paused(-3), now), "0:00");
    EXPECT_EQ(timerRemainingText(paused(std::nan("")), now), "0:00");
    EXPECT_EQ(timerRemainingText(paused(inf), now), "0:00");
    EXPECT_EQ(timerRemainingText(paused(-inf), now), "0:00");
    EXPECT_EQ(timerRemainingText(running(inf), now), "0:00");
    // Far beyond any integer: clamped, never converted out of range.
    EXPECT_EQ(timerRemainingText(paused(1e300), now), "16666666666:40");
}

TEST(TimerRemainingText, PausedIgnoresTheClockAndTheEnd) {
    const auto state = paused(75);
    EXPECT_EQ(timerRemainingText(state, now), "1:15");
    EXPECT_EQ(timerRemainingText(state, now.addingTimeInterval(600)), "1:15");
}

TEST(IslandActivity, EqualityFollowsThePayloadWhileTheIdentityStaysTimer) {
    auto a = IslandActivity::makeTimer(running(60));
    auto b = a;
    b.timer.totalDuration = 600;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), "timer");
    EXPECT_EQ(b.id(), "timer");
    EXPECT_EQ(a, IslandActivity::makeTimer(running(60)));

    // NaN differs from itself, so a state holding it is unequal even to itself.
    auto nan = paused(std::nan(""));
    EXPECT_NE(nan, nan);
}

TEST(IslandClock, StartsAtTheGivenTimeAndAnnouncesEachTick) {
    IslandClock clock(now);
    int changes = 0;
    auto token = clock.objectWillChange.connect([&] { ++changes; });
    clock.now = now.addingTimeInterval(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clock.now.get(), now.addingTimeInterval(1));
}

}
}
