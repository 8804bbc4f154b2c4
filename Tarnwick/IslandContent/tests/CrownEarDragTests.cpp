/*
 * Checks the dragging of chips between the two ear lanes from pure geometry up to the coordinator.
 * Lanes pack measured chip widths into frames, and a pointer position over those frames becomes an
 * insertion point. The shared drag state picks up a chip from the measured geometry and holds the
 * current target; the coordinator feeds it gesture values and writes the result to the model's
 * layout. A move within a lane is applied during the drag, a move to the other lane at the drop.
 * Geometry must be measured before a drag can start, and again when a test sets a new layout.
 */
#include <limits>

#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"

namespace tarnwick {
namespace {

using S = EarSlot;
using L = EarPosition;
using Lane = CrownDragLane<>;
using Placement = CrownDragPlacement<>;

// Two lanes of 120 × 34 beside a 40-point gap; chips 30 wide.
Lane leftLane(std::vector<S> slots) {
    std::map<S, double> widths;
    for (S s : slots) widths[s] = 30;
    // true packs the chips against the trailing edge, which for the left lane is the side facing
    // the gap. 7 is the inset at that edge and 3 the space between chips.
    return { L::left, Rect(0, 0, 120, 34), slots, widths, true, 7, 3 };
}
Lane rightLane(std::vector<S> slots) {
    std::map<S, double> widths;
    for (S s : slots) widths[s] = 30;
    return { L::right, Rect(160, 0, 120, 34), slots, widths, false, 7, 3 };
}

TEST(CrownDragLanes, ItemsPackTowardsTheNotch) {
    const auto left = leftLane({ S::time, S::cpu }).slotFrames();
    ASSERT_TRUE(left);
    // 120 − 7 − (60 + 3) = 50.
    EXPECT_EQ(*left, (std::vector<std::pair<S, Rect>> { { S::time, Rect(50, 0, 30, 34) }, { S::cpu, Rect(83, 0, 30, 34) } }));
    // The right lane packs from its leading edge: 160 + 7 = 167.
    const auto right = rightLane({ S::gpu }).slotFrames();
    EXPECT_EQ(right->front().second, Rect(167, 0, 30, 34));
    // An empty lane yields an empty list, not a missing one. The difference matters: a chip can be
    // dropped into an empty lane, but not into one whose frames are unknown.
    EXPECT_EQ(rightLane({}).slotFrames(), (std::vector<std::pair<S, Rect>> {}));

    auto unmeasured = leftLane({ S::time, S::cpu });
    // One bad width, whether missing, zero or infinite, withholds the frames of the whole lane,
    // since the other chips' positions depend on it.
    unmeasured.widths.erase(S::cpu);
    EXPECT_FALSE(unmeasured.slotFrames());
    unmeasured.widths[S::cpu] = 0;
    EXPECT_FALSE(unmeasured.slotFrames());
    unmeasured.widths[S::cpu] = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(unmeasured.slotFrames());
    auto flat = leftLane({});
    flat.bounds = Rect(0, 0, 120, 0);
    EXPECT_FALSE(flat.slotFrames());
}

TEST(CrownDragLanes, ThePlacementFollowsThePointerAndTheLaneRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Lane> lanes { leftLane({ S::time, S::cpu, S::gpu }), rightLane({ S::date }) };
    // Left frames: time 17…47 (mid 32), cpu 50…80 (mid 65), gpu 83…113 (mid 98).
    struct Case {
        const char* name;
        Point at;
        S dragging;
        std::optional<Placement> placement;
    };
    // A chip goes before the first other chip whose middle lies right of the pointer. With cpu
    // dragged at x = 60, time's 32 is passed, cpu is skipped and gpu's 98 is next, so it lands
    // before gpu. In the right lane date spans 167…197 with its middle at 182, so 170 is before it
    // and 250 is the end. Lane bounds include their minimum edges and exclude their maximum ones.
    const Case cases[] = {
        { "before the first", { 20, 10 }, S::gpu, Placement { L::left, S::time } },
        { "exactly on a mid x goes after it", { 32, 10 }, S::gpu, Placement { L::left, S::cpu } },
        { "the dragged item is skipped", { 60, 10 }, S::cpu, Placement { L::left, S::gpu } },
        { "past the last is the end", { 110, 10 }, S::time, Placement { L::left, std::nullopt } },
        { "a full lane takes no newcomer", { 20, 10 }, S::date, std::nullopt },
        { "the other lane", { 170, 10 }, S::cpu, Placement { L::right, S::date } },
        { "the other lane's end", { 250, 10 }, S::cpu, Placement { L::right, std::nullopt } },
        { "between the lanes", { 140, 10 }, S::cpu, std::nullopt },
        { "a lane's max edge is outside", { 120, 10 }, S::cpu, std::nullopt },
        { "its min edge inside", { 160, 0 }, S::cpu, Placement { L::right, S::date } },
        { "below", { 20, 34 }, S::cpu, std::nullopt },
        { "not a number", { nan, 10 }, S::cpu, std::nullopt },
    };
    // The 3 is the lane capacity. It turns away chips from the other lane only, so a full lane can
    // still be reordered.
    for (const auto& c : cases) EXPECT_EQ(Lane::placement(c.at, lanes, c.dragging, 3), c.placement) << c.name;

    auto unmeasured = lanes;
    unmeasured[1].widths.erase(S::date);
    EXPECT_FALSE(Lane::placement({ 170, 10 }, unmeasured, S::cpu, 3)) << "an unmeasured item";
    const std::vector<Lane> empty { leftLane({}), rightLane({}) };
    EXPECT_EQ(Lane::placement({ 200, 10 }, empty, S::cpu, 3), (Placement { L::right, std::nullopt }));
}

struct CrownEarDrags : test::IslandContentFixture {
    std::shared_ptr<CrownEarDragState> state = std::make_shared<CrownEarDragState>();
    // Works on the same state object the tests inspect, so state has to be declared before it. The
    // last argument says whether the editor is open for editing.
    CrownEarDragCoordinator coordinator { model, presentation, state, true };

