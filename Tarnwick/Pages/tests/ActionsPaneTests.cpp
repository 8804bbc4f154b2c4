#include <cmath>

#include <gtest/gtest.h>

#include "Tarnwick/Pages/ActionsPaneView.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/Pages/tests/PagesViewFixture.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {
namespace {

using Kind = TileAction::Kind;
using Item = ActionFaceItem;

CombinedMenuLayout twoRows(int controlColumns) {
    CombinedMenuLayout layout(7, 600, 0.5, 52);
    layout.rowCount = 2;
    layout.controlColumns = controlColumns;
    layout.columnWidth = 60;
    return layout;
}

// The built-in pages (0 Actions, 1 Menu, 2 Home): the pane is the Actions page's own.
class ActionsPane : public test::PagesViewFixture {
protected:
    int runs = 0, secondaries = 0;
    std::vector<Tile> edited;
    TileStatus timerStatus = TileStatus::idle();

    ActionsPane() {
        model->pageLibrary = IslandPageLibrary::empty();
        presentation->expandedPage = IslandExpandedPage(0);
    }
    void expand() {
        PagesViewFixture::expand();
        presentation->expandedPage = IslandExpandedPage(0);
        loop.runUntilIdle();
    }
    ActionsPaneView pane(bool embedded = false, std::optional<CombinedMenuLayout> combined = std::nullopt) {
        ActionsPaneView p(model, presentation);
        p.status = [this](const Tile& t) { return t.action.kind == Kind::startTimer ? timerStatus : TileStatus::idle(); };
        p.onRun = [this](const Tile&) { ++runs; };
        p.onSecondary = [this](const Tile&) { ++secondaries; };
        p.onEditTile = [this](const Tile& t) {
            edited.push_back(t);
            presentation->editingHomeActionTileID = t.id;
        };
        p.embedded = embedded || combined;
        if (embedded || combined) p.embeddedHostPage = IslandExpandedPage(0);
        p.combinedLayout = combined;
        return p;
    }
    void useTiles(std::vector<Kind> kinds) {
        std::vector<Tile> tiles;
        for (const auto k : kinds) tiles.push_back(tileOf(k));
        model->tiles = tiles;
    }
    std::unique_ptr<ui::testing::LaidOutView> shown(ActionsPaneView p, Size size = { 640, 130 }) {
        auto view = show(ui::View(std::move(p)).frame(ui::size(size.width, size.height)));
        loop.runUntilIdle();
        return view;
    }
    // The centre of the i-th of n tiles in the one row of the full pane: 640 wide less margins of 16 and an
    // inset of 14, so cells of the 580-point row share it.
    static Point tile(int i, int n) {
        const double rowWidth = 580;
        const double cell = (rowWidth - 10 * (n - 1)) / n;
        return { 16 + 14 + cell * i + 10 * i + cell / 2, 65 };
    }
};

TEST_F(ActionsPane, SlotsAndMetricsInTheThreePlaces) {
    useTiles(std::vector<Kind>(6, Kind::lockScreen));
    EXPECT_EQ(pane().gridMetrics(6), (ActionsPaneView::GridMetrics { 6, 1, 6, 72 }));
    presentation->isEditingHomeActions = true;
    EXPECT_EQ(pane().faceItems().size(), 6u) << "six tiles leave no add slot";
    useTiles(std::vector<Kind>(5, Kind::lockScreen));
    const auto items = pane().faceItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items.back().id, Item::ID::add());
    EXPECT_EQ(pane(true).gridMetrics(6).side, 48);
    EXPECT_EQ(pane(false, twoRows(4)).gridMetrics(7), (ActionsPaneView::GridMetrics { 7, 2, 4, 52 }));
    EXPECT_EQ(actionTileSide(12, false), (ActionTileSide { 12, 2, 6, 72 }));
    EXPECT_DOUBLE_EQ(actionTileSide(40, true).side, (608 - 10 * 19) / 20.0);

