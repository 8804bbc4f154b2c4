/*
 * Feeds made-up scroll samples to the swipe pager and compares the step each one yields. A
 * negative sum means next and a positive one previous; after a step the pager is latched until the
 * gesture is over.
 */
#include <gtest/gtest.h>

#include "Platform/Event.hpp"
#include "Tarnwick/Presentation/SwipePager.hpp"

namespace tarnwick::test {

namespace {

struct Case {
    const char* name;
    std::vector<SwipeSample> samples;
    // Holds one expected result per sample, at the same index, so both lists need the same length.
    std::vector<std::optional<SwipeStep>> steps;
    double trackpadThreshold { 60 };
};

// Momentum comes last here but first in the sample.
SwipeSample pad(double dx, double t, bool began = false, bool ended = false, bool momentum = false) {
    return { momentum, began, ended, false, dx, t };
}
SwipeSample wheel(double dx, double t) { return { false, false, false, true, dx, t }; }

constexpr std::optional<SwipeStep> none = std::nullopt;

TEST(SwipePager, TurnsOneGestureIntoAtMostOneStep) {
    // In the first case the sum runs -25, -50, -65 and passes 60 at the third sample. In the
    // second the end clears the 59; otherwise the last sample would bring it to 60.
    const std::vector<Case> cases {
        { "trackpad -75 in pieces", { pad(-25, 0, true), pad(-25, 0.01), pad(-15, 0.02), pad(-10, 0.03), pad(-5, 0.04, false, false, true) },
          { none, none, SwipeStep::next, none, none } },
        { "+59 then the end", { pad(30, 0, true), pad(29, 0.01), pad(0, 0.02, false, true), pad(1, 0.03) },
          { none, none, none, none } },
        { "wheel bursts 0.2 s apart", { wheel(1, 0), wheel(1, 0.2) }, { SwipeStep::previous, none } },
        { "wheel bursts 0.4 s apart", { wheel(1, 0), wheel(1, 0.4) }, { SwipeStep::previous, SwipeStep::previous } },
        { "threshold 0 never steps", { pad(500, 0, true) }, { none }, 0 },
        { "momentum never moves the sum", { pad(100, 0, false, false, true) }, { none } },
    };
    for (const auto& c : cases) {
        // A new pager for each case, so no sum or latch carries over.
        SwipePager pager;
        pager.trackpadThreshold = c.trackpadThreshold;
        for (std::size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_EQ(pager.handle(c.samples[i]), c.steps[i]) << c.name << ", sample " << i;
    }
}

TEST(SwipePager, AccumulateLeavesTheGestureBookkeepingToItsUser) {
    SwipePager pager;
    EXPECT_EQ(pager.accumulate(wheel(1, 0)), SwipeStep::previous);
    // Five seconds would start a new burst in handle, but accumulate does not look at the gap.
    EXPECT_EQ(pager.accumulate(wheel(1, 5)), none) << "still latched: only its user resets it";
    pager.accumulator = 0;
    pager.isLatched = false;
    EXPECT_EQ(pager.accumulate(wheel(-1, 5)), SwipeStep::next);
}

TEST(SwipePager, ReadsThePreciseDeltaElseThePlainOne) {
    auto event = platform::Event::scroll({}, 0, 0, true, platform::eventPhase::began);
    event.deltaX = 2;
    event.timestamp = 7;
    const auto sample = SwipePager::readScrollEvent(event);
    EXPECT_EQ(sample.deltaX, 2);
    EXPECT_TRUE(sample.began);
    EXPECT_FALSE(sample.isWheel);
    EXPECT_EQ(sample.timestamp, 7);
    // The precise delta was 0 until now, which is why the plain 2 was used.
    event.scrollingDeltaX = -3;
    EXPECT_EQ(SwipePager::readScrollEvent(event).deltaX, -3);
    const auto notch = SwipePager::readScrollEvent(platform::Event::scroll({}, 1, 0));
    EXPECT_TRUE(notch.isWheel);
}

}

}