    // Measures the model's lanes as the views would: lanes of 120 × 34, chips 30 × 28, as `leftLane` packs them.
    void measure() {
        CrownEarDragGeometry g;
        g.lanes = { { L::left, Rect(0, 0, 120, 34) }, { L::right, Rect(160, 0, 120, 34) } };
        const auto& layout = model->crownLayout.get();
        for (const auto& lane : { leftLane(layout.left), rightLane(layout.right) }) {
            // Dereferenced unchecked: the helpers give every slot a width of 30 and the bounds are
            // fixed, so frames always exist.
            const auto frames = lane.slotFrames();
            // y = 3 centres a 28-point chip in the 34-point lane.
            for (const auto& [slot, frame] : *frames) g.chips[slot] = { lane.id, Rect(frame.minX(), 3, 30, 28) };
        }
        state->geometry = g;
    }
    static ui::GestureValue at(Point start, Point now) {
        ui::GestureValue v;
        v.startLocation = start;
        v.location = now;
        return v;
    }
};

TEST_F(CrownEarDrags, APickUpNeedsAMeasuredChipUnderThePointer) {
    model->crownLayout = CrownLayout { { S::time, S::cpu }, { S::date } };
    measure();
    const auto& layout = model->crownLayout.get();
    EXPECT_FALSE(state->begin({ 20, 10 }, layout.left, layout.right)) << "inside the lane, beside every chip";
    EXPECT_FALSE(state->begin({ 60, 1 }, layout.left, layout.right)) << "above the chip's frame";
    state->geometry.chips[S::time].frame.size = { 0, 0 };
    EXPECT_FALSE(state->begin({ 60, 10 }, layout.left, layout.right)) << "a zero-sized chip";
    EXPECT_FALSE(state->draggingSlot.get());

    // Chips now span 50…80 for time and 83…113 for cpu, so the press at x = 95 lands on cpu.
    const Uuid before = state->sessionID;
    ASSERT_TRUE(state->begin({ 95, 12 }, layout.left, layout.right));
    EXPECT_EQ(state->draggingSlot.get(), S::cpu);
    EXPECT_EQ(state->sourceLane, L::left);
    EXPECT_EQ(state->sourceSize, (Size { 30, 28 }));
    // The offset runs from the chip's centre to the pointer. The centre is (83 + 15, 3 + 14) =
    // (98, 17), which gives (-3, -5).
    EXPECT_EQ(state->grabOffset, (Size { 95 - 98, 12 - 17 }));
    EXPECT_EQ(state->pointer->location.get(), (Point { 95, 12 }));
    EXPECT_NE(state->sessionID, before);
    // (180, 12) is on the date chip, so the refusal comes from the running drag and not from a
    // miss.
    EXPECT_FALSE(state->begin({ 180, 12 }, layout.left, layout.right)) << "one drag at a time";

    // A width taken at pick-up wins over a later measurement.
    state->geometry.chips[S::cpu].frame.size.width = 50;
    const auto lanes = state->lanes(layout.left, layout.right);
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0].widths.at(S::cpu), 30);
    EXPECT_TRUE(lanes[0].alignsTrailing);
    EXPECT_FALSE(lanes[1].alignsTrailing);
    // A lane without measured bounds is left out of the result altogether.
    state->geometry.lanes.erase(L::left);
    EXPECT_EQ(state->lanes(layout.left, layout.right).size(), 1u);
}

