/*
 * Runs copies, moves and replacements through runFileTransaction on scratch folders, then checks
 * the files on disk, the recovery records and the undo step that comes back. The fixture installs
 * an observer for record writes that notes the phase and then calls the test's own hook. Through
 * that hook a test steps in at a chosen phase to cancel, change a file, put another item in the
 * way or throw. Fingerprints taken before and after show whether contents survived, and a search
 * for hidden names shows what staging was left behind. Tests that need a second volume, a special
 * mount or root skip themselves where these are not to be had.
 */
#include <acl/libacl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Sim/SimFileServices.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Files/FilesTransaction.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

// Before any thread starts: the scratch volumes of these tests are mounted where only this program sees them.
[[maybe_unused]] const bool g_transactionTestsOwnMounts = test::ownMountNamespace();

class FilesTransactionTest : public ::testing::Test {
protected:
    FilesScratch s;
    // The folder that holds the records. It is not const, as some tests point it at a place of
    // their own before they call run.
    fs::path dir { s.root / "Files" };
    // Declared before the coordinator, which is made from it; members are initialised in the order
    // of declaration.
    platform::sim::FileCoordination coordination;
    std::shared_ptr<platform::FileCoordinator> coordinator { coordination.makeCoordinator() };
    // Shared by the runs of one test. Once a hook has requested cancellation, a later run in the
    // same test would start with it already requested.
    FilesCancellation cancellation;
    // The phases add up over the runs of one test, so tests with several runs look at the last one
    // instead of the whole list.
    std::vector<std::string> phases;

    void SetUp() override {
        setFilesRecordWriteObserver([this](const FilesRecoveryRecord& r) {
            // The phase is noted before the hook is called, so it is in the list even when the
            // hook throws.
            phases.push_back(r.phase);
            if (onWrite) onWrite(r);
        });
    }
    // The observer captures this fixture, so it must be taken out before the fixture is destroyed.
    void TearDown() override { setFilesRecordWriteObserver({}); }

    // Makes a fresh tray entry for the source and runs the transaction with it. The entry is read
    // without a check, so the source must exist. It stays in the member, where a test can compare
    // its identity with the result.
    Result<FilesMutationResult> run(const fs::path& source, const fs::path& destination, FilesOperationKind kind,
                                    std::optional<FilesIdentity> replacing = std::nullopt,
                                    FilesProgress progress = {}) {
        entry = *makeTrayEntry(source, Uuid::random());
        return runFileTransaction(entry.url, destination, *coordinator, cancellation, entry, replacing, kind, dir,
                                  std::nullopt, progress);
    }
    std::string print(const fs::path& p) {
        // Fingerprints get a cancellation of their own that is never requested, so a test that has
        // cancelled its transaction can still take them.
        const FilesCancellation never;
        return *fingerprintItem(p, never, true);
    }
    // Looks at the direct children of the folder only. Retained backups carry the same prefix as
    // staging, so after a replacement one hit is expected.
    std::vector<fs::path> leftovers(const fs::path& folder) {
        std::vector<fs::path> hidden;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().starts_with(".tarnwick-")) hidden.push_back(e.path());
        return hidden;
    }

    FilesTrayEntry entry;
    // Runs inside the transaction, during the write of a record, so what it does to the files
    // happens between two steps of the operation. It is empty by default.
    std::function<void(const FilesRecoveryRecord&)> onWrite;
};

TEST_F(FilesTransactionTest, CopyLeavesNoRecordAndNoStaging) {
    const auto source = s.file("From/a.txt", "copy me");
    s.folder("To");
    const auto before = print(source);
    const auto result = run(source, s.root / "To/a.txt", FilesOperationKind::copy);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(print(s.root / "To/a.txt"), before);
    EXPECT_EQ(print(source), before);
    // "committing" is written twice. The tests below tell the two apart by committedIdentity,
    // which is missing from the first and set in the second.
    EXPECT_EQ(phases, (std::vector<std::string> { "prepared", "creatingStagingContainer", "copying", "committing",
                                                 "committing", "committed", "completed" }));
    // A completed plain copy has nothing left to restore, so its record is gone although it was
    // written seven times.
    EXPECT_TRUE(scanRecoveryRecords(dir).empty());
    EXPECT_TRUE(leftovers(s.root / "To").empty());
    ASSERT_TRUE(result->undo);
    EXPECT_EQ(result->undo->kind, FilesOperationKind::copy);
    EXPECT_EQ(result->undo->outputFingerprint, before);
    EXPECT_FALSE(result->sourceRemains);
}

