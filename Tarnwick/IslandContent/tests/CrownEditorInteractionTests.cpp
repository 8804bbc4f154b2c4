// The header editor's lanes on the Sim, driven through the view layer's hit testing: taps on lanes, presses
// beside the chips and drags within and between the lanes.
#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using S = EarSlot;

// Wraps the header so that changes to the model and the presentation redraw it, as an unobserved
// view would keep its old lanes. It holds a plain pointer, so the content view must outlive it.
struct EditorHost {
    const ContentView* view;
    double width { 640 };
    ui::View body(const Environment&) const {
        return view->expandedHeader(false).frame(ui::width(width), Alignment::top).observe(*view->model).observe(*view->presentation);
    }
};

class CrownEditorLanes : public test::ContentViewFixture {
protected:
    // Declared before laid, so the laid-out tree, which points to this view, is destroyed first.
    ContentView v = view();
    std::unique_ptr<testing::LaidOutView> laid;
    int layoutChanges = 0;
    Cancellable watch;

    // The header at the size the controller gives the open editor, whose lanes hold three chips in any
    // display mode (the fixture's resting island is narrower, and icon chips would overflow its lanes).
    void open(CrownLayout layout, EarPosition lane, CrownReadoutMode mode = CrownReadoutMode::automatic, double scale = 1) {
        model->crownReadoutMode = mode;
        model->crownLayout = std::move(layout);
        NotchGeometry base = test::notchedGeometry();
        base.expandedScale = scale;
        presentation->geometry = base;
        // The tests that loop call open repeatedly, and the island is already expanded from the
        // second round on.
        if (!presentation->isExpanded()) expand();
        presentation->openCrownEditorLane(lane);
        loop.runUntilIdle();
        // The size is computed from the presentation, so the lane has to be open and the loop idle
        // before this line. The geometry is therefore set twice: the plain base first, then the
        // size for the open editor.
        presentation->geometry = expandedIslandSize(*presentation, base, base.screenFrame);
        loop.runUntilIdle();
        // Read after the final geometry is in place, because the laid-out width and height are
        // both multiplied by it.
        const double f = presentation->effectiveScale();
        const double width = presentation->islandSize().width * f;
        laid = std::make_unique<testing::LaidOutView>(View(EditorHost { &v, width }), ProposedSize { width, 80 * f }, Environment {}, nullptr,
                                                      &loop.main());
        settle();
        // Subscribed last and without the current value, so layoutChanges counts what the gestures
        // do and not the layout set above.
        watch = model->crownLayout.publisher().dropFirst().sink([this](const auto&) { ++layoutChanges; });
    }
    void settle() {
        // Pending work runs before the first update, and the second update follows a second of
        // virtual time, so frames read afterwards include what was scheduled within it.
        loop.runUntilIdle();
        laid->root().update();
        loop.advance(1);
        laid->root().update();
    }
    Rect chip(const char* title) { return laid->frameOf(testing::label(title)); }
    // The label carries the number of modules, so a lane must be looked up with the text that
    // matches its current layout.
    Rect lane(const std::string& label) { return laid->frameOf(testing::label(label)); }
};

TEST_F(CrownEditorLanes, ATapOnALaneMovesTheEditorAndAPressBesideTheChipsStartsNothing) {
    open(CrownLayout { { S::time }, { S::date } }, EarPosition::left);
    const Rect right = lane("Right Lane, 1 of 3 modules");
    // Chips pack towards the middle of the header, which leaves the outer end of a lane free. Four
    // points inside the right edge hits the lane and no chip; the left lane is pressed at its
    // outer end for the same reason.
    laid->click({ right.maxX() - 4, right.midY() });
    settle();
    EXPECT_EQ(presentation->crownEditorLane.get(), EarPosition::right);

    const Rect left = lane("Left Lane, 1 of 3 modules");
    const Point beside { left.minX() + 4, left.midY() };
    laid->down(beside);
    laid->drag({ beside.x + 20, beside.y });
    laid->drag({ beside.x + 40, beside.y });
    // The pointer has travelled 40 points by now, so the drag fails to start for want of a chip
    // under the press, not for want of movement.
    EXPECT_FALSE(v.crownEarDragState.get()->draggingSlot.get());
    laid->up({ beside.x + 40, beside.y });
    EXPECT_EQ(layoutChanges, 0);
}

TEST_F(CrownEditorLanes, ADragWithinALaneReordersOncePerInsertionPoint) {
    open(CrownLayout { { S::time, S::cpu, S::gpu }, {} }, EarPosition::left);
    // Both frames are read before the press, since the reorder moves the chips and a later lookup
    // would give other positions.
    const Rect gpu = chip("GPU");
    const Rect time = chip("Clock");
    laid->down({ gpu.midX(), gpu.midY() });
    // A short first step lets the gesture begin while the pointer is still near gpu's own place.
    laid->drag({ gpu.midX() - 8, gpu.midY() });
    ASSERT_EQ(v.crownEarDragState.get()->draggingSlot.get(), S::gpu);
    // Every step over the first half of the clock chip is one insertion point: before the clock.
    for (double dx : { 1.0, 2.0, 3.0, 4.0 }) laid->drag({ time.minX() + dx, time.midY() });
    EXPECT_EQ(layoutChanges, 1);
    EXPECT_EQ(model->crownLayout->left, (std::vector { S::gpu, S::time, S::cpu }));
    laid->up({ time.minX() + 4, time.midY() });
    settle();
    EXPECT_EQ(layoutChanges, 1);
    EXPECT_FALSE(v.crownEarDragState.get()->draggingSlot.get());
    EXPECT_EQ(presentation->crownEditorLane.get(), EarPosition::left);
}

