// The tile view's pointer handling on the Sim: hover, the recovery corner, clicks, the drag threshold, the
// drag out with its preparation and the reorder by half tiles while the tray is arranged.
#include <gtest/gtest.h>

#include "Platform/Sim/SimDragSource.hpp"
#include "Platform/Sim/SimEvents.hpp"
#include "Tarnwick/Files/FilesLocalDrag.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesNativeTileView.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "UI/Gestures.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
namespace mod = ui::modifierFlag;

// Five pinned files A to E, each under a tile view 100 points wide in one row of a Sim panel.
class FilesTiles : public test::FilesPaneFixture {
protected:
    std::shared_ptr<platform::Panel> panel { sim.panels.makePanel({}) };
    std::shared_ptr<FilesNativeAnchorView> anchor { std::make_shared<FilesNativeAnchorView>() };
    std::vector<Uuid> ids;
    std::vector<std::shared_ptr<FilesNativeTileView>> tiles;
    std::vector<bool> hovers;

    FilesTiles() {
        panel->orderFrontRegardless();
        anchor->setWindow(panel);
        session->native().attach(anchor, store, *coordinator, [] {});
        std::vector<fs::path> urls;
        for (const char* n : { "A", "B", "C", "D", "E" }) urls.push_back(s.file(std::string("Items/") + n, n));
        auto adding = store->addFiles(urls);
        EXPECT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
        ids = *adding.result();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto tile = std::make_shared<FilesNativeTileView>();
            tile->setWindow(panel);
            tile->setFrame({ { 10 + 110.0 * double(i), 20 }, { 100, 120 } });
            tile->configure(ids[i], session, store, [this](bool h) { hovers.push_back(h); });
            tiles.push_back(tile);
        }
    }
    static FilesTileMouse at(double x, double y, int clicks = 1, std::uint64_t modifiers = 0) { return { { x, y }, clicks, modifiers }; }
    std::shared_ptr<platform::sim::SimDragSource> drags() const {
        return std::static_pointer_cast<platform::sim::SimDragSource>(platform::DragSource::installed());
    }
    void holdButton(bool down) {
        auto sequence = platform::sim::InputSequence();
        if (down) sequence.press();
        else sequence.release();
        sim.events.play(sequence);
        loop.advance(0);
        loop.runUntilIdle();
    }
    std::string order() const {
        std::string out;
        for (const auto& e : store->entries.get()) out += e.name;
        return out;
    }
};

TEST_F(FilesTiles, HoverIsToldOnALaterTurnOnlyOnChangeAndTheRecoveryCornerLetsPlainClicksThrough) {
    tiles[0]->refreshHover(Point { 50, 50 });
    EXPECT_TRUE(hovers.empty()) << "never from inside the event";
    loop.runUntilIdle();
    tiles[0]->refreshHover(Point { 51, 50 });
    loop.runUntilIdle();
    EXPECT_EQ(hovers, std::vector<bool> { true });
    tiles[0]->mouseExited();
    loop.runUntilIdle();
    EXPECT_EQ(hovers, (std::vector<bool> { true, false }));

    tiles[0]->recoveryArea = { 30, 20 };
    EXPECT_FALSE(tiles[0]->hitTest({ 90, 110 }, false));
    EXPECT_TRUE(tiles[0]->hitTest({ 90, 110 }, true)) << "a right or Control click stays with the tile";
    EXPECT_TRUE(tiles[0]->hitTest({ 60, 110 }, false));
    EXPECT_TRUE(tiles[0]->hitTest({ 90, 90 }, false));
}

TEST_F(FilesTiles, DoubleClicksOpenAFileAndBrowseAFolderAndARightClickShowsTheMenu) {
    tiles[1]->mouseDown(at(50, 50, 1));
    tiles[1]->mouseUp(at(50, 50));
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { ids[1] });
    tiles[1]->mouseDown(at(50, 50, 2));
    ASSERT_TRUE(loop.runUntil([&] { return !sim.workspace.openedURLs().empty(); }, 10));
    EXPECT_NE(sim.workspace.openedURLs()[0].find("/Items/B"), std::string::npos);

    const auto folder = s.folder("Items/Folder");
    s.file("Items/Folder/inside.txt");
    auto adding = store->addFiles({ folder });
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
    const auto folderID = adding.result()->front();
    auto folderTile = std::make_shared<FilesNativeTileView>();
    folderTile->setWindow(panel);
    folderTile->setFrame({ { 10, 150 }, { 100, 120 } });
    folderTile->configure(folderID, session, store, nullptr);
    folderTile->mouseDown(at(50, 50, 2));
    ASSERT_TRUE(loop.runUntil([&] { return store->isShowingFolder() && !store->isBrowsing.get(); }, 10));
    EXPECT_EQ(FilesActivitySession::sourceEntries(*store).size(), 1u);
    EXPECT_EQ(sim.workspace.openedURLs().size(), 1u) << "a folder is shown, not opened";
    auto back = store->navigateBack();
    ASSERT_TRUE(loop.runUntil([&] { return back.isFinished() && !store->isShowingFolder(); }, 10));

    tiles[3]->rightMouseDown(at(10, 10));
    ASSERT_FALSE(sim.menus.popUps().empty());
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { ids[3] });
    EXPECT_FALSE(session->contextMenuID->has_value());
}

