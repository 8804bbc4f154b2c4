/*
 * Exercises recovery records on a scratch folder: writing, listing and removing them, clearing
 * temporary ones, and the sweep that sends old retained copies to the Trash. Records are JSON
 * files in the recovery folder under Files, while the copies they describe sit in Work. Each sweep
 * test writes its records first, runs the sweep against a fixed cutoff and then checks the
 * outcome. A copy is moved only if its record is old enough and in a suitable phase, and if the
 * copy's name and identity match that record.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxTrash.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

// Fixed instants keep the age checks independent of the clock. The cutoff is ten days of 86400
// seconds after longAgo, at 1700864000.
const Date longAgo = Date::fromTimeIntervalSince1970(1700000000);
const Date cutoff = longAgo.addingTimeInterval(86400 * 10);

FilesRecoveryRecord recordFor(const Uuid& id, Date createdAt, const char* phase) {
    FilesRecoveryRecord r;
    r.id = id;
    r.createdAt = createdAt;
    r.kind = FilesOperationKind::copy;
    r.phase = phase;
    return r;
}

// A replacement backup kept for Undo, named after its record.
FilesRecoveryRecord backupRecord(FilesScratch& s, Date createdAt, const std::string& contents = "old") {
    const auto id = Uuid::random();
    auto r = recordFor(id, createdAt, "completed");
    // The name has to carry the record's id, and the identity can be read only once the file
    // exists. The sweep needs both to match before it moves the backup.
    r.backupURL = s.file("Work/.tarnwick-backup-" + id.uuidString(), contents);
    r.expectedBackupIdentity = *currentIdentity(*r.backupURL);
    return r;
}

TEST(FilesRecoveryRecords, WrittenListedAndRemoved) {
    FilesScratch s;
    const auto dir = s.root / "Files";
    auto r = recordFor(Uuid::random(), longAgo, "prepared");
    ASSERT_TRUE(writeRecoveryRecord(r, dir).ok());
    const auto file = dir / "recovery" / (r.id.uuidString() + ".json");
    ASSERT_TRUE(fs::exists(file));
    const auto j = nlohmann::json::parse(test::readText(file));
    EXPECT_EQ(j["id"], r.id.uuidString());
    EXPECT_FALSE(j.contains("backupURL"));

    // Writing again under the same id replaces the file, so one record is listed and it has the
    // new phase.
    r.phase = "copying";
    ASSERT_TRUE(writeRecoveryRecord(r, dir).ok());
    const auto listed = scanRecoveryRecords(dir);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], r);
    EXPECT_TRUE(removeRecoveryRecord(r.id, dir));
    EXPECT_FALSE(removeRecoveryRecord(r.id, dir));
    EXPECT_TRUE(scanRecoveryRecords(dir).empty());
    EXPECT_TRUE(scanRecoveryRecords(s.root / "NoSuchFolder").empty());
}

TEST(FilesRecoveryRecords, TheLaunchCleansOnlyTemporaryRecordFiles) {
    test::FilesScratch s;
    const auto dir = s.root / "Files";
    FilesRecoveryRecord record;
    record.id = Uuid::random();
    record.phase = "prepared";
    ASSERT_TRUE(writeRecoveryRecord(record, dir).ok());
    const auto folder = dir / filesRecoveryFolderName;
    // Temporary files are known by their name: a dot, a record id, .json and a suffix. The .notes
    // file has no id and stays. The folder made below has a fitting name but is not a file, so the
    // count is 1.
    const auto leftover = s.file("Files/recovery/." + record.id.uuidString() + ".json.a1B2c3", "{\"id\":");
    const auto foreign = s.file("Files/recovery/.notes.json.a1B2c3", "kept");
    fs::create_directory(folder / ("." + Uuid::random().uuidString() + ".json.folder"));
    EXPECT_EQ(removeTemporaryRecordFiles(dir), 1);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_EQ(scanRecoveryRecords(dir).size(), 1u);
    EXPECT_EQ(removeTemporaryRecordFiles(s.root / "absent"), 0);
}

TEST(FilesRecoveryRecords, UnreadableFilesAreListedAndKept) {
    FilesScratch s;
    const auto dir = s.root / "Files";
    const auto newer = recordFor(Uuid::random(), Date::fromTimeIntervalSince1970(1900000000), "failed");
    const auto older = recordFor(Uuid::random(), longAgo, "failed");
    ASSERT_TRUE(writeRecoveryRecord(newer, dir).ok());
    ASSERT_TRUE(writeRecoveryRecord(older, dir).ok());
    const auto named = Uuid::random();
    const auto garbageNamed = s.file("Files/recovery/" + named.uuidString() + ".json", "{ not json");
    const auto garbage = s.file("Files/recovery/notes.json", "[]");
    s.file("Files/recovery/readme.txt", "ignored");
    // UTIME_OMIT leaves the access time alone. The modification time becomes 1850000000.7, and the
    // scan reports 1850000000: the fraction is cut off, not rounded.
    struct timespec times[2] { { 0, UTIME_OMIT }, { 1850000000, 700000000 } };
    ::utimensat(AT_FDCWD, garbage.c_str(), times, 0);

    // The list runs from oldest to newest, and an unreadable file is dated by its modification
    // time. readme.txt is passed over, which leaves four.
    const auto listed = scanRecoveryRecords(dir);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].id, older.id);
    EXPECT_EQ(listed[1].id, named);  // modified just now
    EXPECT_EQ(listed[2].sourceURL, garbage);
    EXPECT_EQ(listed[2].createdAt, Date::fromTimeIntervalSince1970(1850000000));
    EXPECT_EQ(listed[2].phase, "unreadableRecord");
    EXPECT_EQ(listed[2].kind, FilesOperationKind::undo);
    EXPECT_EQ(listed[2].message, filesUnreadableRecordMessage);
    // A file name without an id still gives a repeatable one: a second call for the same path
    // returns the same id.
    EXPECT_EQ(listed[2].id, makeUnreadableRecord(garbage, "").id);
    EXPECT_NE(listed[2].id, listed[1].id);
    EXPECT_EQ(listed[3].id, newer.id);
    EXPECT_TRUE(fs::exists(garbage));
    EXPECT_TRUE(fs::exists(garbageNamed));
}

TEST(FilesRecoveryRecords, AnUnlistableFolderIsReportedNotDropped) {
    FilesScratch s;
    s.file("Files/recovery", "a file where the folder should be");
    // An absent folder gives an empty list, but one that cannot be listed gives a record with a
    // message, so trouble reading it is not taken for having nothing to recover.
    const auto listed = scanRecoveryRecords(s.root / "Files");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].message, filesUnreadableRecoveryFolderMessage);
}

class FilesRetentionSweep : public ::testing::Test {
protected:
    FilesScratch s;
    // Built from s.root, so s must stay declared above it: members are initialised in the order of
    // their declaration.
    fs::path dir { s.root / "Files" };

    // ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper, not
    // the test that called it.
    void write(const FilesRecoveryRecord& r) { ASSERT_TRUE(writeRecoveryRecord(r, dir).ok()); }
    bool recordExists(const FilesRecoveryRecord& r) { return fs::exists(recoveryRecordPath(r.id, dir)); }
    fs::path homeTrash() const { return test::TemporaryHome::current()->path() / "home/.local/share/Trash"; }
};

TEST_F(FilesRetentionSweep, TrashesOldRetainedCopiesOnceProvenTheSameItem) {
    const auto old = backupRecord(s, longAgo, "kept for undo");
    const auto young = backupRecord(s, cutoff.addingTimeInterval(1));
    // For an undone copy the sweep goes by the destination path and identity, not by the backup
    // fields.
    auto retained = recordFor(Uuid::random(), longAgo, "undoOutputRetained");
    retained.kind = FilesOperationKind::undo;
    retained.destinationURL = s.file("Work/.tarnwick-undo-" + Uuid::random().uuidString(), "undone copy");
    retained.expectedDestinationIdentity = *currentIdentity(*retained.destinationURL);
    // Just as old and just as provable as retained; only the phase differs, and that alone must
    // keep the copy in place.
    auto stillRetaining = retained;
    stillRetaining.id = Uuid::random();
    stillRetaining.phase = "retainingCopiedOutput";
    stillRetaining.destinationURL = s.file("Work/.tarnwick-undo-" + Uuid::random().uuidString(), "interrupted");
    stillRetaining.expectedDestinationIdentity = *currentIdentity(*stillRetaining.destinationURL);
    for (const auto& r : { old, young, retained, stillRetaining }) write(r);

    const auto summary = sweepRetainedCopies(dir, cutoff);
    EXPECT_EQ(summary.moved, 2);
    EXPECT_GT(summary.bytes, 0);
    // Two copies remain, yet kept is 0: those too young or in another phase are passed over
    // without being counted.
    EXPECT_EQ(summary.kept, 0);
    EXPECT_EQ(summary.released, 0);
    EXPECT_FALSE(fs::exists(*old.backupURL));
    EXPECT_EQ(test::readText(homeTrash() / "files" / old.backupURL->filename()), "kept for undo");
    EXPECT_TRUE(fs::exists(homeTrash() / "info" / (old.backupURL->filename().string() + ".trashinfo")));
    EXPECT_FALSE(recordExists(old));
    EXPECT_FALSE(recordExists(retained));
    EXPECT_TRUE(fs::exists(*young.backupURL));
    EXPECT_TRUE(recordExists(young));
    EXPECT_TRUE(recordExists(stillRetaining));
    EXPECT_FALSE(fs::exists(*retained.destinationURL));
    EXPECT_TRUE(fs::exists(*stillRetaining.destinationURL));
}

TEST_F(FilesRetentionSweep, KeepsWhatItCannotProve) {
    // A backup replaced by another item under its name.
    const auto replaced = backupRecord(s, longAgo);
    fs::remove(*replaced.backupURL);
    s.file("Work/" + replaced.backupURL->filename().string(), "someone else's");
    // A backup named after another record.
    auto misnamed = backupRecord(s, longAgo);
    // The file is untouched, but its name now carries an id other than the record's, which is
    // enough to hold it back.
    misnamed.id = Uuid::random();
    // A backup whose folder is gone (its volume is away).
    auto away = backupRecord(s, longAgo);
    // With the parent folder missing too, the absence of the backup proves nothing, so the record
    // has to stay.
    away.backupURL = s.root / "Unmounted" / (".tarnwick-backup-" + away.id.uuidString());
    // A backup that is already gone from a folder still on its volume.
    const auto gone = backupRecord(s, longAgo);
    // Work still exists, so the backup really is gone and its record can be released.
    fs::remove(*gone.backupURL);
    for (const auto& r : { replaced, misnamed, away, gone }) write(r);

    const auto summary = sweepRetainedCopies(dir, cutoff);
    EXPECT_EQ(summary, (FilesSweepSummary { 0, 0, 2, 1 }));
    EXPECT_EQ(test::readText(*replaced.backupURL), "someone else's");
    EXPECT_TRUE(recordExists(replaced));
    EXPECT_TRUE(recordExists(misnamed));
    EXPECT_TRUE(fs::exists(*misnamed.backupURL));
    EXPECT_TRUE(recordExists(away));
    EXPECT_FALSE(recordExists(gone));
}

TEST_F(FilesRetentionSweep, StartsThirtySecondsLaterOnItsQueueAndLogsItsSummary) {
    VirtualRunLoop loop;
    SerialQueue queue("tarnwick.files.retention.test");
    const auto old = backupRecord(s, longAgo);
    write(old);
    std::vector<std::string> lines;
    std::optional<FilesSweepSummary> done;
    auto pending = scheduleRetentionSweep(loop.main(), queue, dir, cutoff,
                                          [&](const FilesSweepSummary& summary) { done = summary; },
                                          [&](const std::string& line) { lines.push_back(line); });
    // 29.9 seconds falls just short of the delay, and the further 0.2 passes it at 30.1. Draining
    // the queue before each check lets work already posted finish, so the first check cannot pass
    // merely because a sweep is still waiting.
    loop.advance(29.9);
    ASSERT_TRUE(queue.drain());
    EXPECT_FALSE(done);
    EXPECT_TRUE(fs::exists(*old.backupURL));
    loop.advance(0.2);
    ASSERT_TRUE(queue.drain());
    ASSERT_TRUE(done);
    EXPECT_EQ(done->moved, 1);
    ASSERT_EQ(lines.size(), 1u);
    // The size comes from the summary because space used on disk varies with the file system.
    EXPECT_EQ(lines[0], "Tarnwick Files retention: moved 1 retained copies (" + formattedByteCount(done->bytes) +
                            " on disk) to the Trash; kept 0; released 0 records whose copy was already gone.");
}

TEST_F(FilesRetentionSweep, LogsEvenWhenThereIsNothingToDo) {
    std::string line;
    logRetentionSweep(s.root / "Empty", cutoff, {}, [&](const std::string& l) { line = l; });
    EXPECT_EQ(line, "Tarnwick Files retention: moved 0 retained copies (Zero KB on disk) to the Trash; kept 0; "
                    "released 0 records whose copy was already gone.");
}

TEST(FilesRetention, ByteCountsReadLikeTheSystemFormatter) {
    // Units step by 1000, not 1024: 1500000 reads 1.5 MB, and 4096, or 4.096 KB, reads 4 KB. Whole
    // values carry no decimals, and zero has its own wording.
    for (const auto& [bytes, text] : std::vector<std::pair<std::int64_t, std::string>> {
             { 0, "Zero KB" }, { 1, "1 byte" }, { 512, "512 bytes" }, { 4096, "4 KB" }, { 1500000, "1.5 MB" },
             { 2000000, "2 MB" }, { 3250000000, "3.25 GB" } })
        EXPECT_EQ(formattedByteCount(bytes), text) << bytes;
}

}
}
