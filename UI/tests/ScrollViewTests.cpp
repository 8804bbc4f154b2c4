/*
 * Sends wheel events to scroll views and checks the offsets they report, mostly in a 100 by 100
 * area. Wheel input changes the offset, the scroll view reports its geometry to a callback, and
 * the tests read the last report or the frames of identified rows. A negative vertical delta moves
 * the offset toward the end. Motion after the fingers lift runs on the loop's virtual clock, so a
 * test has to advance the loop to see it. Later tests pair scrolling with model changes, to tell a
 * scroll step from an update of the tree.
 */
#include <gtest/gtest.h>

#include <map>

#include "UI/ScrollView.hpp"
#include "UI/ScrollVisibility.hpp"
#include "UI/UI.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::ui {
namespace {

using testing::Input;

// Row `i` starts at 30 * i. Ten rows are 300 high, so in a 100-point area the farthest offset is
// 200; two rows are 60 high and leave nothing to scroll.
View rows(int count) {
    return VStack(HorizontalAlignment::leading, 0, { ForEach(count, [](int i) {
        return Color::red.frame(size(100, 30)).accessibilityIdentifier("row" + std::to_string(i));
    }) });
}

TEST(ScrollView, ReportsItsGeometryWhileScrollingAndStopsAtTheEnds) {
    std::vector<ScrollGeometry> seen;
    Input in(ScrollView { ScrollAxes::vertical, rows(10), true, false, true, {}, [&](const ScrollGeometry& g) { seen.push_back(g); } }, { 100, 100 });
    // A report has to arrive while the input is being set up, or `back()` below would read an
    // empty vector.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().contentSize, (Size { 100, 300 }));
    EXPECT_EQ(seen.back().containerSize, (Size { 100, 100 }));
    EXPECT_TRUE(in.wheel({ 50, 50 }, 0, -50));
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 50 }));
    // Three lines move the offset from 50 to 80, which is 10 points a line.
    EXPECT_TRUE(in.wheel({ 50, 50 }, 0, -3, false, platform::eventPhase::none)) << "a notched wheel moves by lines";
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 80 }));
    // 500 lines would be 5000 points; the offset stops at 300 - 100 = 200 with no overshoot left
    // in the report.
    in.wheel({ 50, 50 }, 0, -500, false, platform::eventPhase::none);
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 200 }));
    EXPECT_EQ(in.root().hitTest({ 50, 150 }), false) << "content scrolled out of the clip takes no clicks";
}

TEST(ScrollView, BouncesOnlyWhenTheContentIsLargerAndNeverWhenDisabled) {
    std::vector<ScrollGeometry> seen;
    auto report = [&](const ScrollGeometry& g) { seen.push_back(g); };
    Input big(ScrollView { ScrollAxes::vertical, rows(10), false, false, true, {}, report }, { 100, 100 });
    big.wheel({ 50, 50 }, 0, 20, true, platform::eventPhase::changed);
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, -10 })) << "pulled past the top, at half the movement";
    big.wheel({ 50, 50 }, 0, 0, true, platform::eventPhase::ended);
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 0 }));

    // The content fits, so the wheel call returns false: the scroll view did not take the event.
    Input small(ScrollView { ScrollAxes::vertical, rows(2) }, { 100, 100 });
    EXPECT_FALSE(small.wheel({ 50, 50 }, 0, 20));
    // Ten rows could scroll, so the refusal here comes from the fourth value, which turns
    // scrolling off.
    Input off(ScrollView { ScrollAxes::vertical, rows(10), true, true }, { 100, 100 });
    EXPECT_FALSE(off.wheel({ 50, 50 }, 0, -20));
}

TEST(ScrollView, ScrollsToAnIdentifierThroughTheReader) {
    // Filled when the reader builds its content, so it can be dereferenced only once the input
    // exists.
    std::optional<ScrollViewProxy> proxy;
    std::vector<ScrollGeometry> seen;
    Input in(ScrollViewReader { [&](const ScrollViewProxy& p) {
                 proxy = p;
                 return View(ScrollView { ScrollAxes::vertical, rows(10), true, false, true, {}, [&](const ScrollGeometry& g) { seen.push_back(g); } });
             } },
             { 100, 100 });
    // Row 4 starts at 4 * 30 = 120. Row 9 starts at 270, past the farthest offset, so the second
    // request ends at 200.
    proxy->scrollTo("row4");
    in.loop.runUntilIdle();
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 120 }));
    proxy->scrollTo("row9");
    in.loop.runUntilIdle();
    EXPECT_EQ(seen.back().contentOffset, (Point { 0, 200 })) << "no farther than the end";
}

}
}