TEST_F(FilesTiles, TheThresholdIsFourPointsAndADragOutNeedsTheButtonStillDown) {
    session->applySelection({ { ids[0], ids[2], ids[4] }, ids[0], ids[4] });
    struct Case {
        double dx;
        bool starts;
    };
    for (const auto& c : { Case { 3.9, false }, Case { 4.0, true } }) {
        tiles[2]->mouseDown(at(50, 50));
        EXPECT_EQ(session->selectedIDs->size(), 3u) << "a press on a selected tile keeps the selection";
        tiles[2]->mouseDragged(at(50 + c.dx, 50));
        EXPECT_EQ(tiles[2]->dragPreparing, c.starts) << c.dx;
        EXPECT_EQ(session->preparationMessage.get() == std::optional<std::string>("Preparing drag…"), c.starts) << c.dx;
        if (!c.starts) tiles[2]->mouseUp(at(50 + c.dx, 50));
    }
    // Let go while preparing: nothing is dragged.
    tiles[2]->mouseUp(at(54, 50));
    ASSERT_TRUE(loop.runUntil([&] { return !tiles[2]->dragPreparing; }, 10));
    EXPECT_TRUE(drags()->drags.empty());
    EXPECT_FALSE(session->isDragging.get());
    EXPECT_FALSE(session->preparationMessage->has_value());

    holdButton(true);
    tiles[2]->mouseDown(at(50, 50));
    tiles[2]->mouseDragged(at(60, 50));
    ASSERT_TRUE(loop.runUntil([&] { return !drags()->drags.empty(); }, 10));
    const auto& drag = *drags()->drags.back();
    ASSERT_EQ(drag.items.size(), 3u);
    EXPECT_NE(drag.items[1].fileURL.find("/Items/C"), std::string::npos);
    EXPECT_EQ(drag.items[1].frame, (Rect { { 230 + 60 + 2, 20 + 50 }, { 48, 54 } }));
    EXPECT_FALSE(drag.image.data.empty());
    EXPECT_TRUE(FilesLocalDrag::current().isFrom(*store));
    EXPECT_TRUE(session->keepsIslandOpen.get());
    drags()->end(platform::DragOperation::copy);
    EXPECT_FALSE(session->isDragging.get());
    EXPECT_TRUE(FilesLocalDrag::current().isEmpty());
    holdButton(false);
}

TEST_F(FilesTiles, ReorderTargetsByHalfTileAndEscapeEndsTheReorderWithoutMoving) {
    session->isArrangingTray = true;
    session->applySelection({ { ids[1], ids[3] }, ids[1], ids[3] });
    tiles[1]->mouseDown(at(50, 50));
    tiles[1]->mouseDragged(at(50, 60));
    EXPECT_TRUE(session->isReordering.get());
    struct Case {
        double x;  // in tile B's coordinates
        std::optional<Uuid> target;
        bool accepted;
    };
    // Tile A spans -110..-10 from B, C 110..210, D 220..320, E 330..430.
    const std::vector<Case> cases {
        { -80, ids[0], true },        // left half of A: before A
        { -40, ids[2], true },        // right half of A: before the next unmoved entry, C
        { 250, std::nullopt, false }, // over D, which moves
        { 400, std::nullopt, true },  // right half of E: to the end
        { 105, std::nullopt, false }, // the gap between tiles
    };
    for (const auto& c : cases) {
        tiles[1]->mouseDragged(at(c.x, 60));
        EXPECT_EQ(session->reorderTargetID.get(), c.target) << c.x;
        EXPECT_EQ(tiles[1]->reorderDropAccepted, c.accepted) << c.x;
    }
    tiles[1]->mouseDragged(at(-80, 60));
    tiles[1]->mouseUp(at(-80, 60));
    ASSERT_TRUE(loop.runUntil([&] { return order() == "BDACE"; }, 10)) << order();
    EXPECT_FALSE(session->isDragging.get());

    // Escape during a reorder: the next drag event finishes it and nothing moves.
    session->applySelection({ { ids[0] }, ids[0], ids[0] });
    tiles[0]->mouseDown(at(50, 50));
    tiles[0]->mouseDragged(at(50, 60));
    ASSERT_TRUE(tiles[0]->internalReordering);
    EXPECT_TRUE(session->handleEscape());
    tiles[0]->mouseDragged(at(300, 60));
    EXPECT_FALSE(tiles[0]->internalReordering);
    tiles[0]->mouseUp(at(300, 60));
    loop.runUntilIdle();
    EXPECT_EQ(order(), "BDACE");
}

TEST_F(FilesTiles, ACommandClickThatDeselectsTheOnlyTileStartsNothing) {
    session->applySelection({ { ids[0] }, ids[0], ids[0] });
    tiles[0]->mouseDown(at(50, 50, 1, mod::command));
    EXPECT_TRUE(session->selectedIDs->empty());
    tiles[0]->mouseDragged(at(80, 50));
    EXPECT_FALSE(tiles[0]->dragPreparing);
    EXPECT_FALSE(session->isDragging.get());
}

}
}
