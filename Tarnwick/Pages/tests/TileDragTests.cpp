/*
 * Checks tile reordering by drag, first on the bare drag state with hand-written frames, then
 * through laid-out views with real gestures. Frames are stored per tile in unscaled coordinates,
 * and a drag location is divided by the layout factor before it is compared with them. A reorder
 * request goes out only when the target or its side differs from the last one reported, and ending
 * the drag clears that memory but keeps the frames. The last tests cover the jiggle's start angle
 * and that tiles at rest cause no extra updates.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

// One reorder callback as it arrived. The defaulted comparison lets whole vectors of requests be
// checked at once, order included.
struct Request {
    Uuid dragged, target;
    bool before;
    bool operator==(const Request&) const = default;
};

class TileDrag : public ::testing::Test {
protected:
    TileDragState state;
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    std::vector<Request> requests;
    int begins = 0;

    void SetUp() override {
        // One row with gaps of 10: a spans x 0 to 50, b spans 60 to 110, and c sits at 120 with no
        // width.
        state.tileFrames = { { a, { 0, 0, 50, 50 } }, { b, { 60, 0, 50, 50 } }, { c, { 120, 0, 0, 50 } } };
    }
    // Feeds one gesture change to the state, counting the begin callback and recording each
    // reorder request. Only the location is set on the gesture value.
    void drag(const Uuid& tile, Point at, IslandLayoutScale scale = {}) {
        ui::GestureValue value;
        value.location = at;
        state.dragChanged(value, tile, scale, [&] { ++begins; },
                          [&](const Uuid& d, const Uuid& t, bool before) { requests.push_back({ d, t, before }); });
    }
};

TEST_F(TileDrag, TargetsAndSides) {
    // The middle of b is 60 + 50 / 2 = 85. Anything left of it means before, while 85 itself and
    // beyond mean after.
    const struct {
        Point at;
        std::optional<Uuid> target;
        bool before;
    } cases[] = {
        { { 70, 10 }, b, true },
        { { 85, 10 }, b, false },  // exactly the middle: after
        { { 60, 10 }, b, true },   // the left edge is inside
        { { 110, 10 }, std::nullopt, false },  // the right edge is not
        { { 55, 10 }, std::nullopt, false },   // a gap
        { { 20, 10 }, std::nullopt, false },   // the dragged tile itself
        { { 120, 10 }, std::nullopt, false },  // no width, never a target
    };
    for (const auto& c : cases) {
        const auto target = state.reorderTarget(c.at, a);
        EXPECT_EQ(target.has_value(), c.target.has_value()) << c.at.x;
        // Both must hold a value before either is dereferenced. A mismatch has already been
        // reported by the line above.
        if (target && c.target) {
            EXPECT_EQ(target->id, *c.target);
            EXPECT_EQ(target->before, c.before) << c.at.x;
        }
    }
}

TEST_F(TileDrag, OneRequestPerChangeOfTargetOrSide) {
    // 65 and 70 lie in b's left half, 56 in the gap and 66 in the left half again. The gap does
    // not clear the remembered target, so one request covers all four moves.
    drag(a, { 65, 10 });
    drag(a, { 70, 12 });
    drag(a, { 56, 10 });  // across the gap and back: nothing new
    drag(a, { 66, 10 });
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(requests, (std::vector<Request> { { a, b, true } }));
    // 100 is past b's middle at 85, so the target is the same but the side changes, which is a new
    // request.
    drag(a, { 100, 10 });
    EXPECT_EQ(requests.back(), (Request { a, b, false }));
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(state.draggingTileID.get(), a);
    EXPECT_EQ(state.dragLocation.get(), (Point { 100, 10 }));

    // Another tile's gesture while a's drag is recorded is ignored.
    drag(b, { 10, 10 });
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(state.dragLocation.get(), (Point { 100, 10 }));

    // Copied before the drag ends, to show that the frames outlive it. The next drag needs them to
    // find its targets.
    const auto frames = state.tileFrames;
    state.dragEnded();
    EXPECT_FALSE(state.draggingTileID.get());
    EXPECT_EQ(state.dragLocation.get(), Point {});
    EXPECT_FALSE(state.lastReorderTargetID || state.lastReorderBefore);
    EXPECT_EQ(state.tileFrames, frames);
    // The same spot as the last request before the drag ended. It is reported again only because
    // dragEnded() forgot the last target and side.
    drag(a, { 100, 10 });
    EXPECT_EQ(requests.size(), 3u) << "a new drag reports its first target";
    EXPECT_EQ(begins, 2);
}

TEST_F(TileDrag, LocationsAndFramesAreUnscaledByTheLayoutFactor) {
    EXPECT_EQ(TileDragState::unscaled(Rect { 75, 0, 50, 25 }, 1.25), (Rect { 60, 0, 40, 20 }));
    // 125 * 0.6 is 75, and 75 / 1.25 is 60, exactly b's left edge, which counts as inside b.
    drag(a, { 125 * 0.6, 10 }, { 1.25, 2 });
    EXPECT_DOUBLE_EQ(state.dragLocation->x, 60);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(TileDragState::unscaled(Point { 7, 9 }, 1), (Point { 7, 9 }));
}

TEST_F(TileDrag, TheDraggedTileLeavingResetsTheDrag) {
    drag(a, { 70, 10 });
    // b is the current target here, yet removing it must not end a's drag.
    state.dropFrame(b);
    EXPECT_EQ(state.draggingTileID.get(), a) << "another tile only drops its frame";
    EXPECT_FALSE(state.tileFrames.contains(b));
    state.dropFrame(a);
    EXPECT_FALSE(state.draggingTileID.get());
    EXPECT_TRUE(state.tileFrames.empty() || !state.tileFrames.contains(a));
}

TEST_F(TileDrag, WritingFramesAnnouncesNothing) {
    int announcements = 0;
    auto watching = state.objectWillChange.connect([&] { ++announcements; });
    // Both ways of writing frames are tried, storing and dropping. The signal must stay silent
    // even though the stored frames change.
    state.storeFrame(a, { 1, 2, 3, 4 });
    state.dropFrame(c);
    EXPECT_EQ(announcements, 0);
}

class TileDragViews : public platform::test::SimFixture {};

TEST_F(TileDragViews, FrameReadersKeepTheGridsFramesAndTheGestureReorders) {
    TileDragState state;
    const Uuid ids[] = { Uuid::random(), Uuid::random(), Uuid::random() };
    std::vector<Request> requests;
    ui::Views tiles;
    const IslandLayoutScale scale { 1.25, 2 };
    for (const auto& id : ids) {
        // The frame reader sits behind the sized tile and so measures its 50 by 50. The gesture
        // reports in the named space, the one given to the row below, so locations and frames
        // share an origin.
        tiles.push_back(ui::View(ui::Color::red)
                            .frame(ui::size(50, 50))
                            .background(state.frameReader(id, scale))
                            .gesture(ui::DragGesture(6, ui::CoordinateSpace::named(TileDragState::coordinateSpaceName))
                                         .onChanged([&state, id, scale, &requests](const ui::GestureValue& v) {
                                             state.dragChanged(v, id, scale, [] {}, [&](const Uuid& d, const Uuid& t, bool before) {
                                                 requests.push_back({ d, t, before });
                                             });
                                         })
                                         .onEnded([&state](const ui::GestureValue&) { state.dragEnded(); })));
    }
    // The name must match the one the gestures use, or their locations would not be measured from
    // the row.
    ui::testing::LaidOutView grid(ui::HStack(10, tiles).coordinateSpace(TileDragState::coordinateSpaceName));
    loop.runUntilIdle();
    ASSERT_EQ(state.tileFrames.size(), 3u);
    // The second tile starts at 50 + 10 = 60 in the row.
    EXPECT_EQ(state.tileFrames.at(ids[1]), (Rect { 48, 0, 40, 40 })) << "60 / 1.25, 50 / 1.25";

    // The second tile is stored as x 48 to 88 with its middle at 68. Divided by 1.25, 40 becomes
    // 32, still over the dragged tile; 70 and 75 become 56 and 60, one request for before; 100
    // becomes 80, a request for after.
    grid.down({ 25, 25 });
    grid.drag({ 40, 25 });
    grid.drag({ 70, 25 });   // over the second tile's left half
    grid.drag({ 75, 25 });
    grid.drag({ 100, 25 });  // its right half
    // Checked while the button is still down, because releasing it clears the dragged tile.
    EXPECT_EQ(state.draggingTileID.get(), ids[0]);
    grid.up({ 100, 25 });
    EXPECT_EQ(requests, (std::vector<Request> { { ids[0], ids[1], true }, { ids[0], ids[1], false } }));
    EXPECT_FALSE(state.draggingTileID.get());
}

TEST_F(TileDragViews, TheJiggleStartsOnItsSeedsSideAndSwingsAcross) {
    // Odd seeds start at plus the amplitude, even ones at minus. Zero counts as even, and the sign
    // of the seed does not matter for -4.
    EXPECT_EQ(TileJiggleModifier::startAngle(3, 1.7), 1.7);
    EXPECT_EQ(TileJiggleModifier::startAngle(-4, 1.7), -1.7);
    EXPECT_EQ(TileJiggleModifier::startAngle(0, 2.4), -2.4);
    EXPECT_EQ(TileJiggleModifier::swing().duration(), 0.3);
}

// Tiles at rest appear without asking for another update: their jiggle's angle is already where it rests, and setting a
// state to what it holds still has everything around it built again.
TEST_F(TileDragViews, TilesAtRestAppearWithoutAnotherUpdate) {
    ui::Views tiles;
    for (int i = 0; i < 3; ++i) tiles.push_back(tileJiggle(ui::View(ui::Color::red).frame(ui::size(50, 50)), false, i, 0, 1.7));
    ui::testing::LaidOutView grid(ui::HStack(10, tiles), {}, {}, nullptr, &loop.main());
    loop.runUntilIdle();
    // A full second is more than three swings of 0.3 s, so a jiggle left running would have raised
    // the count.
    loop.advance(1);
    EXPECT_EQ(grid.root().updateCount(), 1) << "the first alone";
}

}
}