namespace tarnwick::ui {
namespace {

// Fingers moving `step` points a frame for `frames` frames, then lifting.
void flick(Input& in, double step, int frames) {
    in.wheel({ 50, 50 }, 0, 0, true, platform::eventPhase::began);
    for (int i = 0; i < frames; ++i) {
        // The clock moves before each movement, so `step` points a frame reads as `step` * 60
        // points a second. The lift follows the last movement with no pause, which keeps that
        // speed for the carry.
        in.loop.advance(1.0 / 60);
        in.wheel({ 50, 50 }, 0, -step, true, platform::eventPhase::changed);
    }
    in.wheel({ 50, 50 }, 0, 0, true, platform::eventPhase::ended);
}

struct Flick : ::testing::Test {
    // Must stay declared before `in`: constructing the input already reports geometry through the
    // callback, which pushes into this vector.
    std::vector<ScrollGeometry> seen;
    Input in { ScrollView { ScrollAxes::vertical, rows(10), true, false, true, {}, [this](const ScrollGeometry& g) { seen.push_back(g); } },
               { 100, 100 } };
    double offset() const { return seen.back().contentOffset.y; }
    // Looks through all reports, so a brief overshoot is still found after the view has settled.
    double farthest() const {
        double m = 0;
        for (const auto& g : seen) m = std::max(m, g.contentOffset.y);
        return m;
    }
};

TEST_F(Flick, CarriesTheOffsetOnAndSlowsToAStopOnTheLoopsClock) {
    // Three movements of 2 points give an offset of 6 and a speed of 120 points a second. The
    // expected rest near 66 is far from the end at 200, so the bounce plays no part.
    flick(in, 2, 3);
    EXPECT_EQ(offset(), 6);
    in.loop.advance(0.2);
    const double early = offset();
    EXPECT_GT(early, 15) << "120 points a second at the lift";
    in.loop.advance(0.2);
    // `early - 6` is the distance carried in the first 0.2 seconds, without what the fingers moved
    // themselves.
    EXPECT_LT(offset() - early, early - 6) << "slower in the second fifth of a second than in the first";
    in.loop.advance(5);
    const double rest = offset();
    EXPECT_NEAR(rest, 6 + 120 / 2.0, 5) << "it carries about half a second of its speed";
    in.loop.advance(1);
    // Exact equality, because a stopped view must not creep on by small fractions.
    EXPECT_EQ(offset(), rest);
}

TEST_F(Flick, BouncesAtTheEndAndSettlesOnIt) {
    // 1200 points a second from offset 60 would carry far beyond 200, so the end is sure to be
    // reached.
    flick(in, 20, 3);
    in.loop.advance(5);
    EXPECT_GT(farthest(), 200) << "past the end for a moment";
    EXPECT_EQ(offset(), 200);
    // Counts reports rather than comparing offsets, so a motion that kept reporting the same place
    // would also fail.
    const auto reports = seen.size();
    in.loop.advance(1);
    EXPECT_EQ(seen.size(), reports) << "nothing moves once it settled";
}

TEST_F(Flick, ANewTouchOrAWheelStopsIt) {
    for (unsigned phase : { platform::eventPhase::began, platform::eventPhase::none }) {
        // Each pass starts from the top, wherever the one before stopped.
        in.wheel({ 50, 50 }, 0, 1000, false, platform::eventPhase::none);  // back to the top
        flick(in, 4, 3);
        in.loop.advance(0.1);
        // The event has no movement of its own, so its arrival alone has to stop the carry. The
        // phase also picks the kind of event: `began` is sent as a touch and `none` as a notched
        // wheel.
        in.wheel({ 50, 50 }, 0, 0, phase != platform::eventPhase::none, phase);
        const double held = offset();
        in.loop.advance(1);
        EXPECT_EQ(offset(), held) << "phase " << phase;
    }
}

TEST_F(Flick, FingersThatRestBeforeLiftingStartNone) {
    in.wheel({ 50, 50 }, 0, 0, true, platform::eventPhase::began);
    in.loop.advance(1.0 / 60);
    in.wheel({ 50, 50 }, 0, -20, true, platform::eventPhase::changed);
    // The last movement was 20 points in one frame, or 1200 points a second. The 0.3-second rest
    // has to cancel that speed, leaving the offset at the 20 points the fingers moved.
    in.loop.advance(0.3);
    in.wheel({ 50, 50 }, 0, 0, true, platform::eventPhase::ended);
    in.loop.advance(1);
    EXPECT_EQ(offset(), 20);
}

}
}