TEST_F(FilesTransactionTest, MoveWithinAVolumeRenamesAndTellsTheCoordinator) {
    const auto source = s.file("From/b.txt", "move me");
    s.folder("To");
    const auto before = print(source);
    const auto result = run(source, s.root / "To/b.txt", FilesOperationKind::move);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(print(s.root / "To/b.txt"), before);
    // There is no "copying" here: on one volume the source is renamed into staging and then into
    // place.
    EXPECT_EQ(phases, (std::vector<std::string> { "prepared", "stagingSource", "committing", "committing",
                                                 "committed", "completed" }));
    ASSERT_EQ(coordination.moves.size(), 1u);
    EXPECT_EQ(coordination.moves[0].second, s.root / "To/b.txt");
    EXPECT_TRUE(leftovers(s.root / "From").empty());
    // A rename keeps the file itself, so the output has the very identity that the tray entry
    // noted for the source.
    EXPECT_EQ(result->undo->outputIdentity, entry.identity);
}

TEST_F(FilesTransactionTest, MoveAcrossVolumesCopiesThenRemovesTheVerifiedSource) {
    SKIP_WITHOUT_OTHER_VOLUME(s, other);
    const auto source = s.folder("Tree");
    s.file("Tree/x", "1");
    const auto before = print(source);
    const auto result = run(source, other / "Tree", FilesOperationKind::move);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(print(other / "Tree"), before);
    EXPECT_EQ(phases.back(), "completed");
    // Removing the source is a phase of its own when the volumes differ, because the contents were
    // copied and both items exist until then.
    EXPECT_NE(std::find(phases.begin(), phases.end(), "removingVerifiedSource"), phases.end());
    EXPECT_TRUE(scanRecoveryRecords(dir).empty());
    EXPECT_TRUE(leftovers(s.root).empty());
    EXPECT_TRUE(leftovers(other).empty());
}

TEST_F(FilesTransactionTest, ReplacementKeepsTheReplacedItemAsABackup) {
    const auto source = s.file("From/r.txt", "new");
    const auto existing = s.file("To/r.txt", "old");
    const auto oldPrint = print(existing);
    // The identity names the exact item that may be replaced. Without it, an item at the
    // destination counts as a conflict.
    const auto result = run(source, existing, FilesOperationKind::copy, *currentIdentity(existing));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(test::readText(existing), "new");
    const auto records = scanRecoveryRecords(dir);
    // Unlike a plain copy, a completed replacement keeps its record, since the record is what
    // leads to the backup.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].phase, "completed");
    ASSERT_TRUE(records[0].backupURL);
    EXPECT_EQ(records[0].backupURL->filename(), ".tarnwick-backup-" + records[0].id.uuidString());
    EXPECT_EQ(records[0].message, "Replacement backup retained for Undo at " + records[0].backupURL->string() + ".");
    EXPECT_EQ(print(*records[0].backupURL), oldPrint);
    EXPECT_EQ(result->undo->backupFingerprint, oldPrint);
    EXPECT_TRUE(retainedCopy(records[0]));
}

TEST_F(FilesTransactionTest, RefusesBeforeAnyRecord) {
    const auto source = s.file("same.txt");
    EXPECT_EQ(run(source, source, FilesOperationKind::copy).error().message, "Source and destination are the same item.");
    // This entry describes the first same.txt, which is then deleted and made anew with the same
    // name.
    const auto stale = *makeTrayEntry(source, Uuid::random());
    fs::remove(source);
    // A file made in between can take up the inode number that was just freed, which makes it less
    // likely that the new same.txt gets it and passes for the old one.
    s.file("filler");
    s.file("same.txt", "another");
    // The transaction is called directly, because run would make a fresh entry for the new file
    // and there would be no mismatch to refuse.
    EXPECT_EQ(runFileTransaction(source, s.root / "x", *coordinator, cancellation, stale, std::nullopt,
                                 FilesOperationKind::copy, dir, std::nullopt, {})
                  .error()
                  .message,
              "same.txt has changed or is a different item. Locate it before continuing.");
    EXPECT_TRUE(phases.empty());
    // The refusal comes so early that not even the folder for the records has been made.
    EXPECT_FALSE(fs::exists(dir / "recovery"));
}

TEST_F(FilesTransactionTest, ADestinationThatAppearsMidwayFailsAndLeavesItAlone) {
    const auto source = s.file("From/c.txt", "mine");
    const auto target = s.root / "To/c.txt";
    s.folder("To");
    // The destination was free when the operation began; the other file arrives while the copy is
    // being staged and before the commit.
    onWrite = [&](const FilesRecoveryRecord& r) {
        if (r.phase == "copying") s.file("To/c.txt", "theirs");
    };
    const auto result = run(source, target, FilesOperationKind::copy);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "A destination appeared during the operation. Try again to review the "
                                      "conflict. Source: " + source.string() + ". Destination: " + target.string() + ".");
    EXPECT_EQ(test::readText(target), "theirs");
    EXPECT_TRUE(leftovers(s.root / "To").empty());
    EXPECT_EQ(phases.back(), "failed");
    // The failed record stays, and carries the same text that the caller got.
    EXPECT_EQ(scanRecoveryRecords(dir).at(0).message, result.error().message);
}

