// The Files pane's session: the island hold, the fitted height, reconciliation, the tray edits, rename and
// organize requests, what a close resets, and the conflict subscription; on the virtual clock.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"

namespace tarnwick {
namespace {

using test::FilesScratch;

// Shares one session, store and coordinator, supplied by the pane fixture. The tests pin real
// files, change the session and then read its observable fields. Work handed to the store or the
// coordinator moves on only while the loop runs, so each test drives the loop to the end of a task
// before it looks at the outcome.
class FilesSession : public test::FilesPaneFixture {
protected:
    // Real files pinned in the tray, in order.
    std::vector<Uuid> pin(std::vector<std::string> names) {
        std::vector<std::filesystem::path> urls;
        for (const auto& n : names) urls.push_back(s.file("Items/" + n, n));
        // The ids are read from the finished task, so the loop must carry the adding to its end
        // first. Callers index them in the order of the names.
        auto adding = store->addFiles(urls);
        EXPECT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
        return *adding.result();
    }
    // False means that the task was still running after ten seconds, so callers assert it before
    // they read what the task changed.
    bool finish(const Task<>& task) { return loop.runUntil([&] { return task.isFinished(); }, 10); }
    // Replaces the whole selection: an anchor or a focus left out is passed as empty, not carried
    // over from before.
    void select(std::set<Uuid> ids, std::optional<Uuid> anchor = std::nullopt, std::optional<Uuid> focus = std::nullopt) {
        session->applySelection({ std::move(ids), anchor, focus });
    }
};

// Each case sets a single field on a session of its own, so that no other field can hide one that
// fails to hold. Only the rename and the filter editing, which take typed text, also ask for the
// keyboard.
TEST_F(FilesSession, EveryHoldFieldAloneKeepsTheIslandOpen) {
    struct Case {
        const char* name;
        std::function<void(FilesActivitySession&)> set;
        bool focus;
    };
    // A random id that names no entry: the fields given it hold merely by having a value.
    const Uuid id = Uuid::random();
    const std::vector<Case> cases {
        { "showsSources", [](auto& x) { x.showsSources = true; }, false },
        { "showsMore", [](auto& x) { x.showsMore = true; }, false },
        { "contextMenuID", [id](auto& x) { x.contextMenuID = id; }, false },
        { "showsOrganize", [](auto& x) { x.showsOrganize = true; }, false },
        { "showsConflict", [](auto& x) { x.showsConflict = true; }, false },
        { "hasPendingConflict", [](auto& x) { x.hasPendingConflict = true; }, false },
        { "showsRecovery", [](auto& x) { x.showsRecovery = true; }, false },
        { "showsResults", [](auto& x) { x.showsResults = true; }, false },
        { "renameID", [id](auto& x) { x.renameID = id; }, true },
        { "isDropTarget", [](auto& x) { x.isDropTarget = true; }, false },
        { "isFilterEditing", [](auto& x) { x.isFilterEditing = true; }, true },
        { "isArrangingTray", [](auto& x) { x.isArrangingTray = true; }, false },
        // The two writer-held fields hold once their writer recomputes.
        { "hasNativeInteraction", [](auto& x) { x.hasNativeInteraction = true; x.updateIslandHold(); }, false },
        { "isDragging", [](auto& x) { x.isDragging = true; x.updateIslandHold(); }, false },
    };
    for (const auto& c : cases) {
        auto fresh = std::make_shared<FilesActivitySession>();
        c.set(*fresh);
        EXPECT_TRUE(fresh->keepsIslandOpen.get()) << c.name;
        EXPECT_EQ(fresh->requestsKeyboardFocus.get(), c.focus) << c.name;
    }
    // A reorder alone does not hold: it always runs with a drag.
    session->isReordering = true;
    // Recomputed by hand, so that the false below is a fresh answer and not one left from before
    // the flag was set.
    session->updateIslandHold();
    EXPECT_FALSE(session->keepsIslandOpen.get());
}

// A write that changes nothing still reruns the hold and announces its result once. Skipping equal
// writes as an optimisation would break this.
TEST_F(FilesSession, WritingAnUnchangedHoldFieldStillRecomputesTheHold) {
    int announcements = 0;
    auto token = session->keepsIslandOpen.sink([&](bool) { ++announcements; });
    // Starts the count after subscribing, so that a value delivered on subscription does not enter
    // it.
    announcements = 0;
    session->showsMore = false;
    EXPECT_EQ(announcements, 1);
    session->hasPendingConflict = true;
    session->showsConflict = false;  // hidden by Escape; the pending conflict still holds
    EXPECT_TRUE(session->keepsIslandOpen.get());
}

TEST_F(FilesSession, TheFittedHeightRoundsUpNeverFallsBelowTheFloorAndAnnouncesOnlyChanges) {
    int announcements = 0;
    auto token = session->fittedContentHeight.sink([&](double) { ++announcements; });
    announcements = 0;
    // Rounded up this would be 121, below the floor of 214. The height is already 214, so nothing
    // is announced.
    session->fitContentHeight(120.2);
    EXPECT_EQ(session->fittedContentHeight.get(), 214);
    EXPECT_EQ(announcements, 0);
    session->fitContentHeight(300.1);
    EXPECT_EQ(session->fittedContentHeight.get(), 301);
    session->fitContentHeight(301);
    // Of the three fits only the step from 214 to 301 counts: the last one asks for the height
    // already there.
    EXPECT_EQ(announcements, 1);
    session->isScrolledForMoreFiles = true;
    // The reset takes back the growth flag together with the height.
    session->resetContentFit();
    EXPECT_EQ(session->fittedContentHeight.get(), 214);
    EXPECT_FALSE(session->isScrolledForMoreFiles.get());
}

TEST_F(FilesSession, ReconcilingAfterAFilterMovesAHiddenAnchorAndDropsHiddenRequests) {
    const auto ids = pin({ "apple.txt", "banana.txt", "cherry.txt", "date.txt" });
    const Uuid a = ids[0], b = ids[1], c = ids[2], d = ids[3];
    // The anchor starts on an entry that is not selected and the focus on d. The filter hides
    // both, so each has to move to b, the only selected entry left in view.
    select({ b, d }, a, d);
    // One of the two entries stays visible, yet the request is dropped whole rather than cut down
    // to b, so that no organizing runs on a part of what was asked.
    session->organizeIDs = std::vector<Uuid> { a, b };
    session->showsOrganize = true;
    session->renameID = a;
    // The store is passed along so that the session can tell which entries the new text leaves
    // visible.
    session->setFilterQuery("an", *store);  // banana only
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { b });
    EXPECT_EQ(session->anchorID.get(), b);
    EXPECT_EQ(session->focusedID.get(), b);
    EXPECT_FALSE(session->renameID->has_value());
    EXPECT_FALSE(session->showsOrganize.get());
    EXPECT_TRUE(session->organizeIDs->empty());
    EXPECT_EQ(session->scrollRequest->id, b);

