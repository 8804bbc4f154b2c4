#include <cmath>

#include <gtest/gtest.h>

#include "Tarnwick/Pages/ActionNavigationDock.hpp"
#include "Tarnwick/Pages/HomeActionEditorPane.hpp"
#include "Tarnwick/Pages/tests/PagesViewFixture.hpp"

namespace tarnwick {
namespace {

using Kind = TileAction::Kind;
using ui::testing::label;
using ui::testing::text;

// Rows 39 apart from a centre of 29; the dock 164 wide once expanded.
class ActionDock : public test::PagesViewFixture {
protected:
    int runs = 0;
    TileStatus timerStatus = TileStatus::idle();

    ActionNavigationDock dockView() {
        return ActionNavigationDock { .model = model,
                                      .presentation = presentation,
                                      .dockState = &presentation->actionNavigationDock,
                                      .activityState = &presentation->actionDockActivity,
                                      .height = ActionNavigationDock::hostHeight(std::max<int>(1, int(model->actionDockTiles->size()))
                                                                                 + (presentation->isEditingActionDock.get() ? 2 : 0)),
                                      .status = [this](const Tile& t) { return t.action.kind == Kind::startTimer ? timerStatus : TileStatus::idle(); },
                                      .onRun = [this](const Tile&) { ++runs; } };
    }
    std::unique_ptr<ui::testing::LaidOutView> dock(double factor = 1) {
        auto view = show(ui::View(dockView()), factor);
        loop.advance(1);  // the width reaches 164
        return view;
    }
    void useTiles(std::vector<Kind> kinds) {
        std::vector<Tile> tiles;
        for (const auto k : kinds) tiles.push_back(tileOf(k));
        model->actionDockTiles = tiles;
    }
    void showDock() {
        expand();
        presentation->showPrimaryDock(PrimaryDock::actions);
        loop.runUntilIdle();
        ASSERT_TRUE(presentation->isActionDockVisible());
    }
    static Point row(int i, double factor = 1) { return { 40 * factor, (29 + 39 * i) * factor }; }
    std::vector<Uuid> order() const {
        std::vector<Uuid> ids;
        for (const auto& t : model->actionDockTiles.get()) ids.push_back(t.id);
        return ids;
    }
};

TEST_F(ActionDock, AnEmptyDockAddsAWiFiTileAndOpensItsEditor) {
    model->actionDockTiles = std::vector<Tile> {};
    auto view = dock();
    ASSERT_TRUE(view->find(label("Add Action")));
    EXPECT_FALSE(view->find(label("Done")));
    view->click(label("Add Action"));
    ASSERT_EQ(model->actionDockTiles->size(), 1u);
    EXPECT_EQ(model->actionDockTiles->front().label, "Wi-Fi");
    EXPECT_TRUE(presentation->isEditingActionDock.get());
    EXPECT_EQ(presentation->editingActionDockTileID.get(), model->actionDockTiles->front().id);
}

TEST_F(ActionDock, TheAddRowDimsAndExplainsItselfAtSixTiles) {
    presentation->beginActionDockEditing();
    for (const int count : { 5, 6 }) {
        useTiles(std::vector<Kind>(count, Kind::lockScreen));
        auto view = dock();
        const auto tree = ui::accessibilityTree(view->root());
        EXPECT_NE(tree.description().find(count == 5 ? "\"Add an action\"" : "\"The action dock holds up to six buttons\""), std::string::npos);
        const double opacity = view->get(text("Add Action")).opacity();
        if (count == 5) EXPECT_DOUBLE_EQ(opacity, 0.75);
        else EXPECT_LE(opacity, 0.35) << "0.35, and dimmed again as a disabled button";

        view->click(text("Add Action"));
        EXPECT_EQ(model->actionDockTiles->size(), 6u) << count;
    }
}

TEST_F(ActionDock, AHoldThatStartedRearrangingRunsNothingUntilThePointerLeavesTheTile) {
    useTiles({ Kind::lockScreen, Kind::openFiles, Kind::togglePin });
    showDock();
    auto view = dock();
    view->move(row(0));
    view->down(row(0));
    loop.advance(0.45);
    EXPECT_TRUE(presentation->isEditingActionDock.get());
    view->up(row(0));
    EXPECT_EQ(runs, 0);
    press(*view, ui::keyCode::escape);
    EXPECT_FALSE(presentation->isEditingActionDock.get());
    presentation->showPrimaryDock(PrimaryDock::actions);  // rearranging closed it
    loop.runUntilIdle();
    ASSERT_TRUE(presentation->isActionDockVisible());
    view->click(row(0));
    EXPECT_EQ(runs, 0) << "the pointer never left the tile";
    view->move(row(2));
    view->move(row(0));
    view->click(row(0));
    EXPECT_EQ(runs, 1) << presentation->isActionDockVisible() << presentation->isEditingActionDock.get();
    press(*view, ui::keyCode::escape);
    EXPECT_FALSE(presentation->isEditingActionDock.get()) << "Escape does nothing outside rearranging";

    view->down(row(1));
    loop.advance(0.2);
    view->drag({ 40, 29 + 39 + 12 });
    loop.advance(0.4);
    view->up({ 40, 29 + 39 + 12 });
    EXPECT_FALSE(presentation->isEditingActionDock.get()) << "a hold that wanders 12 points fails";
}

TEST(ActionDockGeometry, TargetIndexRoundsHalvesAwayFromZeroAndClamps) {
    struct Case {
        int count;
        double y;
        std::optional<int> index;
    };
    for (const auto& c : { Case { 3, 48.5, 1 }, { 3, 48.4, 0 }, { 3, 107, 2 }, { 3, 500, 2 }, { 3, -100, 0 }, { 0, 29, std::nullopt },
                           { 3, NAN, std::nullopt }, { 3, INFINITY, std::nullopt } })
        EXPECT_EQ(ActionNavigationDock::targetIndex(c.count, c.y), c.index) << c.count << " " << c.y;
    EXPECT_EQ(ActionNavigationDock::hostHeight(1), 58);
    EXPECT_EQ(ActionNavigationDock::hostHeight(8), 22 + 36 * 8 + 3 * 7);
}

TEST_F(ActionDock, WhileRearrangingAPressOpensTheEditorAndSixPointsDrag) {
    for (const double f : { 1.0, 1.25 }) {
        useTiles({ Kind::lockScreen, Kind::openFiles, Kind::togglePin });
        const auto before = order();
        presentation->beginActionDockEditing();
        auto view = dock(f);
        view->down(row(0, f));
        view->drag({ 40 * f, (29 + 5) * f });
        view->up({ 40 * f, (29 + 5) * f });
        EXPECT_EQ(presentation->editingActionDockTileID.get(), before[0]) << "under 6 points: a click";
        EXPECT_EQ(order(), before);
        presentation->editingActionDockTileID = std::nullopt;

        // Grabbed 10 below its centre, the first tile moves down once its centre reaches 48.5.
        view->down({ 40 * f, 39 * f });
        view->drag({ 40 * f, 46 * f });
        EXPECT_EQ(order(), before);
        view->drag({ 40 * f, 58.5 * f });
        EXPECT_EQ(order(), (std::vector<Uuid> { before[1], before[0], before[2] })) << f;
        view->drag({ 40 * f, 900 * f });
        EXPECT_EQ(order(), (std::vector<Uuid> { before[1], before[2], before[0] }));
        view->up({ 40 * f, 900 * f });
        EXPECT_FALSE(presentation->editingActionDockTileID.get()) << "a drag opens no editor";
        presentation->endActionDockEditing();
        loop.runUntilIdle();
    }
}

TEST_F(ActionDock, RemovingATileClosesOnlyItsOwnEditor) {
    useTiles({ Kind::lockScreen, Kind::openFiles, Kind::togglePin });
    const auto ids = order();
    presentation->beginActionDockEditing();
    presentation->editingActionDockTileID = ids[0];
    auto view = dock();
    sim.menus.answerNextPopUp({ { "Remove from Action Dock" } });
    view->rightClick(row(2));
    loop.runUntilIdle();
    EXPECT_EQ(lastMenu(), (std::vector<std::string> { "Rearrange Action Dock", "Move Up", "-Move Down", "|", "!Remove from Action Dock" }));
    EXPECT_EQ(order(), (std::vector<Uuid> { ids[0], ids[1] }));
    EXPECT_EQ(presentation->editingActionDockTileID.get(), ids[0]) << "another tile's removal";
    view = dock();  // the host's height follows the rows
    // The first row's badge overhangs its top-left corner by 5 points.
    view->click({ 11 + 2.5, 11 + 2.5 });
    loop.runUntilIdle();
    EXPECT_EQ(order(), (std::vector<Uuid> { ids[1] }));
    EXPECT_FALSE(presentation->editingActionDockTileID.get());

    model->actionDockTiles = { tileOf(Kind::lockScreen) };
    view = dock();
    view->rightClick(row(0));
    EXPECT_EQ(lastMenu(), (std::vector<std::string> { "Rearrange Action Dock", "-Move Up", "-Move Down", "|", "!Remove from Action Dock" }));
}

TEST_F(ActionDock, TilesLookSelectedWhileTheirStateIsOn) {
    useTiles({ Kind::toggleLowPowerMode, Kind::togglePin, Kind::startTimer, Kind::lockScreen });
    const auto dockValue = dockView();
    const auto& tiles = model->actionDockTiles.get();
    const auto selected = [&] {
        std::vector<bool> out;
        for (const auto& t : tiles) out.push_back(dockValue.isSelected(t));
        return out;
    };
    EXPECT_EQ(selected(), (std::vector<bool> { false, false, false, false }));
    model->isLowPowerModeEnabled = true;
    presentation->togglePin();
    timerStatus = TileStatus::progress(0.4, true);
    EXPECT_EQ(selected(), (std::vector<bool> { true, true, true, false }));
}

TEST_F(ActionDock, RunningATileKeepsThePrimaryDockAndEntersAPaneItOpened) {
    useTiles({ Kind::lockScreen });
    showDock();
    auto dockValue = dockView();
    dockValue.onRun = [this](const Tile&) { presentation->openNotificationCenter(); };
    auto view = show(ui::View(dockValue));
    view->click(row(0));
    EXPECT_TRUE(presentation->isPrimaryDockRetainedAfterSelection);
    EXPECT_TRUE(presentation->pendingDetachedDockPaneEntry);

    presentation->closePrimaryDock();
    loop.runUntilIdle();
    ASSERT_FALSE(presentation->isActionDockVisible());
    runs = 0;
    auto hidden = dock();
    hidden->click(row(0));
    EXPECT_EQ(runs, 0) << "a dock the island does not show runs nothing";
}

TEST_F(ActionDock, UnpinningFromTheDockLeavesNoPaneToEnterSoLeavingStartsTheCollapseDelay) {
    useTiles({ Kind::togglePin });
    showDock();
    ASSERT_TRUE(presentation->isPinned.get());
    auto dockValue = dockView();
    dockValue.onRun = [this](const Tile&) { presentation->togglePin(); };
    auto view = show(ui::View(dockValue));
    view->click(row(0));
    ASSERT_FALSE(presentation->isPinned.get());
    EXPECT_FALSE(presentation->pendingDetachedDockPaneEntry);
    // The pointer tick with the pointer away from the dock and the island.
    presentation->updatePointerHover(false);
    loop.advance(0.5);
    EXPECT_TRUE(presentation->isExpanded());
    presentation->closePrimaryDock();
    loop.advance(0.4);
    EXPECT_FALSE(presentation->isExpanded()) << "the collapse delay ran from the leaving";
}

TEST_F(ActionDock, TheLessonOutlinesTheFilesTileAtStepFourAndThePinTileAtStepFive) {
    useTiles({ Kind::openFiles, Kind::togglePin });
    const auto dockValue = dockView();
    const auto& tiles = model->actionDockTiles.get();
    for (const auto& [outcomes, files, pin] : { std::tuple { 8, true, false }, { 12, false, true }, { 0, false, false } }) {
        IslandNavigationLesson lesson;
        lesson.outcomes.resize(outcomes, IslandNavigationLesson::Outcome::completed);
        presentation->navigationLesson = outcomes ? std::optional(lesson) : std::nullopt;
        EXPECT_EQ(dockValue.isLessonTarget(tiles[0]), files) << outcomes;
        EXPECT_EQ(dockValue.isLessonTarget(tiles[1]), pin) << outcomes;
    }
}

TEST_F(ActionDock, TheEditorsBindingFollowsTheListAndDropsWritesForARemovedTile) {
    useTiles({ Kind::lockScreen, Kind::openFiles });
    const Tile first = model->actionDockTiles->front();
    const auto dockValue = dockView();
    const auto binding = dockValue.editedTile(first);
    Tile edited = binding.get();
    edited.tintHex = "#FF0000";
    binding.set(edited);
    EXPECT_EQ(model->actionDockTiles->front().tintHex, "#FF0000");
    EXPECT_EQ(binding.get().tintHex, "#FF0000");
    model->removeActionDockTile(first.id);
    EXPECT_EQ(binding.get().id, first.id) << "the captured tile";
    binding.set(edited);
    EXPECT_EQ(model->actionDockTiles->size(), 1u);

    presentation->editingActionDockTileID = first.id;
    dockValue.editorPresented(model->actionDockTiles->front()).set(false);
    EXPECT_EQ(presentation->editingActionDockTileID.get(), first.id) << "another tile's popover";
    dockValue.editorPresented(first).set(true);
    dockValue.editorPresented(first).set(false);
    EXPECT_FALSE(presentation->editingActionDockTileID.get());
}

TEST_F(ActionDock, TheHomeActionEditorWritesTheActionWithItsDefaultsAndKeepsTheTint) {
    Tile tile = tileOf(Kind::lockScreen);
    tile.tintHex = "#123456";
    tile.label = "My lock";
    const ui::Binding<Tile> binding([&] { return tile; }, [&](Tile t) { tile = std::move(t); });
    auto view = show(ui::View(HomeActionEditorPane { binding }));
    loop.runUntilIdle();
    EXPECT_EQ(tile.label, tile.action.defaultLabel()) << "the defaults come back when the editor opens";
    EXPECT_EQ(view->size().width, 460);
    EXPECT_EQ(HomeActionEditorPane::rows().back().size(), 2u);
    const double middle = view->size().width / 2;
    const Rect files = view->frameOf(text(std::string(TileAction::shortLabel(Kind::openFiles))));
    EXPECT_LT(files.maxX(), middle + 10) << "the short last row sits in the middle";

    view->click(text(std::string(TileAction::shortLabel(Kind::openWiFiPanel))));
    loop.runUntilIdle();
    EXPECT_EQ(tile.action.kind, Kind::openWiFiPanel);
    EXPECT_EQ(tile.label, tile.action.defaultLabel());
    EXPECT_EQ(tile.systemImage, "wifi");
    EXPECT_EQ(tile.tintHex, "#123456");
    const Tile before = tile;
    view->click(text(std::string(TileAction::shortLabel(Kind::openWiFiPanel))));
    loop.runUntilIdle();
    EXPECT_EQ(tile, before) << "the chosen card changes nothing";

    Tile timer = tileOf(Kind::startTimer);
    timer.systemImage = "star";
    auto timerView = show(ui::View(HomeActionEditorPane { ui::Binding<Tile>([&] { return timer; }, [&](Tile t) { timer = std::move(t); }) }));
    loop.runUntilIdle();
    EXPECT_EQ(timer.systemImage, std::string(TileAction::defaultSystemImage(Kind::startTimer))) << "its own action's symbol";
}

}
}