namespace tarnwick::ui {
namespace {

class Marker : public ObservableObject {
public:
    Published<bool> on { this, false };
};
// Rows under a scroll view, the first tinted by the marker.
struct MarkedRows {
    Marker& marker;
    View body(const Environment&) const {
        // The tinted row puts 30 points above the others, so row 2 starts at 30 + 60 = 90 before
        // any scrolling.
        return View(ScrollView { ScrollAxes::vertical, VStack(HorizontalAlignment::leading, 0,
                                                              { View(marker.on.get() ? Color::blue : Color::red).frame(size(100, 30)), rows(10) }) })
            .observe(marker);
    }
};

TEST(ScrollView, AWheelStepMovesTheContentWithoutAnUpdateAndAnAnimatedUpdateAfterItStartsWhereTheContentIs) {
    Marker marker;
    Input in(MarkedRows { marker }, { 100, 100 });
    in.loop.runUntilIdle();
    const int updates = in.root().updateCount();
    // Takes the damage of the first layout out of the way, so that what is found after the wheel
    // comes from the scroll.
    in.root().damage({ 0, 0, 100, 100 });
    in.record();
    EXPECT_TRUE(in.root().damage({ 0, 0, 100, 100 }).isEmpty());
    EXPECT_TRUE(in.wheel({ 50, 50 }, 0, -50));
    EXPECT_EQ(in.root().updateCount(), updates) << "a move of the offset alone builds and lays out nothing again";
    EXPECT_EQ(in.frameOf(testing::identifier("row2")).minY(), 30 + 60 - 50);
    EXPECT_FALSE(in.root().damage({ 0, 0, 100, 100 }).isEmpty()) << "and the panel is drawn again";
    EXPECT_TRUE(in.root().hitTest({ 50, 45 }));

    // An update inside an animation: the rows stay where the scroll put them, not where the last update did.
    withAnimation(Animation::linear(1), [&] { marker.on = true; });
    // Row 2 is on screen at 40 while the last update laid it out at 90. An animation starting from
    // 90 would show it at 65 halfway through its second, so both checks expect 40.
    in.loop.runUntilIdle();
    EXPECT_GT(in.root().updateCount(), updates);
    EXPECT_EQ(in.frameOf(testing::identifier("row2")).minY(), 30 + 60 - 50);
    in.loop.advance(0.5);
    EXPECT_EQ(in.frameOf(testing::identifier("row2")).minY(), 30 + 60 - 50);
}

TEST(ScrollVisibility, ViewsReportWhetherATenthOfThemIsInsideTheScrolledArea) {
    VirtualRunLoop loop;
    std::map<int, std::vector<bool>> seen;
    Views rows;
    // `i` is captured by value because the callback runs after the loop has ended.
    for (int i = 0; i < 4; ++i)
        rows.push_back(onScrollVisibilityChange(View(Color::black).frame(width(72).height(72)), 0.1,
                                                [&seen, i](bool visible) { seen[i].push_back(visible); }));
    testing::LaidOutView view(ScrollView { ScrollAxes::vertical, VStack(0, rows) }.frame(width(72).height(150)), {}, {}, nullptr,
                              &loop.main());
    loop.runUntilIdle();
    // The third row shows 6 of its 72 points: less than a tenth.
    EXPECT_EQ(seen, (std::map<int, std::vector<bool>> { { 0, { true } }, { 1, { true } }, { 2, { false } }, { 3, { false } } }));
    // The area now covers 100 to 250 of the content. Row 0 ends at 72 and is gone, row 1 keeps 44
    // points, row 2 is whole and row 3 shows 34.
    view.wheel({ 36, 75 }, 0, -100);
    loop.runUntilIdle();
    view.root().update();
    EXPECT_EQ(seen[0], (std::vector<bool> { true, false }));
    EXPECT_EQ(seen[1], (std::vector<bool> { true })) << "only changes are told";
    EXPECT_EQ(seen[2], (std::vector<bool> { false, true }));
    EXPECT_EQ(seen[3], (std::vector<bool> { false, true }));
}

class WidthModel : public ObservableObject {
public:
    Published<int> width { this, 40 };
};

// A value under an animation that changes as a scroll step builds a reader's content again animates that step, not
// the next update, where it stays the same.
TEST(ScrollStep, AValueChangedInAReaderBuiltOnAScrollStepAnimatesNoLaterUpdate) {
    WidthModel model;
    auto content = VStack(HorizontalAlignment::leading, 0, { View(GeometryReader([&](const GeometryProxy& proxy) {
                                                              // Turns true once the bar is more than 5 points
                                                              // above the top. The animation below is tied to this
                                                              // value and not to the width.
                                                              const bool up = proxy.frame(CoordinateSpace::global()).minY() < -5;
                                                              return View(Color::red.frame(size(model.width.get(), 30)).accessibilityIdentifier("bar"))
                                                                  .animation(Animation::linear(1), up);
                                                          }).frame(size(100, 30))),
                                                              rows(10) });
    Input in(View(ScrollView { ScrollAxes::vertical, content }).observe(model), { 100, 100 });
    EXPECT_EQ(in.frameOf(testing::identifier("bar")).width(), 40);
    // Two points leave the bar at -2, so `up` stays false. The later step of 20 takes it to -22
    // and flips `up` during a scroll step, with no update of the tree.
    EXPECT_TRUE(in.wheel({ 50, 50 }, 0, -2));
    in.loop.runUntilIdle();
    const int updates = in.root().updateCount();
    EXPECT_TRUE(in.wheel({ 50, 50 }, 0, -20));
    EXPECT_EQ(in.root().updateCount(), updates) << "a scroll step alone";
    model.width = 80;
    in.loop.runUntilIdle();
    EXPECT_GT(in.root().updateCount(), updates);
    // `up` was already true before this update, so the width has to jump straight to 80. If the
    // flip were still pending, the bar would be starting a one-second ease from 40.
    EXPECT_EQ(in.frameOf(testing::identifier("bar")).width(), 80) << "the value under the animation did not change in this update";
}

}
}
