/*
 * Checks the Launchpad's layout rules and its tile drag without putting a view on screen. Free
 * functions and static helpers run against tables of inputs, while the drag tests call
 * launchpadDragChanged and then launchpadDragEnded on one LaunchpadDragState and log the callbacks
 * as strings. Order matters there, because the state carries the dragged tile, the current target
 * and the record of live moves from one call to the next.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Apps/LaunchpadAppTile.hpp"
#include "Tarnwick/Apps/LaunchpadFolderPopover.hpp"
#include "Tarnwick/Apps/LaunchpadFolderTile.hpp"
#include "Tarnwick/Apps/LaunchpadSmallViews.hpp"

namespace tarnwick {
namespace {

// The cuts lie at 0.33 and 0.67 of the width, and both belong to the middle: in a frame from 100
// to 200, 132.9 inserts before, 133 and 167 merge, 167.1 inserts after. The right and bottom edges
// are outside, so x = 200 and y = 50 give none.
TEST(LaunchpadTiles, DropModeByThirdsOfTheWidth) {
    const Rect r(100, 0, 100, 50);
    struct Case {
        double x, y;
        TileDropMode mode;
    } cases[] = {
        { 100, 0, TileDropMode::insertBefore }, { 132.9, 10, TileDropMode::insertBefore }, { 133, 10, TileDropMode::merge },
        { 167, 49, TileDropMode::merge },       { 167.1, 10, TileDropMode::insertAfter },  { 199.9, 10, TileDropMode::insertAfter },
        { 200, 10, TileDropMode::none },        { 150, 50, TileDropMode::none },           { 99, 10, TileDropMode::none },
    };
    for (const auto& c : cases) EXPECT_EQ(launchpadDropMode({ c.x, c.y }, r), c.mode) << c.x << "," << c.y;
    EXPECT_EQ(launchpadDropMode({ 0, 0 }, Rect(0, 0, 0, 10)), TileDropMode::none);
}

TEST(LaunchpadTiles, TheTargetIsFoundInReadingOrder) {
    // Overlapping frames show which one is searched first.
    std::map<std::string, Rect> frames { { "b", Rect(50, 0, 100, 100) }, { "a", Rect(0, 1, 100, 100) } };
    // The point lies in both frames, 60 into a and 10 into b, so the answer depends on the search
    // order alone.
    EXPECT_EQ(launchpadDropTarget(frames, "x", { 60, 50 })->first, "a");  // tops 1 apart: one row, left first
    frames["a"] = Rect(0, 1.5, 100, 100);
    EXPECT_EQ(launchpadDropTarget(frames, "x", { 60, 50 })->first, "b");  // 1.5 apart: the higher first
    EXPECT_EQ(launchpadDropTarget(frames, "b", { 60, 50 })->first, "a");  // the dragged tile is skipped
    EXPECT_EQ(launchpadDropTarget(frames, "x", { 60, 50 })->second, TileDropMode::insertBefore);
    EXPECT_FALSE(launchpadDropTarget(frames, "x", { 500, 50 }));
}

struct LaunchpadTileDrag : ::testing::Test {
    LaunchpadDragState drag;
    std::vector<std::string> calls;
    bool reorderMoves = true;
    LaunchpadTileCallbacks callbacks;

    // B spans 164 to 284: its left part ends near 203.6 and its right part starts near 244.4. The
    // stretch from 120 to 164 is a gap between the tiles.
    void SetUp() override {
        drag.tileFrames = { { "A", Rect(0, 0, 120, 150) }, { "B", Rect(164, 0, 120, 150) } };
        callbacks.onDragBegan = [this] { calls.push_back("began"); };
        callbacks.onReorder = [this](const std::string& d, const std::string& t, bool before, bool persist) {
            calls.push_back("reorder " + d + (before ? " before " : " after ") + t + (persist ? " saved" : ""));
            return reorderMoves;
        };
        callbacks.onDropMerge = [this](const std::string& d, const std::string& t) { calls.push_back("merge " + d + " into " + t); };
        callbacks.onCommitReorder = [this] { calls.push_back("commit"); };
    }
    void move(double x, const std::string& tile = "A") { launchpadDragChanged(drag, tile, { 60, 60 }, { x, 60 }, callbacks); }
    using Calls = std::vector<std::string>;
};

TEST_F(LaunchpadTileDrag, LiveMovesAreAskedOncePerTargetAndSide) {
    move(70);   // over its own frame: no target
    move(170);  // B's left third
    move(180);  // still there
    move(270);  // B's right third
    move(224);  // the middle: nothing until the drop
    // The visit to the middle replaced the remembered side, so the move before B is asked for
    // again.
    move(175);  // back to the left third
    EXPECT_EQ(calls, (Calls { "began", "reorder A before B", "reorder A after B", "reorder A before B" }));
    EXPECT_EQ(drag.dropTargetID.get(), "B");
    EXPECT_EQ(drag.dropMode.get(), TileDropMode::insertBefore);
    EXPECT_TRUE(drag.didReorderDuringDrag);
    // Another tile's gesture is ignored while A is dragged.
    move(10, "B");
    EXPECT_EQ(drag.draggingEntryID.get(), "A");
    EXPECT_EQ(calls.size(), 4u);
}

// A drop over a side asks for a saved reorder even where a live one was already asked for. A drop
// over nothing has only live moves to commit, and without them it calls nothing.
TEST_F(LaunchpadTileDrag, TheDropMergesMovesOrSavesTheLiveMoves) {
    struct Case {
        const char* what;
        std::vector<double> path;
        double drop;
        bool moves;
        Calls after;  // the calls of the drop alone
    } cases[] = {
        { "into the middle", { 224 }, 224, true, { "merge A into B" } },
        { "after it", { 224 }, 270, true, { "reorder A after B saved" } },
        { "over nothing after live moves", { 170 }, 600, true, { "commit" } },
        { "over nothing without live moves", { 224 }, 600, true, {} },
        { "a move that moves nothing after live moves", { 170 }, 175, false, { "reorder A before B saved" } },
    };
    for (const auto& c : cases) {
        calls.clear();
        // The frames from SetUp must outlive both the reset and the drop, or the next case would
        // find no tile under the pointer.
        drag.reset();
        reorderMoves = c.moves;
        for (double x : c.path) move(x);
        const std::size_t before = calls.size();
        launchpadDragEnded(drag, "A", { c.drop, 60 }, callbacks);
        EXPECT_EQ(Calls(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), c.after) << c.what;
        EXPECT_EQ(drag.draggingEntryID.get(), std::nullopt) << c.what;
        EXPECT_EQ(drag.tileFrames.size(), 2u) << c.what;
    }
    // A drag ending on another tile ends the current one as well.
    move(170);
    calls.clear();
    launchpadDragEnded(drag, "B", { 170, 60 }, callbacks);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(drag.draggingEntryID.get(), std::nullopt);
}

// The drop highlight outranks the pointer: insertAfter with hover gives 0.22, not the 0.28 of
// hover alone.
TEST(LaunchpadTiles, FolderFillFollowsTheHighlightAndHover) {
    EXPECT_EQ(LaunchpadFolderTile::fillOpacity(TileDropMode::merge, false), 0.4);
    EXPECT_EQ(LaunchpadFolderTile::fillOpacity(TileDropMode::insertAfter, true), 0.22);
    EXPECT_EQ(LaunchpadFolderTile::fillOpacity(TileDropMode::none, true), 0.28);
    EXPECT_EQ(LaunchpadFolderTile::fillOpacity(TileDropMode::none, false), 0.18);
}

// Rows are the count over the columns, rounded up: 40 in 7 columns make 6. A column adds 188 to
// the width, 294 for one and 670 for three. Heights are bounded both ways: 6 and 8 rows in a
// height of 1000 both give 740, and 4 rows in 400 give the same 300 as one row.
TEST(LaunchpadTiles, FolderPanelSizes) {
    using L = LaunchpadFolderPopover::Layout;
    struct Case {
        int n;
        double W, H;
        L layout;
    } cases[] = {
        { 1, 1920, 1000, { 1, 1, 294, 300 } },
        { 8, 1920, 1000, { 5, 2, 1046, 414 } },
        { 3, 1920, 1000, { 3, 1, 670, 300 } },
        { 40, 1920, 1000, { 7, 6, 1422, 740 } },
        { 8, 500, 1000, { 1, 8, 294, 740 } },  // narrow: one column
        { 12, 900, 400, { 3, 4, 670, 300 } },
    };
    for (const auto& c : cases) EXPECT_EQ(LaunchpadFolderPopover::layout(c.n, c.W, c.H), c.layout) << c.n << " in " << c.W;
}

TEST(LaunchpadTiles, HairlinesAndFolderCells) {
    EXPECT_EQ(launchpadHairline({ 1, 2 }), 0.5);
    EXPECT_EQ(launchpadHairline({ 1.25, 2 }), 0.5);
    EXPECT_EQ(launchpadHairline({ 1.5, 1 }), 1.0);
    const Point first = LaunchpadFolderIconView::cellOrigin(0, 100);
    EXPECT_NEAR(first.x, 10.5, 1e-9);
    EXPECT_NEAR(first.y, 10.5, 1e-9);
    // Index 4 stands one column and one row on, which takes three columns; the pitch is 27.5 at
    // size 100.
    const Point fifth = LaunchpadFolderIconView::cellOrigin(4, 100);
    EXPECT_NEAR(fifth.x, 10.5 + 27.5, 1e-9);
    EXPECT_NEAR(fifth.y, 10.5 + 27.5, 1e-9);
    EXPECT_EQ(LaunchpadJiggle::startAngle(3), 1.4);
    EXPECT_EQ(LaunchpadJiggle::startAngle(-4), -1.4);
}

}
}
