/*
 * Drives views with synthetic pointer, wheel and key input and checks which handlers run, in what
 * order and with what values. A test builds an Input around a view whose closures write to local
 * counters or logs, sends events, then reads those locals. The panel is 200 by 200 unless a test
 * gives a size, and content sits in its centre, so a lone 100 point square covers 50 to 150 on
 * both axes. The closures hold references, so the locals are declared before the Input that keeps
 * the view.
 */
#include <gtest/gtest.h>

#include "UI/Gestures.hpp"
#include "UI/UI.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick::ui {
namespace {

using testing::Input;

View square(const Color& c) { return c.frame(size(100, 100)); }

TEST(HitTesting, TapReachesTheViewBehindOverlaysThatTakeNoHitsAndDisabledViews) {
    int back = 0, disabledTaps = 0;
    // Listed back to front: the click meets green first, then blue, and must pass both to count on
    // red.
    Input in(ZStack({
        square(Color::red).onTapGesture([&] { ++back; }),
        square(Color::blue).onTapGesture([&] { ++disabledTaps; }).disabled(),
        square(Color::green).allowsHitTesting(false),
    }));
    EXPECT_TRUE(in.click({ 100, 100 }));
    EXPECT_EQ(back, 1);
    EXPECT_EQ(disabledTaps, 0);
    EXPECT_FALSE(in.root().hitTest({ 10, 10 })) << "outside every view";
}

TEST(HitTesting, FrontViewWinsAndContentShapeWidensTheTarget) {
    int back = 0, front = 0, shaped = 0;
    Input in(VStack(0, {
        ZStack({ square(Color::red).onTapGesture([&] { ++back; }), square(Color::blue).onTapGesture([&] { ++front; }) }),
        // Without a content shape only the text would take clicks; with it the whole frame does.
        Text(verbatim, "x").frame(size(100, 50)).contentShape(Rectangle()).onTapGesture([&] { ++shaped; }),
    }), { 200, 200 });
    // The column is 150 high in a 200 panel, so it starts at y 25: the squares cover 25 to 125 and
    // the text's frame 125 to 175. The second click lands near that frame's lower left corner,
    // well away from the centred text.
    in.click({ 100, 50 });
    in.click({ 60, 170 });
    EXPECT_EQ(back, 0);
    EXPECT_EQ(front, 1);
    EXPECT_EQ(shaped, 1);
}

TEST(Gestures, TapWithCountNeedsThatManyClicksAndFailsWhenThePointerWanders) {
    int doubles = 0, singles = 0;
    Input in(VStack(0, {
        square(Color::red).onTapGesture(2, [&] { ++doubles; }),
        square(Color::blue).onTapGesture([&] { ++singles; }),
    }), { 100, 200 });
    // The test supplies the click count in the event itself, so a double click is sent as a click
    // with count 1 followed by one with count 2.
    in.click({ 50, 50 }, 1);
    EXPECT_EQ(doubles, 0);
    in.click({ 50, 50 }, 2);
    EXPECT_EQ(doubles, 1);
    in.down({ 50, 150 });
    // Travels 20 points but stays inside the blue square (y 100 to 200), so it is the movement
    // that fails the tap, not leaving the view.
    in.drag({ 50, 170 });
    in.up({ 50, 170 });
    EXPECT_EQ(singles, 0);
}

TEST(Gestures, LongPressFiresAfterItsDurationOnTheVirtualClock) {
    int fired = 0;
    std::vector<bool> pressing;
    Input in(square(Color::red).gesture(LongPressGesture(0.5, 10).onEnded([&] { ++fired; }).onPressingChanged([&](bool p) { pressing.push_back(p); })));
    in.down({ 100, 100 });
    // 5 points of travel, within the 10 the gesture allows, so the press goes on.
    in.drag({ 105, 100 });
    in.loop.advance(0.49);
    EXPECT_EQ(fired, 0);
    // 0.49 + 0.02 = 0.51 s, just past the 0.5 s duration; the press fires while the pointer is
    // still down.
    in.loop.advance(0.02);
    EXPECT_EQ(fired, 1);
    in.up({ 105, 100 });
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(pressing, (std::vector<bool> { true, false }));
}

TEST(Gestures, LongPressFailsWhenThePointerMovesFartherThanItsDistanceOrLiftsEarly) {
    int fired = 0;
    std::vector<bool> pressing;
    Input in(square(Color::red).gesture(LongPressGesture(0.5, 10).onEnded([&] { ++fired; }).onPressingChanged([&](bool p) { pressing.push_back(p); })));
    in.down({ 100, 100 });
    // 11 points, one more than allowed. The clock then runs past 0.5 s to show that the failed
    // press stays failed.
    in.drag({ 111, 100 });
    in.loop.advance(1);
    in.up({ 111, 100 });
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(pressing, (std::vector<bool> { true, false }));

    in.down({ 100, 100 });
    in.loop.advance(0.3);
    in.up({ 100, 100 });
    // Brings the clock to 1.3 s after the press, so a timer left running by the early lift would
    // show up as a fire.
    in.loop.advance(1);
    EXPECT_EQ(fired, 0);
}

// Shows a drag's gesture state to the test.
struct Draggable {
    // The tests fill these fields by position, so their order matters; offset comes last and is
    // left at its default.
    std::function<void(const GestureState<Size>&)> report;
    std::function<void(const DragGesture::Value&)> ended;
    GesturePriority priority { GesturePriority::normal };
    View inner {};
    GestureState<Size> offset {};
    View body(const Environment&) const {
        // Reports during evaluation, so a test sees a new offset only after body has run again.
        report(offset);
        Gesture drag = DragGesture(10, CoordinateSpace::named("board"))
                           .updating(offset, [](const DragGesture::Value& v, Size& state) { state = v.translation; })
                           .onEnded([e = ended](const DragGesture::Value& v) { e(v); });
        // The overlay is added before the drag is attached, which makes a gesture on inner the
        // inner one of the two.
        View v = square(Color::red).overlay(inner);
        return priority == GesturePriority::high ? v.highPriorityGesture(drag) : v.gesture(drag);
    }
};

TEST(Gestures, DragStateFollowsThePointerAndResetsWhenEndedOrCancelled) {
    Size seen;
    std::vector<DragGesture::Value> ends;
    // The square plus its padding is 100 + 2 * 20 = 140, the panel's size, so "board" and the
    // panel share an origin. In the square's own space the press would be at (50, 50) instead of
    // (70, 70).
    Input in(View(Draggable { [&](const GestureState<Size>& s) { seen = s.get(); }, [&](const DragGesture::Value& v) { ends.push_back(v); } })
                 .padding(20)
                 .coordinateSpace("board"),
             { 140, 140 });
    in.down({ 70, 70 });
    in.drag({ 75, 70 });
    EXPECT_EQ(seen, Size {}) << "below the minimum distance";
    // The translation counts from the press, not from where the drag passed its minimum: (100 -
    // 70, 90 - 70) = (30, 20).
    in.drag({ 100, 90 });
    EXPECT_EQ(seen, (Size { 30, 20 }));
    in.up({ 100, 90 });
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].startLocation, (Point { 70, 70 })) << "in the named space (the panel's origin here)";
    EXPECT_EQ(ends[0].location, (Point { 100, 90 }));
    EXPECT_EQ(seen, Size {});

    in.down({ 70, 70 });
    in.drag({ 70, 100 });
    EXPECT_EQ(seen, (Size { 0, 30 }));
    in.root().cancelGestures();
    // The cancel goes straight to the root rather than through send, so the loop is run here to
    // let body report the reset offset.
    in.loop.runUntilIdle();
    EXPECT_EQ(seen, Size {});
    in.up({ 70, 100 });
    EXPECT_EQ(ends.size(), 1u) << "a cancelled drag never ends";
}