TEST_F(CrownEarDrags, TheTargetAnnouncesOnlyAChangeAndAResetKeepsTheGeometry) {
    int announcements = 0;
    // dropFirst skips the value delivered on subscribing, so the count covers changes alone.
    auto watch = state->target.publisher().dropFirst().sink([&](const auto&) { ++announcements; });
    state->setTarget(Placement { L::left, S::time });
    state->setTarget(Placement { L::left, S::time });
    state->setTarget(Placement { L::left, std::nullopt });
    state->setTarget(std::nullopt);
    state->setTarget(std::nullopt);
    // The three are: before time, the end of the left lane, and no target. A placement without a
    // following slot means the end of a lane and differs from having no placement.
    EXPECT_EQ(announcements, 3);
    measure();
    const auto geometry = state->geometry;
    state->reset();
    EXPECT_EQ(state->geometry, geometry);
}

TEST_F(CrownEarDrags, ADragWithinItsLaneReordersOncePerInsertionPoint) {
    model->crownLayout = CrownLayout { { S::time, S::cpu, S::gpu }, { S::date } };
    measure();
    int layouts = 0;
    auto watch = model->crownLayout.publisher().dropFirst().sink([&](const auto&) { ++layouts; });
    int pointerMoves = 0, stateChanges = 0;
    auto pointer = state->pointer->objectWillChange.connect([&] { ++pointerMoves; });
    const Point start { 95, 12 };  // on gpu
    // At 89 the pointer is past cpu's middle of 65 and gpu itself is skipped, so the insertion
    // point is the end, where gpu already is.
    coordinator.dragChanged(at(start, { 89, 12 }), 1);
    EXPECT_EQ(state->draggingSlot.get(), S::gpu);
    EXPECT_EQ(layouts, 0) << "still after cpu: its own place";
    // Connected after the pick-up, whose own announcements would otherwise be counted.
    auto changes = state->objectWillChange.connect([&] { ++stateChanges; });
    // Over cpu's first half: before cpu, applied once however often the pointer moves there.
    for (double x : { 64.0, 62.0, 60.0, 58.0 }) coordinator.dragChanged(at(start, { x, 12 }), 1);
    // x = 64 is left of cpu's middle at 65 and swaps the two. The lane then repacks with cpu at
    // 83…113, so 62, 60 and 58 still mean "before cpu" and change nothing more.
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(model->crownLayout->left, (std::vector { S::time, S::gpu, S::cpu }));
    EXPECT_EQ(stateChanges, 1) << "the target, once; pointer moves announce on the pointer alone";
    EXPECT_EQ(pointerMoves, 6) << "the pick-up, then every move";
    coordinator.dragChanged(at(start, { 20, 12 }), 1);
    // 20 is left of time's middle at 32, a new insertion point and so a second layout.
    EXPECT_EQ(layouts, 2);
    EXPECT_EQ(model->crownLayout->left, (std::vector { S::gpu, S::time, S::cpu }));
    EXPECT_TRUE(state->draggingSlot.get()) << "a live reorder keeps the drag";

    coordinator.dragEnded(at(start, { 20, 12 }), 1);
    EXPECT_EQ(layouts, 2) << "the drop at the applied place changes nothing";
    EXPECT_FALSE(state->draggingSlot.get());
    EXPECT_EQ(presentation->crownEditorLane.get(), L::left);
}

