// The file menu's items by the tray's state and what choosing them does, and files dropped into the tray
// through the pane's and the tiles' drop delegate, on the Sim and the virtual clock.
#include <gtest/gtest.h>

#include "Foundation/Url.hpp"
#include "Platform/Sim/SimMenus.hpp"
#include "Tarnwick/Files/FilesDropDelegate.hpp"
#include "Tarnwick/Files/FilesLocalDrag.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::sim::MenuAnswer;

// Adds a window to the pane fixture: the anchor sits in a panel that is in front and is attached
// to the session's native interaction together with the store and coordinator. The menu tests read
// and change the level of this panel.
class FilesTrayFixture : public test::FilesPaneFixture {
protected:
    std::shared_ptr<platform::Panel> panel { sim.panels.makePanel({}) };
    std::shared_ptr<FilesNativeAnchorView> anchor { std::make_shared<FilesNativeAnchorView>() };

    FilesTrayFixture() {
        panel->orderFrontRegardless();
        anchor->setWindow(panel);
        session->native().attach(anchor, store, *coordinator, [] {});
    }
    // Writes one file per name, with the name as its content, and waits until the tray has taken
    // them all. Tests index the returned ids in the order of the names.
    std::vector<Uuid> pin(std::vector<std::string> names) {
        std::vector<fs::path> urls;
        for (const auto& n : names) urls.push_back(s.file("Items/" + n, n));
        auto adding = store->addFiles(urls);
        EXPECT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
        return *adding.result();
    }
    // The set loses the order of the ids, so the first and last are taken from the vector. With no
    // ids both stay empty, since front() and back() on an empty vector are undefined.
    void select(const std::vector<Uuid>& ids) {
        session->applySelection({ { ids.begin(), ids.end() }, ids.empty() ? std::nullopt : std::optional<Uuid>(ids.front()),
                                  ids.empty() ? std::nullopt : std::optional<Uuid>(ids.back()) });
    }
    // The menu's items as "title" for enabled and "(title)" for disabled ones, "|" between groups.
    std::string menu() {
        std::string out;
        // Built anew on each call, so the text reflects the selection, source and running
        // operation at that moment.
        const auto built = session->native().makeFileMenu(store, *coordinator);
        for (const auto& item : built->items()) {
            if (!out.empty()) out += ' ';
            if (item.isSeparator) out += '|';
            else out += item.isEnabled ? item.title : "(" + item.title + ")";
        }
        return out;
    }
    // A folder added as a source and shown, as the sources menu does; showing a folder that is not a source
    // changes nothing.
    void showFolder(const fs::path& folder) {
        // The folder is passed both in the list of sources and as the active one. The change can
        // finish before the listing does, so the wait also covers isBrowsing.
        auto showing = store->applySourceChange(FilesSourceList { { folder }, FilesSource::folder(folder) });
        ASSERT_TRUE(loop.runUntil([&] { return showing.isFinished() && !store->isBrowsing.get(); }, 10));
    }
};

using FilesMenus = FilesTrayFixture;

