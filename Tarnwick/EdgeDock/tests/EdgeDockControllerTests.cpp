/*
 * Tests the edge docks through their manager and controllers on simulated screens, pointer events
 * and time, beginning with pure length and frame calculations. The reveal tests move the pointer,
 * let the loop deliver the event and then advance the clock, because a dock shows at once but
 * hides after a delay. Preferences are stored before the fixture starts, so that the docks come up
 * with them. Later tests cover screen changes, merged refreshes, the activity state and the quick
 * action entries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Panels.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockSizePreferences.hpp"
#include "Tarnwick/EdgeDock/EdgeDockQuickActions.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"

namespace tarnwick {
namespace {

using test::DockFixture;
using Widget = EdgeDockWidget;
using Controller = EdgeAppDockController;
using test::L;
using test::R;
using test::B;

// Lengths are held between 180 and 1440, but the room on the screen overrides the lower limit: 300
// with room for 150 gives 150. Room below one point still gives 1, and a length that is not a
// number becomes 360.
TEST(EdgeDockLengths, ClampsEveryLengthToTheScreenAndTheLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::tuple<double, double, double> cases[] = {
        { 500, 836, 500 }, { 100, 836, 180 }, { 2000, inf, 1440 }, { 2000, 1600, 1440 },
        { nan, 836, 360 }, { 300, 150, 150 }, { 300, 0.2, 1 }, { 900, 836, 836 },
    };
    for (const auto& [length, maximum, expected] : cases)
        EXPECT_EQ(EdgeAppDockSizePreferences::clampedLength(length, maximum), expected) << length << " / " << maximum;
}

// The maximum leaves 8 points at each end of the screen and 24 more at each end of the surface:
// 900 - 16 - 48 = 836 on the left, 1440 - 16 - 48 = 1376 on the bottom.
TEST(EdgeDockLengths, BaseAndMaximumLengthsFollowTheWidgetsAndTheScreen) {
    DockFixture f;
    auto& manager = f.start();
    manager.setEnabled(true, B);
    // The default lists: now playing, clipboard and timer, the first two pinned.
    EXPECT_EQ(f.dock(L).dockBaseLength(), 558);
    EXPECT_EQ(f.dock(B).dockBaseLength(), 726);
    EXPECT_EQ(f.dock(L).maxDockLength(f.dock(L).dockScreen()), 836);
    EXPECT_EQ(f.dock(B).maxDockLength(f.dock(B).dockScreen()), 1376);
    manager.setContents(EdgeDockContents::recentApps, L);
    EXPECT_EQ(f.dock(L).computeDockLength(), 360);
    manager.setContents(EdgeDockContents::widgets, L);
    EXPECT_EQ(f.dock(L).computeDockLength(), 236);
    manager.setScale(1.25);
    // Lengths are kept unscaled: the panel is 880 points long at this scale, and 880 / 1.25 - 48 =
    // 656.
    EXPECT_EQ(f.dock(L).maxDockLength(f.dock(L).dockScreen()), 656);
}

// Now playing and clipboard are pinned from the start, so the loop adds three new pins and repeats
// one, which makes five. A sixth would not fit and is refused without any change.
TEST(EdgeDockLengths, PinningNeedsRoomForTheAppsBesideTheRail) {
    DockFixture f;
    auto& manager = f.start();
    manager.setWidgets({ Widget::nowPlaying, Widget::nextEvent, Widget::clipboard, Widget::systemActivity,
                         Widget::downloads, Widget::weather, Widget::timer });
    for (const auto w : { Widget::nextEvent, Widget::clipboard, Widget::systemActivity, Widget::downloads })
        manager.setWidgetPinned(w, true);
    EXPECT_EQ(manager.pinnedWidgets->size(), 5u);
    EXPECT_FALSE(manager.canPinWidget(Widget::weather));
    manager.setWidgetPinned(Widget::weather, true);
    EXPECT_FALSE(manager.pinnedWidgets->contains(Widget::weather));
    manager.setDocksEnabled(false);
    // With the docks switched off no length limits the pins, so the same widget may be pinned.
    EXPECT_TRUE(manager.canPinWidget(Widget::weather));
}

// Unpinning one widget shortens the rail by 72 points, and the stored length drops with it from
// 600 to 528. Keeping 600 would have handed the freed room to the apps.
TEST(EdgeDockLengths, UnpinningKeepsTheAppsSectionOfAStoredLength) {
    DockFixture f;
    f.defaults.set("tarnwick.edgeAppDock.left.length.v2", 600.0);
    auto& manager = f.start();
    EXPECT_EQ(f.dock(L).dockLength.get(), 600);
    manager.setWidgetPinned(Widget::clipboard, false);
    EXPECT_EQ(f.defaults.doubleForKey("tarnwick.edgeAppDock.left.length.v2"), 528);
    EXPECT_EQ(f.dock(L).dockLength.get(), 528);
    // A pure reorder keeps the open detail and the stored length.
    f.dock(L).setWidgetDetail(Widget::timer);
    manager.setWidgets({ Widget::timer, Widget::clipboard, Widget::nowPlaying });
    EXPECT_EQ(f.dock(L).widgetDetail.get(), Widget::timer);
    EXPECT_EQ(f.defaults.doubleForKey("tarnwick.edgeAppDock.left.length.v2"), 528);
}

// Panels lie flush with their edge, and their depth and end margins grow with the scale: a side
// panel is 144 deep at scale 1 and 180 at 1.25, so the right one begins at 1440 - 180 = 1260.
TEST(EdgeDockGeometry, PanelSurfaceAndStripsForEachEdgeAtTwoScales) {
    const Rect screen(0, 0, 1440, 900);
    struct Case {
        AppDockEdge edge;
        double scale;
        Rect panel;
    };
    const Case cases[] = {
        { B, 1, Rect(8, 0, 1424, 288) },
        { B, 1.25, Rect(10, 0, 1420, 360) },
        { L, 1, Rect(0, 8, 144, 884) },
        { L, 1.25, Rect(0, 10, 180, 880) },
        { R, 1, Rect(1296, 8, 144, 884) },
        { R, 1.25, Rect(1260, 10, 180, 880) },
    };
    for (const auto& c : cases) EXPECT_EQ(Controller::panelFrame(c.edge, screen, c.scale), c.panel) << rawValue(c.edge) << c.scale;
    // A screen so small that the content length is at most 360 still gets a 408-point bottom panel.
    EXPECT_EQ(Controller::panelFrame(B, Rect(0, 0, 400, 300), 1)->width(), 408);
    // The surface is centred along the panel and stands 30 points off the edge: 8 + (1424 - 400) /
    // 2 = 520.
    EXPECT_EQ(Controller::surfaceFrame(B, Rect(8, 0, 1424, 288), 400, 1), Rect(520, 30, 400, 84));
    EXPECT_EQ(Controller::surfaceFrame(L, Rect(0, 8, 144, 884), 400, 1), Rect(30, 250, 84, 400));
    // Length, thickness and gap all scale: 500, 105 and 37.5 points, so x is 1440 - 37.5 - 105 =
    // 1297.5.
    EXPECT_EQ(Controller::surfaceFrame(R, Rect(1260, 10, 180, 880), 400, 1.25), Rect(1297.5, 200, 105, 500));

    DockFixture f;
    f.defaults.set("tarnwick.edgeAppDock.bottom.length.v2", 400.0);
    f.defaults.set("tarnwick.edgeAppDock.left.length.v2", 600.0);
    auto& manager = f.start();
    manager.setEnabled(true, B);
    manager.setContents(EdgeDockContents::recentApps, B);
    // The strip reaches 24 points past each end of the surface: 400 + 48 = 448, centred at (1440 -
    // 448) / 2 = 496.
    EXPECT_EQ(f.dock(B).triggerStrip(*f.dock(B).dockScreen()), Rect(496, 0, 448, 3));
    EXPECT_EQ(f.dock(B).revealStrip(), Rect(496, 0, 448, 3));
    EXPECT_EQ(f.dock(L).triggerStrip(*f.dock(L).dockScreen()), Rect(0, 126, 3, 648));
    manager.setScale(1.25);
    // Scaling lengthens the strip to 448 * 1.25 = 560 but leaves its depth at 3 points.
    EXPECT_EQ(f.dock(B).triggerStrip(*f.dock(B).dockScreen()), Rect(440, 0, 560, 3));
    EXPECT_EQ(f.dock(L).revealStrip(), Rect(0, 45, 3, 810));
}

// Of two equal rectangles the first index wins. The last query lies 40 points from the first
// rectangle and 50 from the others, so it picks index 0.
TEST(EdgeDockGeometry, NearestRectPrefersAnEqualOneThenTheClosest) {
    const std::vector rects { Rect(0, 0, 100, 100), Rect(200, 0, 100, 100), Rect(200, 0, 100, 100) };
    EXPECT_EQ(Controller::nearestRectIndex(rects, std::nullopt), std::nullopt);
    EXPECT_EQ(Controller::nearestRectIndex({}, Rect(0, 0, 1, 1)), std::nullopt);
    EXPECT_EQ(Controller::nearestRectIndex(rects, Rect(200, 0, 100, 100)), 1u);
    EXPECT_EQ(Controller::nearestRectIndex(rects, Rect(240, 40, 10, 10)), 1u);
    EXPECT_EQ(Controller::nearestRectIndex(rects, Rect(140, 40, 10, 10)), 0u);
}

// The left dock with its default widgets, 558 points long: its surface spans y 171...729 of the 1440 × 900
// screen, its reveal strip y 147...753.
struct LeftDockFixture : DockFixture {
    // Starts the docks in the constructor, so a test can use the left dock straight away.
    LeftDockFixture() { start(); }
    Controller& left() { return dock(L); }
};

TEST(EdgeDockReveal, TheStripRevealsAndTheHideFollowsLeavingTheGrownSurface) {
    LeftDockFixture f;
    ASSERT_EQ(f.left().dockSurfaceFrame(), Rect(30, 171, 84, 558));
    // The strip covers x from 0 up to but not including 3, so this point misses it by its x and
    // the next one, at y 140, by its y.
    f.moveTo({ 3, 160 });
    EXPECT_FALSE(f.left().isRevealed.get());
    f.moveTo({ 2, 140 });
    EXPECT_FALSE(f.left().isRevealed.get());
    f.moveTo({ 2, 150 });
    EXPECT_TRUE(f.left().isRevealed.get());
    EXPECT_TRUE(f.model->demand.isVisible);
    EXPECT_TRUE(f.left().activityState.isActive.get());
    // Within the surface grown by 24 points the dock stays.
    f.moveTo({ 130, 400 });
    f.loop.advance(1);
    EXPECT_TRUE(f.left().isRevealed.get());
    // The surface ends at x 114 and the grown area at 138, so 130 held the dock and 140 starts the
    // hide delay.
    f.moveTo({ 140, 400 });
    f.loop.advance(0.17);
    EXPECT_TRUE(f.left().isRevealed.get());
    // Coming back within the delay cancels the hide.
    f.moveTo({ 100, 400 });
    f.loop.advance(1);
    EXPECT_TRUE(f.left().isRevealed.get());
    f.moveTo({ 400, 400 });
    f.loop.advance(0.17);
    EXPECT_TRUE(f.left().isRevealed.get());
    // Together 0.19 seconds have passed since the pointer left; the dock was still up at 0.17, so
    // the delay ends between the two.
    f.loop.advance(0.02);
    EXPECT_FALSE(f.left().isRevealed.get());
    EXPECT_FALSE(f.model->demand.isVisible);
    // A hidden dock must let clicks through to whatever lies beneath its panel.
    EXPECT_TRUE(f.left().panel()->ignoresMouseEvents());
}

TEST(EdgeDockReveal, EachHoldKeepsTheDockUpAfterThePointerLeaves) {
    struct Case {
        const char* name;
        std::function<void(Controller&)> hold;
    };
    const Case cases[] = {
        { "detail", [](Controller& c) { c.setWidgetDetail(Widget::timer); } },
        { "editing", [](Controller& c) { c.beginWidgetEditing(); } },
        { "reordering", [](Controller& c) { c.setReorderingWidgets(true); } },
        { "resizing", [](Controller& c) { c.isResizing = true; } },
        { "scale preview", [](Controller& c) { c.isScalePreviewActive = true; } },
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps one hold from covering for another that does not work.
        LeftDockFixture f;
        f.moveTo({ 1, 400 });
        ASSERT_TRUE(f.left().isRevealed.get()) << c.name;
        c.hold(f.left());
        f.moveTo({ 700, 400 });
        // One second is far beyond the hide delay, so only the hold can explain that the dock is
        // still up.
        f.loop.advance(1);
        EXPECT_TRUE(f.left().isRevealed.get()) << c.name;
    }
}

TEST(EdgeDockReveal, APressBegunOnTheDockHoldsItUntilRelease) {
    LeftDockFixture f;
    f.moveTo({ 1, 400 });
    f.moveTo({ 60, 400 });
    EXPECT_FALSE(f.left().panel()->ignoresMouseEvents());
    f.machine.events.post(platform::Event::mouse(platform::EventType::leftMouseDown, { 60, 400 }));
    f.loop.runUntilIdle();
    // The drag ends far outside the grown surface, where the dock would hide if no button were
    // held.
    f.machine.events.post(platform::Event::mouse(platform::EventType::leftMouseDragged, { 600, 400 }));
    f.loop.runUntilIdle();
    f.loop.advance(1);
    EXPECT_TRUE(f.left().dockMouseCapture.holdsPress);
    EXPECT_TRUE(f.left().isRevealed.get());
    // The panel goes on taking mouse events during the press, although the pointer is no longer
    // over it.
    EXPECT_FALSE(f.left().panel()->ignoresMouseEvents());
    f.machine.events.post(platform::Event::mouse(platform::EventType::leftMouseUp, { 600, 400 }));
    f.loop.runUntilIdle();
    // The release ends the hold, and the normal hide delay runs from there.
    f.loop.advance(0.2);
    EXPECT_FALSE(f.left().isRevealed.get());
}

TEST(EdgeDockReveal, WhileADetailIsOpenTheDockStandsAtLevelHundred) {
    LeftDockFixture f;
    EXPECT_EQ(f.left().panel()->level(), platform::WindowLevel::shielding - 2);
    f.moveTo({ 1, 400 });
    f.left().setWidgetDetail(Widget::weather);
    EXPECT_EQ(f.left().panel()->level(), 100);
    // The pointer leaves while the detail still holds the dock. No move follows, so the hide below
    // can come only from closing the detail.
    f.moveTo({ 700, 400 });
    f.left().setWidgetDetail(std::nullopt);
    EXPECT_EQ(f.left().panel()->level(), platform::WindowLevel::shielding - 2);
    // Closing the detail re-evaluates the reveal, which lets the dock go.
    f.loop.runUntilIdle();
    f.loop.advance(0.2);
    EXPECT_FALSE(f.left().isRevealed.get());
}

// A hidden dock skips pointer positions far from its edge to save work: x 100 is too far, x 40 is
// near enough. Passing true asks for the evaluation wherever the pointer is.
TEST(EdgeDockReveal, OnlyMovesNearTheEdgeOfAHiddenDockAreEvaluated) {
    LeftDockFixture f;
    f.machine.events.warpTo({ 100, 400 });
    EXPECT_FALSE(f.left().needsRevealEvaluation(false));
    EXPECT_TRUE(f.left().needsRevealEvaluation(true));
    f.machine.events.warpTo({ 40, 400 });
    EXPECT_TRUE(f.left().needsRevealEvaluation(false));
}

TEST(EdgeDockReveal, ADockThatIsOffNeverReveals) {
    DockFixture f;
    f.start();
    // This point would lie in the right dock's strip if that dock were on; a disabled dock does
    // not even have a panel.
    f.moveTo({ 1439, 450 });
    EXPECT_FALSE(f.dock(R).isRevealed.get());
    EXPECT_FALSE(f.dock(R).panel());
}

TEST(EdgeDockScreens, TheDockFollowsThePointerToTheSameEdgeOfAnotherScreen) {
    DockFixture f(true);
    auto& manager = f.start();
    manager.setEnabled(false, L);
    manager.setEnabled(true, B);
    auto& bottom = f.dock(B);
    ASSERT_EQ(bottom.dockDisplayID, 1u);
    // The second screen begins at x 1440, so this is the middle of its bottom edge, and the dock
    // is expected to centre itself there.
    f.moveTo({ 1440 + 960, 1 });
    EXPECT_EQ(bottom.dockDisplayID, 2u);
    EXPECT_TRUE(bottom.isRevealed.get());
    EXPECT_EQ(bottom.panel()->frame().midX(), 1440 + 960);
    // With a detail open the dock stays on its screen.
    bottom.setWidgetDetail(Widget::weather);
    f.moveTo({ 720, 1 });
    EXPECT_EQ(bottom.dockDisplayID, 2u);
}

TEST(EdgeDockScreens, AScreenChangeRebuildsTheDockHiddenAndARepeatChangesNothing) {
    DockFixture f(true);
    f.start();
    auto& left = f.dock(L);
    f.moveTo({ 1, 450 });
    ASSERT_TRUE(left.isRevealed.get());
    left.setWidgetDetail(Widget::timer);
    // Same screens announced again: nothing moves.
    f.machine.screens.didChangeScreenParameters.emit();
    f.loop.runUntilIdle();
    EXPECT_TRUE(left.isRevealed.get());
    EXPECT_EQ(left.widgetDetail.get(), Widget::timer);
    // The dock's screen goes away while the pointer is on the other one.
    f.machine.events.warpTo({ 2000, 500 });
    f.machine.screens.remove(1);
    f.loop.runUntilIdle();
    EXPECT_FALSE(left.isRevealed.get());
    EXPECT_FALSE(left.widgetDetail.get());
    EXPECT_EQ(left.dockDisplayID, 2u);
    // The rebuilt panel lies flush with the left edge of the remaining screen, which begins at x
    // 1440.
    EXPECT_EQ(left.panel()->frame().minX(), 1440);
}

TEST(EdgeDockPresence, ABurstOfChangesCostsOneRefreshAndNoneWhileHidden) {
    LeftDockFixture f;
    // Work left over from starting up has to finish first, or its reads would be counted against
    // the burst.
    f.loop.runUntilIdle();
    int reads = f.model->presenceReads;
    // While the dock is hidden the changes just mark the presence as stale and read nothing.
    for (int i = 0; i < 30; ++i) f.model->changed.emit();
    f.loop.runUntilIdle();
    EXPECT_EQ(f.model->presenceReads, reads);
    EXPECT_TRUE(f.left().presenceIsStale);

    f.moveTo({ 1, 400 });
    ASSERT_TRUE(f.left().isRevealed.get());
    // The baseline is taken again here, so reads caused by the reveal itself are not counted.
    reads = f.model->presenceReads;
    for (int i = 0; i < 30; ++i) f.model->changed.emit();
    f.loop.runUntilIdle();
    // One computation of the three widgets.
    EXPECT_EQ(f.model->presenceReads, reads + 3);
}

TEST(EdgeDockActivity, GoesIdleAFractionOfASecondAfterTheLastReason) {
    VirtualRunLoop loop;
    DetachedDockActivityState state;
    // The first and third flags act as reasons to be active. The second being false ends the
    // activity at once, even with a reason present, as the last step shows.
    state.noteInteraction(true, true, false, false);
    EXPECT_TRUE(state.isActive.get());
    state.noteInteraction(false, true, false, false);
    loop.advance(0.13);
    EXPECT_TRUE(state.isActive.get());
    // A new reason before the end keeps it on, and the count starts again after it.
    state.noteInteraction(false, true, true, false);
    state.noteInteraction(false, true, false, false);
    loop.advance(0.13);
    EXPECT_TRUE(state.isActive.get());
    // The state was still active at 0.13 seconds and is idle at 0.15, counted from the last
    // reason.
    loop.advance(0.02);
    EXPECT_FALSE(state.isActive.get());
    state.noteInteraction(true, true, false, false);
    state.noteInteraction(true, false, false, false);
    EXPECT_FALSE(state.isActive.get());
}

}
}

namespace tarnwick {
namespace {

// Keeps the entries' order, so the comparisons check the sequence of the menu as well as its
// content.
std::vector<std::string> quickActionLabels(const std::optional<std::string>& bundleID, EdgeDockQuickActionContext context) {
    std::vector<std::string> labels;
    for (const auto& entry : edgeDockQuickActionEntries(bundleID, context)) labels.push_back(entry.label);
    return labels;
}

// No app and the launcher itself give no entries. Windows and Quit need a running app, and a
// pinned app offers Unpin in place of Pin.
TEST(EdgeDockQuickActions, EntriesFollowTheAppStateAndTheKeptXcodeActions) {
    using Labels = std::vector<std::string>;
    const std::string app = "org.example.Editor";
    EXPECT_EQ(quickActionLabels(std::nullopt, {}), Labels {});
    EXPECT_EQ(quickActionLabels(std::string(edgeDockLauncherBundleID), { .isRunning = true }), Labels {});
    EXPECT_EQ(quickActionLabels(app, { .isRunning = true }), (Labels { "Open", "Windows", "Pin", "Quit" }));
    EXPECT_EQ(quickActionLabels(app, { .isPinned = true }), (Labels { "Open", "Unpin" }));
    EXPECT_EQ(edgeDockQuickActionEntries(app, { .isPinned = true }).back().symbol, "pin.slash.fill");
    // A running practice removes the pin entry and leaves the others in place.
    EXPECT_EQ(quickActionLabels(app, { .isRunning = true, .practiceIsRunning = true }), (Labels { "Open", "Windows", "Quit" }));
    const std::string xcode = edgeDockXcodeBundleID;
    // For Xcode the enabled actions replace the usual list, so a running Xcode shows neither
    // Windows nor Quit. Pin appears when "open" is among the enabled actions and is missing with
    // "run" and "stop".
    EXPECT_EQ(quickActionLabels(xcode, { .isRunning = true, .enabledXcodeActions = { "run", "stop" } }), (Labels { "Run", "Stop" }));
    EXPECT_EQ(quickActionLabels(xcode, { .isRunning = true, .enabledXcodeActions = { "open" } }), (Labels { "Open", "Pin" }));
    // Relies on Quit being the last entry of a running app, as the label check above established.
    const auto quit = edgeDockQuickActionEntries(app, { .isRunning = true }).back();
    EXPECT_EQ(quit.fixedTint, (std::array { 1.0, 0.3, 0.3 }));
}

}
}