    // Nothing selected stays visible: the anchor clears.
    session->setFilterQuery("cherry", *store);
    // The cherry entry is visible but was never selected: reconciling narrows the selection and
    // does not choose a replacement.
    EXPECT_TRUE(session->selectedIDs->empty());
    EXPECT_FALSE(session->anchorID->has_value());
    (void)c;
}

TEST_F(FilesSession, RemovalIsRefusedWhileBusyOrEmptyAndUndoSelectsWhatIsStillVisible) {
    const auto ids = pin({ "one.txt", "two.txt", "three.txt", "four.txt" });
    // A planted value as a probe: a removal that starts overwrites it, so finding it unchanged
    // shows that the call returned early.
    session->removalSelection = { ids[3] };
    session->removeSelection(store, *coordinator);  // nothing selected
    EXPECT_EQ(session->removalSelection, std::set<Uuid> { ids[3] });

    select({ ids[0], ids[1], ids[2] }, ids[1], ids[1]);
    session->removeSelection(store, *coordinator);
    // Recorded as the removal starts: the loop has not run since the call.
    EXPECT_EQ(session->removalSelection, (std::set<Uuid> { ids[0], ids[1], ids[2] }));
    ASSERT_TRUE(loop.runUntil([&] { return store->entries->size() == 1; }, 10));
    EXPECT_TRUE(store->canUndoRemoval.get());

    // The names one, two and four contain the letter, but four.txt was never removed, so the undo
    // must leave it out of the selection.
    session->filterQuery = "o";  // hides "three"
    auto undo = session->undoRemoval(store);
    ASSERT_TRUE(finish(undo));
    // The filter limits only what gets selected: three.txt returns to the tray as well, though it
    // stays hidden.
    EXPECT_EQ(store->entries->size(), 4u);
    EXPECT_EQ(session->selectedIDs.get(), (std::set<Uuid> { ids[0], ids[1] }));
    EXPECT_EQ(session->anchorID.get(), ids[1]);
    EXPECT_EQ(session->focusedID.get(), ids[1]);
}

TEST_F(FilesSession, AddingClearsTheFilterAndSelectsWhatWasAddedOrChangesNothing) {
    pin({ "old.txt" });
    session->filterQuery = "zzz";
    session->isFilterEditing = true;
    session->isArrangingTray = true;
    // This path was never created, so nothing is pinned. The task still finishes, and the filter
    // and the arranging mode stay as they were set.
    auto none = session->addFiles({ s.root / "missing.txt" }, store);
    ASSERT_TRUE(finish(none));
    EXPECT_EQ(session->filterQuery.get(), "zzz");
    EXPECT_TRUE(session->isArrangingTray.get());

    auto adding = session->addFiles({ s.file("New/a.txt"), s.file("New/b.txt") }, store);
    ASSERT_TRUE(finish(adding));
    // Asserted because the next line indexes entries 1 and 2. New files go after old.txt, in the
    // order given.
    ASSERT_EQ(store->entries->size(), 3u);
    const Uuid a = store->entries.get()[1].id, b = store->entries.get()[2].id;
    // The old text would have hidden both new files, which are about to be selected.
    EXPECT_EQ(session->filterQuery.get(), "");
    EXPECT_FALSE(session->isFilterEditing.get());
    EXPECT_FALSE(session->isArrangingTray.get());
    EXPECT_EQ(session->selectedIDs.get(), (std::set<Uuid> { a, b }));
    // The anchor takes the first file added and the focus the last, like a range drawn from a to
    // b.
    EXPECT_EQ(session->anchorID.get(), a);
    EXPECT_EQ(session->focusedID.get(), b);
    EXPECT_EQ(session->scrollRequest.get(), (FilesScrollRequest { a, false }));
}

TEST_F(FilesSession, RenameStartsOnlyForOneEntryAndAnUnchangedNameEndsWithoutTheCoordinator) {
    const auto ids = pin({ "one.txt", "two.txt" });
    select({ ids[0], ids[1] });
    session->beginRename(*store, *coordinator);
    // Two selected entries give no single name to edit, so no editor opens.
    EXPECT_FALSE(session->renameID->has_value());

    select({ ids[0] });
    // Opened beforehand to show that starting a rename closes it.
    session->showsMore = true;
    session->beginRename(*store, *coordinator);
    EXPECT_EQ(session->renameID.get(), ids[0]);
    EXPECT_EQ(session->renameDraft.get(), "one.txt");
    EXPECT_FALSE(session->showsMore.get());
    EXPECT_TRUE(session->requestsKeyboardFocus.get());

    // Another probe: the coordinator would have replaced or cleared this text, so its survival
    // shows that the session ended the rename by itself.
    coordinator->lastError = std::optional<std::string>("earlier");
    session->commitRename(store, *coordinator);
    EXPECT_FALSE(session->renameID->has_value());
    EXPECT_EQ(coordinator->lastError.get(), "earlier");  // the coordinator was not asked

    session->beginRename(*store, *coordinator);
    // A slash cannot be part of a file name. The refusal arrives within the call, as the loop is
    // not run before the checks.
    session->renameDraft = "a/b";
    session->commitRename(store, *coordinator);
    EXPECT_EQ(session->renameID.get(), ids[0]);  // refused: the editor stays open with the draft
    EXPECT_TRUE(coordinator->lastError->has_value());
}

TEST_F(FilesSession, OrganizeTakesTheSelectionInDisplayOrderAndStartsOnlyWithADestination) {
    const auto ids = pin({ "one.txt", "two.txt", "three.txt" });
    session->beginOrganize(FilesActivitySession::TransferMode::move, *store, *coordinator);
    EXPECT_FALSE(session->showsOrganize.get());  // nothing selected

    // The selection is a set ordered by id, not by place in the tray. The request must therefore
    // take its order from the store, one.txt before three.txt.
    select({ ids[2], ids[0] });
    session->beginOrganize(FilesActivitySession::TransferMode::move, *store, *coordinator);
    EXPECT_TRUE(session->showsOrganize.get());
    EXPECT_EQ(session->organizeIDs.get(), (std::vector<Uuid> { ids[0], ids[2] }));
    EXPECT_EQ(session->transferMode.get(), FilesActivitySession::TransferMode::move);

    // Nothing starts, and the view stays open so that a destination can still be chosen.
    session->performOrganize(store, *coordinator);  // no destination yet
    EXPECT_TRUE(session->showsOrganize.get());
    session->destinationURL = s.folder("Target");
    // Switched after the request began as a move: the mode that counts is the one in force when
    // the organizing is performed.
    session->transferMode = FilesActivitySession::TransferMode::copy;
    session->performOrganize(store, *coordinator);
    EXPECT_FALSE(session->showsOrganize.get());
    EXPECT_EQ(session->organizeIDs.get(), (std::vector<Uuid> { ids[0], ids[2] }));
    // The view closes at once while the files are handled later, so the disk is checked only when
    // the coordinator is no longer busy.
    ASSERT_TRUE(loop.runUntil([&] { return !coordinator->isBusy(); }, 20));
    EXPECT_TRUE(std::filesystem::exists(s.root / "Target" / "one.txt"));
    EXPECT_TRUE(std::filesystem::exists(s.root / "Items" / "one.txt"));  // copied, not moved
}

// A close divides the state in two. Selection, filter, menus, drag and errors go with the open
// pane. The conflict, the destination, the organize ids, the rename draft and the fitted height
// stay for the next opening.
TEST_F(FilesSession, ClosingResetsTheTransientStateAndKeepsTheConflictAndTheOrganizeRequest) {
    const auto ids = pin({ "one.txt" });
    // The close takes no arguments, so this call and the presented store are how the session
    // reaches the two objects whose errors it clears.
    session->observeOperations(*coordinator);
    session->presentedStore = store;
    const Uuid conflict = Uuid::random();
    session->hasPendingConflict = true;
    session->destinationURL = s.folder("Target");
    session->organizeIDs = ids;
    session->renameDraft = "draft";
    // Whole and above the floor, so it is kept exactly and a reset to 214 would show.
    session->fitContentHeight(400);
    session->isScrolledForMoreFiles = true;
    // The letter occurs in one.txt through its extension, so the filter does not hide the entry
    // and it is the close that empties the selection.
    session->filterQuery = "x";
    session->isFilterEditing = true;
    session->showsMore = true;
    session->errorMessage = std::optional<std::string>("oops");
    session->isDragging = true;
    select({ ids[0] }, ids[0], ids[0]);
    store->lastError = std::optional<std::string>("store");
    coordinator->lastError = std::optional<std::string>("coordinator");
    session->resetForClose();
    EXPECT_TRUE(session->selectedIDs->empty());
    EXPECT_FALSE(session->anchorID->has_value() || session->focusedID->has_value());
    EXPECT_EQ(session->filterQuery.get(), "");
    EXPECT_FALSE(session->isFilterEditing.get() || session->showsMore.get() || session->isDragging.get());
    EXPECT_FALSE(session->errorMessage->has_value());
    EXPECT_FALSE(store->lastError->has_value());
    EXPECT_FALSE(coordinator->lastError->has_value());
    EXPECT_TRUE(session->hasPendingConflict.get());
    EXPECT_TRUE(session->keepsIslandOpen.get());  // the pending conflict still holds
    EXPECT_EQ(session->destinationURL.get(), s.root / "Target");
    EXPECT_EQ(session->organizeIDs.get(), ids);
    EXPECT_EQ(session->renameDraft.get(), "draft");
    // Unlike resetContentFit, a close leaves the height and the growth flag alone.
    EXPECT_EQ(session->fittedContentHeight.get(), 400);
    EXPECT_TRUE(session->isScrolledForMoreFiles.get());
    (void)conflict;
}

TEST_F(FilesSession, AConflictShowsTheViewOnceAndTheSameCoordinatorIsObservedOnce) {
    session->observeOperations(*coordinator);
    int shows = 0;
    // Adds one for true and nothing for false, so only showings are counted.
    auto token = session->showsConflict.sink([&](bool shown) { shows += shown; });
    shows = 0;
    FilesConflict conflict { Uuid::random(), s.root / "a", s.root / "b" };
    // The session reacts within this assignment: no loop runs before the checks.
    coordinator->conflict = conflict;
    EXPECT_TRUE(session->hasPendingConflict.get());
    EXPECT_TRUE(session->showsConflict.get());
    EXPECT_TRUE(session->handleEscape());  // hides the view
    EXPECT_FALSE(session->showsConflict.get());
    auto changed = conflict;
    // Only the id tells whether a conflict is new. With the id kept and another field changed, the
    // value differs but must not bring back a view that Escape has hidden.
    changed.replaceAllowed = true;  // the same conflict published again
    coordinator->conflict = changed;
    // Observing the same coordinator again must not present its current conflict as news.
    session->observeOperations(*coordinator);
    EXPECT_FALSE(session->showsConflict.get());
    EXPECT_EQ(shows, 1);
    // Clearing the conflict at its source drops the pending flag, and with it the last hold on the
    // island.
    coordinator->conflict = std::nullopt;
    EXPECT_FALSE(session->hasPendingConflict.get());
    EXPECT_FALSE(session->keepsIslandOpen.get());
}

}
}
