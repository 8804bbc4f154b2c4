/*
 * The layout functions are asked for the island's body and for the docks and strips around it, and
 * the answers are compared with rectangles worked out by hand. Coordinates have their origin at
 * the bottom left with y growing upwards, so minY is the island's lower edge. The first rectangle
 * in a result is the island itself and a second one is the dock or strip shown with it. Each test
 * puts the model and the presentation into a state first, since the layout reads both.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Shell/tests/IslandFixture.hpp"

namespace tarnwick {
namespace {

using platform::sim::DisplaySpec;

struct InteractiveRegions : test::IslandFixture {};

TEST_F(InteractiveRegions, TheIslandHangsFromTheNotchCentred) {
    // Plain 1920 × 1080: borrowed notch 200 × 32 at (860, 1048), compact 366 × 36.
    EXPECT_EQ(islandRect(presentation), Rect(960 - 183, 1080 - 36, 366, 36));
    expand();
    // Opened, the island keeps its top edge at 1080 and its centre at 960: 204 is half of 408, and
    // the body reaches down to y = 848.
    EXPECT_EQ(islandRect(presentation), Rect(960 - 204, 1080 - 232, 408, 232));
}

TEST_F(InteractiveRegions, IslandPointUndoesOnlyAPositiveScaleOtherThanOne) {
    expand();
    const Point anchor { 960, 1080 };
    // One changes nothing, zero cannot be divided by, and a negative scale would mirror the point,
    // so all three give the point back as it came.
    for (double s : { 1.0, 0.0, -1.0 }) {
        presentation.geometry.modify([&](NotchGeometry& g) { g.expandedScale = s; });
        EXPECT_EQ(islandPoint({ 1065, 1000 }, presentation), Point(1065, 1000)) << s;
    }
    presentation.geometry.modify([](NotchGeometry& g) { g.expandedScale = 1.05; });
    // Scaling is undone about the middle of the top edge: 105 / 1.05 = 100 to the right and 52.5 /
    // 1.05 = 50 down.
    const Point p = islandPoint({ anchor.x + 105, anchor.y - 52.5 }, presentation);
    EXPECT_DOUBLE_EQ(p.x, anchor.x + 100);
    EXPECT_DOUBLE_EQ(p.y, anchor.y - 50);
    // A communication card is drawn unscaled.
    model.communicationActivity = CommunicationActivity { CallCommunicationState { .callID = "c", .showsVideoPane = false } };
    presentation.showsPopups = true;
    EXPECT_EQ(islandPoint({ 1065, 1000 }, presentation), Point(1065, 1000));
}

TEST_F(InteractiveRegions, ACompactIslandTakesInputOnlyInItsBody) {
    model.recentAppTiles = std::vector { app("com.example.Mail") };
    EXPECT_EQ(interactiveRects(presentation), std::vector { islandRect(presentation) });
}

TEST_F(InteractiveRegions, TheRecentAppsDockSitsUnderTheOpenHomePage) {
    // The dock stands in for the recent apps only on a page that does not list them itself.
    model.recentAppsPlacement = IslandViewModel::RecentAppsPlacement::ownPage;
    expand();
    model.recentAppTiles = std::vector { app(launcherBundleIdentifier) };
    EXPECT_EQ(interactiveRects(presentation).size(), 1u) << "the launcher alone is no recent app";

    model.recentAppTiles = std::vector { app(launcherBundleIdentifier), app("com.example.Mail") };
    const Rect R = islandRect(presentation);
    const auto rects = interactiveRects(presentation);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].size, Size(360, 84));
    EXPECT_DOUBLE_EQ(rects[1].midX(), R.midX());
    // With the island's lower edge at 848 the centre is at 792.4, so the dock spans 750.4 to 834.4
    // and leaves a gap of 13.6.
    EXPECT_DOUBLE_EQ(rects[1].midY(), R.minY() - 55.6);

    // A measured size from the caller wins; with an app menu open the rectangle is as tall as the menu.
    presentation.recentAppsDockActionTile = model.recentAppTiles->back();
    const auto withMenu = interactiveRects(presentation, Size { 360, 160 });
    EXPECT_EQ(withMenu[1], Rect(R.midX() - 180, R.minY() - 7.6 - 160, 360, 160));
}

TEST_F(InteractiveRegions, TheFilesStripNeedsEntriesInTheShownTray) {
    expand();
    presentation.isFilesOpen = true;
    EXPECT_EQ(interactiveRects(presentation).size(), 1u);

    // A non-null marker that is not dereferenced. The null checked below can therefore come only
    // from the hook having been called.
    const FilesPracticeSandbox* asked = reinterpret_cast<const FilesPracticeSandbox*>(1);
    FilesHooks::shownTrayEntryCount = [&](const FilesPracticeSandbox* practice) {
        asked = practice;
        return std::size_t(3);
    };
    const Rect R = islandRect(presentation);
    const auto rects = interactiveRects(presentation);
    ASSERT_EQ(rects.size(), 2u);
    // 54 is a gap of 12 plus the strip's height of 42, and 167 is half its width.
    EXPECT_EQ(rects[1], Rect(R.midX() - 167, R.minY() - 54, 334, 42));
    EXPECT_EQ(asked, nullptr) << "no practice runs: the shared tray";

    // The strip is placed the same distance below the island in a flipped space.
    const Rect flippedIsland { 100, 4, 408, 232 };
    const auto flipped = interactiveRects(presentation, flippedIsland, VerticalDirection::down, std::nullopt, 1);
    // With y growing downwards the island ends at 4 + 232 = 236, and its middle is at 100 + 204 =
    // 304.
    EXPECT_EQ(flipped[1], Rect(304 - 167, 236 + 12, 334, 42));
}

TEST_F(InteractiveRegions, TheSettingsDockGrowsARowWithASecondDisplay) {
    expand();
    presentation.settingsSection = SettingsSection::general;
    const Rect R = islandRect(presentation);
    // The dock's top edge lies this far, 23.5, below the island's top edge.
    const double inset = 32 + 14 - 22.5;
    const auto one = interactiveRects(presentation);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[1], Rect(R.minX() - 4.25 - 58, R.maxY() - inset - 175, 58, 175));

    sim.screens.add(DisplaySpec::external());
    const auto two = interactiveRects(presentation);
    EXPECT_DOUBLE_EQ(two[1].height(), 175 + 39);

    // A screen with little room caps the dock at the content height that fits.
    sim.screens.setDisplays({ DisplaySpec::external({ 1920, 200 }) });
    useDisplay(sim.screens.screens().front());
    expand();
    // The height now comes from the room on a display 200 high, not from the number of rows.
    EXPECT_DOUBLE_EQ(interactiveRects(presentation)[1].height(), presentation.maximumContentHeight());
}

TEST_F(InteractiveRegions, PageActionDockAndWindowShelfFollowTheirRules) {
    expand();
    IslandPageLibrary library;
    for (int id : { 1, 2, 3 }) {
        IslandPage page;
        page.id = id;
        library.pages.push_back(page);
    }
    library.defaultPageID = 1;
    model.pageLibrary = library;
    presentation.expandedPage = 1;
    model.actionDockTiles = std::vector { app("a"), app("b") };
    const Rect R = islandRect(presentation);
    const double inset = 32 + 14 - 22.5;

    presentation.activePrimaryDock = PrimaryDock::pages;
    auto rects = interactiveRects(presentation);
    ASSERT_EQ(rects.size(), 2u);
    // Three pages of 36 each plus 18 and 22 make 148. The dock is 58 wide but starts 54 left of
    // the island, so it reaches 4 under the island's edge.
    EXPECT_EQ(rects[1], Rect(R.minX() - 54, R.maxY() - inset - (3 * 36 + 18 + 22), 58, 148));

    presentation.activePrimaryDock = PrimaryDock::actions;
    rects = interactiveRects(presentation);
    ASSERT_EQ(rects.size(), 2u);
    // Two actions take 72, and 3 and 22 more make 97. The same overlap of 4 applies on the right
    // side.
    EXPECT_EQ(rects[1], Rect(R.maxX() - 4, R.maxY() - inset - (72 + 3 + 22), 58, 97));

    presentation.activePrimaryDock = std::nullopt;
    presentation.activeWindowShelfTile = app("com.example.Mail");
    rects = interactiveRects(presentation);
    ASSERT_EQ(rects.size(), 2u);
    // 97.6 is the height of 84 plus the gap of 13.6 that the recent apps dock has too.
    EXPECT_EQ(rects[1], Rect(R.midX() - 180, R.minY() - 97.6, 360, 84));
}

}
}
