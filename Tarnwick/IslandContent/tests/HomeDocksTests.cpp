// The combined menu of controls and apps, the recent apps of the open island, and the docks beside and below
// the island with their callbacks.
#include <algorithm>

#include <gtest/gtest.h>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/IslandContent/CombinedMenuDivider.hpp"
#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Pages/PageNavigationDock.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/Accessibility.hpp"
#include "UI/ScrollView.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace homedockstests {
namespace {

using S = IslandPageSection;
using Page = ContentView::ExpandedPage;
using test::appTile;

// The tests change the shared model and presentation first and then question the view directly, so
// most of them need no layout. Those that depend on frames, gestures or accessibility lay the view
// out and drain the loop before they look.
class HomeDocksTest : public test::ContentViewFixture {
protected:
    // Built before a test body runs, so every tile, page or geometry set later reaches the
    // expectations only because the view reads the model and presentation at the time of the call.
    ContentView v = view();

    // Replaces the whole tile list in one assignment. The index goes into both the identifier and
    // the label, so no two tiles of a list are alike.
    void setTiles(int count) {
        std::vector<Tile> tiles;
        for (int i = 0; i < count; ++i) tiles.push_back(appTile("com.example.t" + std::to_string(i), "T" + std::to_string(i)));
        model->tiles = tiles;
    }
    void setRecents(int count) {
        std::vector<Tile> tiles;
        for (int i = 0; i < count; ++i) tiles.push_back(appTile("com.example.r" + std::to_string(i), "R" + std::to_string(i)));
        // As the recent-apps service draws them: the icon alone.
        for (auto& t : tiles) t.appearance = model->recentsAppearance;
        // Stored after the loop above has changed the appearance. Tiles with labels would make the
        // row heights expected for icons alone come out taller.
        model->recentAppTiles = tiles;
    }
    // Varies page 1 alone. Page 0 keeps the controls and page 2 the widgets, so a test can compare
    // page 1 with a page that has no recent apps.
    void setPages(const std::vector<S>& page1) {
        IslandPageLibrary library;
        library.pages = { IslandPage { .id = 0, .sections = { S::actions } }, IslandPage { .id = 1, .sections = page1 },
                          IslandPage { .id = 2, .sections = { S::widgets } } };
        model->pageLibrary = library;
    }
    // An open island `width` × 300 at `scale`.
    void openIsland(double width, double scale) {
        // The geometry is stored before the island expands, so size and scale are in place when it
        // opens. The size is unscaled: a width of 600 at 1.1 stays 600 here.
        NotchGeometry g = test::notchedGeometry();
        g.expandedSize = { width, 300 };
        g.expandedScale = scale;
        presentation->geometry = g;
        expand();
    }
};

// The combined menu

TEST_F(HomeDocksTest, TheMenuCountsTheAddCellAndTakesItsRowsFromTheAppsDockTiles) {
    // Five tiles and the add cell of the editor make six cells. With six tiles the count stays at
    // six although editing is still on, because the add cell is dropped instead of starting a
    // seventh.
    setTiles(5);
    presentation->isEditingHomeActions = true;
    EXPECT_EQ(v.homeActionCellCount(), 6);
    EXPECT_EQ(v.combinedMenuLayout(600).controlColumns, CombinedMenuLayout(6, 600, 0.5, 90).controlColumns);
    setTiles(6);
    EXPECT_EQ(v.homeActionCellCount(), 6) << "six tiles leave no room to add";
    presentation->isEditingHomeActions = false;

    setRecents(3);
    // The size is asserted first because all_of holds for an empty list, and because the second
    // recent tile is changed further down.
    ASSERT_GE(model->appsDockTiles().size(), 2u);
    ASSERT_TRUE(std::ranges::all_of(model->appsDockTiles(), [](const Tile& t) { return t.isIconOnly(); }));
    EXPECT_DOUBLE_EQ(v.combinedMenuLayout(600).rowHeight, 72) << "icons alone";
    // Works on a copy and stores the whole list again. One tile with a label is enough to raise
    // the row from 72 to 90 for all tiles.
    auto recents = model->recentAppTiles.get();
    recents[1].appearance.showLabel = true;
    model->recentAppTiles = recents;
    EXPECT_DOUBLE_EQ(v.combinedMenuLayout(600).rowHeight, 90) << "one label";
}

// Follows the icon's width from the launcher tile to the divider's offset. The emptiness check
// must come first, since front() on an empty list is undefined.
TEST_F(HomeDocksTest, TheDividersGripFollowsTheLaunchersIcon) {
    ASSERT_FALSE(model->appsDockTiles().empty());
    ASSERT_TRUE(model->appsDockTiles().front().isIconOnly());
    ASSERT_TRUE(model->appsDockTiles().front().dynamicRole);
    // 60 × 1.14 × 0.92 gives 62.928. The factor 1.14 comes with the role, so the next line uses 60
    // × 0.92 = 55.2 for the icon without it.
    EXPECT_NEAR(v.firstAppIconWidth(), 60 * 1.14 * 0.92, 1e-9) << "the launcher's icon alone in the one-row layout, an app's role";
    EXPECT_NEAR(ContentView::combinedMenuDividerOffset(90, 55.2), -1.3, 1e-9) << "the same icon without the role";
    // A width of 0 stands for no icon. Compared with the 55.2 icon, the offset rises by 13.8, from
    // -1.3 to 12.5.
    EXPECT_DOUBLE_EQ(ContentView::combinedMenuDividerOffset(90, 0), 12.5) << "an icon hidden";
    EXPECT_EQ(ContentView::combinedMenuSpaceName(2), "tarnwick.combinedmenu.2");
}

// The second argument tells the two callers apart: true asks for the apps grid, false for the
// wheel of the rail. Both stop for whatever lies over the page, but resizing the menu stops the
// grid alone.
TEST_F(HomeDocksTest, TheAppsGridScrollsOnlyOnTheShownPageWithNothingOverIt) {
    openIsland(640, 1);
    presentation->expandedPage = Page(2);
    EXPECT_TRUE(v.isAppsScrollerLive(2, true));
    EXPECT_FALSE(v.isAppsScrollerLive(1, true)) << "another page";
    // Each entry pairs a name for the failure message with a setter that puts one state on and
    // takes it off again. A new kind of overlay that should stop scrolling can be covered by one
    // more line.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> blockers {
        { "arranging", [&](bool on) { presentation->isArrangingSections = on; } },
        { "a crown panel", [&](bool on) { presentation->activeCrownSlot = on ? std::optional(EarSlot::battery) : std::nullopt; } },
        { "quick actions", [&](bool on) { presentation->activeQuickActionTile = on ? std::optional(appTile("a.b")) : std::nullopt; } },
        { "the window shelf", [&](bool on) { presentation->activeWindowShelfTile = on ? std::optional(appTile("a.b")) : std::nullopt; } },
        { "settings", [&](bool on) { presentation->settingsSection = on ? std::optional(SettingsSection::general) : std::nullopt; } },
        { "notifications", [&](bool on) { presentation->isNotificationCenterOpen = on; } },
        { "the readout editor", [&](bool on) { presentation->crownEditorLane = on ? std::optional(EarPosition::left) : std::nullopt; } },
    };
    // One blocker at a time: if set(false) were left out, the first blocker would keep the answer
    // false and the later ones would pass untested.
    for (const auto& [name, set] : blockers) {
        set(true);
        EXPECT_FALSE(v.isAppsScrollerLive(2, true)) << name;
        EXPECT_FALSE(v.isAppsScrollerLive(2, false)) << name << ", the rail's wheel too";
        set(false);
    }
    // Set after the loop has cleared the blockers. The true answer for the rail two lines down
    // also proves that, since any blocker left on would have made it false.
    presentation->isResizingCombinedMenu = true;
    EXPECT_FALSE(v.isAppsScrollerLive(2, true)) << "resizing";
    EXPECT_TRUE(v.isAppsScrollerLive(2, false)) << "the rail does not care";
}

