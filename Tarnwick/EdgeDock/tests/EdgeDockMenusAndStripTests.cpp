/*
 * Covers the strip that divides the dock between apps and widgets, the dock's choice menus and the
 * menu beside a tile. Strip pieces, menu sizes, placements and Xcode rows are computed from plain
 * values and compared directly, while the rest runs on a dock in the simulated machine. There an
 * answer is queued with answerNextPopUp() before the menu opens, the loop is run where the dock
 * defers the pop-up, and the recorded pop-ups are read afterwards.
 */
#include <gtest/gtest.h>

#include "Platform/Panels.hpp"
#include "Platform/Sim/SimMenus.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockChoiceMenu.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockMenu.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModeStrip.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"

namespace tarnwick {
namespace {

using test::L;
using W = EdgeDockWidget;
using Kind = EdgeDockModeStrip::PieceKind;
using Piece = EdgeDockModeStrip::Piece;

// The apps take what the fixed pieces leave. With pins and the control, 600 - 136 - 16 - 4 - 28 -
// 14 = 402; without pins the divider goes too, so 500 - 4 - 28 - 14 = 454. In the widget view the
// apps piece stays in the list with length 0, whereas a dock that shows no apps leaves it out and
// starts with the 14 spacer.
TEST(EdgeDockModeStrip, PlacesThePiecesThatFillTheStrip) {
    struct Case {
        const char* name;
        EdgeDockWidgetModeLayout layout;
        std::vector<Piece> expected;
    };
    const Case cases[] = {
        { "apps view with pins and the control",
          { .length = 600, .pinnedContent = 136, .showsControl = true },
          { { Kind::apps, 402 }, { Kind::divider, 16 }, { Kind::widgets, {} }, { Kind::spacer, 4 }, { Kind::control, 28 }, { Kind::spacer, 14 } } },
        { "widget view",
          { .length = 600, .pinnedContent = 136, .showsControl = true, .isExpanded = true },
          { { Kind::apps, 0 }, { Kind::spacer, 14 }, { Kind::widgets, {} }, { Kind::spacer, 4 }, { Kind::control, 28 }, { Kind::spacer, 14 } } },
        { "widgets only, editing",
          { .length = 300, .isExpanded = true, .editingLength = 96, .showsApps = false },
          { { Kind::spacer, 14 }, { Kind::widgets, {} }, { Kind::spacer, 8 }, { Kind::editing, {} }, { Kind::spacer, 14 } } },
        { "recent apps only", { .length = 360 }, { { Kind::apps, 360 } } },
        { "control without pins",
          { .length = 500, .showsControl = true },
          { { Kind::apps, 454 }, { Kind::widgets, {} }, { Kind::spacer, 4 }, { Kind::control, 28 }, { Kind::spacer, 14 } } },
    };
    // A failed case prints its name and the remaining ones still run.
    for (const auto& c : cases) EXPECT_EQ(EdgeDockModeStrip::pieces(c.layout), c.expected) << c.name;
}

// The dot and its hint belong to the apps view, where an unpinned widget is out of sight; once
// expanded, the same activity gives neither. The label names what a press does, the value names
// the view now shown.
TEST(EdgeDockModeStrip, TheControlTellsItsViewAndHiddenActivity) {
    const EdgeDockModeControl apps { .isExpanded = false, .hasHiddenActivity = true };
    EXPECT_TRUE(apps.showsActivityDot());
    EXPECT_EQ(apps.label(), "Show all widgets");
    EXPECT_EQ(apps.hint(), "Activity in an unpinned widget.");
    const EdgeDockModeControl expanded { .isExpanded = true, .hasHiddenActivity = true };
    EXPECT_FALSE(expanded.showsActivityDot());
    EXPECT_EQ(expanded.label(), "Back to apps");
    EXPECT_EQ(expanded.value(), "Widget view");
    EXPECT_EQ(expanded.hint(), "");
}

// A revealed left dock with the default widgets, and the levels its windows had while a menu tracked.
struct MenuDock : test::DockFixture {
    // Gains one entry for each dock window whenever a menu starts tracking, so a test that shows a
    // second menu clears it first.
    std::vector<int> levelsWhileTracking;
    // Declared after the list its handler writes to, and in the derived struct, so it is destroyed
    // before both the list and the simulated machine.
    Cancellable tracking;
    // Touching the screen edge at x = 1 reveals the dock, and moving on to x = 60 leaves the
    // pointer resting on it so that it stays up.
    MenuDock() {
        start();
        moveTo({ 1, 450 });
        moveTo({ 60, 450 });
        tracking = machine.menus.didBeginTracking.connect([this](const std::shared_ptr<platform::Menu>&) {
            for (const auto& w : dock(L).dockWindows()) levelsWhileTracking.push_back(w->level());
        });
    }
    // Needs at least one recorded pop-up, as back() on an empty list is undefined; run the loop
    // before calling it after a dock's menu request.
    std::vector<std::string> lastTitles() const {
        std::vector<std::string> titles;
        for (const auto& item : machine.menus.popUps().back().menu->items()) titles.push_back(item.title);
        return titles;
    }
};

TEST(EdgeDockChoiceMenu, AWidgetMenuRunsTheChosenEntryAboveTheLoweredDocks) {
    MenuDock f;
    auto& dock = f.dock(L);
    ASSERT_TRUE(dock.isRevealed.get());
    const int level = dock.panel()->level();
    // The answer has to be waiting before the loop runs, since the menu opens, is answered and
    // closes within that run.
    f.machine.menus.answerNextPopUp({ .choose = { "Unpin from Apps View" } });
    dock.showWidgetMenu(W::nowPlaying);
    // The request alone opens nothing; the pop-up comes on a later turn of the loop.
    EXPECT_TRUE(f.machine.menus.popUps().empty());
    f.loop.runUntilIdle();
    ASSERT_EQ(f.machine.menus.popUps().size(), 1u);
    EXPECT_EQ(f.lastTitles(), (std::vector<std::string> { "Unpin from Apps View", "Remove Now Playing from Dock", "Edit Widgets\u2026" }));
    // One dock window was up, at level 100 while the menu tracked; the next line checks that the
    // panel has its earlier level again.
    EXPECT_EQ(f.levelsWhileTracking, std::vector<int> { 100 });
    EXPECT_EQ(dock.panel()->level(), level);
    EXPECT_EQ(f.manager->pinnedWidgets.get(), std::set { W::clipboard });

    // Dismissed: nothing runs and the level comes back all the same.
    f.levelsWhileTracking.clear();
    dock.showWidgetMenu(W::clipboard);
    f.loop.runUntilIdle();
    EXPECT_EQ(f.levelsWhileTracking, std::vector<int> { 100 });
    EXPECT_EQ(dock.panel()->level(), level);
    EXPECT_EQ(f.manager->pinnedWidgets.get(), std::set { W::clipboard });
    // A widget that is not in view has no menu.
    dock.showWidgetMenu(W::timer);
    // The timer is listed but not pinned, so the apps view does not show it. Running the loop
    // gives a deferred pop-up the chance to appear, and the count stays at the two from before.
    f.loop.runUntilIdle();
    EXPECT_EQ(f.machine.menus.popUps().size(), 2u);
}

TEST(EdgeDockChoiceMenu, TheAddMenuOffersTheMissingWidgetsOrSaysThatNoneIsMissing) {
    MenuDock f;
    auto& dock = f.dock(L);
    f.machine.menus.answerNextPopUp({ .choose = { "Weather" } });
    dock.showAddWidgetMenu();
    f.loop.runUntilIdle();
    EXPECT_EQ(f.lastTitles(), (std::vector<std::string> { "Next event", "System activity", "Downloads", "Device batteries", "Weather" }));
    // Weather lands before the timer, not at the end, so the dock's order does not depend on when
    // a widget is added.
    EXPECT_EQ(f.manager->widgets.get(), (std::vector { W::nowPlaying, W::clipboard, W::weather, W::timer }));
    // With all offered widgets listed, the menu holds a single disabled line instead of being
    // empty.
    f.manager->setWidgets(offeredDockWidgets());
    dock.showAddWidgetMenu();
    f.loop.runUntilIdle();
    const auto& items = f.machine.menus.popUps().back().menu->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Every widget is in the dock");
    EXPECT_FALSE(items[0].isEnabled);
}

TEST(EdgeDockChoiceMenu, RunsTheChosenClosureOnceAndMarksTheSelection) {
    // Not started: these menus need the simulated machine but no manager, and dock() must not be
    // called here.
    test::DockFixture f;
    int runs = 0;
    f.machine.menus.answerNextPopUp({ .choose = { "B" } });
    // The result is there as soon as the call returns, with no loop run in between. The amounts
    // tell the closures apart: 1 means B ran once, 10 would mean A and 2 a repeated B. C has no
    // closure at all and is disabled.
    showEdgeAppDockChoiceMenu({ { "A", true, [&] { runs += 10; } }, { "B", false, [&] { ++runs; }, "pin" }, { "C", false, nullptr, {}, false } },
                              "", {});
    EXPECT_EQ(runs, 1);
    const auto& items = f.machine.menus.popUps().back().menu->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].state, platform::MenuItem::State::on);
    EXPECT_EQ(items[1].symbolName, "pin");
    EXPECT_FALSE(items[2].isEnabled);
    // An empty list shows the given text as its one row.
    showEdgeAppDockChoiceMenu({}, "No schemes", {});
    EXPECT_EQ(f.machine.menus.popUps().back().menu->items().at(0).title, "No schemes");
    EXPECT_EQ(runs, 1);
}