TEST_F(CrownEarDrags, ADragOntoTheOtherLaneMovesTheChipAtTheDrop) {
    model->crownLayout = CrownLayout { { S::time, S::cpu }, { S::date } };
    presentation->openCrownEditorLane(L::left);
    measure();
    int layouts = 0;
    auto watch = model->crownLayout.publisher().dropFirst().sink([&](const auto&) { ++layouts; });
    const Point start { 60, 12 };  // on time
    coordinator.dragChanged(at(start, { 70, 14 }), 1);
    // x = 240 is inside the right lane, 160…280, and past date's middle at 182, so the target is
    // that lane's end. The model waits for the drop.
    coordinator.dragChanged(at(start, { 240, 14 }), 1);
    EXPECT_EQ(state->target.get(), (Placement { L::right, std::nullopt }));
    EXPECT_EQ(layouts, 0);
    coordinator.dragEnded(at(start, { 240, 14 }), 1);
    EXPECT_EQ(model->crownLayout.get(), (CrownLayout { { S::cpu }, { S::date, S::time } }));
    EXPECT_EQ(presentation->crownEditorLane.get(), L::right);
    EXPECT_FALSE(state->draggingSlot.get());

    // A full other lane offers nothing and a drop there commits nothing.
    model->crownLayout = CrownLayout { { S::time }, { S::date, S::cpu, S::gpu } };
    measure();
    // Alone in its lane, time is packed at 83…113, which puts the press at x = 100 on it.
    coordinator.dragChanged(at({ 100, 12 }, { 240, 14 }), 1);
    EXPECT_EQ(state->draggingSlot.get(), S::time);
    EXPECT_FALSE(state->target.get());
    coordinator.dragEnded(at({ 100, 12 }, { 240, 14 }), 1);
    EXPECT_EQ(model->crownLayout.get(), (CrownLayout { { S::time }, { S::date, S::cpu, S::gpu } }));
}

TEST_F(CrownEarDrags, LocationsAreDividedByTheLayoutFactor) {
    model->crownLayout = CrownLayout { { S::time, S::cpu }, {} };
    measure();
    // The gesture arrives in scaled points. Undivided, 240 × 1.25 = 300 would lie beyond the right
    // lane's edge at 280 and there would be no target.
    coordinator.dragChanged(at({ 60 * 1.25, 12 * 1.25 }, { 240 * 1.25, 14 * 1.25 }), 1.25);
    EXPECT_EQ(state->draggingSlot.get(), S::time);
    EXPECT_EQ(state->pointer->location.get(), (Point { 240, 14 }));
    EXPECT_EQ(state->target.get(), (Placement { L::right, std::nullopt }));
}