TEST_F(FilesMenus, ItemsFollowTheSelectionTheSourceAndARunningOperation) {
    const auto ids = pin({ "a.txt", "b.txt", "c.txt" });
    // With nothing selected the items that act on files are disabled, while the two that act on
    // the whole tray stay enabled. Locate… is left out altogether, not greyed.
    EXPECT_EQ(menu(), "(Open) (Open With…) (Quick Look) | (Show in File Manager) (Copy as File Path) (Share…) (Rename…) | "
                      "(Copy To…) (Move To…) | (Remove from Tray) Refresh Availability Rearrange Tray");
    select({ ids[0] });
    EXPECT_EQ(menu(), "Open Open With… Quick Look | Show in File Manager Copy as File Path Share… Rename… | "
                      "Copy To… Move To… Locate… | Remove from Tray Refresh Availability Rearrange Tray");
    select({ ids[0], ids[1] });
    // A second file disables Rename… and removes Locate…, which both work on a single entry.
    EXPECT_EQ(menu(), "Open Open With… Quick Look | Show in File Manager Copy as File Path Share… (Rename…) | "
                      "Copy To… Move To… | Remove from Tray Refresh Availability Rearrange Tray");
    session->isArrangingTray = true;
    EXPECT_NE(menu().find("Finish Rearranging"), std::string::npos);
    session->isArrangingTray = false;

    select({ ids[0] });
    // The transfer copies the third file while the first is selected, so the greyed items follow
    // from the coordinator being busy, not from the selected file being in use. Opening,
    // previewing, sharing and copying the path stay available.
    ASSERT_TRUE(coordinator->startTransfer(FilesOperationKind::copy, { ids[2] }, s.folder("Out"), std::nullopt, store));
    EXPECT_EQ(menu(), "Open Open With… Quick Look | Show in File Manager Copy as File Path Share… (Rename…) | "
                      "(Copy To…) (Move To…) (Locate…) | (Remove from Tray) Refresh Availability (Rearrange Tray)");
    // The transfer has to end first, or the folder's menu below would still show the disabling of
    // a running operation.
    ASSERT_TRUE(loop.runUntil([&] { return !coordinator->isBusy(); }, 20));

    s.file("Shown/x.txt", "x");
    showFolder(s.root / "Shown");
    ASSERT_TRUE(loop.runUntil([&] { return FilesActivitySession::sourceEntries(*store).size() == 1; }, 10)) << "the folder's one file";
    const auto shown = FilesActivitySession::sourceEntries(*store);
    select({ shown[0].id });
    // Entries of a shown folder are not tray references: they can be pinned but not removed, and
    // the items for locating and rearranging are absent.
    EXPECT_EQ(menu(), "Open Open With… Quick Look | Show in File Manager Copy as File Path Share… Pin to Pinned (Rename…) | "
                      "(Copy To…) (Move To…) | (Remove from Tray) Refresh Availability");
}

TEST_F(FilesMenus, AChosenItemClosesTheMenusAndRunsAndTheLevelComesBackOnlyFromAbove100) {
    const auto ids = pin({ "a.txt", "b.txt" });
    struct Case {
        int level, during, after;
    };
    // A panel at 3 stays at 3 throughout. One at 120 goes down to 100 while the menu tracks and
    // returns to 120 afterwards.
    for (const auto& c : { Case { 3, 3, 3 }, Case { 120, 100, 120 } }) {
        panel->setLevel(c.level);
        // Stays -1 if no menu begins tracking, which fails the check below instead of passing
        // unnoticed.
        int seen = -1;
        auto token = sim.menus.didBeginTracking.connect([&](const std::shared_ptr<platform::Menu>&) { seen = panel->level(); });
        session->native().showContextMenu(ids[1], *store);
        EXPECT_EQ(seen, c.during) << c.level;
        EXPECT_EQ(panel->level(), c.after) << c.level;
        EXPECT_FALSE(session->contextMenuID->has_value()) << "cleared after the menu closed";
    }
    // No test code selected anything, so it was the context menu that made its tile the selection.
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { ids[1] });

    // The answer must be queued first, because showContextMenu returns only after the menu has
    // closed and the chosen item has run.
    sim.menus.answerNextPopUp(MenuAnswer { { "Copy as File Path" } });
    session->native().showContextMenu(ids[0], *store);
    EXPECT_EQ(sim.pasteboard.string(), std::optional<std::string>((s.root / "Items/a.txt").string()));
    EXPECT_FALSE(session->keepsIslandOpen.get());

    sim.menus.answerNextPopUp(MenuAnswer { { "Rearrange Tray" } });
    session->native().showMoreMenu(store, *coordinator);
    EXPECT_TRUE(session->isArrangingTray.get());
    EXPECT_FALSE(session->showsMore.get());

    // A menu asked for a tile that is not the context menu's does not show.
    const auto before = sim.menus.popUps().size();
    // The context menu's id was cleared when the last menu closed, so this tile no longer matches
    // it.
    session->native().popUpFileMenu(ids[1], store);
    EXPECT_EQ(sim.menus.popUps().size(), before);
}