TEST_F(FilesTransactionTest, ASourceChangedWhileCopyingIsNotCommitted) {
    const auto source = s.file("From/d.bin", std::string(1 << 20, 'd'));
    s.folder("To");
    // The progress callback changes the source while it is being read. Setting the attribute again
    // is harmless if progress is told more than once. The contents stay the same, so this shows
    // that a change of attributes is enough to stop the commit.
    const auto result = run(source, s.root / "To/d.bin", FilesOperationKind::copy, std::nullopt, [&](std::int64_t) {
        ::setxattr(source.c_str(), "user.touched", "1", 1, 0);
    });
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().message.starts_with("The copied contents could not be verified. The original was retained."));
    EXPECT_FALSE(fs::exists(s.root / "To/d.bin"));
}

TEST_F(FilesTransactionTest, AFailedReplacementPutsTheOriginalBack) {
    const auto source = s.file("From/e.txt", "new");
    const auto existing = s.file("To/e.txt", "old");
    // The first of the two "committing" records is the moment: the old item has been set aside and
    // the new one is not in place yet.
    onWrite = [&](const FilesRecoveryRecord& r) {
        // The commit item changes after the backup was made.
        if (r.phase == "committing" && !r.committedIdentity) ::setxattr(r.temporaryURL->c_str(), "user.x", "1", 1, 0);
    };
    const auto result = run(source, existing, FilesOperationKind::copy, *currentIdentity(existing));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(test::readText(existing), "old");
    // Neither staging nor a backup remains, as the backup has gone back to its old name.
    EXPECT_TRUE(leftovers(s.root / "To").empty());
}

// A record with nothing to restore goes with the next sweep, of any age.
TEST_F(FilesTransactionTest, TheSweepReleasesACancelledCopysRecord) {
    // One day ago. The record made below is newer than this, and the sweep must release it all the
    // same.
    const Date cutoff = Date::now().addingTimeInterval(-86400);
    const auto copied = s.file("From/g.txt", "cancelled");
    s.folder("To");
    onWrite = [&](const FilesRecoveryRecord& r) {
        if (r.phase == "copying") cancellation.request();
    };
    ASSERT_FALSE(run(copied, s.root / "To/g.txt", FilesOperationKind::copy).ok());
    ASSERT_EQ(scanRecoveryRecords(dir).size(), 1u);
    EXPECT_EQ(scanRecoveryRecords(dir)[0].phase, "failed");
    // One record released, and the other counts stay at 0, since the cancelled copy left no backup
    // to deal with.
    EXPECT_EQ(sweepRetainedCopies(dir, cutoff), (FilesSweepSummary { 0, 0, 0, 1 }));
    EXPECT_TRUE(scanRecoveryRecords(dir).empty());
    EXPECT_EQ(test::readText(copied), "cancelled");
}

// A move whose source was staged when another item took its name and the commit failed.
TEST_F(FilesTransactionTest, AFailedMovesRecordThatNamesAStagedSourceStaysUntilDismissed) {
    const Date cutoff = Date::now().addingTimeInterval(-86400);
    s.folder("To");
    const auto moved = s.file("From/h.txt", "staged");
    onWrite = [&](const FilesRecoveryRecord& r) {
        // Acts once, at the first "committing" record, when the source has been moved to its
        // staging name and its old name is free. After that the name exists again and the hook
        // returns early.
        if (r.phase != "committing" || r.committedIdentity || !r.sourceStagingURL || fs::exists(moved)) return;
        // Two obstacles are needed. The file at the destination makes the commit fail, and the one
        // at the old name keeps the staged source from being put back.
        s.file("From/h.txt", "someone else's");
        s.file("To/h.txt", "in the way");
    };
    ASSERT_FALSE(run(moved, s.root / "To/h.txt", FilesOperationKind::move).ok());
    // The hook is taken off before the sweep and the dismissals, so that these run undisturbed.
    onWrite = nullptr;
    const auto records = scanRecoveryRecords(dir);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].sourceStagingURL);
    const fs::path staged = *records[0].sourceStagingURL;
    EXPECT_EQ(test::readText(staged), "staged");
    EXPECT_EQ(sweepRetainedCopies(dir, cutoff).released, 0);
    // The whole records are compared, so the sweep may not even have changed a field.
    EXPECT_EQ(scanRecoveryRecords(dir), records) << "kept for review";

    // The same record with another phase stands for a view of it that is out of date. Dismissing
    // compares it with what is stored and refuses, and the next line passes because it hands over
    // the record as it is.
    auto stale = records[0];
    stale.phase = "prepared";
    EXPECT_EQ(dismissRecoveryRecord(stale, dir).error().message, filesRecordChangedMessage);
    ASSERT_TRUE(dismissRecoveryRecord(records[0], dir).ok());
    EXPECT_TRUE(scanRecoveryRecords(dir).empty());
    EXPECT_EQ(test::readText(staged), "staged") << "dismissing moves nothing";
}