    std::vector<Item> seven(7, Item { Item::ID::add(), std::nullopt });
    const auto rows = ActionsPaneView::rows(seven, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size(), 4u);
    EXPECT_EQ(rows[1].size(), 3u);
    EXPECT_TRUE(ActionsPaneView::rows({}, 2).empty());
    EXPECT_FALSE((Item::ID { Item::ID::Kind::tile, Uuid::random() } == Item::ID::add()));
}

TEST_F(ActionsPane, TilesAreDrawnAtTheirSideInEachPlace) {
    useTiles({ Kind::lockScreen, Kind::togglePin, Kind::openFiles, Kind::openPasswords, Kind::openWiFiPanel, Kind::startScreenSaver, Kind::toggleMute });
    std::vector<Tile> six(model->tiles->begin(), model->tiles->begin() + 6);
    model->tiles = six;
    expand();
    const auto sideOf = [&](const ui::testing::LaidOutView& view) {
        return view.frameOf(ui::testing::identifier("tile-face-" + model->tiles->front().id.uuidString())).width();
    };
    EXPECT_EQ(sideOf(*shown(pane())), 72);
    EXPECT_EQ(sideOf(*shown(pane(true))), 48);
    model->tiles = std::vector<Tile>(six.begin(), six.begin() + 3) ;
    presentation->isEditingHomeActions = true;
    auto combined = shown(pane(false, twoRows(4)), { 300, 130 });
    EXPECT_EQ(sideOf(*combined), 52);
}

TEST_F(ActionsPane, ClicksLongPressesAndRightClicksFollowTheHostPageAndTheMode) {
    useTiles({ Kind::lockScreen, Kind::togglePin });
    expand();
    auto view = shown(pane());
    const Point first = tile(0, 2);
    view->click(first);
    EXPECT_EQ(runs, 1);

    view->down(first);
    loop.advance(0.45);
    view->up(first);
    EXPECT_EQ(secondaries, 1) << "the hold opens the secondary action once";
    EXPECT_EQ(runs, 1) << "the release is swallowed";
    view->click(first);
    EXPECT_EQ(runs, 2);

    view->rightClick(first);
    EXPECT_EQ(secondaries, 2);
    presentation->isNotificationCenterOpen = true;
    view->rightClick(first);
    EXPECT_EQ(secondaries, 2) << "left to the other handlers";
    presentation->isNotificationCenterOpen = false;

    presentation->isEditingHomeActions = true;
    loop.runUntilIdle();
    view->rightClick(first);
    EXPECT_EQ(secondaries, 3) << "a right click works in the edit mode too";
    view->click(first);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(edited.size(), 1u) << "a click edits";
    presentation->editingHomeActionTileID = std::nullopt;
    loop.runUntilIdle();
    view->down(first);
    loop.advance(0.5);
    view->up(first);
    EXPECT_EQ(secondaries, 3) << "no long press while editing";

    presentation->isEditingHomeActions = false;
    presentation->expandedPage = IslandExpandedPage(2);
    loop.runUntilIdle();
    view->click(first);
    view->rightClick(first);
    EXPECT_EQ(runs, 2) << "another page shows";
    EXPECT_EQ(secondaries, 3);
}

TEST_F(ActionsPane, ThePressedMarkLastsOneTwelfthOfASecondAfterTheClick) {
    useTiles({ Kind::lockScreen });
    expand();
    auto view = shown(pane());
    const auto scale = [&] {
        // The tile is the one thing drawn scaled; the card behind it is not.
        double smallest = 1;
        const auto recorded = view->record();
        for (const auto& c : recorded.commands())
            if (c.transform.a > 0) smallest = std::min(smallest, c.transform.a);
        return smallest;
    };
    const double rest = scale();
    view->move({ 5, 5 });
    view->click(tile(0, 1));
    loop.advance(0.1);
    EXPECT_LT(scale(), rest * 0.97) << "pressed";
    loop.advance(1);
    EXPECT_NEAR(scale(), rest, 0.01) << "the mark went";
    EXPECT_EQ(runs, 1);
}

