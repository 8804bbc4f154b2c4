#include <gtest/gtest.h>

#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Shell/tests/IslandFixture.hpp"

namespace tarnwick {
namespace {

using platform::sim::DisplaySpec;

// On the plain 1920 × 1080 display: notch 200 × 32, compact 366 × 36, open 408 × 232; the home width O is 704
// and the wide width B is 519. Heights are notch 32 + inset 14 + content + 14.
struct ExpandedIslandSize : test::IslandFixture {
    Size size() { return size(presentation); }
    Size size(IslandPresentation& p) {
        const auto screen = sim.screens.screens().front();
        p.geometry = NotchGeometry(&screen, sim.screens.screens());
        return expandedIslandSize(p, p.geometry.get(), screen.visibleFrame).expandedSize;
    }
    void onlyPage(std::vector<IslandPageSection> sections, int id = 1) {
        IslandPageLibrary library;
        IslandPage page;
        page.id = id;
        page.sections = std::move(sections);
        library.pages = { page };
        library.defaultPageID = id;
        model.pageLibrary = library;
        presentation.expandedPage = id;
    }
    void tiles(int n) {
        std::vector<Tile> list;
        for (int i = 0; i < n; ++i) list.push_back(app("t"));
        model.tiles = list;
    }
};

TEST_F(ExpandedIslandSize, APageWithoutSectionsOpens150OfContent) {
    onlyPage({});
    EXPECT_EQ(size(), Size(704, 32 + 14 + 150 + 14));
}

TEST_F(ExpandedIslandSize, TheTenthTileMakesTwoRowsWithAGap) {
    onlyPage({ IslandPageSection::actions });
    tiles(9);
    EXPECT_DOUBLE_EQ(size().height, 60 + 48 + 18);
    tiles(10);
    EXPECT_DOUBLE_EQ(size().height, 60 + 2 * 48 + 10 + 18);

    // Page 0 uses the larger cells and its own bottom.
    onlyPage({ IslandPageSection::actions }, 0);
    tiles(10);
    EXPECT_DOUBLE_EQ(size().height, 60 + 2 * 72 + 10 + 28 + 8);
}

TEST_F(ExpandedIslandSize, TheDefaultHomeCombinesControlsAndApps) {
    // With no library the home page shows actions, recents and widgets; the first two share one menu of
    // two rows of 72 (the launcher alone is icon only), then the widget ledger of 150 + 4, a gap and a bottom.
    model.glanceWidgetsStacked = false;
    EXPECT_DOUBLE_EQ(size().height, 60 + (8 + 144 + 7 + 2.25) + 12 + 154 + 6);
    EXPECT_DOUBLE_EQ(size().width, 704);
}

TEST_F(ExpandedIslandSize, PanesSetTheirOwnSizes) {
    const struct {
        const char* name;
        std::function<void(IslandPresentation&)> open;
        Size size;
    } cases[] = {
        { "files", [](auto& p) { p.isFilesOpen = true; }, { 716, 60 + 214 } },
        { "passwords", [](auto& p) { p.isPasswordsOpen = true; }, { 460, 60 + 380 } },
        { "page editor", [](auto& p) { p.isPageEditorOpen = true; }, { 560, 60 + 212 } },
        { "notification centre", [](auto& p) { p.isNotificationCenterOpen = true; }, { 440, 60 + 310 } },
        { "window shelf", [](auto& p) { p.activeWindowShelfTile = app("x"); }, { 770, 60 + 204 } },
        { "lane editor", [](auto& p) { p.crownEditorLane = EarPosition::left; }, { 595, 60 + 32 * 5 + 72 + 24 + 6 } },
        { "battery panel", [](auto& p) { p.activeCrownSlot = EarSlot::battery; }, { 560, 60 + 156 } },
        { "clock panel", [](auto& p) { p.activeCrownSlot = EarSlot::time; }, { 519, 60 + 214 } },
        // Wi-Fi uses its measured height, at least 120, and the smaller inset of 8.
        { "wifi panel", [](auto& p) { p.activeCrownSlot = EarSlot::wifi; p.wifiPanelHeight = 80.0; }, { 519, 32 + 8 + 120 + 14 } },
        { "settings", [](auto& p) { p.settingsSection = SettingsSection::general; }, { 600, 60 + 444 } },
    };
    for (const auto& c : cases) {
        IslandPresentation fresh(model);
        c.open(fresh);
        EXPECT_EQ(size(fresh), c.size) << c.name;
    }
}

TEST_F(ExpandedIslandSize, FilesGrowWhenScrolledAndTheScreenCapsTheWidth) {
    presentation.isFilesOpen = true;
    FilesHooks::sessionLayout = [](const FilesActivitySession*) { return FilesHooks::SessionLayout { true, 600 }; };
    EXPECT_DOUBLE_EQ(size().height, 60 + 0.4 * 1080);

    sim.screens.setDisplays({ DisplaySpec::external({ 700, 900 }) });
    EXPECT_DOUBLE_EQ(size().width, 700 - 120);
}

TEST_F(ExpandedIslandSize, ANarrowHomeGivesTheTallPageEditor) {
    sim.screens.setDisplays({ DisplaySpec::external({ 800, 900 }) });
    presentation.isPageEditorOpen = true;
    // Room for docks: 2 × (400 − 180.25) = 439, so the editor is 439 wide and too narrow for the short form.
    EXPECT_EQ(size(), Size(439, 60 + 384));
}

TEST_F(ExpandedIslandSize, ALessonNeverGrowsPastTheVisibleFloor) {
    sim.screens.setDisplays({ DisplaySpec::external({ 1920, 400 }) });
    onlyPage({});
    presentation.navigationLesson = IslandNavigationLesson {};
    // 32 + 14 + 230 + 150 + 14 = 440, capped at 400 − 0 − 48.
    EXPECT_DOUBLE_EQ(size().height, 352);
}

TEST_F(ExpandedIslandSize, QuickActionsUseTheBalancedGrid) {
    // A user's tile of a running Xcode offers eight entries: open, quit, its five actions and edit.
    auto tile = app("com.apple.dt.Xcode");
    model.runningBundleIDs = std::set<std::string> { "com.apple.dt.Xcode" };
    ASSERT_EQ(model.quickActionCount(tile, true), 8);
    tile.hiddenQuickActions = { "open" };
    presentation.activeQuickActionTile = tile;
    // Seven visible in the adaptive grid of width 519: 6 columns fit, so 2 rows.
    EXPECT_EQ(size(), Size(519, 60 + 70 * 2 + 8));
    presentation.isEditingQuickActions = true;
    EXPECT_DOUBLE_EQ(size().height, 60 + 70 * 2 + 8);
}

TEST(EarSlotPanels, TablesOfHeightsAndWidths) {
    using L = IslandViewModel::TileGridLayout;
    EXPECT_EQ(earSlotPanelHeight(EarSlot::pin, L::oneRow), std::nullopt);
    EXPECT_EQ(earSlotPanelHeight(EarSlot::bluetooth, L::oneRow), 250);
    EXPECT_EQ(earSlotPanelHeight(EarSlot::bluetooth, L::twoRows), 276);
    EXPECT_EQ(earSlotPanelHeight(EarSlot::systemStats, L::twoRows), 220);
    EXPECT_EQ(earSlotPanelWidth(EarSlot::date, L::oneRow, 400), 480);
    EXPECT_EQ(earSlotPanelWidth(EarSlot::date, L::oneRow, 519), 519);
    EXPECT_EQ(earSlotPanelWidth(EarSlot::cpu, L::twoRows, 519), 360);
    EXPECT_EQ(earSlotPanelWidth(EarSlot::windows, L::oneRow, 519), std::nullopt);
}

}
}