TEST_F(FilesTransactionTest, AnOutputReplacedAfterTheCommitNeedsReview) {
    const auto source = s.file("From/f.txt", "mine");
    const auto target = s.root / "To/f.txt";
    s.folder("To");
    onWrite = [&](const FilesRecoveryRecord& r) {
        // The output is in place when this phase is written. Moving it away and putting another
        // file there means that the item at the destination is no longer the one committed.
        if (r.phase == "committed") {
            fs::rename(target, s.root / "To/moved-away");
            s.file("To/f.txt", "intruder");
        }
    };
    const auto result = run(source, target, FilesOperationKind::copy);
    // The contents did arrive, but the result is a failure because the transaction can no longer
    // vouch for what is at the destination. It touches neither file.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(phases.back(), "committedNeedsReview");
    EXPECT_EQ(test::readText(target), "intruder");
    EXPECT_EQ(test::readText(s.root / "To/moved-away"), "mine");
}

TEST_F(FilesTransactionTest, CancellingAfterTheCommitOfAMoveAcrossVolumesKeepsTheSource) {
    SKIP_WITHOUT_OTHER_VOLUME(s, other);
    const auto source = s.file("g.txt", "both stay");
    onWrite = [&](const FilesRecoveryRecord& r) {
        // At this phase the output is in place on the other volume and the source has not been
        // removed.
        if (r.phase == "destinationCommittedSourceRemains") cancellation.request();
    };
    const auto result = run(source, other / "g.txt", FilesOperationKind::move);
    // Cancelling this late is a success with a remark and not an error, since the copy is
    // complete.
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_TRUE(result->sourceRemains);
    EXPECT_EQ(result->message, "Copied; source remains. The operation was cancelled. Completed items are unchanged.");
    EXPECT_EQ(test::readText(source), "both stay");
    EXPECT_EQ(test::readText(other / "g.txt"), "both stay");
    ASSERT_TRUE(result->undo);
    // The source never left, so the undo step is that of a copy even though a move was asked for.
    EXPECT_EQ(result->undo->kind, FilesOperationKind::copy);
    EXPECT_EQ(phases.back(), "sourceRemains");
}

}
}

