/*
 * Exercises the drags that change a dock's length and its division between apps and pinned
 * widgets, the assistive steps that do the same, and the switch between apps and widget view.
 * RevealedDock prepares one dock under the pointer, since a hidden one refuses drags. A drag runs
 * through begin, which tells whether it is accepted, then moves given as pointer positions, then
 * endResize() for both kinds. Lengths are checked both on the dock and under its stored keys,
 * because part of the storing waits for the end.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"

namespace tarnwick {
namespace {

using test::DockFixture;
using test::B;
using test::L;
using End = EdgeAppDockResizeEnd;

// One revealed dock at the given edge and contents, with the pointer resting on it.
struct RevealedDock : DockFixture {
    AppDockEdge edge;
    // The settings come first and the reveal last: changing a dock's contents can replace its
    // panel, and the surface frame depends on the scale.
    RevealedDock(AppDockEdge e, EdgeDockContents contents, double dockScale = 1) : edge(e) {
        auto& manager = start();
        manager.setEnabled(true, edge);
        if (edge != L) manager.setEnabled(false, L);
        manager.setContents(contents, edge);
        manager.setScale(dockScale);
        loop.runUntilIdle();
        reveal();
    }
    void reveal() {
        // Dereferenced unchecked, so the dock must be up, if still hidden, before this is called.
        const auto surface = *dock(edge).dockSurfaceFrame();
        if (edge == B) {
            moveTo({ surface.midX(), 1 });
            moveTo({ surface.midX(), surface.midY() });
        } else {
            moveTo({ 1, surface.midY() });
            moveTo({ surface.midX(), surface.midY() });
        }
    }
    EdgeAppDockController& c() { return dock(edge); }
    // For the left edge and ".length.v2" this gives "tarnwick.edgeAppDock.left.length.v2".
    std::string key(const char* suffix) { return "tarnwick.edgeAppDock." + std::string(rawValue(edge)) + suffix; }
};

TEST(EdgeDockResizing, AHandleDragMovesItsEndWithThePointerAndStoresTheLengthAtTheEnd) {
    struct Case {
        const char* name;
        AppDockEdge edge;
        double scale;
        End end;
        Point move;
        double expected;
    };
    // The length changes by twice the pointer's move, as both ends shift about the centre: 360 + 2
    // * 50 = 460. At scale 1.25 the move counts as 50 / 1.25 = 40, giving 440. The limits are 180
    // below and the screen's side less 64 above, 1440 - 64 = 1376.
    const Case cases[] = {
        { "left, upper handle up", L, 1, End::start, { 0, 50 }, 460 },
        { "left, lower handle up", L, 1, End::end, { 0, 50 }, 260 },
        { "left, upper handle up at 1.25", L, 1.25, End::start, { 0, 50 }, 440 },
        { "bottom, left handle left", B, 1, End::start, { -50, 0 }, 460 },
        { "bottom, right handle right", B, 1, End::end, { 50, 0 }, 460 },
        { "bottom, to the screen's limit", B, 1, End::end, { 900, 0 }, 1376 },
        { "left, down to the least length", L, 1, End::start, { 0, -400 }, 180 },
    };
    for (const auto& c : cases) {
        // Each case starts from no stored length.
        for (const char* e : { "left", "bottom" }) UserDefaults::standard().removeObject("tarnwick.edgeAppDock." + std::string(e) + ".length.v2");
        RevealedDock f(c.edge, EdgeDockContents::recentApps, c.scale);
        auto& dock = f.c();
        ASSERT_TRUE(dock.isRevealed.get()) << c.name;
        // The expected lengths all start from 360, so a leftover stored length has to stop the
        // test here.
        ASSERT_EQ(dock.dockLength.get(), 360) << c.name;
        // Any start will do, because the distance from it is what counts.
        const Point from { 100, 100 };
        ASSERT_TRUE(dock.beginResize(c.end, from)) << c.name;
        EXPECT_FALSE(dock.beginSplit(from)) << c.name;
        dock.dragResize({ from.x + c.move.x, from.y + c.move.y });
        EXPECT_EQ(dock.dockLength.get(), c.expected) << c.name;
        // The drag has changed the dock but stored nothing yet; endResize() does that.
        EXPECT_FALSE(f.defaults.object(f.key(".length.v2"))) << c.name;
        dock.endResize();
        EXPECT_FALSE(dock.isResizing.get()) << c.name;
        EXPECT_EQ(f.defaults.doubleForKey(f.key(".length.v2")), c.expected) << c.name;
    }
}

TEST(EdgeDockResizing, RefusesWhereNoLengthDragBelongsAndStoresNothingForANullDrag) {
    RevealedDock f(L, EdgeDockContents::both);
    auto& dock = f.c();
    // The pinned rail of 136 keeps 360 for the apps, the divider and the control.
    ASSERT_TRUE(dock.beginResize(End::end, { 0, 0 }));
    // Moving the lower end up by 300 would shorten the dock by 600, but it is already at its least
    // length, 360 + 62 + 136 = 558. It ends as it began, so no length is stored.
    dock.dragResize({ 0, 300 });
    EXPECT_EQ(dock.dockLength.get(), 558);
    dock.endResize();
    EXPECT_FALSE(f.defaults.object(f.key(".length.v2")));

    // The widget view has neither a length to drag nor a divider; both begin calls refuse until
    // the apps view is back.
    dock.switchWidgetView(true);
    EXPECT_FALSE(dock.beginResize(End::end, { 0, 0 }));
    EXPECT_FALSE(dock.beginSplit({ 0, 0 }));
    dock.switchWidgetView(false);
    f.manager->setContents(EdgeDockContents::widgets, L);
    EXPECT_FALSE(dock.beginResize(End::end, { 0, 0 }));
    // Without an accepted begin, the move and the end do nothing.
    dock.dragResize({ 0, 300 });
    dock.endResize();
    EXPECT_FALSE(f.defaults.object(f.key(".length.v2")));

    DockFixture hidden;
    hidden.start();
    EXPECT_FALSE(hidden.dock(L).beginResize(End::start, { 0, 0 }));
}

TEST(EdgeDockResizing, TheDividerSharesTheDockBetweenTheAppsAndThePinnedWidgets) {
    RevealedDock f(L, EdgeDockContents::both);
    auto& dock = f.c();
    ASSERT_EQ(dock.dockLength.get(), 558);
    ASSERT_EQ(dock.currentAppsLength(), 360);
    const auto layout = dock.widgetModeLayout();
    EXPECT_EQ(layout.pinnedRailLength(), 136);
    EXPECT_TRUE(layout.showsControl);

    ASSERT_TRUE(dock.beginSplit({ 60, 500 }));
    // The divider drag is under way, so a length drag is refused until it ends.
    EXPECT_FALSE(dock.beginResize(End::start, { 60, 500 }));
    // Down lengthens the apps, which sit above the widgets; the dock keeps its rail.
    dock.dragSplit({ 60, 450 });
    // 50 down gives the apps 2 * 50 more, 460, and the dock 460 + 62 + 136 = 658. The dock's
    // length is stored during the drag, the apps' length not before its end.
    EXPECT_EQ(dock.splitPreferences.vertical, 460);
    EXPECT_EQ(dock.dockLength.get(), 658);
    EXPECT_EQ(f.defaults.doubleForKey(f.key(".length.v2")), 658);
    EXPECT_FALSE(f.defaults.object(f.key(".appLength.v2")));
    // The screen's 836 leave the apps at most 836 - 62 - 136.
    dock.dragSplit({ 60, -500 });
    EXPECT_EQ(dock.splitPreferences.vertical, 638);
    EXPECT_EQ(dock.dockLength.get(), 836);
    // Moves are measured from the start at y = 500, not from the last position: 400 up stops at
    // the least apps length of 360, and the 480 below is 20 down from the start, so 360 + 40 =
    // 400.
    dock.dragSplit({ 60, 900 });
    EXPECT_EQ(dock.splitPreferences.vertical, 360);
    EXPECT_EQ(dock.dockLength.get(), 558);
    dock.dragSplit({ 60, 480 });
    dock.endResize();
    EXPECT_EQ(f.defaults.doubleForKey(f.key(".appLength.v2")), 400);
    EXPECT_EQ(EdgeDockSplitPreferences::load(f.defaults, "left").vertical, 400);

    // The assistive steps go by 20 and stop at the screen's limit.
    dock.adjustAppsLength(20);
    EXPECT_EQ(f.defaults.doubleForKey(f.key(".appLength.v2")), 420);
    EXPECT_EQ(dock.dockLength.get(), 618);
    // Puts the dock at the screen's limit and then clears the stored length, so that a step which
    // changes nothing can be seen to write nothing.
    dock.applyDockLength(836);
    dock.saveDockLength(true);
    f.defaults.removeObject(f.key(".length.v2"));
    dock.adjustDockLength(20);
    EXPECT_EQ(dock.dockLength.get(), 836);
    EXPECT_FALSE(f.defaults.object(f.key(".length.v2")));
    dock.adjustDockLength(-20);
    EXPECT_EQ(f.defaults.doubleForKey(f.key(".length.v2")), 816);

    f.manager->setWidgetPinned(EdgeDockWidget::nowPlaying, false);
    f.manager->setWidgetPinned(EdgeDockWidget::clipboard, false);
    // With no pinned widget left there is nothing for a divider to share.
    EXPECT_FALSE(dock.beginSplit({ 60, 500 }));
}

TEST(EdgeDockResizing, TheModeControlAndTheBackCommandSwitchTheView) {
    RevealedDock f(L, EdgeDockContents::both);
    auto& dock = f.c();
    dock.toggleWidgetView();
    EXPECT_TRUE(dock.isShowingAllWidgets.get());
    const auto expanded = dock.widgetModeLayout();
    EXPECT_TRUE(expanded.isExpanded);
    // The layout keeps the apps view's length while expanded, although the apps themselves now get
    // 0.
    EXPECT_EQ(expanded.appsViewLength, dock.dockBaseLength());
    EXPECT_EQ(expanded.appsLength(), 0);
    dock.beginWidgetEditing();
    ASSERT_TRUE(dock.isEditingWidgets.get());
    // Back undoes one layer at a time: first the editing, then the widget view.
    dock.handleBackCommand();
    EXPECT_FALSE(dock.isEditingWidgets.get());
    EXPECT_TRUE(dock.isShowingAllWidgets.get());
    dock.handleBackCommand();
    EXPECT_FALSE(dock.isShowingAllWidgets.get());

    f.manager->setContents(EdgeDockContents::widgets, L);
    // A dock with widgets alone has no apps view to switch to, so the toggle is ignored. Its
    // layout counts as expanded even though isShowingAllWidgets stays false.
    dock.toggleWidgetView();
    EXPECT_FALSE(dock.isShowingAllWidgets.get());
    const auto widgetsOnly = dock.widgetModeLayout();
    EXPECT_TRUE(widgetsOnly.isExpanded);
    EXPECT_FALSE(widgetsOnly.showsApps);
    EXPECT_FALSE(widgetsOnly.showsControl);
}

}
}
