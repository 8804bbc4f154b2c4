/*
 * Checks how ScreenLayout turns monitors, given in X coordinates per X screen with y downwards,
 * into one global space with y upwards from the main display's bottom left. The tests cover
 * placement, conversion in both directions, visible frames, display identifiers and the built-in
 * and mirrored flags. Results are read from screens() and monitors(), which run in parallel with
 * the main display first, so an index into one fits the other.
 */
#include <map>

#include <gtest/gtest.h>

#include "Platform/Desktop/ScreenLayout.hpp"

using namespace tarnwick;
using namespace tarnwick::platform::desktop;

namespace {

// Leaves workArea and edid at their defaults; tests that need them set them on the returned value.
XMonitor monitor(int xScreen, std::string output, Rect bounds, bool primary = false) {
    XMonitor m;
    m.xScreen = xScreen;
    m.output = std::move(output);
    m.bounds = bounds;
    m.primary = primary;
    return m;
}

// One row of the placement table. The index into widths is the X screen number that monitors refer
// to, so a monitor whose xScreen is past the end belongs to no known screen.
struct LayoutCase {
    const char* name;
    std::vector<double> widths;
    std::vector<XMonitor> monitors;
    // Outputs in the expected order with their global frames.
    std::vector<std::pair<std::string, Rect>> expected;
};

}