namespace tarnwick {
namespace {

// st_blocks counts units of 512 bytes on Linux, whatever the block size of the volume. Links are
// not followed, and a failure gives -1.
std::int64_t blocksOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? std::int64_t(st.st_blocks) : -1;
}

// A 64 MiB file with 4 KiB of data in its middle, and two names of one file.
void makeSparseAndLinkedTree(const fs::path& tree) {
    fs::create_directories(tree);
    const int fd = ::open((tree / "sparse").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    // Growing an empty file this way allocates no data, so the 64 MiB are one hole until the write
    // below.
    ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
    const std::string middle(4096, 'm');
    // The data lies at 32 MiB, with a hole on either side, so a copy has to handle a hole before
    // data as well as one at the end.
    ASSERT_EQ(::pwrite(fd, middle.data(), middle.size(), 32 << 20), ssize_t(middle.size()));
    ::close(fd);
    std::ofstream(tree / "a") << "one file, two names";
    // The stream above is a temporary and closes at the end of its statement, so the text is
    // already written when the second name is made.
    fs::create_hard_link(tree / "a", tree / "b");
}

void expectSparseAndLinked(const fs::path& tree, const std::string& where) {
    EXPECT_EQ(fs::file_size(tree / "sparse"), std::uintmax_t(64 << 20)) << where;
    // 1024 blocks are 512 KiB. The 4 KiB of data need about 8 blocks, while 64 MiB written in full
    // would take 131072.
    EXPECT_LT(blocksOf(tree / "sparse"), 1024) << where << ": the holes were filled";
    EXPECT_EQ(fs::hard_link_count(tree / "a"), 2u) << where;
    // The count alone would also be met by two files that each have a link elsewhere; this shows
    // that a and b are one file.
    EXPECT_TRUE(fs::equivalent(tree / "a", tree / "b")) << where;
}

TEST_F(FilesTransactionTest, HolesAndHardLinksSurviveACopyAndMovesAcrossVolumes) {
    const auto tree = s.root / "Tree";
    makeSparseAndLinkedTree(tree);
    const auto before = print(tree);
    ASSERT_TRUE(run(tree, s.root / "Copy", FilesOperationKind::copy).ok());
    expectSparseAndLinked(s.root / "Copy", "copy");
    EXPECT_EQ(print(s.root / "Copy"), print(tree));

    // The copy on one volume comes first, so it is checked even where there is no second volume.
    SKIP_WITHOUT_OTHER_VOLUME(s, other);
    const auto there = run(tree, other / "Tree", FilesOperationKind::move);
    ASSERT_TRUE(there.ok()) << there.error().message;
    expectSparseAndLinked(other / "Tree", "moved away");
    // The first move has removed the source, so the old path is free to take the tree back.
    const auto back = run(other / "Tree", tree, FilesOperationKind::move);
    ASSERT_TRUE(back.ok()) << back.error().message;
    expectSparseAndLinked(tree, "moved back");
    EXPECT_EQ(print(tree), before);
}

TEST_F(FilesTransactionTest, ReplacingAFolderThatHoldsTheSourceIsRefused) {
    const auto inner = s.file("T/Photos/Photos/p.jpg", "the only original");
    // The source is T/Photos/Photos and the item to be replaced is T/Photos, its parent. Setting
    // the parent aside as a backup would take the source along with it.
    const auto source = inner.parent_path(), holder = source.parent_path();
    for (const auto kind : { FilesOperationKind::copy, FilesOperationKind::move }) {
        const auto result = run(source, holder, kind, *currentIdentity(holder));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().message.starts_with(filesReplaceHoldsSourceMessage)) << result.error().message;
        EXPECT_EQ(test::readText(inner), "the only original");
        EXPECT_TRUE(leftovers(s.root / "T").empty());
        EXPECT_TRUE(leftovers(holder).empty());
        // The phase was recorded, so this refusal comes after the first record, unlike those that
        // happen before any is written.
        EXPECT_EQ(phases.back(), "failed");
    }
}

TEST_F(FilesTransactionTest, OddNamesReachTheRecordsAndTheUndoStep) {
    // A byte that is not valid UTF-8, a line break and a leading dash. The first literal is in two
    // parts because a hex escape takes as many hex digits as follow, and the d of "dir" is one.
    for (const std::string& name : { std::string("bad\xff" "dir"), std::string("line\nbreak"), std::string("-n") }) {
        // A folder for the records per name, so each pass finds exactly one record. It also puts
        // the odd name into the path of the records themselves.
        dir = s.root / name / "Files";
        const auto source = s.file(name + "/from/" + name, "new");
        const auto existing = s.file(name + "/to/" + name, "old");
        const auto result = run(source, existing, FilesOperationKind::copy, *currentIdentity(existing));
        ASSERT_TRUE(result.ok()) << result.error().message;
        ASSERT_TRUE(result->undo);
        EXPECT_EQ(test::readText(existing), "new");
        EXPECT_EQ(leftovers(existing.parent_path()).size(), 1u);  // the backup only
        const auto records = scanRecoveryRecords(dir);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].phase, "completed");
        // The path must come back from the stored record byte for byte, which the invalid byte and
        // the line break put to the test.
        EXPECT_EQ(records[0].sourceURL, source);
        EXPECT_EQ(records[0].message, "Replacement backup retained for Undo at " + result->undo->backupURL->string() + ".");
    }
}

TEST_F(FilesTransactionTest, ErrorsShowNoHiddenStagingName) {
    const auto source = s.file("From/h.txt", "mine");
    const auto target = s.root / "To/h.txt";
    s.folder("To");
    onWrite = [&](const FilesRecoveryRecord& r) {
        // The second "committing" record, later than in the test where the file appears during the
        // copy. By now the checks for a conflict have passed, and the commit itself finds the name
        // taken.
        if (r.phase == "committing" && r.committedIdentity) s.file("To/h.txt", "theirs");
    };
    const auto result = run(source, target, FilesOperationKind::copy);
    ASSERT_FALSE(result.ok());
    // The text is the system's own for EEXIST, with the source and the destination as the user
    // knows them. The staging name that the failing call worked with does not appear.
    EXPECT_EQ(result.error().message,
              std::string(std::strerror(EEXIST)) + " Source: " + source.string() + ". Destination: " + target.string() + ".");
    EXPECT_EQ(test::readText(target), "theirs");
    EXPECT_TRUE(leftovers(s.root / "To").empty());
}

