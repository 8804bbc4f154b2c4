// Where the preview opens: clear of the island it was asked from, below it, so the island covers none of it.
#include <gtest/gtest.h>

#include "Platform/Desktop/DesktopPreviewPanel.hpp"

using namespace tarnwick;
using tarnwick::platform::desktop::DesktopPreviewPanel;

TEST(DesktopPreviewPlacement, OpensBelowTheIslandItKeepsClearOfOrCentredWithoutRoom) {
    // A 1512 × 982 screen, bottom left, y up, less a bar along its top.
    const Rect visible { { 0, 0 }, { 1512, 958 } };
    const Size full = DesktopPreviewPanel::panelSize;

    const Rect centred = DesktopPreviewPanel::openingFrame(visible, std::nullopt);
    EXPECT_EQ(centred.size, full);
    EXPECT_DOUBLE_EQ(centred.midX(), visible.midX());
    EXPECT_DOUBLE_EQ(centred.midY(), visible.midY());

    // The open island's panel: 600 wide and 420 tall at the top, near the right edge.
    const Rect island { { 900, 982 - 420 }, { 600, 420 } };
    const Rect below = DesktopPreviewPanel::openingFrame(visible, island);
    EXPECT_FALSE(below.intersects(island));
    EXPECT_DOUBLE_EQ(below.maxY(), island.minY() - DesktopPreviewPanel::gapBelow) << "just below it";
    EXPECT_GE(below.minY(), visible.minY());
    EXPECT_LE(below.size.height, full.height);
    EXPECT_DOUBLE_EQ(below.size.width, full.width);
    EXPECT_DOUBLE_EQ(below.maxX(), visible.maxX()) << "centred under it, slid back onto the screen";

    // A small island high up leaves room for the whole preview.
    const Rect small { { 656, 982 - 200 }, { 200, 200 } };
    const Rect whole = DesktopPreviewPanel::openingFrame(visible, small);
    EXPECT_EQ(whole.size, full);
    EXPECT_FALSE(whole.intersects(small));

    // An island down to the screen's middle leaves too little: centred, where its level keeps it above.
    const Rect tall { { 300, 982 - 700 }, { 900, 700 } };
    EXPECT_EQ(DesktopPreviewPanel::openingFrame(visible, tall), centred);
    // An island clear of the centred frame changes nothing.
    EXPECT_EQ(DesktopPreviewPanel::openingFrame(visible, Rect { { 0, 940 }, { 100, 42 } }), centred);
}