// Page 1 holds controls and recent apps together, which gives the combined menu with its divider.
// Six tiles on each side fill it before the island opens.
TEST_F(HomeDocksTest, DraggingTheDividerWidensTheControlsAndHoldsTheResizingFlag) {
    setPages({ S::actions, S::recents });
    setTiles(6);
    setRecents(6);
    openIsland(700, 1);
    presentation->expandedPage = Page(1);
    auto laid = laidOut({}, { 900, 500 });
    // Drains the loop and updates the tree, so that the divider is looked up and measured in the
    // settled layout.
    loop.runUntilIdle();
    laid->root().update();
    const auto divider = laid->find(ui::testing::label(CombinedMenuDivider::accessibilityLabelText));
    ASSERT_TRUE(divider);
    // The frame is copied before the press. The drag moves the divider itself, so the pointer
    // positions below are all counted from where it stood at the start.
    const Rect grip = divider->frame();
    const double before = model->combinedMenuControlsFraction.get();
    laid->down({ grip.midX(), grip.midY() });
    // Eight moves of 10 points, ending 80 points to the right, where the button is released.
    for (int dx = 10; dx <= 80; dx += 10) laid->drag({ grip.midX() + dx, grip.midY() });
    // Checked between the last move and the release, the one stretch in which the flag must hold.
    // While it does, the apps grid of the page shown may not scroll.
    EXPECT_TRUE(presentation->isResizingCombinedMenu.get());
    EXPECT_FALSE(v.isAppsScrollerLive(1, true));
    laid->up({ grip.midX() + 80, grip.midY() });
    EXPECT_FALSE(presentation->isResizingCombinedMenu.get());
    // Compares with the fraction read before the press and asks for growth, not an exact value, so
    // the limits of the layout may change without breaking the test.
    EXPECT_GT(model->combinedMenuControlsFraction.get(), before);
}