TEST(Gestures, InnerGestureWinsUnlessTheOuterOneTakesPriority) {
    for (auto priority : { GesturePriority::normal, GesturePriority::high }) {
        int taps = 0, drags = 0;
        Size seen;
        // The inner drag needs no distance and the outer one 10, so the 30 point drag satisfies
        // both and priority decides. Here taps counts the inner drag's ends.
        Input in(Draggable { [&](const GestureState<Size>& s) { seen = s.get(); }, [&](const DragGesture::Value&) { ++drags; }, priority,
                             Color::clear.contentShape(Rectangle()).gesture(DragGesture(0).onEnded([&](const DragGesture::Value&) { ++taps; })) });
        in.down({ 100, 100 });
        in.drag({ 100, 130 });
        in.up({ 100, 130 });
        if (priority == GesturePriority::high) {
            EXPECT_EQ(drags, 1);
            EXPECT_EQ(taps, 0);
        } else {
            EXPECT_EQ(drags, 0) << "the inner drag began first and keeps the pointer";
            EXPECT_EQ(taps, 1);
        }
    }
}

TEST(Gestures, SimultaneousGesturesBothFire) {
    int inner = 0, outer = 0, exclusiveOuter = 0;
    Input in(HStack(0, {
        square(Color::red).onTapGesture([&] { ++inner; }).simultaneousGesture(TapGesture().onEnded([&] { ++outer; })),
        square(Color::blue).onTapGesture([&] {}).onTapGesture([&] { ++exclusiveOuter; }),
    }));
    // The row fills the panel's width: red covers x 0 to 100, blue 100 to 200.
    in.click({ 50, 100 });
    in.click({ 150, 100 });
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(exclusiveOuter, 0);
}