TEST_F(CrownEditorLanes, ADragOntoTheOtherLaneChangesOnlyTheTargetUntilTheDrop) {
    for (const auto mode : { CrownReadoutMode::automatic, CrownReadoutMode::icons }) {
        SCOPED_TRACE(toRaw(mode));
        layoutChanges = 0;
        open(CrownLayout { { S::time, S::cpu }, { S::date } }, EarPosition::left, mode);
        const Rect cpu = chip("CPU");
        const Rect right = lane("Right Lane, 1 of 3 modules");
        laid->down({ cpu.midX(), cpu.midY() });
        laid->drag({ cpu.midX() + 8, cpu.midY() });
        // Six points inside the outer edge is past the date chip, so the target is the end of the
        // lane.
        laid->drag({ right.maxX() - 6, right.midY() });
        const auto& state = v.crownEarDragState.get();
        EXPECT_EQ(state->target.get(), (CrownDragPlacement<> { EarPosition::right, std::nullopt }));
        EXPECT_EQ(layoutChanges, 0);
        laid->up({ right.maxX() - 6, right.midY() });
        settle();
        EXPECT_EQ(model->crownLayout.get(), (CrownLayout { { S::time }, { S::date, S::cpu } }));
        EXPECT_EQ(presentation->crownEditorLane.get(), EarPosition::right);
        // The subscription and tree are dropped before the next round, whose open sets a new
        // layout that would otherwise be counted as a change.
        watch.cancel();
        laid.reset();
    }
}

// The lanes at the width the controller gives the open editor, in each display mode: where the drag packs
// each chip is where the chip is drawn, and every chip is inside its lane.
TEST_F(CrownEditorLanes, AtTheEditorsOwnWidthThePackedChipsAreTheDrawnOnesInEveryMode) {
    // The drag finds its insertion points from packed frames while the user aims at drawn chips,
    // so a gap between the two would drop chips in the wrong place. Full lanes of three are the
    // tightest case.
    for (const double scale : { 1.0, 1.25 })
        for (const auto mode : { CrownReadoutMode::automatic, CrownReadoutMode::icons, CrownReadoutMode::text }) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", mode " << toRaw(mode));
            open(CrownLayout { { S::time, S::battery, S::cpu }, { S::date, S::wifi, S::volume } }, EarPosition::left, mode, scale);
            const auto& state = *v.crownEarDragState.get();
            const CrownLayout& layout = model->crownLayout.get();
            const auto lanes = state.lanes(layout.left, layout.right);
            ASSERT_EQ(lanes.size(), 2u);
            for (const auto& lane : lanes) {
                const auto packed = lane.slotFrames();
                ASSERT_TRUE(packed);
                ASSERT_EQ(packed->size(), 3u);
                for (const auto& [slot, frame] : *packed) {
                    // Measured chip frames are already divided by the scale, as are the packed
                    // ones, so the half-point tolerance means the same at 1.25 as at 1.
                    const Rect drawn = state.geometry.chips.at(slot).frame;
                    EXPECT_NEAR(frame.minX(), drawn.minX(), 0.5) << toRaw(slot);
                    EXPECT_GE(drawn.minX(), lane.bounds.minX() - 0.5) << toRaw(slot);
                    EXPECT_LE(drawn.maxX(), lane.bounds.maxX() + 0.5) << toRaw(slot);
                }
            }
            watch.cancel();
            laid.reset();
        }
}

TEST_F(CrownEditorLanes, AnIdleEditorDrawsOnlyOnTheMinuteTicks) {
    // The two lanes under their coordinator, without the rest of the header; no statistics readout, whose
    // samples would redraw it.
    model->crownLayout = CrownLayout { { S::time, S::battery }, { S::date } };
    expand();
    presentation->openCrownEditorLane(EarPosition::left);
    const auto state = std::make_shared<CrownEarDragState>();
    const ui::View lanes = ui::HStack(40, { CrownEditorEarLane { model, presentation, state, EarPosition::left, 150 },
                                            CrownEditorEarLane { model, presentation, state, EarPosition::right, 150 } });
    // The tree is given the loop, so updates happen as the loop advances and the test need not ask
    // for them.
    testing::LaidOutView editor(CrownEarDragCoordinator { model, presentation, state, true }.apply(lanes),
                                ProposedSize { 400, 40 }, Environment {}, nullptr, &loop.main());
    loop.runUntilIdle();
    editor.root().update();
    // Counted after the first layout has settled, which keeps the initial updates out of the
    // budget.
    const int before = editor.root().updateCount();
    // One-second steps give any shorter timer the chance to show itself. Ten minutes hold ten
    // minute ticks, and the limit of 11 leaves room for one more update; a redraw each second
    // would come to about 600.
    for (int second = 0; second < 600; ++second) loop.advance(1);
    EXPECT_LE(editor.root().updateCount() - before, 11) << "ten minutes without pointer activity";
}

}
}
