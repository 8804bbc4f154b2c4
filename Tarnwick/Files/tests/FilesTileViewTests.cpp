// The tile view's pointer handling on the Sim: hover, the recovery corner, clicks, the drag threshold, the
// drag out with its preparation and the reorder by half tiles while the tray is arranged; then the same
// over the gallery's tiles through the view layer's hit testing.
#include <algorithm>

#include <gtest/gtest.h>

#include "Platform/Sim/SimDragSource.hpp"
#include "Platform/Sim/SimEvents.hpp"
#include "Platform/Sim/SimMenus.hpp"
#include "Platform/Sim/SimOpenPanels.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesLocalDrag.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesNativeTileView.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/DropDestination.hpp"
#include "UI/Gestures.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
namespace mod = ui::modifierFlag;

// The Sim's drags out and its mouse button, for the tile tests.
class FilesPointerFixture : public test::FilesPaneFixture {
protected:
    // The cast is unchecked, so it is valid only while the installed drag source is the Sim's own.
    std::shared_ptr<platform::sim::SimDragSource> drags() const {
        return std::static_pointer_cast<platform::sim::SimDragSource>(platform::DragSource::installed());
    }
    // The tests hand mouse events to the tiles themselves, so the state of the button is set apart
    // from them here. Tests that expect a drag out to run call this with true before the press and
    // with false at the end, because the button must still be down when the preparation finishes.
    void holdButton(bool down) {
        auto sequence = platform::sim::InputSequence();
        if (down) sequence.press();
        else sequence.release();
        sim.events.play(sequence);
        // The played sequence is delivered before this returns, so the next line of a test already
        // sees the new button state.
        loop.advance(0);
        loop.runUntilIdle();
    }
};

// Five pinned files A to E, each under a tile view 100 points wide in one row of a Sim panel.
class FilesTiles : public FilesPointerFixture {
protected:
    std::shared_ptr<platform::Panel> panel { sim.panels.makePanel({}) };
    std::shared_ptr<FilesNativeAnchorView> anchor { std::make_shared<FilesNativeAnchorView>() };
    std::vector<Uuid> ids;
    std::vector<std::shared_ptr<FilesNativeTileView>> tiles;
    // The five tiles share one hover callback, so this holds their calls in the order they came,
    // whichever tile they came from.
    std::vector<bool> hovers;

    // The files are added through the store and waited for, since the tiles are configured with
    // the ids that the adding returns. The check is an EXPECT because GoogleTest's fatal
    // assertions cannot be used in a constructor.
    FilesTiles() {
        panel->orderFrontRegardless();
        anchor->setWindow(panel);
        session->native().attach(anchor, store, *coordinator, [] {});
        std::vector<fs::path> urls;
        for (const char* n : { "A", "B", "C", "D", "E" }) urls.push_back(s.file(std::string("Items/") + n, n));
        auto adding = store->addFiles(urls);
        EXPECT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
        // The tests take ids[0] to ids[4] to be A to E, so they rely on the result keeping the
        // order in which the files were added.
        ids = *adding.result();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto tile = std::make_shared<FilesNativeTileView>();
            tile->setWindow(panel);
            // Tile i spans x from 10 + 110 * i to 110 + 110 * i in the panel, with a gap of 10
            // points before the next one. C, at index 2, spans 230 to 330.
            tile->setFrame({ { 10 + 110.0 * double(i), 20 }, { 100, 120 } });
            tile->configure(ids[i], session, store, [this](bool h) { hovers.push_back(h); });
            tiles.push_back(tile);
        }
    }
    // The point is in the tile's own coordinates, so x may be negative or above 100 when a drag
    // has left the tile.
    static FilesTileMouse at(double x, double y, int clicks = 1, std::uint64_t modifiers = 0) { return { { x, y }, clicks, modifiers }; }
    // The names are single letters, so the tray's order reads as one word: ABCDE before anything
    // moves.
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
    // Still inside the tile, so this second report changes nothing and must not add a second true.
    tiles[0]->refreshHover(Point { 51, 50 });
    loop.runUntilIdle();
    EXPECT_EQ(hovers, std::vector<bool> { true });
    tiles[0]->mouseExited();
    loop.runUntilIdle();
    EXPECT_EQ(hovers, (std::vector<bool> { true, false }));

    // The four checks fit a corner that starts at x 70 and covers the last 20 of the tile's 120
    // points in y. (90, 110) lies in it, (60, 110) misses it in x and (90, 90) misses it in y.
    tiles[0]->recoveryCorner = { 70, 20 };
    EXPECT_FALSE(tiles[0]->hitTest({ 90, 110 }, false));
    EXPECT_TRUE(tiles[0]->hitTest({ 90, 110 }, true)) << "a right or Control click stays with the tile";
    EXPECT_TRUE(tiles[0]->hitTest({ 60, 110 }, false));
    EXPECT_TRUE(tiles[0]->hitTest({ 90, 90 }, false));
}