TEST(ScreenLayout, PlacesMonitorsInOneSpaceFromTheMainDisplaysBottomLeft) {
    // X screens sit side by side, tops level, each starting where the widths before it end. Global
    // x is that start plus the monitor's x, less the same sum for the main display. Global y is
    // the main display's bottom edge in X less the monitor's bottom edge. For "b" this gives 1512
    // and 982 - 1080 = -98; for "left" beside the primary, 0 - 1920 = -1920 and (120 + 1080) -
    // 1200 = 0.
    const std::vector<LayoutCase> cases {
        { "one X screen, one monitor", { 1920 }, { monitor(0, "screen", { 0, 0, 1920, 1080 }) },
          { { "screen", { 0, 0, 1920, 1080 } } } },
        { "two X screens side by side, tops aligned", { 1512, 1920 },
          { monitor(0, "a", { 0, 0, 1512, 982 }), monitor(1, "b", { 0, 0, 1920, 1080 }) },
          { { "a", { 0, 0, 1512, 982 } }, { "b", { 1512, -98, 1920, 1080 } } } },
        { "primary output right of another: it becomes main and the origin moves to it", { 3840 },
          { monitor(0, "left", { 0, 0, 1920, 1200 }), monitor(0, "right", { 1920, 120, 1920, 1080 }, true) },
          { { "right", { 0, 0, 1920, 1080 } }, { "left", { -1920, 0, 1920, 1200 } } } },
        { "a monitor above the main one has positive y", { 1920 },
          { monitor(0, "top", { 0, 0, 1920, 1080 }), monitor(0, "bottom", { 0, 1080, 1920, 1080 }, true) },
          { { "bottom", { 0, 0, 1920, 1080 } }, { "top", { 0, 1080, 1920, 1080 } } } },
        { "without a primary the first monitor of X screen 0 is main", { 1000, 1000 },
          { monitor(1, "second", { 0, 0, 1000, 500 }), monitor(0, "first", { 0, 0, 1000, 800 }) },
          { { "first", { 0, 0, 1000, 800 } }, { "second", { 1000, 300, 1000, 500 } } } },
        { "monitors of an X screen we were not told about are left out", { 800 },
          { monitor(0, "known", { 0, 0, 800, 600 }), monitor(3, "stray", { 0, 0, 800, 600 }) },
          { { "known", { 0, 0, 800, 600 } } } },
        { "no monitors", { 800 }, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenLayout layout(c.widths, c.monitors);
        // Has to stop the test on a mismatch, since the loop below indexes both lists up to the
        // expected size.
        ASSERT_EQ(layout.screens().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(layout.monitors()[i].output, c.expected[i].first);
            EXPECT_EQ(layout.screens()[i].frame, c.expected[i].second);
        }
        // With no monitors the main identifier is 0, and front() is not called on the empty list.
        EXPECT_EQ(layout.mainDisplayID(), c.expected.empty() ? 0 : layout.screens().front().displayID);
    }
}

TEST(ScreenLayout, ConvertsBothWaysWithTheSameRule) {
    // Main 1920 × 1080 on the right of a taller monitor, a second X screen further right.
    const ScreenLayout layout({ 3840, 1280 },
                              { monitor(0, "left", { 0, 0, 1920, 1200 }), monitor(0, "main", { 1920, 120, 1920, 1080 }, true),
                                monitor(1, "other", { 0, 0, 1280, 1024 }) });
    struct Case {
        XPlacement x;
        Rect global;
    };
    // The main monitor's bottom edge is at X y 1200 and its left edge at 1920. The panel therefore
    // lands at 2780 - 1920 = 860 and 1200 - (120 + 32) = 1048. On X screen 1, which starts at
    // 3840, the small rectangle gets 3840 + 10 - 1920 = 1930 and 1200 - (20 + 40) = 1140.
    const std::vector<Case> cases {
        { { 0, { 1920, 120, 1920, 1080 } }, { 0, 0, 1920, 1080 } },
        // A 200 × 32 panel hanging from the top centre of the main monitor.
        { { 0, { 2780, 120, 200, 32 } }, { 860, 1048, 200, 32 } },
        { { 0, { 0, 0, 1920, 1200 } }, { -1920, 0, 1920, 1200 } },
        { { 1, { 0, 0, 1280, 1024 } }, { 1920, 176, 1280, 1024 } },
        { { 1, { 10, 20, 30, 40 } }, { 1930, 1140, 30, 40 } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout.toGlobal(c.x), c.global);
        EXPECT_EQ(layout.toX(c.x.xScreen, c.global), c.x);
        // This overload gets no X screen, so it must pick one from the global rectangle before it
        // can convert.
        EXPECT_EQ(layout.toX(c.global), c.x) << "the X screen that shows the rectangle is found";
    }
}

TEST(ScreenLayout, ThePointerOnTheTopRowIsAtTheScreensMaxY) {
    const ScreenLayout layout({ 1512 }, { monitor(0, "screen", { 0, 0, 1512, 982 }) });
    EXPECT_EQ(layout.toGlobal(0, Point { 756, 0 }), (Point { 756, 982 }));
    // A point has no height to subtract, so y is 982 - 981 = 1. Pointer rows 0 to 981 map to 982
    // down to 1, not to 981 down to 0.
    EXPECT_EQ(layout.toGlobal(0, Point { 0, 981 }), (Point { 0, 1 }));
}

TEST(ScreenLayout, VisibleFrameLeavesOutTheWorkAreasEdges) {
    XMonitor m = monitor(0, "screen", { 0, 0, 1920, 1080 });
    // The work area is in X coordinates: 28 rows are taken at the top and it ends at 28 + 1052 =
    // 1080. The global origin thus stays at 0 and only the height shrinks.
    m.workArea = Rect { 0, 28, 1920, 1052 };
    const ScreenLayout layout({ 1920 }, { m });
    EXPECT_EQ(layout.screens()[0].visibleFrame, (Rect { 0, 0, 1920, 1052 }));
    EXPECT_FALSE(layout.screens()[0].hasNotch());
    EXPECT_EQ(layout.screens()[0].safeAreaInsets.top, 0);
}

TEST(ScreenLayout, DisplayIdentifiersComeFromTheEdidElseTheXScreen) {
    Bytes edid(128, 0);
    const Bytes identity { 0x10, 0xac, 0x12, 0xa0, 0x4c, 0x38, 0x30, 0x30, 0x1c, 0x1e };
    // The ten bytes fill offsets 8 to 17, so the byte at 12 that is changed further down is one of
    // them.
    std::copy(identity.begin(), identity.end(), edid.begin() + 8);
    XMonitor a = monitor(0, "DP-1", { 0, 0, 10, 10 });
    a.edid = edid;
    XMonitor moved = a;
    moved.bounds = { 500, 0, 10, 10 };
    moved.xScreen = 1;
    EXPECT_EQ(stableDisplayID(a), stableDisplayID(moved)) << "the same monitor on the same output keeps its id";
    XMonitor otherSerial = a;
    // Flipping one bit guarantees a different value whatever the byte held.
    otherSerial.edid[12] ^= 1;
    EXPECT_NE(stableDisplayID(a), stableDisplayID(otherSerial));

    const XMonitor plain0 = monitor(0, "screen", { 0, 0, 10, 10 });
    const XMonitor plain1 = monitor(1, "screen", { 0, 0, 10, 10 });
    EXPECT_NE(stableDisplayID(plain0), stableDisplayID(plain1)) << "Xvfb names every screen's output alike";
    // Without an EDID the position still has no part in the identifier, so moving a monitor does
    // not change it.
    EXPECT_EQ(stableDisplayID(plain0), stableDisplayID(monitor(0, "screen", { 40, 0, 10, 10 })));
    // Zero is what mainDisplayID() answers when there are no monitors, so a real display must not
    // get it.
    EXPECT_NE(stableDisplayID(plain0), 0u);

    // Two identical outputs still get two identifiers.
    const ScreenLayout layout({ 20 }, { plain0, monitor(0, "screen", { 10, 0, 10, 10 }) });
    // Both monitors have the same stableDisplayID(), as they differ only in position. The layout
    // itself must tell them apart, so a screen's displayID can differ from what that function
    // returns.
    EXPECT_NE(layout.screens()[0].displayID, layout.screens()[1].displayID);
}

TEST(ScreenLayout, APanelConnectorIsBuiltInAndClonedOutputsAreMirrored) {
    const ScreenLayout layout({ 3840, 1920 },
                              { monitor(0, "eDP-1", { 0, 0, 1920, 1080 }, true), monitor(0, "HDMI-1", { 0, 0, 1920, 1080 }),
                                monitor(0, "DP-2", { 1920, 0, 1920, 1080 }), monitor(1, "LVDS1", { 0, 0, 1920, 1080 }) });
    std::map<std::string, std::pair<bool, bool>> seen;  // name → built in, mirrored
    const auto& monitors = layout.monitors();
    // Collected by output name so that the checks don't depend on the order the layout chose.
    for (std::size_t i = 0; i < monitors.size(); ++i)
        seen[monitors[i].output] = { layout.screens()[i].isBuiltIn, layout.screens()[i].isInMirrorSet };
    // Mirroring marks both partners, the primary one included.
    EXPECT_EQ(seen["eDP-1"], std::make_pair(true, true));
    EXPECT_EQ(seen["HDMI-1"], std::make_pair(false, true));
    EXPECT_EQ(seen["DP-2"], std::make_pair(false, false));
    EXPECT_EQ(seen["LVDS1"], std::make_pair(true, false)) << "the same rectangle on another X screen is no clone";
}
