/*
 * Exercises the state of a single drag in the rail, with no view and no clock. Drag::make turns a
 * press into a drag or into nothing, moveTo feeds it pointer positions and updates the slot, and
 * outcome and landingTarget tell what a drop would do and where the copy comes to rest. The slot
 * depends on the path as well as on the position, so a test's intermediate points are part of its
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsRailDrag.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"

namespace tarnwick {
namespace {

using Drag = RecentAppsRailDrag;
using Kind = Drag::Outcome::Kind;

Tile railApp(const std::string& id) {
    Tile t;
    t.id = RecentAppsService::stableTileID(id);
    t.label = id;
    t.action = TileAction::openApp(id);
    t.dynamicRole = TileDynamicRole::app;
    return t;
}

// Launcher, two pinned apps, then recent ones; a horizontal rail of step 40 (32 + 8), divider padding 6.
struct RailDrag : ::testing::Test {
    std::vector<Tile> tiles;
    RecentAppsRailCenters centers;
    // The fixed tiles have their centres at 16, 56 and 96 and end at 112; a fourth slot would be
    // centred on 136. Capacity 4 leaves room for one tile more than the three fixed ones.
    RecentAppsRailPickUpSpace space { .fixed = 3, .pinned = 3, .capacity = 4, .geometry = { 400, 32, 8, 6 }, .crossCenter = 20 };

    void SetUp() override {
        Tile launcher = railApp(launcherBundleIdentifier);
        tiles = { launcher, railApp("org.example.P1"), railApp("org.example.P2") };
        for (int i = 0; i < 5; ++i) {
            tiles.push_back(railApp("org.example.R" + std::to_string(i)));
            centers.report(tiles.back().id, { 150 + 40.0 * i, 20 }, Uuid::random());
        }
    }
    std::optional<Drag> press(double along, double across = 20) { return Drag::make({ along, across }, space, tiles, centers, false); }
    // Moves the copy's centre to `along`.
    static void moveCenter(Drag& d, double along) { d.moveTo({ d.start.x + along - d.origin.x, d.start.y }); }
};

// A distance e past the bound becomes limit × e ÷ (limit + e): 30 gives 30 × 30 ÷ 60 = 15. The
// result nears the limit without reaching it, and a limit of 0 or less clamps to the bound.
TEST(RubberBand, MapsIntoTheBoundsWithResistance) {
    const struct {
        double x, limit, expected;
    } cases[] = {
        { 130, 30, 115 }, { -30, 30, -15 }, { 1000, 30, 100 + 30 * 900 / 930.0 }, { 130, 0, 100 }, { -5, -1, 0 },
        { 0, 30, 0 },     { 100, 30, 100 }, { 42, 30, 42 },
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(rubberBand(c.x, 0, 100, c.limit), c.expected) << c.x << " " << c.limit;
    EXPECT_LT(rubberBand(1e12, 0, 100, 30), 130);
    EXPECT_GT(rubberBand(-1e12, 0, 100, 30), -30);
}

TEST_F(RailDrag, PressesThatPickNothingUp) {
    tiles[1].dynamicRole.reset();
    const double presses[] = { 10, 35, 47, -3 };  // the launcher, a gap, a tile that is no app, before the rail
    for (double at : presses) EXPECT_FALSE(press(at)) << at;
    // The last centre is at 310, so 340 is 30 away, and half a step is 20.
    EXPECT_FALSE(press(340)) << "no scrolling centre within half a step";
    Tile launcherElsewhere = railApp(launcherBundleIdentifier);
    tiles[2] = launcherElsewhere;
    EXPECT_FALSE(press(96)) << "the launcher is never picked up wherever it stands";
}

TEST_F(RailDrag, APressPicksUpTheFixedTileOrTheNearestScrollingCentre) {
    const auto pinned = press(90);
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->source, 2);
    EXPECT_EQ(pinned->slot, 2);
    EXPECT_EQ(pinned->origin, (Point { 96, 20 }));
    EXPECT_TRUE(pinned->isDragging());

    const auto recent = press(205);
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->source, 4) << "the centre at 190 is nearer than the one at 230";
    EXPECT_EQ(recent->slot, std::nullopt);
    EXPECT_EQ(recent->origin, (Point { 190, 20 }));
    EXPECT_EQ(press(210)->source, 5) << "on equal distance the later tile wins";
}

// A recent app enters below 114 and, as its own slot lengthens the section by a step, leaves only
// above 170. Slots resist as well: halfway between the centres 96 and 136 is 116, yet 119 keeps
// slot 2 and 123 takes slot 3. Even −500 stops at slot 1, since slot 0 is the launcher's.
TEST_F(RailDrag, ARecentAppEntersTheFixedSectionWithHysteresis) {
    auto d = *press(150);
    const struct {
        double center;
        std::optional<int> slot;
    } path[] = {
        { 114.1, std::nullopt }, { 113.9, 2 }, { 169.9, 3 }, { 170.1, std::nullopt }, { 100, 2 }, { 112, 2 }, { 119, 2 }, { 123, 3 },
        { 60, 1 }, { 77, 1 }, { -500, 1 },
    };
    for (const auto& step : path) {
        moveCenter(d, step.center);
        EXPECT_EQ(d.slot, step.slot) << step.center;
    }
    EXPECT_GE(d.displayCenter().x, 16 - 0.3 * 32) << "the copy stops short of 0.3 tiles past the first centre";
}

TEST_F(RailDrag, SlotsAndOutcomes) {
    // A pinned tile dragged out past the divider: the others close up, and the drop unpins it.
    auto out = *press(96);
    moveCenter(out, 300);
    EXPECT_EQ(out.slot, std::nullopt);
    EXPECT_EQ(out.fixedSlotCount(), 2);
    // The list is indexed by fixed tile and holds the slot where it stands; the dragged tile has
    // left and holds none.
    EXPECT_EQ(out.fixedSlots(), (std::vector<std::optional<int>> { 0, 1, std::nullopt }));
    EXPECT_EQ(out.outcome().kind, Kind::unpin);
    EXPECT_EQ(out.landingTarget(), std::nullopt);

    // Dropped back on its own slot: nothing is committed and the copy lands on that slot's centre.
    auto back = *press(96);
    moveCenter(back, 99);
    EXPECT_EQ(back.outcome(), Drag::Outcome {});
    EXPECT_EQ(back.landingTarget(), (Point { 96, 20 }));

    // A pinned tile moved to slot 1 pins at index 0.
    auto moved = *press(96);
    moveCenter(moved, 56);
    EXPECT_EQ(moved.slot, 1);
    EXPECT_EQ(moved.fixedSlots(), (std::vector<std::optional<int>> { 0, 2, 1 }));
    EXPECT_EQ(moved.outcome(), (Drag::Outcome { Kind::pin, 0 }));

    // A recent app dropped on slot 1 pins at 0, on slot 3 at 2; one dropped outside changes nothing.
    for (const auto& [center, index] : { std::pair { 56.0, 0 }, std::pair { 100.0, 1 } }) {
        auto in = *press(150);
        moveCenter(in, 113);
        moveCenter(in, center);
        EXPECT_EQ(in.outcome(), (Drag::Outcome { Kind::pin, index })) << center;
    }
    auto deep = *press(150);
    moveCenter(deep, 113);
    // At 140 the history decides: this app came in through 113, under the threshold of 114, and
    // now holds slot 3. The last one below goes straight to 140, stays outside and returns to its
    // old centre.
    moveCenter(deep, 140);
    EXPECT_EQ(deep.slot, 3);
    EXPECT_EQ(deep.outcome(), (Drag::Outcome { Kind::pin, 2 }));
    EXPECT_EQ(deep.fixedSlots(), (std::vector<std::optional<int>> { 0, 1, 2 }));
    auto stays = *press(150);
    moveCenter(stays, 140);
    EXPECT_EQ(stays.outcome(), Drag::Outcome {});
    EXPECT_EQ(stays.landingTarget(), (Point { 150, 20 }));
}

TEST_F(RailDrag, AFullFixedSectionPushesItsLastTileOut) {
    space.fixed = 4;
    space.capacity = 4;
    centers.report(tiles[3].id, { 600, 20 }, Uuid::random());  // tile 3 is fixed now and never looked up
    auto d = *press(190);
    moveCenter(d, 50);
    ASSERT_EQ(d.slot, 1);
    // Tiles 1 and 2 move up by one, and tile 3 would need slot 4. With a capacity of 4 the last
    // slot is 3, so it is left without one.
    EXPECT_EQ(d.fixedSlots(), (std::vector<std::optional<int>> { 0, 2, 3, std::nullopt }));
}

TEST_F(RailDrag, WithRoomForOneTileARecentAppNeverGetsASlot) {
    // The only slot there is belongs to the launcher, so even a centre right on it offers nothing.
    space.fixed = 1;
    space.capacity = 1;
    auto d = *Drag::make({ 150, 20 }, space, tiles, centers, false);
    for (double c : { 16.0, 30.0, 60.0 }) {
        moveCenter(d, c);
        EXPECT_EQ(d.slot, std::nullopt);
    }
}

TEST_F(RailDrag, TheLiftedCopyStaysNearTheRailAlongAndAcrossBothAxes) {
    for (const bool vertical : { false, true }) {
        auto d = *Drag::make(vertical ? Point { 20, 96 } : Point { 96, 20 }, space, tiles, centers, vertical);
        // The copy may pass the end centres, 16 and 384, and the cross centre by less than 0.3 ×
        // 32 = 9.6. The check against 9.5 shows that it does follow the pointer sideways and is
        // not held on the axis.
        for (const double far : { -1e6, 1e6 }) {
            d.moveTo(vertical ? Point { 20 + far, 96 + far } : Point { 96 + far, 20 + far });
            const Point c = d.displayCenter();
            const double along = vertical ? c.y : c.x, across = vertical ? c.x : c.y;
            EXPECT_GT(along, 16 - 9.6);
            EXPECT_LT(along, 400 - 16 + 9.6);
            EXPECT_LT(std::fabs(across - 20), 9.6);
            EXPECT_GT(std::fabs(across - 20), 9.5);
        }
        // Once landing, the centre is the target itself; pointer and resistance play no part.
        d.phase = Drag::Landing { { 5, 6 } };
        EXPECT_EQ(d.displayCenter(), (Point { 5, 6 }));
    }
}

TEST_F(RailDrag, StepsThatPlaceNothingStartNoDrag) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // A step is extent plus spacing and must be finite and above zero: 4 − 8 = −4 fails just as 0
    // does.
    const std::pair<double, double> steps[] = { { 0, 0 }, { -8, 0 }, { 4, -8 }, { nan, 8 }, { 32, inf }, { inf, 8 } };
    for (const auto& [extent, spacing] : steps) {
        space.geometry.tileExtent = extent;
        space.geometry.spacing = spacing;
        for (double at : { 0.0, 10.0, 50.0, 150.0 }) EXPECT_FALSE(press(at)) << extent << " " << spacing << " at " << at;
        Drag d = *Drag::make({ 150, 20 }, RecentAppsRailPickUpSpace { .fixed = 3, .pinned = 3, .capacity = 4, .geometry = { 400, 32, 8, 6 } },
                             tiles, centers, false);
        // This drag began with a usable step and loses it midway; with the old geometry a centre
        // of 20 would get a slot.
        d.geometry = space.geometry;
        d.moveTo({ 20, 20 });
        EXPECT_EQ(d.slot, std::nullopt);
    }
}

TEST(RailCenters, ACellRemovesOnlyTheCentreItReported) {
    RecentAppsRailCenters centers;
    const Uuid tile = Uuid::random(), oldCell = Uuid::random(), newCell = Uuid::random();
    centers.report(tile, { 1, 2 }, oldCell);
    centers.report(tile, { 3, 4 }, newCell);
    // A tile's new cell may report before its old one goes, and the late removal must not wipe the
    // newer centre.
    centers.remove(tile, oldCell);
    EXPECT_EQ(centers.center(tile), (Point { 3, 4 }));
    centers.remove(tile, newCell);
    EXPECT_EQ(centers.center(tile), std::nullopt);
}

}
}