// Recent apps

TEST_F(HomeDocksTest, TheRecentsSectionIsTheRailOnItsPageAndAGridElsewhere) {
    // The mode is asked for by page id, not taken from the page shown. Page 1 lists the recent
    // apps and gets the rail; page 0 lists the controls and gets the grid.
    setPages({ S::recents });
    setRecents(5);
    EXPECT_TRUE(v.recentsMode(1).rail);
    // The rail takes its tiles from the apps dock list, which also has the launcher, and not from
    // the five recent tiles alone.
    EXPECT_EQ(v.recentsMode(1).tiles.size(), model->appsDockTiles().size());
    EXPECT_EQ(v.recentsMode(1).columns, 6);
    EXPECT_FALSE(v.recentsMode(0).rail) << "page 0 shows no recents";
    EXPECT_EQ(v.recentsMode(0).columns, 5) << "one row, five tiles";
    presentation->isRecentAppsExpanded = true;
    EXPECT_EQ(v.recentsMode(0).columns, 5) << "expanded";
}

// The launcher and three pinned apps make four. In a practice session the pinned apps drop out of
// the count, though the model still holds them, and the launcher is left.
TEST_F(HomeDocksTest, TheRailsFixedTilesAreTheLauncherAndThePinnedAppsOutsideAPractice) {
    model->pinnedAppTiles = std::vector<Tile> { appTile("p.a"), appTile("p.b"), appTile("p.c") };
    EXPECT_EQ(v.recentAppsFixedCount(), 4);
    model->practice = IslandPracticeSession {};
    EXPECT_EQ(v.recentAppsFixedCount(), 1);
}

// Each flag says whether content is hidden beyond that edge, with one point of tolerance. The
// insets count as part of the scrollable width, so the row rests at x = -4 with an inset of 4.
TEST_F(HomeDocksTest, OverflowFlagsAtTheRowsEdges) {
    using E = ContentView::RecentAppsScrollEdges;
    // Offset, content width, container width and the inset on both sides. The height of 80 is the
    // same in every case because the edges are horizontal.
    const auto geometry = [](double x, double content, double container, double inset) {
        return ui::ScrollGeometry { { x, 0 }, { content, 80 }, { container, 80 }, EdgeInsets { 0, inset, 0, inset } };
    };
    struct Case {
        const char* name;
        ui::ScrollGeometry g;
        E expected;
    } cases[] = {
        { "at the start", geometry(-4, 600, 300, 4), { false, true } },
        { "one point in", geometry(-3, 600, 300, 4), { false, true } },
        { "past one point", geometry(-2.5, 600, 300, 4), { true, true } },
        { "fits with its insets", geometry(-4, 292, 300, 4), { false, false } },
        { "at the end", geometry(304, 600, 300, 4), { true, false } },
    };
    // At x = -3 the row has moved -3 + 4 = 1 point, which is still the start; at -2.5 it is 1.5
    // and the first flag goes up. The far end is 600 + 4 - 300 = 304, and 292 + 4 + 4 = 300 just
    // fits.
    for (const auto& c : cases) EXPECT_EQ(ContentView::recentAppsScrollEdges(c.g), c.expected) << c.name;
}