TEST_F(FilesTransactionTest, AnExceptionAfterTheCommitEndsAsTheItemsFailure) {
    const auto source = s.file("From/i.txt", "kept");
    const auto target = s.root / "To/i.txt";
    s.folder("To");
    onWrite = [&](const FilesRecoveryRecord& r) {
        // Thrown from within the write of the last record, after the output has been committed.
        if (r.phase == "completed") throw std::runtime_error("an unexpected failure");
    };
    const auto result = run(source, target, FilesOperationKind::copy);
    ASSERT_FALSE(result.ok());
    // The exception does not leave the transaction, and its own text is replaced by a general one.
    EXPECT_EQ(result.error().message, "The operation couldn’t be completed because of an unexpected error. Source: " +
                                          source.string() + ". Destination: " + target.string() + ".");
    // The output is in place but the operation did not finish, so the record asks for review and
    // nothing is rolled back.
    EXPECT_EQ(phases.back(), "committedNeedsReview");
    EXPECT_EQ(test::readText(target), "kept");
    EXPECT_EQ(test::readText(source), "kept");
    EXPECT_TRUE(leftovers(s.root / "To").empty());
}

TEST_F(FilesTransactionTest, AReadOnlyFolderKeepsTheWholeSourceOfAMoveAcrossVolumes) {
    SKIP_WITHOUT_OTHER_VOLUME(s, other);
    // Folders nobody can write to, on both volumes.
    std::string a = "/tmp/tarnwick-readonly-XXXXXX";
    // mkdtemp writes the final name into the string, so the paths below may be built from it only
    // after this call.
    ASSERT_TRUE(::mkdtemp(a.data()));
    const fs::path home = a, away = other / "away";
    fs::create_directory(away);
    for (const auto& p : { home, away }) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    // Others may pass through the root of the second volume to reach the folder in it, but may not
    // list it.
    fs::permissions(other, fs::perms(0711));
    // Root may delete from a folder whatever its mode, so the refusal that this test needs comes
    // only to an ordinary user.
    test::asUnprivilegedUser([&] {
        const auto album = home / "Album";
        fs::create_directories(album / "locked");
        std::ofstream(album / "first") << "first";
        std::ofstream(album / "locked/inside") << "inside";
        std::ofstream(album / "z-last") << "last";
        // Set after the file inside has been written. Without write permission on the folder, its
        // entries cannot be removed, and so neither can the album.
        fs::permissions(album / "locked", fs::perms(0555));
        dir = home / "Files";
        const auto before = print(album);
        const auto result = run(album, away / "Album", FilesOperationKind::move);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_TRUE(result->sourceRemains);
        EXPECT_EQ(result->message, "Copied; source remains. " + std::string(std::strerror(EACCES)));
        // Nothing at all is missing from the source, not even the files beside the locked folder.
        // The removal must not get halfway and then stop.
        EXPECT_EQ(print(album), before);
        EXPECT_EQ(print(away / "Album"), before);
        EXPECT_EQ(phases.back(), "sourceRemains");
        ASSERT_TRUE(result->undo);
        // Made writable again, so the clean-up at the end is not stopped by the mode.
        fs::permissions(album / "locked", fs::perms(0755));
    });
    std::error_code ec;
    fs::remove_all(home, ec);
}


// Gives an empty string when the attribute is absent or cannot be read, so a missing attribute and
// an empty one look the same. Values of more than 256 bytes also come back empty.
std::string attributeOf(const fs::path& p, const char* name) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(p.c_str(), name, value.data(), value.size());
    return n < 0 ? std::string() : value.substr(0, std::size_t(n));
}

void setAccessAcl(const fs::path& p, const char* text) {
    acl_t acl = acl_from_text(text);
    ASSERT_NE(acl, nullptr);
    ASSERT_EQ(acl_set_file(p.c_str(), ACL_TYPE_ACCESS, acl), 0) << std::strerror(errno);
    acl_free(acl);
}

// A capability set of the second revision with the effective flag: cap_net_raw permitted.
const std::string netRawCapability = [] {
    std::string v(20, '\0');
    v[0] = 0x01;
    v[3] = 0x02;
    v[5] = 0x20;  // bit 13 of the first permitted word
    return v;
}();