TEST(EdgeDockTileMenu, HeightWidthAnchorAndPlacementBesideEachDock) {
    // Each item adds 48 to a base of 88, so three give 88 + 144 = 232, and the Xcode part adds 120
    // more.
    EXPECT_EQ(EdgeAppDockMenu::contentHeight(0, false), 88);
    EXPECT_EQ(EdgeAppDockMenu::contentHeight(3, false), 232);
    EXPECT_EQ(EdgeAppDockMenu::contentHeight(3, true), 352);
    EdgeAppDockMenu one { .items = { { "open", "Open", "arrow.up.forward.app" } } };
    // One workspace leaves nothing to choose, so the Xcode part is not shown and the height stays
    // at 88 + 48 = 136.
    one.xcode = EdgeAppDockXcodeContext { .workspaces = { "Only.xcworkspace" } };
    EXPECT_FALSE(one.showsXcodeContext());
    EXPECT_EQ(one.fittingSize(), (Size { 158, 136 }));

    EdgeAppDockMenuPresentation presentation;
    // The position along the edge is held within 0 to 1, so 1.3 becomes 1 here and -0.2 becomes 0
    // below. For the right dock it is the anchor's y, for the bottom dock its x.
    presentation.setAnchor(AppDockEdge::right, 1.3);
    EXPECT_EQ(presentation.anchor.get(), (ui::UnitPoint { 1, 1 }));
    EXPECT_EQ(presentation.hiddenOffset.get(), (Size { 6, 0 }));
    presentation.setAnchor(AppDockEdge::bottom, -0.2);
    EXPECT_EQ(presentation.anchor.get(), (ui::UnitPoint { 0, 1 }));
    EXPECT_EQ(presentation.hiddenOffset.get(), (Size { 0, 6 }));

    struct Case {
        const char* name;
        AppDockEdge edge;
        Rect panel;
        // The side docks use anchor, measured downwards in the panel, and the bottom dock uses
        // anchorX, a screen coordinate; the other one is 0.
        double anchor, anchorX;
        EdgeAppDockMenuPlacement expected;
    };
    const Rect screen(0, 0, 1440, 900);
    const Size menu { 158, 232 };
    // Screen y grows upwards. In the first case the pointer is at 606 - 24 - 100 = 482, so the
    // menu starts at 482 - 116 = 366, and its x is 144 - 24 = 120. In the second the pointer is at
    // 22 and the menu would start at -94; it is held 8 from the screen's edge, and the fraction,
    // counted from the menu's top, moves to 218 / 232 so that it still points at the pointer. On
    // the right, 1440 - 158 - 8 = 1274 is the limit.
    const Case cases[] = {
        { "left, centred on the pointer", AppDockEdge::left, Rect(0, 0, 144, 606), 100, 0, { { 120, 366 }, 0.5 } },
        { "left, held above the screen's foot", AppDockEdge::left, Rect(0, 0, 144, 606), 560, 0, { { 120, 8 }, (8 + 232 - 22) / 232.0 } },
        { "right, to the dock's left", AppDockEdge::right, Rect(1296, 0, 144, 606), 100, 0, { { 1162, 366 }, 0.5 } },
        { "bottom, above the dock", AppDockEdge::bottom, Rect(496, 0, 448, 288), 0, 700, { { 621, 120 }, 0.5 } },
        { "bottom, held off the right edge", AppDockEdge::bottom, Rect(496, 0, 448, 288), 0, 1430, { { 1274, 120 }, 156 / 158.0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(edgeAppDockMenuPlacement(c.edge, menu, c.panel, screen, 1, c.anchor, c.anchorX), c.expected) << c.name;
}

TEST(EdgeDockTileMenu, XcodeRowsOfferTheWorkspacesWithoutTheirExtension) {
    std::vector<std::optional<std::string>> chosen;
    const auto choose = [&](std::optional<std::string> name) { chosen.push_back(name); };
    const auto titles = [](const std::vector<EdgeAppDockChoice>& choices) {
        // A trailing star marks the selected row.
        std::vector<std::string> t;
        for (const auto& c : choices) t.push_back(c.title + (c.isSelected ? "*" : ""));
        return t;
    };
    // A lone workspace gets no row of its own, just the selected "Active".
    EXPECT_EQ(titles(xcodeWorkspaceChoices({ .workspaces = { "MyApp.xcworkspace" } }, choose)), std::vector<std::string> { "Active*" });
    const EdgeAppDockXcodeContext two { .workspaces = { "MyApp.xcworkspace", "Tool.xcodeproj" },
                                        .selectedWorkspace = "MyApp.xcworkspace",
                                        .schemes = { "App", "Tests" },
                                        .activeScheme = "Tests" };
    const auto workspaces = xcodeWorkspaceChoices(two, choose);
    EXPECT_EQ(titles(workspaces), (std::vector<std::string> { "Active", "MyApp*", "Tool" }));
    // The row's title drops the extension, but its action hands over the full name. "Active" hands
    // over nullopt, meaning no particular workspace.
    workspaces[2].action();
    workspaces[0].action();
    EXPECT_EQ(chosen, (std::vector<std::optional<std::string>> { "Tool.xcodeproj", std::nullopt }));
    EXPECT_EQ(titles(xcodeSchemeChoices(two, [](std::string) {})), (std::vector<std::string> { "App", "Tests*" }));
    EXPECT_TRUE(xcodeRunDestinationChoices(two, [](std::string) {}).empty());
}

// Builds a tile for an app. The id is random, so two calls with the same name give different
// tiles; a test that wants the same tile twice has to keep the first.
Tile menuDockApp(const std::string& id) {
    Tile t;
    t.id = Uuid::random();
    t.label = id;
    t.tintHex = "#0A84FF";
    t.action = TileAction::openApp(id);
    t.dynamicRole = TileDynamicRole::app;
    return t;
}

TEST(EdgeDockTileMenu, OpensBesideTheTileFadesOutOnCloseAndNeverShowsWhenClosedAtOnce) {
    MenuDock f;
    auto& dock = f.dock(L);
    const Tile mail = menuDockApp("org.example.Mail");
    // The launcher tile has no menu, so the request is refused.
    EXPECT_FALSE(dock.requestTileMenu(RecentAppsService::launcherTile({ true, false, false })));
    ASSERT_TRUE(dock.requestTileMenu(mail));
    const auto panel = dock.menuPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(dock.isShowingTileMenu.get());
    // Open and Pin, for an app that is not running: 160 high, 208 with its margin, to the dock's right.
    EXPECT_EQ(panel->frame().size, (Size { 158, 208 }));
    // The menu's panel overlaps the dock's by 24, the same inset as in the placement cases.
    EXPECT_EQ(panel->frame().minX(), dock.panel()->frame().maxX() - 24);
    EXPECT_TRUE(panel->isVisible());
    // Asking again for the tile whose menu is open succeeds and keeps the panel.
    ASSERT_TRUE(dock.requestTileMenu(mail));
    EXPECT_EQ(dock.menuPanel(), panel);

    // It springs in on the next turn, then fades out on close.
    f.loop.runUntilIdle();
    // The dock counts the menu as closed at once. The panel lives on in the dismissing list until
    // the fade is over, and lets the mouse through meanwhile.
    dock.closeMenu(true);
    EXPECT_FALSE(dock.isShowingTileMenu.get());
    EXPECT_EQ(dock.dismissingMenuPanels(), std::vector { panel });
    EXPECT_TRUE(panel->ignoresMouseEvents());
    f.loop.advance(0.2);
    EXPECT_TRUE(dock.dismissingMenuPanels().empty());
    EXPECT_FALSE(panel->isVisible());

    // Closed before its first turn: ordered out at once, the delayed show finds nothing to do.
    ASSERT_TRUE(dock.requestTileMenu(mail));
    const auto second = dock.menuPanel();
    dock.closeMenu(true);
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(dock.dismissingMenuPanels().empty());
    // Gives the show still queued for the closed menu its turn; it must not bring the panel back.
    f.loop.runUntilIdle();
    EXPECT_FALSE(second->isVisible());
}

}
}