TEST_F(HomeDocksTest, ViewportReportsWriteAndRemoveThePagesFrame) {
    v.recordRecentAppsViewport(Rect(1, 2, 300, 80), 2);
    EXPECT_EQ(presentation->recentAppsScrollFrames.at(Page(2)), Rect(1, 2, 300, 80));
    v.recordRecentAppsViewport(std::nullopt, 2);
    EXPECT_FALSE(presentation->recentAppsScrollFrames.contains(Page(2)));
    // The frame is already gone here. A second report without a frame must be harmless, since the
    // entry to erase may not exist.
    v.recordRecentAppsViewport(std::nullopt, 2);
    v.setRecentAppsScrollEdges({ true, false }, 2);
    EXPECT_EQ(v.recentAppsScrollEdgesByPage.get().at(Page(2)), (ContentView::RecentAppsScrollEdges { true, false }));
}

// Docks beside the island

TEST_F(HomeDocksTest, SideDocksArePlacedFromTheIslandAndTheNotch) {
    // Three pages, because the height of the page dock is worked out from their number below.
    IslandPageLibrary library;
    library.pages = { IslandPage { .id = 0, .sections = { S::actions } }, IslandPage { .id = 1, .sections = { S::recents } },
                      IslandPage { .id = 2, .sections = { S::widgets } } };
    model->pageLibrary = library;
    // Run at both scales because the docks are placed in unscaled points. The panel is 1000 × f
    // wide, so it measures 1000 unscaled each time and the horizontal numbers hold for both.
    for (const double f : { 1.0, 1.1 }) {
        openIsland(600, f);
        const double panel = 1000 * f;
        const Rect R = v.dockIslandRect(panel);
        // The island is centred: (1000 - 600) / 2 = 200. The gap of 4 above it is in screen points
        // and is therefore divided by the scale.
        EXPECT_DOUBLE_EQ(R.minX(), 200) << f;
        EXPECT_DOUBLE_EQ(R.minY(), 4 / f) << f;
        const NotchGeometry& g = presentation->geometry.get();
        // The notch height is scaled and is divided back, while the content inset is used as it
        // is. The lower limit of 0 keeps the docks from starting above the island.
        const double T = std::max(0.0, g.notchRect.height() / f + presentation->expandedContentInset() - 22.5);
        EXPECT_DOUBLE_EQ(v.dockTopOffset(), T);
        const auto page = v.pageNavigationDockPlacement(panel);
        // 200 + 14 - 10 - 58 = 146. With a width of 58 the dock ends at 204, which is the 4 points
        // named in the message.
        EXPECT_DOUBLE_EQ(page.origin.x, 200 + 14 - 10 - 58) << "4 inside the island's left edge";
        EXPECT_DOUBLE_EQ(page.origin.y, 4 / f + T);
        // 36 for each page, 9 between neighbours and 22 around them: 108 + 18 + 22 = 148.
        EXPECT_DOUBLE_EQ(page.height, 36 * 3 + 9 * 2 + 22) << "three pages";
        const auto action = v.actionNavigationDockPlacement(panel);
        // The mirror image on the right: the island ends at 800 and this dock begins at 796, again
        // 4 points inside.
        EXPECT_DOUBLE_EQ(action.origin.x, 800 - 14 + 10);
        EXPECT_DOUBLE_EQ(v.filesActivityDockOrigin(panel).x, 333);
        EXPECT_DOUBLE_EQ(v.recentAppsDockOrigin(panel).x, 320);
        EXPECT_DOUBLE_EQ(v.windowShelfDockOrigin(panel).x, 320);
        // The dock hangs 12 points below the bottom edge, which is the island's top of 4 / f plus
        // its height of 300.
        EXPECT_DOUBLE_EQ(v.filesActivityDockOrigin(panel).y, 4 / f + 300 + 12);
        // Centring 600 in 500 would give -50; the left edge is held at 0 instead.
        EXPECT_DOUBLE_EQ(v.dockIslandRect(500 * f).minX(), 0) << "a panel narrower than the island";
        // Both passes share one presentation, so the panes are closed, the pin toggled and the
        // loop drained before the island is opened at the next scale.
        test::closeEveryPane(*presentation);
        presentation->togglePin();
        loop.runUntilIdle();
    }
}