TEST_F(FilesTiles, DoubleClicksOpenAFileAndBrowseAFolderAndARightClickShowsTheMenu) {
    tiles[1]->mouseDown(at(50, 50, 1));
    tiles[1]->mouseUp(at(50, 50));
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { ids[1] });
    // The press with a click count of 2 is enough to open the file; no release follows it.
    tiles[1]->mouseDown(at(50, 50, 2));
    ASSERT_TRUE(loop.runUntil([&] { return !sim.workspace.openedURLs().empty(); }, 10));
    EXPECT_NE(sim.workspace.openedURLs()[0].find("/Items/B"), std::string::npos);

    const auto folder = s.folder("Items/Folder");
    // The one file inside gives the folder exactly one entry to show, which tells its listing
    // apart from the tray's.
    s.file("Items/Folder/inside.txt");
    auto adding = store->addFiles({ folder });
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
    const auto folderID = adding.result()->front();
    auto folderTile = std::make_shared<FilesNativeTileView>();
    folderTile->setWindow(panel);
    folderTile->setFrame({ { 10, 150 }, { 100, 120 } });
    folderTile->configure(folderID, session, store, nullptr);
    folderTile->mouseDown(at(50, 50, 2));
    // Both conditions are needed: the folder can count as shown while its contents are still being
    // read, and the size check below needs the finished listing.
    ASSERT_TRUE(loop.runUntil([&] { return store->isShowingFolder() && !store->isBrowsing.get(); }, 10));
    EXPECT_EQ(FilesActivitySession::sourceEntries(*store).size(), 1u);
    EXPECT_EQ(sim.workspace.openedURLs().size(), 1u) << "a folder is shown, not opened";
    // The tray has to be showing again before the right click, as D's tile stands for an entry of
    // the tray.
    auto back = store->navigateBack();
    ASSERT_TRUE(loop.runUntil([&] { return back.isFinished() && !store->isShowingFolder(); }, 10));

    tiles[3]->rightMouseDown(at(10, 10));
    ASSERT_FALSE(sim.menus.popUps().empty());
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { ids[3] });
    // The id of the tile whose menu is open is cleared again by the time rightMouseDown returns.
    EXPECT_FALSE(session->contextMenuID->has_value());
}