TEST(Events, HoverEntersAndExitsWithTheLocationAndSetsTheCursor) {
    std::vector<std::string> log;
    std::vector<Cursor> cursors;
    Input in(square(Color::red)
                 .onHover([&](bool h) { log.push_back(h ? "enter" : "exit"); })
                 .onContinuousHover([&](const HoverPhase& p) {
                     if (p.active) log.push_back(std::to_string(int(p.location.x)) + "," + std::to_string(int(p.location.y)));
                 })
                 .pointerStyle(Cursor::pointingHand));
    in.root().cursorChanged = [&](Cursor c) { cursors.push_back(c); };
    in.move({ 60, 70 });
    in.move({ 61, 70 });
    in.move({ 5, 5 });
    // Locations are in the square's own space: (60, 70) less its origin (50, 50) gives (10, 20).
    // The second move adds a location but no second "enter".
    EXPECT_EQ(log, (std::vector<std::string> { "enter", "10,20", "11,20", "exit" }));
    EXPECT_EQ(cursors, (std::vector<Cursor> { Cursor::pointingHand, Cursor::arrow }));
}

TEST(Events, WheelKeysEscapeAndSecondaryClickReachTheirHandlers) {
    std::vector<ScrollWheelEvent> wheels;
    std::vector<KeyPress::Phase> phases;
    int exits = 0;
    std::optional<Point> secondary;
    Input in(square(Color::red)
                 .onScrollWheel([&](const ScrollWheelEvent& w) {
                     wheels.push_back(w);
                     return true;
                 })
                 .onKeyPress([&](const KeyPress& k) {
                     // Escape arrives here too if offered; ignoring it leaves it for the exit
                     // command.
                     if (k.characters != "a") return KeyPressResult::ignored;
                     phases.push_back(k.phase);
                     return KeyPressResult::handled;
                 })
                 .onExitCommand([&] { ++exits; })
                 .onSecondaryClick([&](Point p) { secondary = p; }));
    EXPECT_TRUE(in.wheel({ 100, 100 }, 0, -3.5, true, platform::eventPhase::began));
    EXPECT_FALSE(in.wheel({ 5, 5 }, 0, 1)) << "outside the view";
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].deltaY, -3.5);
    EXPECT_TRUE(wheels[0].hasPreciseScrollingDeltas);
    EXPECT_EQ(wheels[0].phase, platform::eventPhase::began);

    in.key(0, "a");
    // A second press with no release between them is what makes the phase repeat; the helper
    // passes no repeat flag.
    in.key(0, "a");
    in.key(0, "a", 0, false);
    EXPECT_EQ(phases, (std::vector<KeyPress::Phase> { KeyPress::Phase::down, KeyPress::Phase::repeat, KeyPress::Phase::up }));
    EXPECT_TRUE(in.key(keyCode::escape, "\x1b"));
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(in.rightClick({ 100, 100 }));
    EXPECT_TRUE(secondary.has_value());
}

}
}