// Item heights are 36 with 22 around them in each dock, but the gaps differ: 9 between pages, 3
// between actions and between settings sections.
TEST_F(HomeDocksTest, DockHeightsFollowTheirItemCounts) {
    openIsland(600, 1);
    IslandPageLibrary library;
    library.pages = { IslandPage { .id = 2, .sections = { S::widgets } } };
    model->pageLibrary = library;
    EXPECT_DOUBLE_EQ(v.pageNavigationDockPlacement(1000).height, 58) << "one page";
    model->actionDockTiles = std::vector<Tile> {};
    // An empty dock keeps the height of one item, 36 + 22 = 58, instead of shrinking to its
    // padding.
    EXPECT_DOUBLE_EQ(v.actionNavigationDockPlacement(1000).height, 58) << "none counts as one";
    model->actionDockTiles = std::vector<Tile> { appTile("a"), appTile("b"), appTile("c"), appTile("d") };
    // 36 × 4 + 3 × 3 + 22 = 175.
    EXPECT_DOUBLE_EQ(v.actionNavigationDockPlacement(1000).height, 175);
    // The number of settings sections depends on the displays connected to the machine running the
    // test, so the expected height is calculated from it.
    const int sections = int(visibleSettingsSections(ContentView::connectedDisplayCount()).size());
    const double full = 36.0 * sections + 3.0 * (sections - 1) + 22;
    // The full height is expected only where the maximum content height has room for it; the
    // limited case is covered after the island is shrunk.
    if (presentation->maximumContentHeight() >= full) EXPECT_DOUBLE_EQ(v.settingsNavigationDockPlacement(1000).height, full);
    NotchGeometry g = presentation->geometry.get();
    // An island 40 points tall brings the limit into play: the dock gets the smaller of its full
    // height and the maximum content height, with the latter taken as at least 0.
    g.expandedSize.height = 40;
    presentation->geometry = g;
    EXPECT_DOUBLE_EQ(v.settingsNavigationDockPlacement(1000).height, std::min(full, std::max(presentation->maximumContentHeight(), 0.0)));
    EXPECT_LE(v.settingsNavigationDockPlacement(1000).origin.y, v.dockIslandRect(1000).minY() + 40) << "never below the island";
}

// The same laid-out tree is searched before and after the dock is shown, so the entry must appear
// through an update and not through a fresh layout.
TEST_F(HomeDocksTest, ThePageAndActionDocksAnswerAccessibilityOnlyWhileShown) {
    openIsland(600, 1);
    auto laid = laidOut({}, { 1000, 600 });
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_FALSE(ui::accessibilityTree(laid->root()).find("Pages")) << "hidden";
    presentation->showPrimaryDock(PrimaryDock::pages);
    loop.runUntilIdle();
    laid->root().update();
    // Half a second of loop time passes and the tree is updated again before it is read, so the
    // dock's frame is not taken at the moment it starts to appear.
    loop.advance(0.5);
    laid->root().update();
    ASSERT_TRUE(presentation->isPageDockVisible());
    const auto tree = ui::accessibilityTree(laid->root());
    const auto* pages = tree.find("Pages");
    ASSERT_TRUE(pages) << tree.description();
    EXPECT_EQ(pages->children.size(), model->pageIDs().size());
    // The dock overlaps the island's left edge by 4 points, so the bound is the edge plus 14 and
    // not the edge itself.
    EXPECT_LT(pages->frame.maxX(), v.dockIslandRect(1000).minX() + 14) << "left of the island";
}

// The dock publishes tile ids through a preference. The second tile is given the app role, and its
// id must be missing while the first one's is present.
TEST_F(HomeDocksTest, TheRecentAppsDockLabelsItsTilesButNotThoseMadeForAnApplication) {
    setRecents(2);
    auto recents = model->recentAppTiles.get();
    recents[1].dynamicRole = TileDynamicRole::app;
    model->recentAppTiles = recents;
    openIsland(600, 1);
    std::vector<std::string> seen;
    // The dock content is laid out alone, with the Siri context switched on in its environment.
    // The callback replaces the list on each change, so seen holds the latest set of ids.
    ui::testing::LaidOutView laid(v.recentAppsDockContent(std::nullopt).onPreferenceChange<IslandSiriEntitiesKey>(
                                      [&](const std::vector<std::string>& ids) { seen = ids; }),
                                  ui::ProposedSize { 400, 80 }, ui::Environment {}.with<IslandSiriContextEnabledKey>(true), nullptr, &loop.main());
    laid.root().update();
    EXPECT_NE(std::find(seen.begin(), seen.end(), recents[0].id.uuidString()), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), recents[1].id.uuidString()), seen.end());
}

