/*
 * Runs copies, moves, renames and undos through the coordinator on real files in a scratch folder,
 * then checks the operation snapshot, the tray, the disk and the recovery records. A test pins
 * files to get ids, starts an operation with them, and calls settle, which turns the loop until
 * the operation ends or a conflict waits. A waiting conflict needs a decision and then another
 * settle. What is checked between a start and its settle is the state set at once, before the loop
 * has delivered anything. The file queues are shared by the process, so work must be finished
 * before a test's objects go away.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>

#include <gtest/gtest.h>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FileOperationQueues.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Files/FilesTransaction.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;
using Kind = FilesOperationKind;
using Phase = FilesOperationPhase;

class FileOperations : public ::testing::Test {
protected:
    // Declared first, so it exists before the coordinator posts its launch task and is destroyed
    // after the coordinator is gone.
    VirtualRunLoop loop;
    FilesScratch s;
    std::shared_ptr<FilesTrayStore> store { std::make_shared<FilesTrayStore>() };
    // Recovery records live in this "Files" folder. Tests that write records themselves or make a
    // second coordinator must name the same folder to meet this one's records.
    std::shared_ptr<FileOperationCoordinator> coordinator { FileOperationCoordinator::create(s.root / "Files") };

    // Runs before the members are destroyed, so queued work finishes while the loop, the store and
    // the scratch folder still exist.
    ~FileOperations() override { test::finishFilesWork(loop); }

    // Puts the entry straight into the store's list, without the coordinator. The id is new at
    // each call, so pinning one path twice gives two references to it.
    Uuid pin(const fs::path& p) {
        const auto entry = makeTrayEntry(p, Uuid::random());
        EXPECT_TRUE(entry.ok());
        store->entries.modify([&](auto& list) { list.push_back(*entry); });
        return entry->id;
    }
    // The text of a file names the file, so a later read shows which original ended up at a path.
    // The ids come back in the order of the names, which is also the order the results are
    // compared in.
    std::vector<Uuid> pinFiles(const std::vector<std::string>& names, const std::string& folder = "From") {
        std::vector<Uuid> ids;
        for (const auto& n : names) ids.push_back(pin(s.file(folder + "/" + n, "contents of " + n)));
        return ids;
    }
    // Runs the loop until the operation ends (or a conflict waits) and its rescan is in.
    void settle() {
        // Wall-clock seconds for the queues: generous, for a loaded machine.
        ASSERT_TRUE(loop.runUntil([&] { return !coordinator->isBusy() || coordinator->conflict.get(); }, 60));
        // The loop's condition says nothing about work still on these queues. Both are emptied
        // first and the loop runs last, so that whatever they posted back has been delivered when
        // settle returns.
        filesOperationQueue().drain();
        filesScanQueue().drain();
        loop.runUntilIdle();
    }
    // Needs an operation to be present, since the optional is dereferenced unchecked. Call it
    // afresh after each step instead of keeping the reference, because the coordinator publishes
    // new snapshots.
    const FilesOperationSnapshot& op() { return *coordinator->operation.get(); }
    // Holds just the items that got a result, so after a cancel it can be shorter than totalCount.
    std::vector<FilesItemOutcome> outcomes() {
        std::vector<FilesItemOutcome> o;
        for (const auto& r : op().results) o.push_back(r.outcome);
        return o;
    }
    // Looks at the folder's direct entries and not below them; the folder must exist, or the
    // iterator throws. The prefix ".tarnwick-" matches backups and undone copies alike, a longer
    // one picks out a single kind.
    std::vector<fs::path> hiddenIn(const fs::path& folder, const std::string& prefix) {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
        return found;
    }
};

// The plain case that the other tests vary: a reservation at the start, one result per file, and
// everything released at the end.
TEST_F(FileOperations, CopiesThreeFilesAndSumsUp) {
    const auto ids = pinFiles({ "a", "b", "c" });
    const auto to = s.folder("To");
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, ids, to, std::nullopt, store));
    // Nothing has run on the loop yet: startTransfer itself publishes the preparing snapshot and
    // reserves the three ids in the store, which keeps other operations off those files.
    EXPECT_EQ(op().phase, Phase::preparing);
    EXPECT_EQ(op().totalCount, 3);
    EXPECT_EQ(store->operationIDs.size(), 3u);
    settle();
    EXPECT_EQ(op().phase, Phase::completed);
    EXPECT_EQ(op().detail, "Finished. 3 completed; 0 skipped.");
    EXPECT_EQ(op().fractionCompleted, 1.0);
    EXPECT_EQ(outcomes(), (std::vector<FilesItemOutcome>(3, FilesItemOutcome::completed)));
    EXPECT_EQ(test::readText(to / "b"), "contents of b");
    EXPECT_FALSE(coordinator->lastError.get());
    EXPECT_TRUE(coordinator->canUndo.get());
    // One stack entry stands for the whole operation and holds a step per completed file, so a
    // single undoLast takes back all three copies.
    ASSERT_EQ(coordinator->undoStack().size(), 1u);
    EXPECT_EQ(coordinator->undoStack()[0].size(), 3u);
    EXPECT_TRUE(store->operationIDs.empty());
    EXPECT_TRUE(coordinator->interruptedOperations.get().empty());
}

// A refusal returns false and sets lastError during the call, so these checks need no settle until
// a transfer really starts.
TEST_F(FileOperations, RefusesRequestsItCannotRun) {
    const auto ids = pinFiles({ "a", "b" });
    const auto photos = pin(s.folder("x/Photos"));
    const auto inside = pin(s.file("x/Photos/a.jpg"));
    // "x/Photos 2" begins with the text "x/Photos" but is not inside it, so the overlap check has
    // to compare whole path components. The transfer further down takes this pair together.
    const auto beside = pin(s.file("x/Photos 2/a.jpg"));
    struct Case { std::vector<Uuid> ids; const char* error; };
    const Case cases[] = {
        { { ids[0], Uuid::random() }, "Select available references from the Files tray." },
        { {}, "Select available references from the Files tray." },
        { { photos, inside }, "Select the folder or its contained files, rather than both in one operation." },
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(coordinator->startTransfer(Kind::copy, c.ids, s.root, std::nullopt, store));
        EXPECT_EQ(coordinator->lastError.get(), c.error);
    }
    // Marks the second id as busy by hand. The refused request must not leave the first id
    // reserved either, hence the set still holds one id afterwards.
    store->operationIDs.insert(ids[1]);
    EXPECT_FALSE(coordinator->startTransfer(Kind::copy, { ids[0], ids[1] }, s.root, std::nullopt, store));
    EXPECT_EQ(coordinator->lastError.get(), "A selected file is already in use by another operation.");
    EXPECT_EQ(store->operationIDs.size(), 1u);
    store->operationIDs.clear();

    // The last name is 256 bytes, one more than the limit of 255.
    for (const std::string& bad : std::vector<std::string> { "a/b", "a:b", ".", std::string(256, 'n') }) {
        EXPECT_FALSE(coordinator->rename(ids[0], bad, store));
        EXPECT_EQ(coordinator->lastError.get(), "Enter a single valid filename (up to 255 bytes), without a slash or colon.");
    }
    // Renaming to the present name succeeds without starting anything: the error of the refused
    // names is cleared and no operation appears.
    EXPECT_TRUE(coordinator->rename(ids[0], "a", store));
    EXPECT_FALSE(coordinator->lastError.get());
    EXPECT_FALSE(coordinator->operation.get());

    // A path in browsePath means a folder is being browsed instead of the pinned items, which
    // blocks a rename. It is emptied again before the transfer below.
    store->browsePath = std::vector<fs::path> { s.root };
    EXPECT_FALSE(coordinator->rename(ids[0], "z", store));
    EXPECT_EQ(coordinator->lastError.get(), "Choose Pinned to organize or rename files.");
    store->browsePath = std::vector<fs::path> {};

    // Three ids are passed but one is a repeat, so the operation counts two items.
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, { photos, beside, beside }, s.folder("Dest"), std::nullopt, store));
    EXPECT_EQ(op().totalCount, 2);
    EXPECT_FALSE(coordinator->startTransfer(Kind::copy, { ids[0] }, s.root, std::nullopt, store));
    EXPECT_EQ(coordinator->lastError.get(), "A file operation is already active. Wait for it to finish or cancel it.");
    EXPECT_FALSE(coordinator->undoLast(store));
    EXPECT_EQ(coordinator->lastError.get(), "Wait for the active file operation to finish before Undo.");
    // Dismissing does nothing while the operation runs; the same call after settle clears the
    // snapshot.
    coordinator->dismissOperation();
    EXPECT_TRUE(coordinator->operation.get());
    settle();
    coordinator->dismissOperation();
    EXPECT_FALSE(coordinator->operation.get());
}

// A move to where the file already is ends as completed with a skipped item. Since nothing changed
// on disk, no undo step is kept and undoLast refuses.
TEST_F(FileOperations, MovingIntoItsOwnFolderIsSkipped) {
    const auto ids = pinFiles({ "here.txt" });
    ASSERT_TRUE(coordinator->startTransfer(Kind::move, ids, s.root / "From", std::nullopt, store));
    settle();
    EXPECT_EQ(op().phase, Phase::completed);
    EXPECT_EQ(op().detail, "Finished. 0 completed; 1 skipped.");
    ASSERT_EQ(op().results.size(), 1u);
    EXPECT_EQ(op().results[0].outcome, FilesItemOutcome::skipped);
    EXPECT_EQ(op().results[0].message, "Already in From.");
    EXPECT_FALSE(coordinator->canUndo.get());
    EXPECT_FALSE(coordinator->undoLast(store));
    EXPECT_EQ(coordinator->lastError.get(), "There is no file operation to undo in this session.");
}

// Source and destination are the same file here, which is why the two byte counts agree and why
// replacing would cost the only original.
TEST_F(FileOperations, CopyOntoTheOriginalOffersKeepBothOnly) {
    const auto ids = pinFiles({ "Report.pdf" });
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, ids, s.root / "From", std::nullopt, store));
    settle();
    const auto pending = coordinator->conflict.get();
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->replaceAllowed);
    EXPECT_EQ(pending->replaceUnavailableReason, "This is the original. Keep Both adds a copy named “Report 2.pdf” beside it.");
    EXPECT_EQ(pending->sourceByteCount, pending->destinationByteCount);
    EXPECT_EQ(op().phase, Phase::waitingForConflict);
    EXPECT_EQ(op().detail, "Waiting for a destination conflict decision.");

    // A decision that is not allowed sets the error and leaves the same conflict waiting, so its
    // id still works for the Keep Both that follows.
    coordinator->decideConflict(FilesConflictDecision::replace, pending->id);
    EXPECT_EQ(coordinator->lastError.get(), pending->replaceUnavailableReason);
    EXPECT_EQ(coordinator->conflict.get(), pending);
    coordinator->decideConflict(FilesConflictDecision::keepBoth, pending->id);
    coordinator->decideConflict(FilesConflictDecision::keepBoth, pending->id);  // a second press finds nothing
    settle();
    EXPECT_EQ(op().phase, Phase::completed);
    EXPECT_EQ(test::readText(s.root / "From/Report 2.pdf"), "contents of Report.pdf");
}

// Copying T/Photos/Photos into T aims at T/Photos, the very folder that holds the source.
// Replacing it would take the source away along with it, so the conflict can be skipped but not
// replaced.
TEST_F(FileOperations, TheFolderThatHoldsTheSourceCannotBeReplaced) {
    const auto inner = s.file("T/Photos/Photos/p.jpg", "the only original");
    const auto id = pin(inner.parent_path());
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, { id }, s.root / "T", std::nullopt, store));
    settle();
    const auto pending = coordinator->conflict.get();
    ASSERT_TRUE(pending);
    EXPECT_FALSE(pending->replaceAllowed);
    EXPECT_EQ(pending->replaceUnavailableReason, filesReplaceHoldsSourceMessage);
    coordinator->decideConflict(FilesConflictDecision::replace, pending->id);
    EXPECT_EQ(coordinator->lastError.get(), filesReplaceHoldsSourceMessage);
    coordinator->decideConflict(FilesConflictDecision::skip, pending->id);
    settle();
    EXPECT_EQ(test::readText(inner), "the only original");
}

// Names that are not UTF-8, hold a newline or start with a dash go through every step unchanged.
TEST_F(FileOperations, OddNamesGoThroughCopyMoveRenameUndoAndTheCatalog) {
    for (const std::string& name : { std::string("bad\xff\xfe"), std::string("line\nbreak"), std::string("-rf") }) {
        // One id serves for the whole round: the move and the rename change the entry's url, name
        // and parentName but not its id.
        const auto id = pin(s.file("From " + name + "/" + name, "contents"));
        const auto to = s.folder("To " + name), other = s.folder("Other " + name);
        ASSERT_TRUE(coordinator->startTransfer(Kind::copy, { id }, to, std::nullopt, store));
        settle();
        ASSERT_EQ(op().phase, Phase::completed) << op().detail.value_or("");
        EXPECT_EQ(test::readText(to / name), "contents");
        ASSERT_TRUE(coordinator->startTransfer(Kind::move, { id }, other, std::nullopt, store));
        settle();
        ASSERT_EQ(op().phase, Phase::completed) << op().detail.value_or("");
        ASSERT_TRUE(coordinator->rename(id, name + " 2", store));
        settle();
        ASSERT_EQ(op().phase, Phase::completed) << op().detail.value_or("");
        const auto renamed = *store->entry(id);
        EXPECT_EQ(renamed.name, name + " 2");
        EXPECT_EQ(renamed.parentName, "Other " + name);

        // Sends the entries through the encoder, a file and the decoder, so a name that the text
        // format could not carry would show up as a difference.
        FilesCatalog catalog;
        catalog.entries = store->entries.get();
        const auto back = decodeCatalog(s.file("tray.json", encodeCatalog(catalog)));
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(back->entries, catalog.entries);

        for (int step = 0; step < 3; ++step) {  // the rename, the move, the copy
            ASSERT_TRUE(coordinator->undoLast(store));
            settle();
            ASSERT_EQ(op().phase, Phase::completed) << op().detail.value_or("");
        }
        // The folder is resolved and the name appended as it is, because the tray keeps paths with
        // symbolic links in the parent resolved.
        EXPECT_EQ(store->entry(id)->url, fs::canonical(s.root / ("From " + name)) / name);
        EXPECT_EQ(test::readText(s.root / ("From " + name) / name), "contents");
        EXPECT_FALSE(fs::exists(to / name));
        // Empties the tray so that the next name's catalog holds that round's entry alone.
        store->entries = std::vector<FilesTrayEntry> {};
    }
}

// Replacing does not delete the older file. It stays beside the new one under a hidden name with a
// recovery record, and undo uses it to restore the destination.
TEST_F(FileOperations, ReplaceKeepsABackupAndUndoPutsItBack) {
    const auto ids = pinFiles({ "notes.txt" });
    const auto existing = s.file("To/notes.txt", "older notes");
    ASSERT_TRUE(coordinator->startTransfer(Kind::move, ids, s.root / "To", std::nullopt, store));
    settle();
    const auto pending = coordinator->conflict.get();
    ASSERT_TRUE(pending);
    EXPECT_TRUE(pending->replaceAllowed);
    EXPECT_FALSE(pending->replaceUnavailableReason);
    coordinator->decideConflict(FilesConflictDecision::replace, pending->id);
    settle();
    EXPECT_EQ(op().phase, Phase::completed);
    EXPECT_EQ(test::readText(existing), "contents of notes.txt");
    EXPECT_FALSE(fs::exists(s.root / "From/notes.txt"));
    // The tray reference follows the file to its new place, and undo must bring it back as well as
    // the file.
    EXPECT_EQ(store->entries.get()[0].url, fs::canonical(existing));
    ASSERT_EQ(coordinator->interruptedOperations.get().size(), 1u);  // the kept backup
    EXPECT_EQ(hiddenIn(s.root / "To", ".tarnwick-backup-").size(), 1u);

    ASSERT_TRUE(coordinator->undoLast(store));
    settle();
    EXPECT_EQ(op().phase, Phase::completed) << op().detail.value_or("");
    EXPECT_EQ(op().detail, "1 undo steps applied; 0 skipped and still available to undo.");
    EXPECT_EQ(test::readText(s.root / "From/notes.txt"), "contents of notes.txt");
    EXPECT_EQ(test::readText(existing), "older notes");
    // The shorter prefix also rules out a hidden undone copy: undoing a move carries the file
    // itself home, so nothing remains to be kept.
    EXPECT_TRUE(hiddenIn(s.root / "To", ".tarnwick-").empty());
    EXPECT_TRUE(coordinator->interruptedOperations.get().empty());
    EXPECT_EQ(store->entries.get()[0].url, fs::canonical(s.root / "From") / "notes.txt");
}

// The items run in order: "1" is copied, "2" meets the file in its way, and "3" is never reached.
// What was finished before the cancel stays on disk and can be undone.
TEST_F(FileOperations, CancelWhileAConflictWaits) {
    const auto ids = pinFiles({ "1", "2", "3" });
    s.file("To/2", "in the way");
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, ids, s.root / "To", std::nullopt, store));
    settle();
    ASSERT_TRUE(coordinator->conflict.get());
    coordinator->cancel();
    // cancel withdraws the waiting conflict at once, but the phase stays at cancelling until the
    // operation has really stopped.
    EXPECT_FALSE(coordinator->conflict.get());
    EXPECT_EQ(op().phase, Phase::cancelling);
    settle();
    EXPECT_EQ(op().phase, Phase::cancelled);
    EXPECT_EQ(op().detail, "Cancelled. Completed items remain completed.");
    // Neither the item that was waiting nor the one after it gets a result.
    EXPECT_EQ(outcomes(), (std::vector<FilesItemOutcome> { FilesItemOutcome::completed }));
    EXPECT_FALSE(fs::exists(s.root / "To/3"));
    ASSERT_EQ(coordinator->undoStack().size(), 1u);
    EXPECT_EQ(coordinator->undoStack()[0].size(), 1u);
    coordinator->cancel();  // nothing running: nothing changes
    EXPECT_EQ(op().phase, Phase::cancelled);
}

// A failing item does not stop the ones after it. Several failures are reported as a count, while
// a single one passes on its own message.
TEST_F(FileOperations, FailuresAreSummed) {
    auto ids = pinFiles({ "ok", "gone1", "gone2" });
    // Removed after pinning, so the references are valid when the move is requested and the files
    // are missing when it runs.
    fs::remove(s.root / "From/gone1");
    fs::remove(s.root / "From/gone2");
    ASSERT_TRUE(coordinator->startTransfer(Kind::move, ids, s.folder("To"), std::nullopt, store));
    settle();
    EXPECT_EQ(op().phase, Phase::failed);
    EXPECT_EQ(coordinator->lastError.get(), "2 items couldn’t be moved. Details lists each one.");
    EXPECT_EQ(op().detail, coordinator->lastError.get());
    EXPECT_EQ(outcomes(), (std::vector<FilesItemOutcome> { FilesItemOutcome::completed, FilesItemOutcome::failed,
                                                          FilesItemOutcome::failed }));

    const auto one = pinFiles({ "single" }, "Other");
    fs::remove(s.root / "Other/single");
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, one, s.root / "To", std::nullopt, store));
    settle();
    // With one item the system's text for a missing file reaches both lastError and the
    // operation's detail unchanged.
    EXPECT_EQ(coordinator->lastError.get(), std::string(std::strerror(ENOENT)));
    EXPECT_EQ(op().detail, coordinator->lastError.get());
}

// A missing destination is not refused at the start. The operation begins, and each item then
// fails with the same message.
TEST_F(FileOperations, EveryItemFailsWithoutADestinationFolder) {
    const auto ids = pinFiles({ "a", "b" });
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, ids, std::nullopt, std::nullopt, store));
    EXPECT_FALSE(op().destinationURL);
    settle();
    EXPECT_EQ(op().phase, Phase::failed);
    for (const auto& r : op().results) EXPECT_EQ(r.message, "Choose a destination folder.");
}

// The file has already moved when the tray is saved, so a failed save must not turn the operation
// into a failure. The phase stays completed and the trouble is told through lastError.
TEST_F(FileOperations, AMoveWhoseTrayCannotBeSavedStillCompletes) {
    struct FullDisk : FilesCatalogPersistence {
        using FilesCatalogPersistence::FilesCatalogPersistence;
        // Just the save is replaced by a failure; the rest of the persistence behaves as in the
        // base class.
        Status saveCatalog(const std::vector<FilesTrayEntry>&, std::int64_t, const std::optional<FilesFinderImport>&) override {
            return FilesBackendError::message("Disk full.");
        }
    };
    // The store is swapped before anything is pinned, because the ids must belong to the store
    // that is handed to startTransfer.
    store = std::make_shared<FilesTrayStore>(FilesTrayStore::Configuration {},
                                             std::make_shared<FullDisk>(s.root / "Catalog", false));
    const auto ids = pinFiles({ "m" });
    ASSERT_TRUE(coordinator->startTransfer(Kind::move, ids, s.folder("To"), std::nullopt, store));
    settle();
    EXPECT_EQ(op().phase, Phase::completed);
    EXPECT_EQ(coordinator->lastError.get(), "The file operation completed, but its tray reference could not be saved. Disk full.");
}

// The two names differ by case alone, so the check that the old one is gone relies on a file
// system that tells them apart.
TEST_F(FileOperations, RenamesAndUndoesTheRename) {
    const auto ids = pinFiles({ "notes.txt" });
    ASSERT_TRUE(coordinator->rename(ids[0], "Notes.txt", store));
    settle();
    EXPECT_EQ(op().phase, Phase::completed) << coordinator->lastError.get().value_or("");
    EXPECT_TRUE(fs::exists(s.root / "From/Notes.txt"));
    EXPECT_FALSE(fs::exists(s.root / "From/notes.txt"));
    EXPECT_EQ(store->entries.get()[0].name, "Notes.txt");
    ASSERT_TRUE(coordinator->undoLast(store));
    settle();
    EXPECT_EQ(op().phase, Phase::completed);
    EXPECT_TRUE(fs::exists(s.root / "From/notes.txt"));
    EXPECT_EQ(store->entries.get()[0].name, "notes.txt");
    // The undo used up the one step and did not add a step of its own.
    EXPECT_FALSE(coordinator->canUndo.get());
}

// A coordinator made while another one writes a record: its launch cleanup must not take the record's
// temporary file for a leftover of an earlier run.
TEST_F(FileOperations, TheLaunchCleanupLeavesARecordBeingWritten) {
    // Finishes the fixture coordinator's launch work first, so that the cleanup under test is the
    // second coordinator's.
    test::finishFilesWork(loop);
    const auto id = Uuid::random();
    const auto folder = s.folder("Files/" + std::string(filesRecoveryFolderName));
    // A hidden name made from the record's id, ".json" and a random-looking ending stands for a
    // record that is written but not yet renamed into place.
    const auto temp = folder / ("." + id.uuidString() + ".json.a1B2c3");
    std::promise<void> launched;
    std::shared_future<void> made = launched.get_future().share();
    // Atomic because the queue's thread writes it and the test's thread reads it.
    std::atomic<bool> renamed { false };
    // The write in flight: its temporary file is there, its rename still to come on the operations queue.
    std::ofstream(temp, std::ios::binary) << "{}";
    // The job holds the operations queue until the second coordinator has launched. A cleanup sent
    // to the scan queue then finishes before the rename, while one sent to this queue waits behind
    // it.
    filesOperationQueue().async([&, made] {
        made.wait();
        filesScanQueue().drain();
        // If the cleanup had deleted the temporary file, rename would fail and the flag would stay
        // false.
        renamed = ::rename(temp.c_str(), (folder / (id.uuidString() + ".json")).c_str()) == 0;
    });
    auto another = FileOperationCoordinator::create(s.root / "Files");
    loop.runUntilIdle();  // its launch task starts and hands the cleanup to a queue
    launched.set_value();
    // Also waits for the job above, which refers to this test's locals.
    test::finishFilesWork(loop);
    EXPECT_TRUE(renamed);
}

// Undoing a copy does not delete it. The copy is renamed to a hidden file in the same folder and
// gets its own record, so it can still be recovered until a sweep removes it.
TEST_F(FileOperations, UndoingACopyRetainsTheCopiesForTheSweep) {
    const auto ids = pinFiles({ "a", "b" });
    const auto to = s.folder("To");
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, ids, to, std::nullopt, store));
    settle();
    ASSERT_TRUE(coordinator->undoLast(store));
    // Known before the loop runs: the undo is an operation of its own kind, with one item for each
    // step of the copy.
    EXPECT_EQ(op().kind, Kind::undo);
    EXPECT_EQ(op().totalCount, 2);
    settle();
    EXPECT_EQ(op().detail, "2 undo steps applied; 0 skipped and still available to undo.");
    EXPECT_FALSE(fs::exists(to / "a"));
    EXPECT_EQ(hiddenIn(to, ".tarnwick-undo-").size(), 2u);
    const auto& records = coordinator->interruptedOperations.get();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.phase, "undoOutputRetained");
        EXPECT_TRUE(r.message->starts_with("Undo removed the created copy from its destination. A recoverable copy remains at "));
        // A record in this phase yields a retained copy, which marks it as something the sweep may
        // remove in time.
        EXPECT_TRUE(retainedCopy(r));
    }
    EXPECT_TRUE(fs::exists(s.root / "From/a"));
}

// An output edited after the copy is no longer what the operation made, so undo leaves it in
// place. The failed undo stays on the stack with both its steps.
TEST_F(FileOperations, UndoRefusesAnEditedOutput) {
    const auto ids = pinFiles({ "a", "b" });
    const auto to = s.folder("To");
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, ids, to, std::nullopt, store));
    settle();
    s.file("To/b", "edited afterwards");
    ASSERT_TRUE(coordinator->undoLast(store));
    settle();
    EXPECT_EQ(op().phase, Phase::failed);
    EXPECT_EQ(coordinator->lastError.get(), "b changed after the operation. Undo will not remove or overwrite it.");
    EXPECT_EQ(test::readText(to / "b"), "edited afterwards");
    ASSERT_EQ(coordinator->undoStack().size(), 1u);
    EXPECT_EQ(coordinator->undoStack()[0].size(), 2u);
}

// Undo can meet a conflict just as a transfer does. Skipping it leaves the file where the move put
// it, and the step stays on the stack for another try.
TEST_F(FileOperations, UndoingAMoveIntoATakenPlaceCanBeSkipped) {
    const auto ids = pinFiles({ "doc" });
    ASSERT_TRUE(coordinator->startTransfer(Kind::move, ids, s.folder("To"), std::nullopt, store));
    settle();
    s.file("From/doc", "a new doc");
    ASSERT_TRUE(coordinator->undoLast(store));
    settle();
    const auto pending = coordinator->conflict.get();
    ASSERT_TRUE(pending);
    coordinator->decideConflict(FilesConflictDecision::skip, pending->id);
    settle();
    EXPECT_EQ(op().detail, "0 undo steps applied; 1 skipped and still available to undo.");
    EXPECT_EQ(op().results.at(0).message, "This step is still available to undo.");
    EXPECT_TRUE(coordinator->canUndo.get());
    EXPECT_EQ(test::readText(s.root / "To/doc"), "contents of doc");
}

// When the backup cannot go home it is the last copy of the replaced file, so it must be kept
// however old it gets.
TEST_F(FileOperations, AFailedBackupRestoreKeepsTheBackupOutOfTheSweep) {
    const auto ids = pinFiles({ "r.txt" });
    s.file("To/r.txt", "replaced original");
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, ids, s.root / "To", std::nullopt, store));
    settle();
    coordinator->decideConflict(FilesConflictDecision::replace, coordinator->conflict.get()->id);
    settle();
    ASSERT_EQ(op().phase, Phase::completed);
    const auto backup = hiddenIn(s.root / "To", ".tarnwick-backup-").at(0);

    // Undo moves the copy aside; then a third item takes the name before the backup can return.
    setFilesRecordWriteObserver([&](const FilesRecoveryRecord& r) {
        // The record with this phase is written after the copy was moved aside and before the
        // backup is put back, which is the moment the name is free to be taken.
        if (r.phase == "undoOutputRetained") s.file("To/r.txt", "a third item");
    });
    ASSERT_TRUE(coordinator->undoLast(store));
    settle();
    // The observer outlives the test unless it is cleared, and it refers to this fixture's scratch
    // folder.
    setFilesRecordWriteObserver({});
    EXPECT_EQ(op().phase, Phase::failed);
    EXPECT_EQ(coordinator->lastError.get(), "Undo restored the source, but another item occupies the replacement "
                                            "destination. Its backup was retained.");
    EXPECT_EQ(test::readText(backup), "replaced original");
    bool listed = false;
    // The undo's own record may name the same backup, so the search is limited to the record of
    // the original copy.
    for (const auto& r : coordinator->interruptedOperations.get())
        if (r.backupURL == backup && r.kind != Kind::undo) {
            listed = true;
            // This phase is what holds the sweep off: for it retainedCopy gives nothing, although
            // the record still names a backup.
            EXPECT_EQ(r.phase, filesBackupKeptAfterUndoPhase);
            EXPECT_FALSE(retainedCopy(r));
        }
    EXPECT_TRUE(listed);
    // Sweeps as if three days (259,200 seconds) had passed, well beyond the day after which an
    // ordinary backup is removed.
    sweepRetainedCopies(s.root / "Files", Date::now().addingTimeInterval(3 * 86400));
    EXPECT_EQ(test::readText(backup), "replaced original");
}

// A rename cannot cross volumes, so the tree has to be copied and its source removed, in both
// directions. The test looks at what a plain copy would lose: holes in a sparse file and hard
// links.
TEST_F(FileOperations, MovesAcrossVolumesAndBack) {
    SKIP_WITHOUT_OTHER_VOLUME(s, other);
    const auto tree = s.folder("From/Tree");
    s.file("From/Tree/leaf", "leaf");
    const auto sparse = tree / "sparse";
    // Extends a 4-byte file to 2 MiB (2,097,152 bytes); the added part is a hole that takes up
    // almost no disk blocks.
    fs::resize_file(s.file("From/Tree/sparse", "head"), 2 << 20);
    fs::create_hard_link(tree / "leaf", tree / "leaf 2");
    struct stat original {};
    ::lstat(sparse.c_str(), &original);
    const auto id = pin(tree);
    const FilesCancellation never;
    // Taken before the move, as the one reference for the tree on the other volume and for the
    // tree after undo.
    const auto before = *fingerprintItem(tree, never, true);
    ASSERT_TRUE(coordinator->startTransfer(Kind::move, { id }, other, std::nullopt, store));
    settle();
    ASSERT_EQ(op().phase, Phase::completed) << op().detail.value_or("");
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(*fingerprintItem(other / "Tree", never, true), before);
    ASSERT_TRUE(coordinator->undoLast(store));
    settle();
    ASSERT_EQ(op().phase, Phase::completed) << op().detail.value_or("");
    EXPECT_EQ(*fingerprintItem(tree, never, true), before);
    EXPECT_FALSE(fs::exists(other / "Tree"));
    struct stat restored {};
    ::lstat(sparse.c_str(), &restored);
    // st_blocks counts units of 512 bytes, so the allowance of 64 is 32 KiB. A file with its holes
    // filled would take about 4,096 blocks.
    EXPECT_LE(restored.st_blocks, original.st_blocks + 64) << "the holes were filled";
    // Two links and one identity show that the names still share a single file, where a plain copy
    // would have made two.
    EXPECT_EQ(fs::hard_link_count(tree / "leaf"), 2u);
    EXPECT_TRUE(fs::equivalent(tree / "leaf", tree / "leaf 2"));
}

TEST_F(FileOperations, ARenameRefusedAcrossBindMountsChangesNothing) {
    const auto c = s.folder("C"), d = s.folder("D");
    // D shows C again on the same device, so the engine takes the rename path and the kernel refuses it.
    if (::mount(c.c_str(), d.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts need privileges this run does not have";
    s.folder("C/inner");
    // Written through D, the file really lies in C, which is why the check at the end reads it
    // there.
    const auto moving = pin(s.file("D/file", "kept"));
    ASSERT_TRUE(coordinator->startTransfer(Kind::move, { moving }, s.root / "C/inner", std::nullopt, store));
    settle();
    // Takes the message before the mount is detached; the checks below then look at C directly.
    const std::string results = op().results.empty() ? "" : op().results[0].message.value_or("");
    ::umount2(d.c_str(), MNT_DETACH);
    EXPECT_EQ(op().phase, Phase::failed);
    // The kernel refuses a rename between two mounts with EXDEV even when both show the same file
    // system, and that reason must reach the item's message.
    EXPECT_NE(results.find(std::strerror(EXDEV)), std::string::npos) << results;
    EXPECT_EQ(test::readText(c / "file"), "kept");
    // A refused move must leave no hidden working files, neither beside the source nor in the
    // destination.
    EXPECT_TRUE(hiddenIn(c, ".tarnwick-").empty());
    EXPECT_TRUE(hiddenIn(c / "inner", ".tarnwick-").empty());
}

// Copies over a file to get a backup, then lets a second coordinator on the same folder find it a
// day later. Time is moved by the loop, so the thirty seconds are not really waited for.
TEST_F(FileOperations, SchedulesOneRetentionSweepThirtySecondsOut) {
    const auto ids = pinFiles({ "x" });
    s.file("To/x", "old");
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, ids, s.root / "To", std::nullopt, store));
    settle();
    coordinator->decideConflict(FilesConflictDecision::replace, coordinator->conflict.get()->id);
    settle();
    ASSERT_EQ(coordinator->interruptedOperations.get().size(), 1u);
    // A day and a bit later, at the next launch:
    loop.setWallDate(Date::now().addingTimeInterval(86400 + 60));
    auto later = FileOperationCoordinator::create(s.root / "Files");
    // Called twice on purpose: the second call must neither bring the sweep forward nor add
    // another.
    later->scheduleRetentionSweep();
    later->scheduleRetentionSweep();
    // At 29 seconds the sweep is not due. Draining its queue and the loop makes sure that one
    // started too early would have shown its effect before the check.
    loop.advance(29);
    filesRetentionQueue().drain();
    loop.runUntilIdle();
    EXPECT_EQ(hiddenIn(s.root / "To", ".tarnwick-backup-").size(), 1u);
    // Brings the total to 30.5 seconds, just past the due time.
    loop.advance(1.5);
    filesRetentionQueue().drain();
    // The sweep works on its own queue and the list is updated through the loop, so the loop has
    // to run until the record is gone.
    ASSERT_TRUE(loop.runUntil([&] { return later->interruptedOperations.get().empty(); }, 10));
    EXPECT_TRUE(hiddenIn(s.root / "To", ".tarnwick-backup-").empty());
}

// With two items each has half of the bar. Progress by bytes must move inside the first half while
// the big file is being copied, instead of jumping when it is done.
TEST_F(FileOperations, PublishesByteProgressWithinTheItemsShare) {
    const auto big = pin(s.file("From/big.bin", std::string(64 << 20, 'b')));
    const auto small = pin(s.file("From/small.txt", "s"));
    std::vector<double> fractions;
    // The subscription is held in a local so that it lasts until the operation has settled.
    // Snapshots of other phases, or without a fraction, are left out.
    auto watching = coordinator->operation.sink([&](const std::optional<FilesOperationSnapshot>& snapshot) {
        if (snapshot && snapshot->phase == Phase::transferring && snapshot->fractionCompleted)
            fractions.push_back(*snapshot->fractionCompleted);
    });
    ASSERT_TRUE(coordinator->startTransfer(Kind::copy, { big, small }, s.folder("To"), std::nullopt, store));
    settle();
    EXPECT_EQ(op().fractionCompleted, 1.0);
    ASSERT_FALSE(fractions.empty());
    EXPECT_GT(fractions.front(), 0.0);
    // The first report may reach at most 95 percent of the first item's half, 0.475, so copied
    // bytes alone do not fill the item's share.
    EXPECT_LE(fractions.front(), 0.95 / 2);
}

// Two scans overlap, and the list must be published once, by the later one; a result from the
// earlier scan could overwrite newer records with an older view.
TEST_F(FileOperations, OnlyTheNewestScanPublishes) {
    test::finishFilesWork(loop);  // the launch scan first
    std::vector<std::size_t> published;
    auto watching = coordinator->interruptedOperations.sink(
        [&](const std::vector<FilesRecoveryRecord>& records) { published.push_back(records.size()); });
    // Drops whatever arrived on subscribing, so that the list holds just what the two scans below
    // publish.
    published.clear();
    auto first = coordinator->refreshInterruptedOperations();
    FilesRecoveryRecord r;
    r.id = Uuid::random();
    r.kind = Kind::copy;
    r.phase = "failed";
    // Written between the two requests, so the second scan is sure to see one record while the
    // first may see none.
    ASSERT_TRUE(writeRecoveryRecord(r, s.root / "Files").ok());
    auto second = coordinator->refreshInterruptedOperations();
    ASSERT_TRUE(loop.runUntil([&] { return first.isFinished() && second.isFinished(); }, 10));
    // Finished handles do not prove that the queue is empty. Draining it and running the loop
    // gives a late result from the first scan the chance to appear.
    filesScanQueue().drain();
    loop.runUntilIdle();
    // A single publication with one record; had the first scan published too, there would be two
    // numbers here.
    EXPECT_EQ(published, (std::vector<std::size_t> { 1 }));
}

}
}
