/*
 * Checks the pure arithmetic that sizes the island's grids, ledgers, menu columns, ear-slot rows
 * and hit band against worked numbers. The functions get plain counts, widths and flags, so no
 * view, model or run loop is set up, and the cases share no state and can run in any order.
 * Expected values are often written as rows plus gaps, which shows how a total is made up. Empty,
 * oversized and not-a-number inputs sit beside the ordinary ones.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"
#include "Tarnwick/IslandContent/CrownEditorPane.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"

namespace tarnwick {
namespace {

std::vector<Tile> iconOnly(int n) {
    std::vector<Tile> tiles(n);
    for (auto& t : tiles) t.appearance = { true, false, false };
    return tiles;
}

TEST(IslandGridMetrics, ActionGridRowsAndTileHeights) {
    // Seven tiles make two rows of 74 with one gap of 8, so 156. With the first flag set they fit
    // one row of 72. An empty grid still takes 90 under the flags used below.
    EXPECT_EQ(actionGridHeight(iconOnly(7), false, false, false), 2 * 74 + 8);
    EXPECT_EQ(actionGridHeight(iconOnly(7), true, false, false), 72);
    EXPECT_EQ(actionGridHeight(iconOnly(13), true, false, true), 3 * 72 + 16);
    EXPECT_EQ(actionGridHeight({}, true, false, true), 90);
    EXPECT_EQ(tallestActionTile({ { true, false, false }, { true, true, false } }, false), 88);
}

TEST(IslandGridMetrics, GlanceLedgers) {
    const std::vector<GlanceEntry> plain { { GlanceModule::weather, 4 } };
    const std::vector<GlanceEntry> tall { { GlanceModule::homeKit, 8 } };
    EXPECT_EQ(glanceRowHeight({ { GlanceModule::homeKit, 12 } }), 150);
    EXPECT_EQ(glanceRowHeight({ { GlanceModule::tvRemote, 8 } }), 150);
    // 474 equals three heights of 150 and two gaps of 12; without the flag, 312 equals two heights
    // and one gap. An empty row adds its own gap and 28.
    EXPECT_EQ(glanceLedgerHeight({ plain, tall }, true), 474);
    EXPECT_EQ(glanceLedgerHeight({ plain, tall, {} }, true), 474 + 12 + 28);
    EXPECT_EQ(glanceLedgerHeight({ plain, tall }, false), 312);
    EXPECT_EQ(glanceLedgerHeight({}, true), 150);
}

TEST(IslandGridMetrics, BalancedGrids) {
    EXPECT_EQ(balancedGridColumns(2, false, 900), 4);
    EXPECT_EQ(balancedGridColumns(0, false, 900), 1);
    EXPECT_EQ(balancedGridColumns(3, true, 200), 3);
    EXPECT_EQ(balancedGridColumns(9, true, 1000), 5);
    EXPECT_EQ(balancedGridHeight(0, true, 500), 70);
    EXPECT_EQ(balancedGridHeight(9, false, 500), 3 * 70 + 16);
}

TEST(CombinedMenuLayout, SharesTheWidthBetweenControlsAndApps) {
    // The 8 between the halves leaves 392, so 196 each; two columns with a gap of 8 are then (196
    // - 8) / 2 = 94 wide.
    const CombinedMenuLayout a(6, 400, 0.5, 90);
    EXPECT_EQ(a.rowCount, 3);
    EXPECT_EQ(a.controlColumns, 2);
    EXPECT_EQ(a.appColumns, 2);
    EXPECT_DOUBLE_EQ(a.columnWidth, 94);
    EXPECT_DOUBLE_EQ(a.controlsWidth, 196);
    EXPECT_DOUBLE_EQ(a.appsWidth, 196);
    EXPECT_DOUBLE_EQ(a.rowHeight, 90);

    // All seven columns share one width: (600 - 8 - 5 * 8) / 7 = 78.86. Four with three gaps give
    // 339.43, three with two gaps 252.57.
    const CombinedMenuLayout b(8, 600, 0.5, 90);
    EXPECT_EQ(b.appColumns, 3);
    EXPECT_EQ(b.rowCount, 2);
    EXPECT_EQ(b.controlColumns, 4);
    EXPECT_NEAR(b.controlsWidth, 339.43, 0.01);
    EXPECT_NEAR(b.appsWidth, 252.57, 0.01);

    const CombinedMenuLayout narrow(6, 200, 0.9, 40);
    EXPECT_EQ(narrow.rowCount, 6);
    EXPECT_DOUBLE_EQ(narrow.columnWidth, 96);
    EXPECT_DOUBLE_EQ(narrow.rowHeight, 52);
    const auto same = [](const CombinedMenuLayout& l, const CombinedMenuLayout& r) {
        return l.controlsWidth == r.controlsWidth && l.rowCount == r.rowCount;
    };
    // A share of 0.9 acts like 0.72, and a NaN share like one half. A NaN that reached the widths
    // would fail here, as it never equals itself.
    EXPECT_TRUE(same(CombinedMenuLayout(6, 500, 0.9, 90), CombinedMenuLayout(6, 500, 0.72, 90)));
    EXPECT_TRUE(same(CombinedMenuLayout(6, 500, std::nan(""), 90), CombinedMenuLayout(6, 500, 0.5, 90)));
    EXPECT_TRUE(same(CombinedMenuLayout(0, 500, 0.5, 90), CombinedMenuLayout(1, 500, 0.5, 90)));
}

TEST(CrownEditorPane, FixedRowsThenThePlacedOthersInPairs) {
    EXPECT_EQ(CrownEditorPane::slotCatalog({}, {}).size(), 5u);
    const auto rows = CrownEditorPane::slotCatalog({ EarSlot::time, EarSlot::volume, EarSlot::cpu },
                                                   { EarSlot::battery, EarSlot::gpu });
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[5], (std::vector { EarSlot::volume, EarSlot::cpu }));
    EXPECT_EQ(rows[6], std::vector { EarSlot::gpu });
}

}
}

namespace tarnwick {
namespace {

TEST(IslandGridMetrics, ActionTileSidesOfTheOneRowStrip) {
    // The side is what 608 leaves after gaps of 10, capped at 72: twenty tiles in two rows give
    // (608 - 90) / 10 = 51.8.
    struct Case {
        int count;
        bool compact;
        int rows;
        double side;
    } cases[] = {
        { 0, false, 1, 72 }, { 0, true, 1, 48 }, { 6, false, 1, 72 }, { 9, false, 1, (608 - 80) / 9.0 },
        { 10, false, 2, 72 }, { 20, false, 2, 51.8 }, { 40, true, 2, (608 - 190) / 20.0 },
    };
    for (const auto& c : cases) {
        const ActionTileSide s = actionTileSide(c.count, c.compact);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.rows, c.rows) << c.count;
        EXPECT_NEAR(s.side, c.side, 1e-9) << c.count << (c.compact ? " compact" : "");
    }
}

TEST(IslandGridMetrics, TheMenuBandHangsTheGapBelowTheFrameOnScreen) {
    const Rect frame(0, 100, 200, 40);
    // The band starts 7.6 + 6 past the frame's edge, 140 + 13.6 = 153.6, and is 84 high; the other
    // direction mirrors it from 100.
    const auto flipped = hitBandRects(frame, true, 7.6);
    ASSERT_EQ(flipped.size(), 1u);
    EXPECT_NEAR(flipped[0].minY(), 153.6, 1e-9);
    EXPECT_NEAR(flipped[0].maxY(), 237.6, 1e-9);
    EXPECT_EQ(flipped[0].minX(), -80);
    EXPECT_EQ(flipped[0].width(), 360);
    const auto up = hitBandRects(frame, false, 7.6);
    EXPECT_NEAR(up[0].minY(), 2.4, 1e-9);
    EXPECT_NEAR(up[0].maxY(), 86.4, 1e-9);
}

}
}