// Docks below the island

TEST_F(HomeDocksTest, DockCallbacksActOnlyWhileTheirDockMayAct) {
    // Page 1 shows the controls alone here. The availability check below has to pass first, or the
    // refusals that follow would not show that the open menu is their cause.
    setRecents(3);
    setPages({ S::actions });
    openIsland(600, 1);
    presentation->expandedPage = Page(1);
    const Tile app = model->recentAppTiles->front();
    ASSERT_TRUE(presentation->isRecentAppsDockAvailable());
    // With an action menu open, both callbacks must refuse: one returns false, the other leaves
    // the shelf without a tile. After the menu is cleared the same call opens the shelf.
    presentation->recentAppsDockActionTile = app;
    EXPECT_FALSE(v.showRecentAppActions(app)) << "a menu is open";
    v.showRecentAppWindows(app);
    EXPECT_FALSE(presentation->activeWindowShelfTile->has_value());
    presentation->recentAppsDockActionTile = std::nullopt;
    v.showRecentAppWindows(app);
    ASSERT_TRUE(presentation->activeWindowShelfTile->has_value());
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->id, app.id);

    // The pane becomes visible through work on the loop, so it has to be drained before the
    // selections are tried.
    loop.runUntilIdle();
    ASSERT_TRUE(presentation->isWindowShelfPaneVisible());
    const auto tiles = v.windowShelfDockTiles(app);
    EXPECT_TRUE(tiles.front().action.opensApplication(launcherBundleIdentifier));
    // The first tile of the shelf dock is the launcher. Selecting it or the current app leaves the
    // shelf on its app; only another app switches it.
    v.windowShelfDockSelect(tiles.front());
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->id, app.id) << "the launcher selects nothing";
    v.windowShelfDockSelect(app);
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->id, app.id) << "the app already shown";
    const Tile other = model->recentAppTiles.get()[1];
    v.windowShelfDockSelect(other);
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->id, other.id);
    // Opening the apps is a separate callback from selecting: given the same launcher tile, it
    // closes the shelf.
    v.windowShelfDockOpenApps(tiles.front());
    EXPECT_FALSE(presentation->activeWindowShelfTile->has_value()) << "the launcher leaves the shelf";
}

// The label is cleared on a copy, so the menu has no app name to add and its accessibility label
// ends after the fixed words.
TEST_F(HomeDocksTest, TheDockMenuIsNamedForItsApp) {
    setRecents(2);
    setPages({ S::actions });
    openIsland(600, 1);
    presentation->expandedPage = Page(1);
    ASSERT_TRUE(presentation->isRecentAppsDockAvailable());
    Tile unnamed = model->recentAppTiles->front();
    unnamed.label.clear();
    presentation->recentAppsDockActionTile = unnamed;
    loop.runUntilIdle();
    auto laid = laidOut({}, { 1000, 600 });
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_TRUE(ui::accessibilityTree(laid->root()).find("App actions for "));
}

// Escape works from the inside out, one step a press: the first ends the rename and leaves Files
// open, the second finds no rename and closes Files.
TEST_F(HomeDocksTest, EscapeInTheFilesDockEndsARenameBeforeItClosesFiles) {
    openIsland(600, 1);
    presentation->openFiles();
    loop.runUntilIdle();
    // Any id will do, because the test looks at whether a rename is set and not at which item it
    // belongs to.
    presentation->filesSession->renameID = Uuid::random();
    v.handleFilesEscape();
    EXPECT_FALSE(presentation->filesSession->renameID->has_value());
    EXPECT_TRUE(presentation->isFilesOpen.get());
    v.handleFilesEscape();
    EXPECT_FALSE(presentation->isFilesOpen.get());
}

}
}  // namespace homedockstests
}