TEST_F(CrownEarDrags, TheCancelCheckWaitsOneTurnAndLeavesANewDragAlone) {
    model->crownLayout = CrownLayout { { S::time, S::cpu }, {} };
    measure();
    coordinator.dragChanged(at({ 60, 12 }, { 64, 12 }), 1);
    ASSERT_TRUE(state->draggingSlot.get());
    // The end of gesture activity only schedules a check. A normal drop can thus finish first, and
    // the check clears a drag that nothing else ended.
    coordinator.dragActivityChanged(false);
    EXPECT_TRUE(state->draggingSlot.get()) << "not before the yield";
    loop.runUntilIdle();
    EXPECT_FALSE(state->draggingSlot.get());

    coordinator.dragChanged(at({ 60, 12 }, { 64, 12 }), 1);
    coordinator.dragActivityChanged(false);
    state->reset();
    // The pending check belongs to the first drag. If it cleared whatever is running when its turn
    // comes, this drag on cpu would vanish.
    coordinator.dragChanged(at({ 95, 12 }, { 90, 12 }), 1);  // a new drag in the same turn
    loop.runUntilIdle();
    EXPECT_EQ(state->draggingSlot.get(), S::cpu);
}

TEST_F(CrownEarDrags, ALayoutThatTakesTheChipOutOfItsLaneEndsTheDrag) {
    model->crownLayout = CrownLayout { { S::time, S::cpu }, { S::date } };
    measure();
    coordinator.dragChanged(at({ 60, 12 }, { 64, 12 }), 1);
    // The layouts are passed in directly and the model is left alone, so only this reaction is
    // tested.
    coordinator.layoutChanged(CrownLayout { { S::cpu, S::time }, { S::date } });
    EXPECT_TRUE(state->draggingSlot.get()) << "a reorder keeps it in its lane";
    coordinator.layoutChanged(CrownLayout { { S::cpu }, { S::date } });
    EXPECT_FALSE(state->draggingSlot.get());

    // Shares the state, which is idle after the ended drag, so the closed editor is the one reason
    // nothing starts.
    CrownEarDragCoordinator closed { model, presentation, state, false };
    closed.dragChanged(at({ 60, 12 }, { 64, 12 }), 1);
    EXPECT_FALSE(state->draggingSlot.get()) << "nothing starts while not editing";
}

TEST(CrownEarDragMeasurement, AnchorsBecomeUnscaledFramesOfChipsStillInTheirLane) {
    const CrownLayout layout { { S::time }, { S::date } };
    const auto chip = [](S slot, L lane, Rect at) {
        return CrownEarGeometryAnchor { { CrownEarGeometryElement::Kind::chip, slot, lane, { 30, 28 } }, { at } };
    };
    const std::vector<CrownEarGeometryAnchor> anchors {
        { { CrownEarGeometryElement::Kind::lane, S::none, L::left, {} }, { Rect(0, 0, 100, 40) } },
        { { CrownEarGeometryElement::Kind::lane, S::none, L::left, {} }, { Rect(0, 0, 150, 42.5) } },
        chip(S::time, L::left, Rect(50, 0, 50, 40)),
        chip(S::date, L::left, Rect(10, 0, 50, 40)),  // no longer on the left
    };
    // Frames are divided by 1.25: the later lane anchor of 150 × 42.5 becomes 120 × 34. The chip's
    // rectangle becomes (40, 0, 40, 32) with its centre at (60, 16), and its own 30 × 28 size is
    // centred there, giving (45, 2). The date chip is dropped because the layout has it on the
    // right.
    const auto g = crownEarDragGeometry(anchors, [](const ui::Anchor& a) { return a.global; }, 1.25, layout);
    EXPECT_EQ(g.lanes, (std::map<L, Rect> { { L::left, Rect(0, 0, 120, 34) } })) << "the later anchor wins";
    ASSERT_EQ(g.chips.size(), 1u);
    EXPECT_EQ(g.chips.at(S::time), (CrownEarChipGeometry { L::left, Rect(45, 2, 30, 28) }));
    EXPECT_EQ(g.chipFrames(), (std::map<S, Rect> { { S::time, Rect(45, 2, 30, 28) } }));
}

}
}