TEST_F(ActionsPane, OnlyARunningOrPausedTimerTileFollowsTheClock) {
    useTiles({ Kind::lockScreen, Kind::startTimer, Kind::openFiles });
    expand();
    auto view = shown(pane());
    loop.advance(2);
    const auto updatesAfterATick = [&] {
        const int before = view->root().updateCount();
        model->clock.now = Date { model->clock.now.get().secondsSince1970 + 1 };
        loop.runUntilIdle();
        return view->root().updateCount() - before;
    };
    EXPECT_EQ(updatesAfterATick(), 0) << "an idle grid ignores the clock";
    timerStatus = TileStatus::progress(0.01, false);
    model->objectWillChange.emit();  // the host reports the new status
    loop.advance(2);
    EXPECT_GT(updatesAfterATick(), 0);
    const auto recorded = view->record();
    EXPECT_FALSE(recorded.commands(platform::sim::RecordingCanvas::Kind::stroke).empty()) << "even 1 % draws a stub";
}

TEST_F(ActionsPane, AddingEditingAndLeavingTheModeThroughThePane) {
    useTiles(std::vector<Kind>(5, Kind::openFiles));
    expand();
    presentation->isEditingHomeActions = true;
    auto view = shown(pane());
    view->click(tile(5, 6));
    ASSERT_EQ(model->tiles->size(), 6u);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited.back().label, "Lock") << "the new tile opens in its editor";
    EXPECT_EQ(presentation->editingHomeActionTileID.get(), model->tiles->back().id);

    // The popover's binding writes into the list and drops a write for a tile removed meanwhile.
    const ActionsPaneView p = pane();
    const Tile added = model->tiles->back();
    Tile changed = added;
    changed.tintHex = "#00FF00";
    p.editedTile(added).set(changed);
    EXPECT_EQ(model->tiles->back().tintHex, "#00FF00");
    model->removeTile(added.id);
    p.editedTile(added).set(changed);
    EXPECT_EQ(model->tiles->size(), 5u);
    EXPECT_EQ(p.editedTile(added).get().id, added.id);
    p.editorPresented(added).set(false);
    EXPECT_FALSE(presentation->editingHomeActionTileID.get());
}

TEST_F(ActionsPane, ADragEntersTheModeAndAReorderAfterThePageChangedOnlyResets) {
    useTiles({ Kind::lockScreen, Kind::togglePin, Kind::openFiles });
    expand();
    // The pane embedded on the page that holds the actions section, where editing takes the island.
    const std::int64_t holder = *model->pageID(IslandPageSection::actions, 0);
    presentation->expandedPage = IslandExpandedPage(holder);
    ActionsPaneView embedded = pane();
    embedded.embeddedHostPage = IslandExpandedPage(holder);
    auto view = shown(embedded);
    const auto before = model->tiles.get();
    view->down(tile(0, 3));
    view->drag({ tile(0, 3).x + 10, 65 });
    EXPECT_TRUE(presentation->isEditingHomeActions.get()) << "starting a drag enters the edit mode";
    loop.runUntilIdle();
    // Editing adds the add slot: four cells now share the row.
    view->drag({ tile(1, 4).x + 20, 65 });
    EXPECT_EQ(model->tiles->at(1).id, before[0].id) << "dropped after the second tile";
    view->up({ tile(1, 4).x + 20, 65 });

    ActionsPaneView p = pane();
    p.dragState.get()->draggingTileID = before[2].id;
    presentation->expandedPage = IslandExpandedPage(2);
    const auto now = model->tiles.get();
    p.reorder(before[2].id, before[0].id, true);
    EXPECT_EQ(model->tiles.get(), now);
    EXPECT_FALSE(p.dragState.get()->draggingTileID.get());
}

TEST_F(ActionsPane, TheEditModeCountsOnlyOnTheHostPage) {
    presentation->isEditingHomeActions = true;
    EXPECT_TRUE(pane().isEditingHere());
    ActionsPaneView onHome = pane(true);
    onHome.embeddedHostPage = IslandExpandedPage(2);
    EXPECT_FALSE(onHome.isEditingHere()) << "its own page is not showing";
    presentation->expandedPage = IslandExpandedPage(2);
    EXPECT_FALSE(pane().isEditingHere());
}

}
}