TEST_F(FilesMenus, PinningFromAShownFolderSwitchesToPinnedWithTheFilesSelected) {
    pin({ "old.txt" });
    s.file("Shown/x.txt", "x");
    s.file("Shown/y.txt", "y");
    showFolder(s.root / "Shown");
    std::vector<Uuid> shownIDs;
    for (const auto& e : FilesActivitySession::sourceEntries(*store)) shownIDs.push_back(e.id);
    select(shownIDs);
    sim.menus.answerNextPopUp(MenuAnswer { { "Pin to Pinned" } });
    session->native().showMoreMenu(store, *coordinator);
    // Pinning goes on after the menu has closed, and the message marks its end. The one old file
    // and the two new ones make the three entries below.
    ASSERT_TRUE(loop.runUntil([&] { return session->dropMessage.get() == std::optional<std::string>("Added 2 items to Pinned"); }, 10));
    EXPECT_FALSE(store->isShowingFolder());
    EXPECT_EQ(store->entries->size(), 3u);
    EXPECT_EQ(session->selectedIDs->size(), 2u);
    // New entries go to the end of the tray, and the focus lands on the last of them.
    EXPECT_EQ(session->focusedID.get(), store->entries->back().id);
    loop.advance(filesDropMessageLifetime);
    loop.runUntilIdle();
    EXPECT_FALSE(session->dropMessage->has_value());
}

// Every call of pane() makes a new delegate without a target tile. What has to last from entering
// to dropping is therefore kept by the session, not by the delegate.
class FilesDrops : public FilesTrayFixture {
protected:
    FilesDropDelegate pane() { return { session, store, std::nullopt }; }
    // Items that are not files appear only in the count: two files and one other give two URLs and
    // an itemCount of 3. Without files, urls is left unset, not set to an empty list.
    static platform::DraggingInfo drag(std::vector<fs::path> files, int others = 0) {
        platform::DraggingInfo info;
        std::vector<std::string> urls;
        for (const auto& f : files) urls.push_back(Url::fileUrl(f).absoluteString());
        if (!urls.empty()) info.urls = urls;
        info.itemCount = int(files.size()) + others;
        return info;
    }
    // False means that an intake was still pending after the time limit.
    bool intakesEnd() { return loop.runUntil([&] { return pendingDropIntakes(*session) == 0; }, 10); }
};

TEST_F(FilesDrops, TheMessagesOfADragOverThePane) {
    const auto a = s.file("In/a.txt"), b = s.file("In/b.txt"), c = s.file("In/c.txt");
    struct Case {
        platform::DraggingInfo info;
        const char* message;
        platform::DragOperation proposal;
    };
    // One item without any URL, as for a drag that carries no file.
    platform::DraggingInfo link;
    link.itemCount = 1;
    const std::vector<Case> cases {
        { drag({ a }), "Add 1 item to Pinned", platform::DragOperation::copy },
        { drag({ a, b, c }), "Add 3 items to Pinned", platform::DragOperation::copy },
        { link, "Only existing files and folders can be added.", platform::DragOperation::none },
    };
    for (const auto& k : cases) {
        // Even the unsupported item is validated, so that the pane can show why it is refused. The
        // refusal itself comes from dropUpdated, which proposes none.
        EXPECT_TRUE(pane().validateDrop(k.info));
        pane().dropEntered(k.info);
        EXPECT_TRUE(session->isDropTarget.get());
        EXPECT_TRUE(session->keepsIslandOpen.get());
        EXPECT_EQ(session->dropMessage.get(), std::optional<std::string>(k.message));
        EXPECT_EQ(pane().dropUpdated(k.info), k.proposal);
        pane().dropExited(k.info);
        EXPECT_FALSE(session->isDropTarget.get());
        EXPECT_FALSE(session->dropMessage->has_value());
    }
    EXPECT_FALSE(pane().performDrop(link));
    EXPECT_EQ(session->errorMessage.get(),
              std::optional<std::string>("Only existing files and folders can be added. Promised files and web links aren’t supported."));
}

