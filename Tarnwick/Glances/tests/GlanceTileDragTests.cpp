/*
 * Follows a tile drag from the first press to the page turn, using hand-made rectangles and a run
 * loop whose clock moves only when told to. The drag state picks up a tile from measured rows and
 * holds the session until a reset or a layout change ends it. The geometry functions turn pages
 * into those rows, a point into a drop placement, and a point near the side into a direction. The
 * last group joins the two: a pointer resting in an edge band starts a timed task that turns the
 * carousel page.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Glances/GlanceDropGeometry.hpp"
#include "Tarnwick/Glances/GlanceTileDragState.hpp"

namespace tarnwick {
namespace {

using DragPages = std::vector<GlanceLayout::Page>;
using GM = GlanceModule;
constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

// Two rows: page 0 with clock and weather, page 1 with timer; a 100-wide tile per widget.
const DragPages dragPages { { { GM::clock, 1 }, { GM::weather, 1 } }, { { GM::timer, 1 } } };
// Each row is 400 wide while its tiles cover 200 or less, which leaves an empty part inside the
// bounds for points that hit a row but no tile.
const std::vector<GlanceModuleDragRow> dragRowsFixture {
    { 0, Rect { 0, 0, 400, 100 }, { { GM::clock, Rect { 0, 0, 100, 100 } }, { GM::weather, Rect { 100, 0, 100, 100 } } } },
    { 1, Rect { 0, 100, 400, 100 }, { { GM::timer, Rect { 0, 100, 100, 100 } } } },
};

// The first row whose bounds contain the point is the only one searched. In "overlapping", (50,
// 150) falls in the stretched row 0, so the timer tile of row 1 is never looked at. The tile found
// must also belong to the pages: vitals is under the pointer in "stranger" but not in the layout.
// A refused begin leaves the session ID as it was.
TEST(GlanceTileDragState, BeginsOnlyOnATileOfThePages) {
    struct Case {
        const char* name;
        Point at;
        std::vector<GlanceModuleDragRow> rows;
        bool started;
    };
    auto overlapping = dragRowsFixture;
    overlapping[0].bounds = Rect { 0, 0, 400, 200 };  // covers the second row, whose tile is under the point
    auto stranger = dragRowsFixture;
    stranger[1].items[0].id = GM::vitals;
    const Case cases[] = {
        { "on a tile", { 150, 50 }, dragRowsFixture, true },
        { "a row's empty part", { 300, 50 }, dragRowsFixture, false },
        { "outside every row", { 50, 250 }, dragRowsFixture, false },
        { "not a number", { nan, 50 }, dragRowsFixture, false },
        { "infinite", { 50, inf }, dragRowsFixture, false },
        { "only the first row is searched", { 50, 150 }, overlapping, false },
        { "a module not in the pages", { 50, 150 }, stranger, false },
    };
    for (const auto& c : cases) {
        // Each case needs a fresh state, because begin refuses while a drag is running and an
        // earlier success would spoil the later cases.
        GlanceTileDragState state;
        const Uuid session = state.sessionID;
        EXPECT_EQ(state.begin(dragPages, c.rows, c.at), c.started) << c.name;
        EXPECT_EQ(state.draggingModule.get().has_value(), c.started) << c.name;
        EXPECT_EQ(state.sessionID != session, c.started) << c.name;
    }
}

TEST(GlanceTileDragState, BeginTakesTheTileAndResetEndsTheDrag) {
    GlanceTileDragState state;
    // A target left over from an earlier drag is planted here, so that the check below proves
    // begin clears it.
    state.lastTarget = GlanceModulePlacement { 0, GM::clock };
    ASSERT_TRUE(state.begin(dragPages, dragRowsFixture, { 150, 50 }));
    EXPECT_EQ(state.draggingModule.get(), GM::weather);
    EXPECT_EQ(state.sourceEntry, (GlanceEntry { GM::weather, 1 }));
    EXPECT_EQ(state.sourceSize, (Size { 100, 100 }));
    EXPECT_EQ(state.grabOffset, (Size { 0, 0 }));
    EXPECT_EQ(state.location.get(), (Point { 150, 50 }));
    EXPECT_EQ(state.lastTarget, std::nullopt);

    // A second begin while dragging changes nothing.
    const Uuid session = state.sessionID;
    EXPECT_FALSE(state.begin(dragPages, dragRowsFixture, { 20, 130 }));
    EXPECT_EQ(state.draggingModule.get(), GM::weather);
    EXPECT_EQ(state.sessionID, session);

    state.reset();
    EXPECT_EQ(state.draggingModule.get(), std::nullopt);
    EXPECT_EQ(state.sourceEntry, std::nullopt);
    EXPECT_EQ(state.location.get(), (Point {}));
    EXPECT_NE(state.sessionID, session);
    ASSERT_TRUE(state.begin(dragPages, dragRowsFixture, { 20, 130 }));
    // The offset runs from the tile's centre to the pointer. Timer's centre is (50, 150), so a
    // press at (20, 130) gives (-30, -20); the earlier press at (150, 50) hit weather's centre and
    // gave zero.
    EXPECT_EQ(state.grabOffset, (Size { -30, -20 }));

    // Idle, a reset still renews the session.
    state.reset();
    const Uuid idle = state.sessionID;
    state.reset();
    EXPECT_NE(state.sessionID, idle);
}

// Only the set of modules and their clamped spans are compared, not their order or page. Clock 0
// and timer -2 both clamp to 1, the span they had before, so that drag goes on. The change need
// not touch the dragged tile: adding vitals ends a drag of clock.
TEST(GlanceTileDragState, ALayoutChangeEndsTheDragOnlyWhenWidgetsOrSizesChange) {
    struct Case {
        const char* name;
        DragPages after;
        bool ends;
    };
    const Case cases[] = {
        { "reordered across pages", { { { GM::timer, 1 } }, { { GM::weather, 1 }, { GM::clock, 1 } } }, false },
        { "same clamped span", { { { GM::clock, 0 }, { GM::weather, 1 } }, { { GM::timer, -2 } } }, false },
        { "resized", { { { GM::clock, 2 }, { GM::weather, 1 } }, { { GM::timer, 1 } } }, true },
        { "removed", { { { GM::clock, 1 }, { GM::weather, 1 } } }, true },
        { "added", { { { GM::clock, 1 }, { GM::weather, 1 } }, { { GM::timer, 1 }, { GM::vitals, 1 } } }, true },
    };
    for (const auto& c : cases) {
        GlanceTileDragState state;
        ASSERT_TRUE(state.begin(dragPages, dragRowsFixture, { 50, 50 }));
        state.layoutDidChange(dragPages, c.after);
        EXPECT_EQ(!state.draggingModule.get(), c.ends) << c.name;
    }
}

TEST(GlanceDropGeometry, LaysTilesOnTheGridOrInOneLine) {
    // Content 636 wide: columns of 150 with 12-point gutters, 12 in from the rect's edge.
    const Rect rect { 0, 8, 660, 170 };
    // Four columns share 636 less three gutters, (636 - 36) / 4 = 150. Today covers two of them, 2
    // * 150 + 12 = 312, and weather in column 2 starts at 12 + 2 * 162 = 336. The 150-high tiles
    // are centred in the 170-high rect, hence y = 8 + 10.
    const auto fits = glanceDragItems({ { GM::today, 2 }, { GM::weather, 1 }, { GM::timer, 1 } }, true, rect, 636, 12);
    EXPECT_EQ(fits, (std::vector<GlanceModuleDragItem> { { GM::today, { 12, 18, 312, 150 } },
                                                         { GM::weather, { 336, 18, 150, 150 } },
                                                         { GM::timer, { 498, 18, 150, 150 } } }));
    // Too wide for the grid: left to right, running past the content width; not centred.
    const auto line = glanceDragItems({ { GM::clock, 3 }, { GM::weather, 2 } }, false, rect, 636, 12);
    // Clock is 3 * 150 + 2 * 12 = 474 wide, so weather starts at 12 + 474 + 12 = 498 and ends at
    // 810, beyond the 660-wide rect. The tiles sit at the rect's top edge, y = 8.
    EXPECT_EQ(line, (std::vector<GlanceModuleDragItem> { { GM::clock, { 12, 8, 474, 150 } }, { GM::weather, { 498, 8, 312, 150 } } }));
    EXPECT_TRUE(glanceDragItems({}, true, rect, 636, 12).empty());
}

TEST(GlanceDropGeometry, BuildsTheCarouselPageOrEveryMeasuredStackedRow) {
    const DragPages pages { { { GM::clock, 1 } }, { { GM::weather, 1 } }, { { GM::timer, 1 } } };
    // The carousel shows its page clamped into range; editing narrows the content by 24.
    const auto carousel = glanceDragRows({ pages, false, 7, true, {} }, 400);
    ASSERT_EQ(carousel.size(), 1u);
    EXPECT_EQ(carousel[0].page, 2);
    EXPECT_EQ(carousel[0].bounds, (Rect { 0, 8, 400, 150 }));
    // Editing leaves 400 - 24 = 376 for the content, so a column is (376 - 36) / 4 = 85 and the
    // left margin is (400 - 376) / 2 = 12.
    EXPECT_EQ(carousel[0].items, (std::vector<GlanceModuleDragItem> { { GM::timer, { 12, 8, 85, 150 } } }));
    // Wide ledgers keep the content at 636, centred.
    EXPECT_EQ(glanceDragRows({ pages, false, 0, false, {} }, 800)[0].items[0].frame.minX(), 82);

    // Stacked: the row that has not reported its frame takes no drop.
    const auto stacked = glanceDragRows({ pages, true, 0, false, { { 0, Rect { 0, 0, 400, 150 } }, { 2, Rect { 0, 320, 400, 150 } } } }, 400);
    ASSERT_EQ(stacked.size(), 2u);
    EXPECT_EQ(stacked[0].page, 0);
    // The page number comes from the layout and not from the position in the result, so skipping
    // page 1 does not renumber page 2. Its tile uses the measured top of 320 and, without editing,
    // a column of (400 - 36) / 4 = 91.
    EXPECT_EQ(stacked[1].page, 2);
    EXPECT_EQ(stacked[1].items[0].frame, (Rect { 0, 320, 91, 150 }));

    // With no width or no pages there is nothing to drop on, and the result is empty.
    EXPECT_TRUE(glanceDragRows({ pages, false, 0, false, {} }, 0).empty());
    EXPECT_TRUE(glanceDragRows({ {}, false, 0, false, {} }, 400).empty());
}

// The point selects a row, then the first tile other than the dragged one whose midpoint lies
// right of it. A placement without a module means the end of that page; no placement at all means
// no drop.
TEST(GlanceDropGeometry, PlacesBeforeTheFirstOtherTileRightOfThePoint) {
    struct Case {
        const char* name;
        GlanceModule dragged;
        Point p;
        std::optional<GlanceModulePlacement> placement;
    };
    // Clock's midpoint is x = 50. At exactly 50 it is no longer right of the point, so weather is
    // chosen; at 49.5 clock is. Rows include their minimum edges but not their maximum ones, so y
    // = 100 belongs to row 1 alone although both rows touch it.
    const Case cases[] = {
        { "on a midpoint: after it", GM::timer, { 50, 50 }, GlanceModulePlacement { 0, GM::weather } },
        { "just left of it: before", GM::timer, { 49.5, 50 }, GlanceModulePlacement { 0, GM::clock } },
        { "past the last tile", GM::timer, { 300, 50 }, GlanceModulePlacement { 0, std::nullopt } },
        { "never before itself", GM::clock, { 10, 50 }, GlanceModulePlacement { 0, GM::weather } },
        { "its own row alone", GM::timer, { 10, 150 }, GlanceModulePlacement { 1, std::nullopt } },
        { "minimum edges inside", GM::clock, { 0, 100 }, GlanceModulePlacement { 1, GM::timer } },
        { "maximum edge outside", GM::timer, { 400, 50 }, std::nullopt },
        { "below every row", GM::timer, { 10, 200 }, std::nullopt },
        { "not finite", GM::timer, { nan, 50 }, std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ(glanceDropPlacement(c.dragged, dragRowsFixture, c.p), c.placement) << c.name;
}

TEST(GlanceDropGeometry, EdgeBandsWidenWithTheCarouselAndStopAtItsEnds) {
    // The band is a tenth of the width, held between 32 and 52: 400 gives 40, 200 would give 20
    // and is raised to 32, and 700 would give 70 and is cut to 52.
    const std::pair<double, double> widths[] = { { 200, 32 }, { 320, 32 }, { 400, 40 }, { 520, 52 }, { 700, 52 } };
    for (const auto& [width, band] : widths) EXPECT_DOUBLE_EQ(glanceEdgeBandWidth(width), band) << width;

    const Rect area { 0, 8, 400, 150 };
    struct Case {
        const char* name;
        int k, n;
        Point p;
        std::optional<int> direction;
    };
    // At width 400 the inner edges of the bands, x = 40 and x = 360, still count as inside. A band
    // is dead when there is no page to turn to on that side, and a point above the area's top at y
    // = 8 gives no direction.
    const Case cases[] = {
        { "left band", 1, 3, { 40, 50 }, -1 },         { "right band", 1, 3, { 360, 50 }, 1 },
        { "between the bands", 1, 3, { 200, 50 }, std::nullopt },
        { "first page, left", 0, 3, { 10, 50 }, std::nullopt }, { "last page, right", 2, 3, { 390, 50 }, std::nullopt },
        { "one page", 0, 1, { 390, 50 }, std::nullopt },    { "above the area", 1, 3, { 390, 7 }, std::nullopt },
        { "page out of range", 3, 3, { 10, 50 }, std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ(glanceEdgeDirection(area, c.k, c.n, c.p), c.direction) << c.name;
}

// A carousel of three one-row pages, 400 wide: bands of 40 at each side.
struct GlanceEdgeTurnTest : testing::Test {
    // Declared ahead of state so that it is destroyed later and still exists when the drag state
    // and its pending task go.
    VirtualRunLoop loop;
    std::shared_ptr<GlanceTileDragState> state = std::make_shared<GlanceTileDragState>();
    DragPages pages { { { GM::clock, 1 } }, { { GM::weather, 1 } }, { { GM::timer, 1 } } };
    int carouselPage = 0;
    bool shown = true, stacked = false;
    std::vector<int> turns;
    static constexpr Point right { 380, 50 }, left { 20, 50 }, middle { 200, 50 };

    // The callbacks read the fixture's members when they are called, not when the edge is built. A
    // test can therefore change shown or stacked during a dwell and the pending task sees it. The
    // turn callback moves the page with no range check and relies on the dead bands at both ends.
    GlanceCarouselEdge edge() {
        return { [this] { return shown; }, [this] { return stacked; }, [this] { return pages; },
                 [this] { return carouselPage; },
                 [this](int direction) {
                     turns.push_back(direction);
                     carouselPage += direction;
                 } };
    }
    // Starts a drag on clock. Called again by hand it needs an idle state, since begin refuses
    // during a drag.
    void SetUp() override {
        const std::vector<GlanceModuleDragRow> rows { { 0, Rect { 0, 8, 400, 150 }, { { GM::clock, Rect { 0, 8, 100, 150 } } } } };
        ASSERT_TRUE(state->begin(pages, rows, { 50, 50 }));
    }
    // Moves the pointer as a drag update would: the location first, then the dwell check at width
    // 400, where the bands are 40 wide.
    void point(Point p) {
        state->location = p;
        updateGlanceEdgeDwell(state, p, 400, edge());
    }
};

TEST_F(GlanceEdgeTurnTest, ADwellTurnsOnceUntilThePointerLeavesTheBands) {
    point(right);
    EXPECT_EQ(state->pendingPageDirection.get(), 1);
    // The dwell lasts about 0.4 seconds, so the checks stand just before it at 0.39 and just after
    // it at 0.41.
    loop.advance(0.39);
    EXPECT_TRUE(turns.empty());
    loop.advance(0.02);
    EXPECT_EQ(turns, std::vector<int> { 1 });
    // Once the turn has happened only the third field is set. It remembers the direction already
    // turned and blocks another turn while the pointer stays in the band.
    EXPECT_EQ(state->edgeDwell, (GlanceDragEdgeDwell { std::nullopt, std::nullopt, 1 }));
    EXPECT_EQ(state->pendingPageDirection.get(), std::nullopt);
    EXPECT_FALSE(state->edgeTurnTask);

    // Page 1 has a next page too, but the latch holds while the pointer stays.
    point(right);
    point({ 385, 60 });
    loop.advance(2);
    EXPECT_EQ(turns, std::vector<int> { 1 });

    // Leaving the bands clears the latch, so the same band can start a new dwell.
    point(middle);
    point(right);
    loop.advance(0.41);
    EXPECT_EQ(turns, (std::vector<int> { 1, 1 }));
    EXPECT_EQ(carouselPage, 2);

    // The last page's right band does nothing.
    point(middle);
    point(right);
    EXPECT_EQ(state->edgeDwell.candidate, std::nullopt);
    loop.advance(1);
    EXPECT_EQ(turns.size(), 2u);
}

TEST_F(GlanceEdgeTurnTest, TheOppositeBandStartsANewDwellAtOnce) {
    // Starting on the middle page keeps both bands live.
    carouselPage = 1;
    point(right);
    loop.advance(0.3);
    point(left);
    EXPECT_EQ(state->pendingPageDirection.get(), -1);
    // The pointer has now spent 0.6 seconds in bands, but only 0.3 in this one. Had the earlier
    // time counted, the turn would have come 0.1 seconds after the switch.
    loop.advance(0.3);
    EXPECT_TRUE(turns.empty());
    loop.advance(0.11);
    EXPECT_EQ(turns, std::vector<int> { -1 });
    // No left band on the first page.
    point(middle);
    point(left);
    loop.advance(1);
    EXPECT_EQ(turns, std::vector<int> { -1 });
}

// The three ways differ in when they act. A reset cancels the task at once, a collapse is noticed
// only when the waiting task wakes, and stacking cancels at the next pointer update.
TEST_F(GlanceEdgeTurnTest, ATurnIsCancelledByAResetACollapseOrStacking) {
    point(right);
    loop.advance(0.2);
    state->reset();
    EXPECT_FALSE(state->edgeTurnTask);
    loop.advance(1);
    EXPECT_TRUE(turns.empty());

    // The reset above ended the drag, so a new one has to begin before the edge can be tested
    // again.
    SetUp();
    point(right);
    loop.advance(0.2);
    shown = false;
    // No pointer update follows the collapse, so it is the task itself that must check and give
    // up.
    loop.advance(1);
    EXPECT_TRUE(turns.empty());
    // The stale task cleared its own marks.
    EXPECT_FALSE(state->edgeTurnTask);
    EXPECT_EQ(state->edgeDwell, GlanceDragEdgeDwell {});

    shown = true;
    point(right);
    loop.advance(0.2);
    stacked = true;
    // This update sees the stacked layout and drops the task without waiting for its time.
    point(right);
    EXPECT_FALSE(state->edgeTurnTask);
    loop.advance(1);
    EXPECT_TRUE(turns.empty());
}

TEST_F(GlanceEdgeTurnTest, ADragStateThatGoesAwayLeavesItsTurnHarmless) {
    point(right);
    // This resets the shared pointer and not the drag state, unlike the arrow call in the previous
    // test. It gives up the fixture's hold on the object with a turn still pending, and the loop
    // then runs past the time that turn was due.
    state.reset();
    loop.advance(1);
    EXPECT_TRUE(turns.empty());
}

}
}
