/*
 * Pins down the measurements of the island's layout around the camera housing: the housing's
 * rectangle, the island, card and popup sizes, and the larger envelopes around them. A geometry is
 * built from one screen plus the list of all screens, because a display without a housing borrows
 * the measurements of one that has it. The y axis points up, so shapes hang from the screen's maxY
 * and a housing's y is the screen height less its own height.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"

namespace tarnwick {
namespace {

using platform::Screen;
using platform::sim::DisplaySpec;
using platform::sim::SimScreens;

Screen notched(Size size = { 1512, 982 }, Size notch = { 200, 38 }) {
    return SimScreens::makeScreen(DisplaySpec::builtInWithNotch(size, notch), 1, { 0, 0 });
}
// Id 2 keeps this display apart from notched(), which uses 1. The origin lets a test put it beside
// the laptop.
Screen plain(Size size = { 1920, 1080 }, Point origin = { 0, 0 }, std::uint32_t id = 2) {
    return SimScreens::makeScreen(DisplaySpec::external(size), id, origin);
}

TEST(NotchGeometry, WithoutAScreenIsTheFixedNotchedLaptop) {
    const NotchGeometry g = NotchGeometry::withoutScreen();
    EXPECT_EQ(g.screenFrame, Rect(0, 0, 1440, 900));
    // Centred at the top: (1440 - 220) / 2 = 610 and 900 - 38 = 862.
    EXPECT_EQ(g.notchRect, Rect(610, 862, 220, 38));
    EXPECT_EQ(g.compactSize, Size(456, 54));
    EXPECT_EQ(g.expandedSize, Size(408, 286));
    EXPECT_EQ(g.expandedScale, 1);
    EXPECT_TRUE(g.hasPhysicalNotch);
    EXPECT_TRUE(g.isBuiltInDisplay);
}

TEST(NotchGeometry, ANotchedDisplayUsesItsHousingAtLeast180By32) {
    // The second housing, 150 × 24, is raised to 180 × 32 and centred again: (1512 - 180) / 2 =
    // 666, 982 - 32 = 950. In these rows the compact size is the housing plus 166 by 4, and the
    // expanded height is the housing's plus 200. The expanded width stays at 408 until a wide
    // housing needs more, as 260 does with 448.
    const struct {
        Size notch;
        Rect notchRect;
        Size compact;
        Size expanded;
    } cases[] = {
        { { 200, 38 }, { 656, 944, 200, 38 }, { 366, 42 }, { 408, 238 } },
        { { 150, 24 }, { 666, 950, 180, 32 }, { 346, 36 }, { 408, 232 } },
        { { 260, 40 }, { 626, 942, 260, 40 }, { 426, 44 }, { 448, 240 } },
    };
    for (const auto& c : cases) {
        const Screen s = notched({ 1512, 982 }, c.notch);
        const NotchGeometry g(&s, { s });
        EXPECT_TRUE(g.hasPhysicalNotch);
        EXPECT_TRUE(g.isBuiltInDisplay);
        EXPECT_EQ(g.notchRect, c.notchRect);
        EXPECT_EQ(g.compactSize, c.compact);
        EXPECT_EQ(g.expandedSize, c.expanded);
    }
}

TEST(NotchGeometry, APlainDisplayBorrowsTheFirstHousingElseTwoHundredByThirtyTwo) {
    const Screen laptop = notched();
    const Screen external = plain({ 1920, 1080 }, { 1512, 0 });
    const NotchGeometry borrowed(&external, { laptop, external });
    EXPECT_FALSE(borrowed.hasPhysicalNotch);
    EXPECT_FALSE(borrowed.isBuiltInDisplay);
    // The display starts at x = 1512 and its middle lies 960 further; half the borrowed width,
    // 100, is then taken off. The height 38 is the laptop's too.
    EXPECT_EQ(borrowed.notchRect, Rect(1512 + 960 - 100, 1080 - 38, 200, 38));

    const NotchGeometry alone(&external, { external });
    EXPECT_EQ(alone.notchRect.size, Size(200, 32));
    EXPECT_EQ(alone.compactSize, Size(366, 36));
    EXPECT_EQ(alone.expandedSize, Size(408, 232));

    // A narrow display caps the open width below the usual 408.
    const Screen narrow = plain({ 500, 400 });
    EXPECT_EQ(NotchGeometry(&narrow, { narrow }).expandedSize.width, 380);
}

TEST(NotchGeometry, BuiltInNeedsADisplayIdentifier) {
    Screen s = notched();
    s.displayID = 0;
    EXPECT_FALSE(NotchGeometry(&s, { s }).isBuiltInDisplay);
}

TEST(NotchGeometry, ContentGeometryKeepsTheTopCentreAnchorFixed) {
    const Screen s = notched();
    NotchGeometry g(&s, { s });
    g.expandedScale = 1.25;

    // A scale of 1 returns the geometry untouched, its expandedScale of 1.25 included; the other
    // scales tried below reset that field to 1.
    EXPECT_EQ(g.contentGeometry(1), g);

    // Screen and housing shrink by 1.25 around the top centre point (756, 982), so drawing the
    // result enlarged by 1.25 about that point covers the original area. The housing goes from 200
    // to 200 / 1.25 = 160, while the compact and expanded sizes stay as they are.
    const NotchGeometry c = g.contentGeometry(1.25);
    EXPECT_EQ(c.expandedScale, 1);
    EXPECT_DOUBLE_EQ(c.notchRect.midX(), g.notchRect.midX());
    EXPECT_DOUBLE_EQ(c.screenFrame.maxY(), g.screenFrame.maxY());
    EXPECT_DOUBLE_EQ(c.notchRect.maxY(), g.notchRect.maxY());
    EXPECT_DOUBLE_EQ(c.screenFrame.width(), 1512 / 1.25);
    EXPECT_DOUBLE_EQ(c.notchRect.width(), 160);
    EXPECT_DOUBLE_EQ(c.screenFrame.minX(), 756 - 756 / 1.25);
    EXPECT_EQ(c.compactSize, g.compactSize);
    EXPECT_EQ(c.expandedSize, g.expandedSize);

    // Dividing by zero or by NaN would spoil the rectangles and a negative scale would turn them
    // over, so such scales leave them alone.
    for (double bad : { 0.0, -2.0, std::nan("") }) {
        const NotchGeometry same = g.contentGeometry(bad);
        EXPECT_EQ(same.screenFrame, g.screenFrame);
        EXPECT_EQ(same.notchRect, g.notchRect);
        EXPECT_EQ(same.expandedScale, 1);
    }
}

TEST(NotchGeometry, EqualityComparesEveryFieldAndNaNNeverEqualsItself) {
    const NotchGeometry a = NotchGeometry::withoutScreen();
    NotchGeometry b = a;
    EXPECT_EQ(a, b);
    // Code that skips work when the geometry is unchanged would see a NaN scale as a change each
    // time.
    b.expandedScale = std::nan("");
    EXPECT_NE(b, b);
}

TEST(NotchGeometry, CommunicationCardSizes) {
    const Screen laptop = notched();          // W 1512, h 38, housing
    const Screen wide = plain({ 1920, 1080 }); // W 1920, borrows 200 × 32, top 6
    const NotchGeometry n(&laptop, { laptop });
    const NotchGeometry p(&wide, { wide });
    const MessageCommunicationState message;
    const AppNotificationState note;
    const CallCommunicationState call { .callID = "c1" }, video { .callID = "c1", .showsVideoPane = true };
    // Each height is a top inset, 38 under the housing or 6 without one, plus a body. A message's
    // body is 70, or 150 when expanded: 6 + 70 = 76, 38 + 150 = 188. A measured content height
    // replaces the 150 and is held between 96 and 260, but 1.0 is too small to count as measured.
    // A hovered height is rounded up, 120.2 to 121, and NaN falls back to 70. The video pane makes
    // a call's body 184.
    const struct {
        const NotchGeometry* g;
        CommunicationActivity activity;
        bool expanded;
        std::optional<double> content, hovered;
        Size size;
    } cases[] = {
        { &p, message, false, {}, {}, { 480, 76 } },
        { &n, message, false, {}, {}, { 480, 108 } },
        { &n, message, true, {}, {}, { 540, 188 } },
        { &p, message, true, {}, {}, { 540, 156 } },
        { &n, message, true, 1.0, {}, { 540, 188 } },
        { &n, message, true, 50.0, {}, { 540, 38 + 96 } },
        { &n, message, true, 400.0, {}, { 540, 38 + 260 } },
        { &p, note, false, {}, 120.2, { 460, 6 + 121 } },
        { &n, note, true, {}, 70.0, { 460, 108 } },
        { &n, note, true, {}, std::nan(""), { 460, 108 } },
        { &n, call, false, {}, {}, { 460, 108 } },
        { &n, video, false, {}, {}, { 460, 222 } },
        { &p, video, false, {}, {}, { 460, 190 } },
    };
    for (const auto& c : cases) EXPECT_EQ(c.g->communicationSize(c.activity, c.expanded, c.content, c.hovered), c.size);

    // A short screen leaves less than 70 pt: the hovered card keeps 70.
    const Screen shortScreen = plain({ 1920, 110 });
    const NotchGeometry s(&shortScreen, { shortScreen });
    EXPECT_EQ(s.communicationSize(note, false, {}, 300.0).height, 6 + 70);
}

TEST(NotchGeometry, Envelopes) {
    const Screen laptop = notched();
    const NotchGeometry g(&laptop, { laptop });
    // Card: 36 each side, 48 below, 4 above the top edge.
    EXPECT_EQ(g.cardEnvelope({ 400, 100 }), Rect(756 - 200 - 36, 982 - 100 - 48, 472, 152));
    // The popup's body is 30 under the same top inset: 38 + 30 = 68 here, 6 + 30 = 36 on the plain
    // display below.
    EXPECT_EQ(g.popupSize(), Size(380, 68));
    EXPECT_EQ(g.popupEnvelope(), g.cardEnvelope({ 380, 68 }));
    EXPECT_EQ(g.islandEnvelope(true), g.cardEnvelope(g.expandedSize));
    // Compact: 36 on the left, 28.8 on the right.
    const Rect compact = g.islandEnvelope(false);
    EXPECT_DOUBLE_EQ(compact.minX(), 756 - 183 - 36);
    EXPECT_DOUBLE_EQ(compact.width(), 366 + 64.8);
    EXPECT_DOUBLE_EQ(compact.minY(), 944 - 48);
    // The top comes out at 896 + 90 = 986, which is 4 above the screen edge, as for a card.
    EXPECT_DOUBLE_EQ(compact.height(), 42 + 48);

    const Screen wide = plain({ 3000, 1200 });
    EXPECT_EQ(NotchGeometry(&wide, { wide }).popupSize(), Size(380, 36));
}

}
}