TEST_F(FilesTiles, TheThresholdIsFourPointsAndADragOutNeedsTheButtonStillDown) {
    struct Case {
        double dx;
        bool starts;
    };
    // The order of the cases matters. The second one is left without a release, so the tile is
    // still preparing its drag after the loop, and the checks there go on from that state.
    for (const auto& c : { Case { 3.9, false }, Case { 4.0, true } }) {
        // The selection is set again for each case, since the first case ends with C selected
        // alone.
        session->applySelection({ { ids[0], ids[2], ids[4] }, ids[0], ids[4] });
        tiles[2]->mouseDown(at(50, 50));
        EXPECT_EQ(session->selectedIDs->size(), 3u) << "a press on a selected tile keeps the selection";
        tiles[2]->mouseDragged(at(50 + c.dx, 50));
        EXPECT_EQ(tiles[2]->dragPreparing, c.starts) << c.dx;
        EXPECT_EQ(session->preparationMessage.get() == std::optional<std::string>("Preparing drag…"), c.starts) << c.dx;
        if (!c.starts) {
            tiles[2]->mouseUp(at(50 + c.dx, 50));
            EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { ids[2] }) << "released without a drag: a click, which selects it alone";
        }
    }
    EXPECT_EQ(session->selectedIDs->size(), 3u) << "a drag keeps the selection it carries";
    // Let go while preparing: nothing is dragged.
    tiles[2]->mouseUp(at(54, 50));
    // The preparation is left to run to its end, so the empty list of drags below is a result and
    // not just a drag that has yet to start.
    ASSERT_TRUE(loop.runUntil([&] { return !tiles[2]->dragPreparing; }, 10));
    EXPECT_TRUE(drags()->drags.empty());
    EXPECT_FALSE(session->isDragging.get());
    EXPECT_FALSE(session->preparationMessage->has_value());

    // The same gesture as before, now with the Sim's button down, so the finished preparation does
    // lead to a drag.
    holdButton(true);
    tiles[2]->mouseDown(at(50, 50));
    tiles[2]->mouseDragged(at(60, 50));
    ASSERT_TRUE(loop.runUntil([&] { return !drags()->drags.empty(); }, 10));
    const auto& drag = *drags()->drags.back();
    ASSERT_EQ(drag.items.size(), 3u);
    // A, C and E are carried in tray order, which puts C at index 1 although the drag began on its
    // tile.
    EXPECT_NE(drag.items[1].fileURL.find("/Items/C"), std::string::npos);
    // C's tile starts at (230, 20) in the panel and the pointer is at (60, 50) in it, which gives
    // (290, 70). The second item's frame starts 2 points further right, at (292, 70).
    EXPECT_EQ(drag.items[1].frame, (Rect { { 230 + 60 + 2, 20 + 50 }, { 48, 54 } }));
    EXPECT_FALSE(drag.image.data.empty());
    EXPECT_TRUE(FilesLocalDrag::current().isFrom(*store));
    EXPECT_TRUE(session->keepsIslandOpen.get());
    // Ending the drag at the source is what clears the dragging state and the local drag; the tile
    // gets no release here.
    drags()->end(platform::DragOperation::copy);
    EXPECT_FALSE(session->isDragging.get());
    EXPECT_TRUE(FilesLocalDrag::current().isEmpty());
    holdButton(false);
}

TEST_F(FilesTiles, ReorderTargetsByHalfTileAndEscapeEndsTheReorderWithoutMoving) {
    session->isArrangingTray = true;
    session->applySelection({ { ids[1], ids[3] }, ids[1], ids[3] });
    tiles[1]->mouseDown(at(50, 50));
    // The pointer moves straight down by 10 points, so the distance that starts a drag counts y as
    // well as x.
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
    // One gesture runs through the cases without a release, so each drag event has to replace the
    // target and the acceptance left by the one before. An empty target alone is ambiguous: at x
    // 400 it means the end of the tray and is accepted, at x 250 and 105 it is refused.
    for (const auto& c : cases) {
        tiles[1]->mouseDragged(at(c.x, 60));
        EXPECT_EQ(session->reorderTargetID.get(), c.target) << c.x;
        EXPECT_EQ(tiles[1]->reorderDropAccepted, c.accepted) << c.x;
    }
    tiles[1]->mouseDragged(at(-80, 60));
    tiles[1]->mouseUp(at(-80, 60));
    // B and D leave their places and land together before A, in their old order: ABCDE becomes
    // BDACE.
    ASSERT_TRUE(loop.runUntil([&] { return order() == "BDACE"; }, 10)) << order();
    EXPECT_FALSE(session->isDragging.get());

    // Escape during a reorder: the next drag event finishes it and nothing moves.
    session->applySelection({ { ids[0] }, ids[0], ids[0] });
    tiles[0]->mouseDown(at(50, 50));
    tiles[0]->mouseDragged(at(50, 60));
    ASSERT_TRUE(tiles[0]->internalReordering);
    EXPECT_TRUE(session->handleEscape());
    // From A's tile, C spans 220 to 320, so x 300 is in C's right half. Without the Escape this
    // would be a target that moves A, and the unchanged order at the end would not hold.
    tiles[0]->mouseDragged(at(300, 60));
    EXPECT_FALSE(tiles[0]->internalReordering);
    tiles[0]->mouseUp(at(300, 60));
    loop.runUntilIdle();
    EXPECT_EQ(order(), "BDACE");
}