TEST_F(FilesDrops, TwoFilesAndATextClipPinTheFilesAndCountTheRest) {
    const auto old = pin({ "old.txt" });
    // The filter would hide the new tiles, and arranging is a mode of its own, so the drop has to
    // end both. The checks below expect an empty filter and no arranging.
    session->setFilterQuery("zzz", *store);
    session->isArrangingTray = true;
    const auto a = s.file("In/a.txt"), b = s.file("In/b.txt");
    // Three files and one other item make an itemCount of 4. The message counts the three files,
    // including the one already pinned, and the remaining 4 - 3 = 1 is reported as unsupported.
    // The tray grows only from 1 to 3 entries.
    EXPECT_TRUE(pane().performDrop(drag({ a, b, s.root / "Items/old.txt" }, 1)));
    EXPECT_TRUE(session->isDropTarget.get()) << "held while the intake runs";
    ASSERT_TRUE(intakesEnd());
    EXPECT_FALSE(session->isDropTarget.get());
    EXPECT_EQ(store->entries->size(), 3u) << "the pinned file is not pinned twice";
    EXPECT_EQ(session->selectedIDs->size(), 3u) << "its entry is selected with the new ones";
    EXPECT_TRUE(session->selectedIDs->count(old[0]));
    EXPECT_EQ(session->dropMessage.get(), std::optional<std::string>("Added 3 items to Pinned"));
    EXPECT_EQ(session->errorMessage.get(), std::optional<std::string>("1 unsupported item wasn’t added. Use existing files or folders."));
    EXPECT_EQ(session->filterQuery.get(), "");
    EXPECT_FALSE(session->isArrangingTray.get());
    // The old file was last in the drag but stands first in the tray, and it is the one scrolled
    // to.
    EXPECT_EQ(session->scrollRequest->id, std::optional<Uuid>(old[0]));

    // A later message is left alone by the earlier one's clear.
    session->dropMessage = std::string("Something else");
    // Goes past the time when the drop's own message would be cleared. That clear must notice that
    // another text has taken its place.
    loop.advance(filesDropMessageLifetime + 1);
    loop.runUntilIdle();
    EXPECT_EQ(session->dropMessage.get(), std::optional<std::string>("Something else"));
}

TEST_F(FilesDrops, TheTraysOwnTilesReorderOnlyWhileArrangingAndAShownFolderTakesThemAsFiles) {
    const auto ids = pin({ "A", "B", "C", "D", "E" });
    // This record is shared beyond the test, which is why it is cleared at the end. It tells the
    // delegate that the drag is the tray's own, so the dragging info can stay empty.
    auto& local = FilesLocalDrag::current();
    local.store = store;
    local.ids = { ids[1], ids[3] };
    const FilesDropDelegate onA { session, store, ids[0] };
    onA.dropEntered({});
    EXPECT_EQ(session->dropMessage.get(), std::optional<std::string>("Already in Pinned"));
    // The drop is accepted although nothing moves, because the tray is not being arranged.
    EXPECT_TRUE(onA.performDrop({}));
    loop.runUntilIdle();
    EXPECT_EQ(store->entries->front().id, ids[0]);

    session->isArrangingTray = true;
    onA.dropEntered({});
    EXPECT_EQ(session->dropMessage.get(), std::optional<std::string>("Reorder 2 items"));
    EXPECT_EQ(session->reorderTargetID.get(), std::optional<Uuid>(ids[0]));
    EXPECT_TRUE(onA.performDrop({}));
    // The reorder is applied on a later turn of the loop. B and D go in front of the target A and
    // keep their order, and the others close up: BD followed by ACE.
    ASSERT_TRUE(loop.runUntil([&] { return store->entries->front().id == ids[1]; }, 10));
    std::string order;
    for (const auto& e : store->entries.get()) order += e.name;
    EXPECT_EQ(order, "BDACE");
    EXPECT_FALSE(session->reorderTargetID->has_value());
    local.clear();
}

TEST_F(FilesDrops, OverlappingIntakesHoldTheHighlightUntilTheLastEnds) {
    const auto a = s.file("In/a.txt"), b = s.file("In/b.txt");
    EXPECT_TRUE(pane().performDrop(drag({ a })));
    EXPECT_TRUE(pane().performDrop(drag({ b })));
    // The loop has not run since the drops, so both intakes were counted before performDrop
    // returned.
    EXPECT_GE(pendingDropIntakes(*session), 2);
    pane().dropExited({});
    EXPECT_TRUE(session->isDropTarget.get()) << "an exit in between keeps it";
    ASSERT_TRUE(intakesEnd());
    EXPECT_FALSE(session->isDropTarget.get());
    EXPECT_EQ(store->entries->size(), 2u);

    // A session made in the place of a gone one never inherits its count.
    beginDropIntake(*session);
    session.reset();
    auto other = std::make_shared<FilesActivitySession>();
    EXPECT_EQ(pendingDropIntakes(*other), 0);
    endDropIntake(*other);  // an end without a begin leaves nothing behind
    EXPECT_EQ(pendingDropIntakes(*other), 0);
    EXPECT_FALSE(other->isDropTarget.get());
}

}
}
