/*
 * Drives the reorder state of a row of dock widgets with made-up pointer and key input, and checks
 * the order it shows, the order it writes and the callbacks it fires. The tests go through a
 * fixture that records those callbacks and feeds a written list back as the next input, so later
 * steps start from the new order. A drag is a run of changed calls closed by end; until then the
 * new order is only displayed. Expected positions in a horizontal rail come from expanded widgets
 * 148 long with gaps of 8, in a length of 600.
 */
#include <gtest/gtest.h>

#include "Tarnwick/EdgeDock/EdgeDockWidgetRail.hpp"

namespace tarnwick {
namespace {

using W = EdgeDockWidget;
using List = std::vector<W>;
constexpr W a = W::nowPlaying, b = W::clipboard, c = W::timer, d = W::weather;

// The callbacks capture `this`, so an instance must not be copied or moved: the copy's rail would
// still report into the first object.
struct RailReorder {
    EdgeDockWidgetReorderState rail;
    std::vector<List> written;
    std::vector<bool> reordering;
    int exits { 0 };

    explicit RailReorder(List widgets = { a, b, c }, double factor = 1, bool vertical = false) {
        rail.write = [this](List l) {
            written.push_back(l);
            auto in = rail.inputs();
            in.widgets = l;
            rail.setInputs(in);
        };
        rail.onReorderingChanged = [this](bool on) { reordering.push_back(on); };
        rail.onExit = [this] { ++exits; };
        rail.setInputs({ std::move(widgets), {}, vertical, 600, true, false, false, factor });
    }
    // A drag on `w` from `from` along the axis by `by`, in screen points.
    void drag(W w, double from, double by) {
        const bool v = rail.inputs().isVertical;
        const Point start = v ? Point { 10, from } : Point { from, 10 };
        // The first call has no movement and only sets the start; the second carries the
        // displacement along the rail's own axis.
        rail.changed(w, start, start);
        rail.changed(w, start, v ? Point { 10, from + by } : Point { from + by, 10 });
    }
};

TEST(WidgetRailReorder, DragPathsProposeAndWriteOnDropAtBothScales) {
    struct Case {
        double factor;
        W widget;
        double from, by;
        List order;
    };
    // Slots start at 0, 156 and 312. A drag of 79 puts the widget 77 from slot 156 and 79 from its
    // own, so it moves. The drag by -1000 is held at 0, which puts c first.
    const Case cases[] = {
        { 1, a, 0, 78, { a, b, c } },     // equal distance to slots 0 and 156: the earlier wins
        { 1, a, 0, 79, { b, a, c } },
        { 1, a, 10, 400, { b, c, a } },
        { 1, c, 320, -1000, { c, a, b } },
        { 2, a, 0, 158, { b, a, c } },    // 79 unscaled
        { 2, a, 0, 156, { a, b, c } },    // 78 unscaled
        { 2, b, 2 * 160, -2 * 160, { b, a, c } },
    };
    for (const auto& k : cases) {
        RailReorder r({ a, b, c }, k.factor);
        r.drag(k.widget, k.from, k.by);
        EXPECT_EQ(r.rail.displayedOrder(), k.order) << k.factor << " " << k.by;
        EXPECT_TRUE(r.written.empty()) << "nothing is written before the drop";
        EXPECT_FALSE(r.rail.end(k.widget));
        EXPECT_EQ(r.written, std::vector<List> { k.order });
        EXPECT_EQ(r.reordering, (std::vector<bool> { true, false }));
    }
}

TEST(WidgetRailReorder, ASmallMoveIsAClickAndWritesNothing) {
    // A movement of exactly 6 already counts as a drag.
    const std::pair<double, bool> moves[] = { { 5.9, false }, { 6, true } };
    for (const auto& [by, drags] : moves) {
        RailReorder r;
        r.drag(a, 20, by);
        ASSERT_TRUE(r.rail.press());
        EXPECT_EQ(r.rail.press()->isDragging, drags) << by;
    }
    RailReorder scaled({ a, b, c }, 2);
    scaled.drag(a, 20, 10);
    EXPECT_FALSE(scaled.rail.press()->isDragging) << "10 screen points at factor 2 are 5 points";
    EXPECT_TRUE(scaled.rail.end(a)) << "a click";
    EXPECT_TRUE(scaled.written.empty());
    EXPECT_TRUE(scaled.reordering.empty());
}

TEST(WidgetRailReorder, DraggingBackStillWritesTheUnchangedOrder) {
    RailReorder r;
    r.drag(a, 0, 200);
    // 2 is under the drag threshold, yet a press that has become a drag stays one, so the drop
    // writes instead of counting as a click.
    r.rail.changed(a, { 0, 10 }, { 2, 10 });
    EXPECT_EQ(r.rail.displayedOrder(), (List { a, b, c }));
    r.rail.end(a);
    EXPECT_EQ(r.written, (std::vector<List> { List { a, b, c } }));
}

TEST(WidgetRailReorder, TheHeldWidgetStaysInsideTheRail) {
    RailReorder r;
    r.drag(b, 160, 5000);
    EXPECT_EQ(r.rail.heldPosition(), 600 - 148);
    r.rail.changed(b, { 160, 10 }, { -5000, 10 });
    EXPECT_EQ(r.rail.heldPosition(), 0);
    EXPECT_EQ(r.rail.displayedOrder().front(), b);
    // Offsets are taken from the displayed order. Against the written one b would be at -156,
    // since its slot there starts at 156.
    EXPECT_EQ(r.rail.offset(b), 0) << "held at the start, in the first slot";
    EXPECT_EQ(r.rail.offset(a), 0);
}

TEST(WidgetRailReorder, CollapsedWidgetsAndSideDocksUseTheirOwnSteps) {
    RailReorder side({ a, b, c }, 1, true);
    side.drag(a, 0, 73);  // past half of 72
    EXPECT_EQ(side.rail.displayedOrder(), (List { b, a, c }));

    RailReorder collapsed;
    auto in = collapsed.rail.inputs();
    in.collapsed = { b };
    collapsed.rail.setInputs(in);
    collapsed.drag(a, 0, 27);  // past half of 52
    EXPECT_EQ(collapsed.rail.displayedOrder(), (List { b, a, c }));
    EXPECT_EQ(dockWidgetSlotStart(c, { a, b, c }, false, { b }), 148 + 8 + 44 + 8);
}

TEST(WidgetRailReorder, EscapeSnapsBackAndIgnoresTheRestOfThePress) {
    RailReorder r;
    r.drag(a, 0, 200);
    // During a drag the exit command only cancels it. The exit callback fires just for the second
    // command below, when no press is left.
    r.rail.exitCommand();
    EXPECT_EQ(r.rail.displayedOrder(), (List { a, b, c }));
    EXPECT_EQ(r.reordering, (std::vector<bool> { true, false }));
    r.rail.changed(a, { 0, 10 }, { 300, 10 });
    EXPECT_FALSE(r.rail.press());
    EXPECT_FALSE(r.rail.end(a));
    EXPECT_TRUE(r.written.empty());
    r.drag(a, 0, 200);
    EXPECT_TRUE(r.rail.press()) << "the next press works";
    r.rail.cancel(a);
    r.rail.exitCommand();
    EXPECT_EQ(r.exits, 1);
}

TEST(WidgetRailReorder, ChangedInputsEndADragWithoutWriting) {
    const std::function<void(EdgeDockWidgetReorderState::Inputs&)> changes[] = {
        [](auto& in) { in.collapsed = { c }; },
        [](auto& in) { in.isVisible = false; },
        [](auto& in) { in.isReorderingLocked = true; },
        [](auto& in) { in.length = 500; },
        [](auto& in) { in.isVertical = true; },
    };
    for (const auto& change : changes) {
        RailReorder r;
        r.drag(a, 0, 200);
        // The change arrives in the middle of the drag. The later end returns false, so the
        // release is not taken for a click either.
        auto in = r.rail.inputs();
        change(in);
        r.rail.setInputs(in);
        EXPECT_FALSE(r.rail.press());
        EXPECT_FALSE(r.rail.end(a));
        EXPECT_TRUE(r.written.empty());
    }
}

TEST(WidgetRailReorder, KeyMovesAtBothEndsAndWhileLocked) {
    RailReorder r({ a, b, c, d });
    r.rail.move(b, -1);
    EXPECT_EQ(r.written.back(), (List { b, a, c, d }));
    // b is first by now, because the fixture fed the written list back.
    r.rail.move(b, -1);
    r.rail.move(d, 1);
    EXPECT_EQ(r.written.size(), 1u) << "no move past either end";
    r.rail.move(W::home, 1);
    EXPECT_EQ(r.written.size(), 1u) << "a widget that is not listed";

    r.drag(c, 320, 3);
    r.rail.move(c, 1);
    EXPECT_EQ(r.written.back(), (List { b, a, d, c })) << "a press that has not moved ends and the move runs";
    r.drag(a, 160, 200);
    r.rail.move(a, -1);
    EXPECT_EQ(r.written.size(), 2u) << "no move during a drag";
    // This drop writes too, which is why `before` is counted only after it.
    r.rail.end(a);

    auto in = r.rail.inputs();
    in.isReorderingLocked = true;
    r.rail.setInputs(in);
    const auto before = r.written.size();
    r.rail.move(a, 1);
    r.drag(a, 0, 200);
    EXPECT_FALSE(r.rail.press()) << "locked while a detail is open";
    EXPECT_EQ(r.written.size(), before);
}

TEST(WidgetRailReorder, AListWithARepeatGetsNoPress) {
    // With a listed twice its slot is not unique, so no press starts for it.
    RailReorder r({ a, b, a });
    r.drag(a, 0, 200);
    EXPECT_FALSE(r.rail.press());
    r.drag(c, 0, 200);
    EXPECT_FALSE(r.rail.press()) << "a widget that is not listed";
}

}
}