// Torn down while its drag out is being prepared, a tile ends the drag; once the drag runs, only its end does,
// on the session it holds open, even after the tile has gone.
TEST_F(FilesTiles, ATileTornDownEndsItsDragOutOnlyBeforeTheDragRuns) {
    session->applySelection({ { ids[1] }, ids[1], ids[1] });
    std::vector<bool> dragging;
    const auto watching = session->isDragging.sink([&](bool d) { dragging.push_back(d); });
    holdButton(true);
    tiles[1]->mouseDown(at(50, 50));
    tiles[1]->mouseDragged(at(60, 50));
    ASSERT_TRUE(tiles[1]->dragPreparing);
    // No turn of the loop has run since the drag began, so the reset meets a preparation that has
    // not resolved yet.
    tiles[1]->reset();
    EXPECT_FALSE(session->isDragging.get());
    loop.runUntilIdle();
    EXPECT_TRUE(drags()->drags.empty());

    // The reset tile is configured again before it is used for the second half of the test.
    tiles[1]->configure(ids[1], session, store, nullptr);
    // What was recorded so far belongs to the first drag, so it is dropped and the lists below
    // show the second drag alone.
    dragging.clear();
    tiles[1]->mouseDown(at(50, 50));
    tiles[1]->mouseDragged(at(60, 50));
    ASSERT_TRUE(loop.runUntil([&] { return !drags()->drags.empty(); }, 10));
    const std::weak_ptr<FilesNativeTileView> gone = tiles[1];
    // These two calls differ. The first is the tile's own reset, its teardown; the second lets go
    // of the fixture's pointer to it. After both, only the running drag can keep the view alive.
    tiles[1]->reset();
    tiles[1].reset();
    loop.runUntilIdle();
    EXPECT_FALSE(gone.expired()) << "the running drag keeps its view";
    // A single true: neither the teardown nor the dropped pointer ended the drag.
    EXPECT_EQ(dragging, std::vector<bool> { true });
    EXPECT_TRUE(session->keepsIslandOpen.get());
    EXPECT_TRUE(FilesLocalDrag::current().isFrom(*store));
    drags()->end(platform::DragOperation::copy);
    EXPECT_EQ(dragging, (std::vector<bool> { true, false }));
    EXPECT_FALSE(session->keepsIslandOpen.get());
    EXPECT_TRUE(FilesLocalDrag::current().isEmpty());
    // The drag's hold on the view ends with the drag, so the view is freed at this point.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(drags()->drags.size(), 1u) << "the preparation torn down drags nothing, even once it has resolved";
    holdButton(false);
}

TEST_F(FilesTiles, ACommandClickThatDeselectsTheOnlyTileStartsNothing) {
    session->applySelection({ { ids[0] }, ids[0], ids[0] });
    tiles[0]->mouseDown(at(50, 50, 1, mod::command));
    EXPECT_TRUE(session->selectedIDs->empty());
    // 30 points is far beyond the threshold of four, so what stops the drag is the empty selection
    // and not the distance.
    tiles[0]->mouseDragged(at(80, 50));
    EXPECT_FALSE(tiles[0]->dragPreparing);
    EXPECT_FALSE(session->isDragging.get());
}

}
}