// A ramfs keeps neither extended attributes nor ACLs: a download copies and a folder moves onto it, the rest is
// verified, and what was left is said in one line and noted in the record.
TEST_F(FilesTransactionTest, AVolumeWithoutAttributesTakesCopiesAndSaysWhatWasLeft) {
    test::ScratchMount ramfs(s.root / "ramfs", "ramfs");
    SKIP_UNLESS_MOUNTED(ramfs);
    // The capabilities are found by trying them out on a file in the folder, which must be gone
    // again afterwards.
    const auto keeps = destinationCapabilities(ramfs.path);
    ASSERT_TRUE(keeps.ok()) << keeps.error().message;
    EXPECT_FALSE(keeps->extendedAttributes);
    EXPECT_FALSE(keeps->accessControlLists);
    EXPECT_TRUE(keeps->modes);
    EXPECT_FALSE(keeps->fileCapabilities);
    EXPECT_TRUE(fs::is_empty(ramfs.path)) << "the probe left its file";

    const std::string origin = "https://example.org/report.pdf";
    const auto download = s.file("Downloads/report.pdf", "%PDF- a download");
    ASSERT_EQ(::setxattr(download.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
    std::optional<std::string> noted;
    // Overwritten at each write, so it ends up with what the last record says.
    onWrite = [&](const FilesRecoveryRecord& r) { noted = r.metadataNotKept; };
    const auto copied = run(download, ramfs.path / "report.pdf", FilesOperationKind::copy);
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    EXPECT_EQ(test::readText(ramfs.path / "report.pdf"), "%PDF- a download");
    EXPECT_EQ(copied->message, "Extended attributes weren't kept: the destination doesn't support them.");
    EXPECT_EQ(noted, copied->message);
    EXPECT_EQ(attributeOf(download, "user.xdg.origin.url"), origin);

    const auto album = s.folder("Album");
    // The ACL sits on a file inside the folder and the attribute on the folder itself, so the note
    // has to gather losses from the whole tree.
    setAccessAcl(s.file("Album/photo.jpg", "jpeg"), "u::rw-,u:65534:r--,g::r--,m::r--,o::---");
    ASSERT_EQ(::setxattr(album.c_str(), "user.tag", "blue", 4, 0), 0);
    ::chmod(album.c_str(), 0750);
    // ramfs is a file system of its own, so this move copies and then removes. The source goes
    // although attributes were lost, because the loss is one the volume cannot avoid.
    const auto moved = run(album, ramfs.path / "Album", FilesOperationKind::move);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_FALSE(fs::exists(album));
    EXPECT_EQ(test::readText(ramfs.path / "Album/photo.jpg"), "jpeg");
    // Modes are kept on ramfs, so they are carried over and checked as usual.
    EXPECT_EQ(fs::status(ramfs.path / "Album").permissions(), fs::perms(0750));
    EXPECT_EQ(moved->message,
              "Extended attributes and access control lists weren't kept: the destination doesn't support them.");

    const auto plain = run(s.file("plain.txt", "plain"), ramfs.path / "plain.txt", FilesOperationKind::copy);
    ASSERT_TRUE(plain.ok()) << plain.error().message;
    // The note depends on what the item had to lose, not on the volume alone: a file without
    // attributes or ACLs gives no message.
    EXPECT_FALSE(plain->message);
}

// Looks for an executable file in each folder of PATH, or of a usual list when PATH is not set.
// With "/a:/b" the first pass takes positions 0 to 2 and the second 3 to 5; start is then 6,
// beyond the length of 5, and the loop ends.
bool onPath(const char* tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const auto end = std::min(dirs.find(':', start), dirs.size());
        if (::access((dirs.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a tool and waits for it. The result is its exit status, or -1 when it could not be started
// or was ended by a signal. The arguments are taken by value because posix_spawnp wants writable
// strings, and the pointers in argv refer to this copy. At least one argument is needed.
int runTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A FAT volume keeps neither modes nor owners: the copy completes and says so.
TEST_F(FilesTransactionTest, AVolumeWithoutModesOrOwnersTakesACopyAndSaysSo) {
    if (!test::ownMountNamespace()) GTEST_SKIP() << "No mount namespace of its own: the run needs root.";
    // Each line of this list ends with a tab and the name, so the tab and the line break around it
    // match the whole name and not a part of a longer one.
    if (test::readText("/proc/filesystems").find("\tvfat\n") == std::string::npos)
        GTEST_SKIP() << "The kernel has no vfat here.";
    if (!onPath("mkfs.vfat") || !onPath("mount")) GTEST_SKIP() << "No mkfs.vfat or mount to make a FAT image.";
    const auto image = s.root / "fat.img", where = s.folder("fat");
    // -C makes the image file as well. The size is in blocks of 1 KiB, so this is 8 MiB.
    ASSERT_EQ(runTool({ "mkfs.vfat", "-C", image.string(), "8192" }), 0);
    if (runTool({ "mount", "-t", "vfat", "-o", "loop", image.string(), where.string() }) != 0)
        GTEST_SKIP() << "The kernel refused to mount the FAT image.";
    // Unmounts on each way out from here, including a failed ASSERT. MNT_DETACH takes the mount
    // out of the tree even while something still uses it.
    struct Unmount {
        fs::path where;
        ~Unmount() { ::umount2(where.c_str(), MNT_DETACH); }
    } unmount { where };
    const auto keeps = *destinationCapabilities(where);
    EXPECT_FALSE(keeps.modes);
    EXPECT_FALSE(keeps.owners);
    const auto file = s.file("shared.txt", "shared");
    ::chmod(file.c_str(), 0640);
    // Owner and mode both differ from what a new file would get by default, so the volume has
    // something of each to lose.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    const auto copied = run(file, where / "shared.txt", FilesOperationKind::copy);
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    EXPECT_EQ(test::readText(where / "shared.txt"), "shared");
    EXPECT_EQ(copied->message, "Permissions and owners weren't kept: the destination doesn't support them.");
}

// File capabilities go with a move across volumes where this process may set them; where it may not, the copy
// completes without them and says so.
TEST_F(FilesTransactionTest, FileCapabilitiesAreCarriedWherePermittedAndNotedOtherwise) {
    if (::geteuid() != 0) GTEST_SKIP() << "Setting a file capability needs root.";
    SKIP_WITHOUT_OTHER_VOLUME(s, other);
    const auto tool = s.file("From/tool", "#!/bin/true\n");
    ASSERT_EQ(::setxattr(tool.c_str(), "security.capability", netRawCapability.data(), netRawCapability.size(), 0), 0)
        << std::strerror(errno);
    // The process runs as root here, so it may set the capability on the other volume, and nothing
    // is noted as lost.
    const auto moved = run(tool, other / "tool", FilesOperationKind::move);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_FALSE(fs::exists(tool));
    EXPECT_EQ(attributeOf(other / "tool", "security.capability"), netRawCapability);
    EXPECT_FALSE(moved->message);

    std::string folder = "/tmp/tarnwick-capabilities-XXXXXX";
    ASSERT_TRUE(::mkdtemp(folder.data()));
    const fs::path home = folder;
    std::ofstream(home / "tool") << "#!/bin/true\n";
    ::chmod((home / "tool").c_str(), 0755);
    // Set after the contents are in, since Linux drops a file's capability when the file is
    // written to.
    ASSERT_EQ(::setxattr((home / "tool").c_str(), "security.capability", netRawCapability.data(),
                         netRawCapability.size(), 0), 0);
    // Only the folder changes hands. A change of owner on the tool itself would take its
    // capability away on Linux.
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    test::asUnprivilegedUser([&] {
        dir = home / "Files";
        const auto copied = run(home / "tool", home / "tool copy", FilesOperationKind::copy);
        ASSERT_TRUE(copied.ok()) << copied.error().message;
        EXPECT_EQ(test::readText(home / "tool copy"), "#!/bin/true\n");
        // The file system can hold the capability but the user may not set it, so the copy goes
        // through without it.
        EXPECT_EQ(attributeOf(home / "tool copy", "security.capability"), "");
        EXPECT_EQ(copied->message, "File capabilities weren't kept: only an administrator can set them.");
    });
    std::error_code ec;
    fs::remove_all(home, ec);
}

// A tree deeper than PATH_MAX: a move on one volume, a copy and a move across volumes (which removes the
// source) succeed and verify.
TEST_F(FilesTransactionTest, TreesPastPathMaxMoveAndCopy) {
    const auto deep = s.folder("Deep");
    // The helper returns the length of the path it built, and the test is of use only if that is
    // beyond what a single system call accepts as a path.
    ASSERT_GT(test::makeDeepChain(deep, 18, "at the bottom"), std::size_t(PATH_MAX));
    const FilesCancellation never;
    const auto before = fingerprintItem(deep, never, true);
    ASSERT_TRUE(before.ok()) << before.error().message;
    s.folder("To");
    const auto moved = run(deep, s.root / "To/Deep", FilesOperationKind::move);
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    // A fingerprint that fails turns into an empty string, so it shows up as a plain mismatch.
    EXPECT_EQ(fingerprintItem(s.root / "To/Deep", never, true).valueOr(""), *before);
    const auto copied = run(s.root / "To/Deep", s.root / "Copy", FilesOperationKind::copy);
    ASSERT_TRUE(copied.ok()) << copied.error().message;
    EXPECT_EQ(fingerprintItem(s.root / "Copy", never, true).valueOr(""), *before);
    // A condition instead of a skip, so the move and the copy on one volume count even where there
    // is no second one.
    if (const auto other = s.otherVolume()) {
        const auto across = run(s.root / "Copy", *other / "Deep", FilesOperationKind::move);
        ASSERT_TRUE(across.ok()) << across.error().message;
        EXPECT_FALSE(fs::exists(s.root / "Copy"));
        EXPECT_EQ(fingerprintItem(*other / "Deep", never, true).valueOr(""), *before);
        EXPECT_TRUE(removeTree(*other / "Deep").ok());
    }
    // Copy is still there only if it was not moved to another volume, hence the check before the
    // removal. removeTree has to manage the full depth too.
    for (const auto& left : { s.root / "To/Deep", s.root / "Copy" })
        if (fs::exists(left)) {
            EXPECT_TRUE(removeTree(left).ok());
        }
}

}
}