namespace tarnwick {
namespace {

namespace q = ui::testing;

// The pane's gallery with each tile under its tile view, driven through the view layer's hit testing.
class FilesGalleryTiles : public FilesPointerFixture {
protected:
    std::shared_ptr<platform::Panel> panel { sim.panels.makePanel({}) };
    std::unique_ptr<q::LaidOutView> pane;
    std::vector<FilesTrayEntry> entries;

    // The pane is taken down first, while the panel, the entries and the base fixture's loop,
    // session and store still exist.
    ~FilesGalleryTiles() override { pane.reset(); }
    // Files named in gone are deleted from disk after the store has taken them in and before the
    // pane is built, so their entries exist but point at nothing. A failed ASSERT in here returns
    // from this helper only, and the calling test goes on.
    void show(const std::vector<std::string>& names, const std::vector<std::string>& gone = {}) {
        std::vector<fs::path> urls;
        for (const auto& n : names) urls.push_back(s.file("Desk/" + n, n));
        auto adding = store->addFiles(urls);
        ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
        for (const auto& n : gone) fs::remove(s.root / "Desk" / n);
        panel->orderFrontRegardless();
        ui::Environment env;
        env.set<IslandLayoutScaleKey>({ 1, 2 });
        pane = std::make_unique<q::LaidOutView>(FilesActivityView { session, store, coordinator.get(), [] {} },
                                                ui::ProposedSize { 680, 214 }, env, nullptr, &loop.main());
        pane->root().setHostPanel(panel);
        loop.runUntilIdle();
        // The loop is drained before the update, so the frames that tests ask for afterwards come
        // from a layout that includes what was pending.
        pane->root().update();
        // A copy taken once. After a reorder an index still means the same entry, not the same
        // place: tile(0) follows a.txt wherever it goes.
        entries = store->entries.get();
    }
    // The frame is looked up on each call through the entry's id, so it is current after a scroll,
    // a move or a new layout.
    Rect tile(std::size_t i) { return pane->frameOf(q::identifier(entries[i].id.uuidString())); }
    // A point well inside the tile, 40 points from its left edge and 30 from its minimum y. dx
    // shifts it sideways, so in(1, 3.9) is 3.9 points from in(1).
    Point in(std::size_t i, double dx = 0) { return { tile(i).minX() + 40 + dx, tile(i).minY() + 30 }; }
    bool send(platform::EventType type, Point p, int clicks = 1, std::uint64_t modifiers = 0) {
        auto e = pane->at(type, p, clicks);
        // The modifiers are put on the event itself, which is where the click is expected to find
        // them.
        e.modifierFlags = modifiers;
        return pane->send(e);
    }
    void click(Point p, int clicks = 1, std::uint64_t modifiers = 0) {
        send(platform::EventType::leftMouseDown, p, clicks, modifiers);
        send(platform::EventType::leftMouseUp, p, clicks, modifiers);
    }
    std::set<Uuid> selected(std::initializer_list<std::size_t> at) const {
        std::set<Uuid> out;
        for (auto i : at) out.insert(entries[i].id);
        return out;
    }
    std::string order() const {
        std::string out;
        for (const auto& e : store->entries.get()) out += e.name.substr(0, 1);
        return out;
    }
};

TEST_F(FilesGalleryTiles, ClicksCarryTheirOwnModifiersADoubleClickOpensAndARightClickShowsTheMenu) {
    show({ "a.txt", "b.txt", "c.txt", "d.txt" });
    click(in(0));
    EXPECT_EQ(session->selectedIDs.get(), selected({ 0 }));
    // The plain click on a.txt set the start of the range, so Shift on c.txt takes in b.txt too.
    click(in(2), 1, mod::shift);
    EXPECT_EQ(session->selectedIDs.get(), selected({ 0, 1, 2 })) << "Shift rides on the click, never read from the keyboard";
    // Command toggles one tile and leaves the rest, here taking b.txt out of the middle.
    click(in(1), 1, mod::command);
    EXPECT_EQ(session->selectedIDs.get(), selected({ 0, 2 }));

    click(in(3));
    // The second press of a double click comes as its own click with a count of 2, after the one
    // with a count of 1.
    click(in(3), 2);
    ASSERT_TRUE(loop.runUntil([&] { return !sim.workspace.openedURLs().empty(); }, 10));
    EXPECT_NE(sim.workspace.openedURLs()[0].find("/Desk/d.txt"), std::string::npos);
    EXPECT_EQ(session->selectedIDs.get(), selected({ 3 }));

    pane->rightClick(in(1));
    ASSERT_EQ(sim.menus.popUps().size(), 1u);
    EXPECT_EQ(session->selectedIDs.get(), selected({ 1 }));
}

TEST_F(FilesGalleryTiles, ADragPastFourPointsDragsTheFilesOutAndWhileArrangingMovesTiles) {
    show({ "a.txt", "b.txt", "c.txt", "d.txt" });
    click(in(0));
    click(in(1), 1, mod::shift);
    holdButton(true);
    // b.txt is part of the selection, so the press keeps both files and the drag carries two
    // items.
    send(platform::EventType::leftMouseDown, in(1));
    send(platform::EventType::leftMouseDragged, in(1, 3.9));
    EXPECT_FALSE(session->isDragging.get());
    send(platform::EventType::leftMouseDragged, in(1, 4.0));
    EXPECT_TRUE(session->isDragging.get());
    ASSERT_TRUE(loop.runUntil([&] { return !drags()->drags.empty(); }, 10));
    const auto& drag = *drags()->drags.back();
    ASSERT_EQ(drag.items.size(), 2u);
    EXPECT_NE(drag.items[0].fileURL.find("/Desk/a.txt"), std::string::npos);
    EXPECT_NE(drag.items[1].fileURL.find("/Desk/b.txt"), std::string::npos);
    drags()->end(platform::DragOperation::copy);
    // The release comes after the drag has already ended, and must not bring the dragging state
    // back.
    send(platform::EventType::leftMouseUp, in(1, 4.0));
    EXPECT_FALSE(session->isDragging.get());
    holdButton(false);

    session->isArrangingTray = true;
    loop.runUntilIdle();
    // Switching to arranging changes the pane, so it is laid out again before more pointer events
    // are sent at its tiles.
    pane->root().update();
    // This takes the selection away from a.txt, so that the press on it below starts on an
    // unselected tile.
    click(in(3));
    send(platform::EventType::leftMouseDown, in(0));  // not selected: the press selects it alone
    EXPECT_EQ(session->selectedIDs.get(), selected({ 0 }));
    const Point rightOfC { tile(2).maxX() - 10, tile(2).midY() };
    // The first move of 20 points starts the reorder; the next one chooses its target.
    send(platform::EventType::leftMouseDragged, in(0, 20));
    send(platform::EventType::leftMouseDragged, rightOfC);
    EXPECT_TRUE(session->isReordering.get());
    EXPECT_EQ(session->reorderTargetID.get(), std::optional<Uuid>(entries[3].id)) << "the right half of C: before D";
    send(platform::EventType::leftMouseUp, rightOfC);
    // a.txt leaves the front and lands before d.txt: abcd becomes bcad.
    ASSERT_TRUE(loop.runUntil([&] { return order() == "bcad"; }, 10)) << order();
    EXPECT_FALSE(session->isReordering.get());
    EXPECT_TRUE(drags()->drags.size() == 1u) << "a move inside the tray drags nothing out";
}

// A drag out of a tile runs on while the pane is laid out again around it: the drag over the pane's own
// highlight, a scroll, another tile hovered, the tile moved to another row. The tile keeps its pointer view,
// the session stays dragging and the island held until the drag ends, and then it ends once.
TEST_F(FilesGalleryTiles, ADragOutRunsOnWhileThePaneIsLaidOutAgainAroundItsTile) {
    show({ "a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt", "i.txt" });
    // Finds the tile view that stands for an entry now, or null. The checks compare plain
    // pointers, so a view replaced by a new one for the same entry is noticed.
    const auto viewOf = [&](const Uuid& id) {
        for (const auto& t : FilesNativeTileView::tilesIn(panel))
            if (t->entryID == id) return t.get();
        return static_cast<FilesNativeTileView*>(nullptr);
    };
    const Uuid dragged = entries[4].id;
    FilesNativeTileView* const view = viewOf(dragged);
    ASSERT_NE(view, nullptr);
    std::vector<bool> dragging;
    // The sink tells its present value at once, which is why the lists below begin with false.
    const auto watching = session->isDragging.sink([&](bool d) { dragging.push_back(d); });
    click(in(4));
    holdButton(true);
    send(platform::EventType::leftMouseDown, in(4));
    send(platform::EventType::leftMouseDragged, in(4, 10));
    ASSERT_TRUE(loop.runUntil([&] { return !drags()->drags.empty(); }, 10));

    // The tray's own drag over the pane: "Already in Pinned" under the pane's highlight.
    ui::DropDestinations over(pane->root());
    platform::DraggingInfo info;
    info.location = in(1);
    // Naming the tile view as the source makes this the pane's own drag coming back over it, not
    // files from elsewhere.
    info.source = view;
    info.urls = std::vector<std::string> { drags()->drags.back()->items[0].fileURL };
    info.itemCount = 1;
    over.draggingEntered(info);
    loop.runUntilIdle();
    ASSERT_TRUE(session->isDropTarget.get());
    EXPECT_EQ(viewOf(dragged), view) << "the pane's highlight";
    pane->wheel(in(0), 0, -60);
    loop.advance(0.5);
    pane->root().update();
    EXPECT_EQ(viewOf(dragged), view) << "a scroll";
    pane->move(in(2));
    loop.runUntilIdle();
    EXPECT_EQ(viewOf(dragged), view) << "another tile hovered";
    std::vector<Uuid> order;
    for (const auto& e : store->entries.get()) order.push_back(e.id);
    // Rotating by two turns abcdefghi into cdefghiab, so e.txt goes from index 4 to index 2.
    std::rotate(order.begin(), order.begin() + 2, order.end());
    auto moving = store->moveEntries(order);
    ASSERT_TRUE(loop.runUntil([&] { return moving.isFinished(); }, 10));
    loop.runUntilIdle();
    pane->root().update();
    EXPECT_EQ(viewOf(dragged), view) << "moved to the first row";
    // One change to true since the start: the highlight, the scroll, the hover and the move
    // reported nothing in between.
    EXPECT_EQ(dragging, (std::vector<bool> { false, true }));
    EXPECT_TRUE(session->keepsIslandOpen.get());

    over.draggingExited(info);
    drags()->end(platform::DragOperation::copy);
    loop.runUntilIdle();
    EXPECT_EQ(dragging, (std::vector<bool> { false, true, false }));
    EXPECT_FALSE(session->keepsIslandOpen.get());
    send(platform::EventType::leftMouseUp, in(2));
    holdButton(false);
}

TEST_F(FilesGalleryTiles, TheRecoveryCornerPassesPlainClicksToItsControlAndKeepsRightClicks) {
    show({ "a.txt", "b.txt" }, { "b.txt" });
    // The store finds out about the deleted file in its own time, so the test waits until the
    // entry counts as missing.
    ASSERT_TRUE(loop.runUntil([&] { return store->entry(entries[1].id)->availability == FilesAvailability::missing; }, 30));
    loop.runUntilIdle();
    pane->root().update();
    // b.txt is the one missing file, so this text belongs to its tile.
    const Rect control = pane->frameOf(q::text("Locate file"));
    const Point corner { control.midX(), control.midY() };
    click(corner);
    ASSERT_EQ(sim.openPanels.panels().size(), 1u) << "the recovery control took the click";
    sim.openPanels.last()->cancel();
    loop.runUntilIdle();
    pane->rightClick(corner);
    EXPECT_EQ(sim.menus.popUps().size(), 1u) << "a right click there stays with the tile";
    EXPECT_EQ(session->selectedIDs.get(), selected({ 1 }));
}

}
}
