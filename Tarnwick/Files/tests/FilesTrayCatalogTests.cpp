/*
 * Checks how the Files tray is kept on disk, by saving through the persistence objects and then
 * reading the files back by path. Two fixtures drive the local catalog and the shared one, each
 * kept as a current file plus a last good copy, and damage these by hand to see which copy is
 * chosen and which bytes survive. The remaining tests call the naming and snapshot-building
 * functions directly and exercise the catalog lock, once against a symbolic link and once against
 * a forked child. Saves carry a revision that must rise, while the shared snapshot counts
 * revisions of its own, so the numbers in the two need not agree.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/FileSystem.hpp"
#include "Tests/Support/FileModes.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

using tarnwick::test::modeOf;

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::FilesScratch;
using test::readText;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the bytes
// can be read back at once. Parent folders are created first because some tests write before any
// save has made them.
void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Finds the copies a save or recovery set aside, recognised by the catalog's file name followed by
// ".unreadable-". A missing folder only sets the error code, which ends the loop, so the result is
// empty rather than an exception; the first launch case relies on this.
std::vector<fs::path> keptAside(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(name + ".unreadable-")) found.push_back(it->path());
    return found;
}

// Tells whether a file was replaced: a save that puts a new file in place changes the inode, even
// if the contents are equal. Comparing bytes alone would miss a needless rewrite.
ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_ino;
}

// The members are initialised in the order declared, and each uses the one before it: the scratch
// root gives the folder, and the folder gives the persistence object. Keep that order when adding
// members. The false argument selects the tray without a shared catalog.
class TrayCatalog : public ::testing::Test {
protected:
    FilesScratch s;
    fs::path folder { s.root / "Tarnwick/Files" };
    FilesCatalogPersistence local { folder, false };

    // Makes a real file and an entry for it with a fresh random id, so two calls never stand for
    // the same entry. The check is an EXPECT because gtest's ASSERT macros return from the
    // function without a value, which a function returning an entry cannot do.
    FilesTrayEntry pinned(const std::string& name) {
        auto entry = makeTrayEntry(s.file("Items/" + name, "contents of " + name), Uuid::random());
        EXPECT_TRUE(entry.ok());
        return *entry;
    }
    // Decodes straight from the path, so the answer comes from disk and not from anything the
    // persistence object remembers.
    std::vector<FilesTrayEntry> entriesOf(const fs::path& file) { return decodeCatalog(file)->entries; }
};

TEST_F(TrayCatalog, AFirstSaveMakesThePrivateFolderAndWritesBothCopies) {
    const auto a = pinned("a.txt");
    ASSERT_TRUE(local.saveCatalog({ a }, 1, std::nullopt));
    EXPECT_EQ(entriesOf(local.currentURL()), std::vector { a });
    // With no earlier catalog to keep, the first save fills the last good copy with the new
    // entries too, so a fallback exists from the start.
    EXPECT_EQ(entriesOf(local.lastGoodURL()), std::vector { a });
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(local.currentURL()), 0600u);
    EXPECT_EQ(modeOf(local.lastGoodURL()), 0600u);
    EXPECT_EQ(local.lastSavedRevision, 1);
}

// The second save moves the last good copy on by one step: after { a } and then { a, b }, the
// current file holds both entries and the last good one holds only a. Nothing is set aside, since
// the replaced catalog could be decoded.
TEST_F(TrayCatalog, ASaveOverAValidCatalogKeepsItAsTheLastGoodCopy) {
    const auto a = pinned("a.txt"), b = pinned("b.txt");
    ASSERT_TRUE(local.saveCatalog({ a }, 1, std::nullopt));
    ASSERT_TRUE(local.saveCatalog({ a, b }, 2, std::nullopt));
    EXPECT_EQ(entriesOf(local.lastGoodURL()), std::vector { a });
    EXPECT_EQ(entriesOf(local.currentURL()), (std::vector { a, b }));
    EXPECT_TRUE(keptAside(folder, "tray.json").empty());
}

// A current file that cannot be decoded must not become the last good copy, or the one usable
// fallback would be lost. The save still succeeds: the cut-off JSON is kept under another name,
// and { b } becomes current while the last good copy still holds { a }.
TEST_F(TrayCatalog, ASaveOverADamagedCatalogKeepsItsBytesAsideAndTheLastGoodCopyUntouched) {
    const auto a = pinned("a.txt"), b = pinned("b.txt");
    ASSERT_TRUE(local.saveCatalog({ a }, 1, std::nullopt));
    const std::string lastGood = readText(local.lastGoodURL());
    writeText(local.currentURL(), "{\"version\":1,\"entries\":[{\"id\":");
    ASSERT_TRUE(local.saveCatalog({ b }, 2, std::nullopt));
    EXPECT_EQ(readText(local.lastGoodURL()), lastGood);
    EXPECT_EQ(entriesOf(local.currentURL()), std::vector { b });
    const auto kept = keptAside(folder, "tray.json");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0]), "{\"version\":1,\"entries\":[{\"id\":");
}

TEST_F(TrayCatalog, LoadingChoosesTheCurrentCatalogThenTheLastGoodOneAndChangesNeither) {
    const auto a = pinned("a.txt"), b = pinned("b.txt");
    const std::string good = encodeCatalog({ 1, { a } });
    // Both of these are well-formed JSON, so they test the catalog's own rules rather than the
    // parser: one repeats an id, the other has a version the local format refuses.
    json twice = json::parse(encodeCatalog({ 1, { b, b } }));
    json versionTwo = json::parse(encodeCatalog({ 1, { b } }));
    versionTwo["version"] = 2;
    // An absent current or lastGood means that file does not exist, which differs from a file with
    // bad contents. When error is set the load must fail, and entries and notice are not looked
    // at.
    struct Case {
        const char* name;
        std::optional<std::string> current;
        std::optional<std::string> lastGood;
        std::vector<FilesTrayEntry> entries;
        std::optional<std::string> notice;
        std::optional<std::string> error;
    };
    // The message has this fixed beginning and then the reason for the failure, so the last two
    // cases differ only in their endings: a format error for valid JSON of the wrong shape, a
    // parse error for text that is not JSON.
    const std::string lost = "The Files tray could not be loaded. Its saved catalogs were retained for recovery. ";
    const std::vector<Case> cases {
        { "first launch", std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt },
        { "current valid", encodeCatalog({ 1, { b } }), good, { b }, std::nullopt, std::nullopt },
        { "version 2", versionTwo.dump(), good, { a }, filesRecoveredTrayNotice, std::nullopt },
        { "duplicate ids", twice.dump(), good, { a }, filesRecoveredTrayNotice, std::nullopt },
        { "current missing", std::nullopt, good, { a }, filesRecoveredTrayNotice, std::nullopt },
        { "both bad", versionTwo.dump(), "[]", {}, std::nullopt, lost + filesCatalogFormatMessage },
        { "both not JSON", "x", "y", {}, std::nullopt,
          lost + "The data couldn’t be read because it isn’t in the correct format." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a folder, so no file from the case before can serve as a
        // fallback. writeText makes the folder again when a case needs it.
        fs::remove_all(folder);
        if (c.current) writeText(local.currentURL(), *c.current);
        if (c.lastGood) writeText(local.lastGoodURL(), *c.lastGood);
        const auto loaded = local.loadCatalog();
        if (c.error) {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().localizedDescription(), *c.error);
        } else {
            ASSERT_TRUE(loaded) << loaded.error().message;
            EXPECT_EQ(loaded->entries, c.entries);
            EXPECT_EQ(loaded->notice, c.notice);
        }
        // Loading only reads, even when it falls back: the bad current file stays as it was, and
        // nothing is set aside until a save replaces it.
        if (c.current) {
            EXPECT_EQ(readText(local.currentURL()), *c.current);
        }
        if (c.lastGood) {
            EXPECT_EQ(readText(local.lastGoodURL()), *c.lastGood);
        }
        EXPECT_TRUE(keptAside(folder, "tray.json").empty());
    }
}

// A save whose revision is not above the last one saved reports success but leaves the tray alone.
// After revision 5, a second 5 and then a 3 are both skipped, so a late save cannot undo a newer
// one, and lastSavedRevision does not go down.
TEST_F(TrayCatalog, AnOlderRevisionWritesNoTray) {
    const auto a = pinned("a.txt"), b = pinned("b.txt");
    ASSERT_TRUE(local.saveCatalog({ a }, 5, std::nullopt));
    ASSERT_TRUE(local.saveCatalog({ b }, 5, std::nullopt));
    ASSERT_TRUE(local.saveCatalog({ b }, 3, FilesFinderImport { "k", b.id, "d" }));
    EXPECT_EQ(entriesOf(local.currentURL()), std::vector { a });
    EXPECT_EQ(local.lastSavedRevision, 5);
    EXPECT_EQ(*local.finderImportReceipt("k", "d"), std::nullopt) << "no shared catalog, no receipts";
}

// Adds a persistence object that uses the shared catalog, plus a separate catalog object on the
// same directory. The tests save through the first and inspect files through the second, so
// current() shows what was really written.
class SharedCatalog : public TrayCatalog {
protected:
    FilesCatalogPersistence shared { folder, true };
    fs::path collection { Paths::appGroup(filesCollectionAppGroup) / "FilesCollection" };
    FilesReferenceCatalog catalog { collection };

    FilesReferenceSnapshot current() { return *FilesReferenceCatalog::decodeSnapshot(catalog.currentURL()); }
};

TEST_F(SharedCatalog, IsCreatedFromTheLocalTrayAndThenTakesTheSaves) {
    const auto a = pinned("a.txt"), b = pinned("b.txt");
    ASSERT_TRUE(local.saveCatalog({ a }, 1, std::nullopt));
    // No shared catalog exists yet, so this call creates one from the local tray saved just above.
    // The local save therefore has to come first.
    const auto loaded = shared.loadForStore();
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->entries, std::vector { a });
    EXPECT_FALSE(loaded->notice);
    const auto first = current();
    EXPECT_EQ(first.version, 2);
    EXPECT_EQ(first.revision, 1u);
    ASSERT_EQ(first.finderRecords.size(), 1u);
    EXPECT_EQ(first.finderRecords[0].id, a.id.uuidString());
    EXPECT_EQ(first.finderRecords[0].displayName, "a.txt");
    EXPECT_FALSE(first.finderRecords[0].aliasBookmarkData.empty());
    // A newly created catalog starts with two identical copies, so a fallback is there before the
    // first save.
    EXPECT_EQ(readText(catalog.currentURL()), readText(catalog.lastGoodURL()));
    EXPECT_EQ(modeOf(collection), 0700u);
    EXPECT_EQ(modeOf(catalog.lockURL()), 0600u);

    const std::string localBytes = readText(local.currentURL());
    // Revision 1 is accepted here although the local object already used it, because each
    // persistence object tracks its own last saved revision. The snapshot has a separate count,
    // which goes from 1 at creation to 2 with this save.
    ASSERT_TRUE(shared.saveCatalog({ a, b }, 1, std::nullopt));
    EXPECT_EQ(current().entries, (std::vector { a, b }));
    EXPECT_EQ(current().revision, 2u);
    EXPECT_EQ(readText(local.currentURL()), localBytes) << "the local catalog only seeds";
}

// Traces the snapshot's count: creating the empty catalog takes revision 1, adding a takes 2, the
// repeated save takes none and keeps the same file, and the changed availability takes 3. The
// record for a stays at 2, since availability is part of the entry and not of the record.
TEST_F(SharedCatalog, APublishWithNothingChangedWritesNothing) {
    const auto a = pinned("a.txt");
    ASSERT_TRUE(shared.loadForStore());
    ASSERT_TRUE(shared.saveCatalog({ a }, 1, std::nullopt));
    const auto inode = inodeOf(catalog.currentURL());
    ASSERT_TRUE(shared.saveCatalog({ a }, 2, std::nullopt));
    EXPECT_EQ(inodeOf(catalog.currentURL()), inode);
    auto moved = a;
    moved.availability = FilesAvailability::missing;
    ASSERT_TRUE(shared.saveCatalog({ moved }, 3, std::nullopt));
    EXPECT_NE(inodeOf(catalog.currentURL()), inode);
    EXPECT_EQ(current().revision, 3u);
    EXPECT_EQ(current().finderRecords[0].revision, 2u) << "metadata alone leaves the record as it was";
}

// A receipt ties a request key to an entry id and a digest. Asking again with the same pair gives
// the id, an unknown key gives nothing, and a known key with another digest is an error, so a
// repeated request cannot silently point to a different original.
TEST_F(SharedCatalog, ReceiptsAreRecordedOnceAndRefuseADifferentOriginal) {
    const auto a = pinned("a.txt"), b = pinned("b.txt");
    ASSERT_TRUE(shared.loadForStore());
    ASSERT_TRUE(shared.saveCatalog({ a }, 1, FilesFinderImport { "key1", a.id, "digest" }));
    EXPECT_EQ(*shared.finderImportReceipt("key1", "digest"), a.id);
    EXPECT_EQ(*shared.finderImportReceipt("key2", "digest"), std::nullopt);
    EXPECT_EQ(shared.finderImportReceipt("key1", "other").error().localizedDescription(),
              "This file manager request already refers to a different original.");

    const auto inode = inodeOf(catalog.currentURL());
    ASSERT_TRUE(shared.saveCatalog({ a }, 2, FilesFinderImport { "key1", a.id, "digest" }));
    EXPECT_EQ(inodeOf(catalog.currentURL()), inode) << "an equal receipt changes nothing";

    // Both refused saves must leave the file byte for byte as it was. The first reuses key1 for
    // another entry; the second names b, which is not among the entries being saved, so its
    // receipt would refer to nothing.
    const std::string before = readText(catalog.currentURL());
    EXPECT_EQ(shared.saveCatalog({ a, b }, 3, FilesFinderImport { "key1", b.id, "digest" }).error().localizedDescription(),
              "This file manager request already refers to a different original.");
    EXPECT_EQ(shared.saveCatalog({ a }, 4, FilesFinderImport { "key3", b.id, "digest" }).error().localizedDescription(),
              "The file manager's reference was removed before it could be saved.");
    EXPECT_EQ(readText(catalog.currentURL()), before);

    // A stale save still records the receipt, without changing the tray.
    ASSERT_TRUE(shared.saveCatalog({ a, b }, 1, FilesFinderImport { "key4", a.id, "d4" }));
    EXPECT_EQ(*shared.finderImportReceipt("key4", "d4"), a.id);
    EXPECT_EQ(current().entries, std::vector { a });
}

// Recovery brings back { a } and not { a, b }, because the second entry was only in the damaged
// current file. The last good copy is one save behind by design.
TEST_F(SharedCatalog, ADamagedCatalogComesBackFromItsLastGoodCopyWithANewGenerationAndItsBytesKept) {
    const auto a = pinned("a.txt"), b = pinned("b.txt");
    ASSERT_TRUE(shared.loadForStore());
    ASSERT_TRUE(shared.saveCatalog({ a }, 1, std::nullopt));
    ASSERT_TRUE(shared.saveCatalog({ a, b }, 2, std::nullopt));
    const auto good = *FilesReferenceCatalog::decodeSnapshot(catalog.lastGoodURL());
    const std::string lastGoodBytes = readText(catalog.lastGoodURL());
    writeText(catalog.currentURL(), "{\"version\":1}");

    // A new object stands in for a restart: it has no memory of the earlier saves and must rely on
    // the files alone.
    FilesCatalogPersistence restarted { folder, true };
    const auto loaded = restarted.loadForStore();
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->entries, std::vector { a });
    EXPECT_EQ(loaded->notice, filesSharedRecoveryNotice);
    // The recovered catalog gets a new generation because its contents went back a step, so its
    // revisions cannot be taken as a continuation of the earlier ones.
    EXPECT_NE(current().generation, good.generation);
    EXPECT_EQ(readText(catalog.lastGoodURL()), lastGoodBytes);
    const auto kept = keptAside(collection, "tray.json");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0]), "{\"version\":1}");

    // With both copies unreadable there is nothing to recover from, so reading and loading fail
    // and leave the files in place. Only an absent catalog leads to creating one.
    writeText(catalog.currentURL(), "x");
    writeText(catalog.lastGoodURL(), "y");
    EXPECT_EQ(catalog.readSnapshot().error().localizedDescription(),
              "The shared Files catalog could not be read. Both saved copies were preserved.");
    EXPECT_EQ(readText(catalog.currentURL()), "x");
    EXPECT_EQ(FilesCatalogPersistence(folder, true).loadForStore().error().localizedDescription(),
              "The shared Files catalog could not be read. Both saved copies were preserved.")
        << "a damaged catalog is never created anew";
}

// Two entries are saved because several cases need a second entry or record to damage. The
// snapshot is then at revision 2: one for creation and one for the save.
TEST_F(SharedCatalog, ValidationRejectsEveryBrokenRule) {
    const auto a = pinned("a.txt"), b = pinned("b.txt");
    ASSERT_TRUE(shared.loadForStore());
    ASSERT_TRUE(shared.saveCatalog({ a, b }, 1, std::nullopt));
    const json valid = json::parse(readText(catalog.currentURL()));
    struct Case {
        const char* name;
        std::function<void(json&)> damage;
    };
    // Each case changes a fresh copy of the valid JSON. Revisions 9 and 99 count as the future
    // because the snapshot is only at 2, and the name cases cover both clashes after folding and
    // names that are no valid file name by themselves. The source fields must agree with the entry
    // the record belongs to.
    const std::vector<Case> cases {
        { "version 1", [](json& j) { j["version"] = 1; } },
        { "empty generation", [](json& j) { j["generation"] = ""; } },
        { "duplicate entry", [](json& j) { j["entries"][1] = j["entries"][0]; } },
        { "lower-case record id", [&](json& j) { j["finderRecords"][0]["id"] = text::folding(a.id.uuidString(), text::caseInsensitive); } },
        { "record without entry", [](json& j) { j["finderRecords"].erase(1); } },
        { "tombstone of an entry", [&](json& j) { j["tombstones"] = json::array({ { { "id", a.id.uuidString() }, { "revision", 1 } } }); } },
        { "tombstone from the future", [](json& j) { j["tombstones"] = json::array({ { { "id", "X" }, { "revision", 9 } } }); } },
        { "names differing in case", [](json& j) { j["finderRecords"][1]["displayName"] = "A.TXT"; } },
        { "names differing in accents", [](json& j) { j["finderRecords"][0]["displayName"] = "é"; j["finderRecords"][1]["displayName"] = "E"; } },
        { "name ..", [](json& j) { j["finderRecords"][0]["displayName"] = ".."; } },
        { "name with a colon", [](json& j) { j["finderRecords"][0]["displayName"] = "a:b"; } },
        { "name with a slash", [](json& j) { j["finderRecords"][0]["displayName"] = "a/b"; } },
        { "name of 256 bytes", [](json& j) { j["finderRecords"][0]["displayName"] = std::string(256, 'n'); } },
        { "record from the future", [](json& j) { j["finderRecords"][0]["revision"] = 99; } },
        { "other source name", [](json& j) { j["finderRecords"][0]["sourceName"] = "z.txt"; } },
        { "other source URL", [](json& j) { j["finderRecords"][0]["sourceURL"] = "file:///elsewhere"; } },
        { "other source item", [](json& j) { j["finderRecords"][0]["sourceIdentity"]["inode"] = 1; } },
    };
    // The unchanged JSON must decode from the probe file first. Otherwise a problem with the probe
    // itself would make every case below appear to pass.
    const fs::path probe = s.root / "probe.json";
    writeText(probe, valid.dump());
    ASSERT_TRUE(FilesReferenceCatalog::decodeSnapshot(probe));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json damaged = valid;
        c.damage(damaged);
        writeText(probe, damaged.dump());
        const auto read = FilesReferenceCatalog::decodeSnapshot(probe);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().localizedDescription(), "The shared Files catalog is invalid; its files were preserved for recovery.");
    }
}

TEST(FilesDisplayNames, AreUniqueUnderFoldingWithCountersBeforeTheExtension) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const std::string e4(4, '\0');
    const std::string longName(300, 'x');
    // Names are compared with case and accents folded, so "Résumé" clashes with "resume". The
    // counter goes before the last extension only, and a leading dot does not start an extension.
    // In the last case 226 + 5 = 231 bytes, one over the limit of 230, so the final "1" is cut
    // off.
    const std::vector<Case> cases {
        { { "Report.pdf", "report.PDF" }, { "Report.pdf", "report (2).PDF" } },
        { { "resume", "Résumé" }, { "resume", "Résumé (2)" } },
        { { "a/b:c" }, { "a-b-c" } },
        { { "", ".", ".." }, { "File", "File (2)", "File (3)" } },
        { { "notes", "notes" }, { "notes", "notes (2)" } },
        { { "archive.tar.gz", "archive.tar.gz" }, { "archive.tar.gz", "archive.tar (2).gz" } },
        { { ".profile", ".profile" }, { ".profile", ".profile (2)" } },
        { { longName }, { std::string(230, 'x') } },
        { { std::string(226, 'x') + ".txt1" }, { std::string(226, 'x') + ".txt" } },
    };
    for (const auto& c : cases) {
        // The test never adds to this set; uniqueDisplayName must record each name it gives out,
        // or the second name in a case would not get its counter. It starts empty for each case,
        // so cases do not affect one another.
        std::set<std::string> taken;
        std::vector<std::string> got;
        for (const auto& n : c.names) got.push_back(uniqueDisplayName(n, taken));
        EXPECT_EQ(got, c.expected);
    }
}

// The cut keeps whole graphemes, so a 401-byte one cannot be shortened to fit and is dropped
// entirely. The fallback name must therefore be chosen after the cut, since a name that was
// acceptable before it may be empty or ".." afterwards.
TEST(FilesDisplayNames, ANameWhoseFirstCharacterIsTooLongBecomesFile) {
    // One grapheme of 1 + 2 * 200 bytes: a base letter with 200 combining accents.
    std::string huge = "e";
    for (int i = 0; i < 200; ++i) huge += "\xCC\x81";
    // Cut to 230 bytes, the first leaves nothing and the second "..": both names the catalog refuses.
    for (const std::string& name : { huge, ".." + huge }) {
        std::set<std::string> taken;
        EXPECT_EQ(uniqueDisplayName(name, taken), "File");
    }
}

TEST(FilesSnapshots, CountRevisionsAndTombstonesAsEntriesComeAndGo) {
    FilesScratch s;
    const auto a = *makeTrayEntry(s.file("a.txt"), Uuid::random());
    const auto b = *makeTrayEntry(s.file("b.txt"), Uuid::random());
    // Alias data that cannot be made does not stop the snapshot: the record is kept with empty
    // data, and building again with the same failure counts as no change.
    const FilesAliasDataProvider failing = [](const FilesTrayEntry&) -> Result<Bytes> { return Error::posix(EIO); };
    auto first = *buildSnapshot(FilesReferenceSnapshot::fresh(), { a, b }, failing);
    EXPECT_EQ(first.revision, 1u);
    EXPECT_TRUE(first.finderRecords[0].aliasBookmarkData.empty());
    EXPECT_EQ(buildSnapshot(first, { a, b }, failing)->revision, 1u);
    // A new order changes the snapshot but not its records, so only the snapshot's revision rises
    // to 2 while the record stays at 1.
    auto reordered = *buildSnapshot(first, { b, a }, failing);
    EXPECT_EQ(reordered.revision, 2u);
    EXPECT_EQ(reordered.finderRecords[0].revision, 1u);
    // Dropping a leaves a tombstone with its id and takes the snapshot to 3. The working provider
    // now fills in b's alias data, so b's record moves to 3 as well.
    auto removed = *buildSnapshot(reordered, { b }, makeAliasBookmark);
    EXPECT_EQ(removed.revision, 3u);
    ASSERT_EQ(removed.tombstones.size(), 1u);
    EXPECT_EQ(removed.tombstones[0].id, a.id.uuidString());
    EXPECT_EQ(removed.finderRecords[0].revision, 3u) << "alias data made at last changes the record";
    // An id that returns loses its tombstone, since it may not be both present and removed. Its
    // record is new, so it carries the snapshot's revision 4.
    auto back = *buildSnapshot(removed, { b, a }, makeAliasBookmark);
    EXPECT_TRUE(back.tombstones.empty());
    EXPECT_EQ(back.finderRecords[1].revision, 4u);
    // The copy has the same id as a, and a snapshot with a repeated id is refused.
    auto twice = a;
    EXPECT_EQ(buildSnapshot(back, { a, twice }, makeAliasBookmark).error().localizedDescription(),
              "The Files collection contains invalid references or revisions.");
}

// Naming entries strictly in order would give "notes" to the new entry and rename the existing one
// to "Notes (2)". Names already in the catalog are reserved first, so the counter goes to the
// newcomer even though it is listed ahead.
TEST(FilesSnapshots, AKeptNameWinsOverANewEntryBeforeIt) {
    FilesScratch s;
    auto notes = *makeTrayEntry(s.file("one/Notes"), Uuid::random());
    auto other = *makeTrayEntry(s.file("two/notes"), Uuid::random());
    const FilesAliasDataProvider none = [](const FilesTrayEntry&) -> Result<Bytes> { return Bytes { 1 }; };
    const auto first = *buildSnapshot(FilesReferenceSnapshot::fresh(), { notes }, none);
    const auto next = *buildSnapshot(first, { other, notes }, none);
    EXPECT_EQ(next.finderRecords[0].displayName, "notes (2)");
    EXPECT_EQ(next.finderRecords[1].displayName, "Notes");
}

// ELOOP is the error open gives for a symbolic link it was told not to follow. The callback must
// not run, because it would then work without the lock.
TEST(FilesCatalogLock, ALinkInPlaceOfTheLockFileIsRefusedAndNotFollowed) {
    FilesScratch s;
    const fs::path target = s.file("elsewhere", "keep");
    FilesReferenceCatalog catalog { s.folder("Collection") };
    fs::create_symlink(target, catalog.lockURL());
    bool ran = false;
    const Status locked = catalog.withCatalogLock([&] { ran = true; return Status(); });
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().code, ELOOP);
    EXPECT_FALSE(ran);
    // Reading fails with the same error, so it goes through the lock too and does not fall back to
    // an unlocked read.
    EXPECT_EQ(catalog.readSnapshot().error().code, ELOOP);
    EXPECT_EQ(readText(target), "keep");
    FilesCatalogPersistence shared { s.root / "Files", true };
    // Points the persistence object at the folder with the link, so that its save meets the same
    // refusal. No catalog file may appear as a result.
    shared.sharedCatalog = std::make_shared<FilesReferenceCatalog>(catalog.directory);
    EXPECT_EQ(shared.saveCatalog({}, 1, std::nullopt).error().code, ELOOP);
    EXPECT_FALSE(fs::exists(catalog.currentURL()));
}

TEST(FilesCatalogLock, TwoProcessesTakeItInTurn) {
    FilesScratch s;
    const fs::path folder = s.folder("Collection");
    // The child creates this file while it still holds the lock, so whoever gets the lock next
    // must find it there.
    const fs::path released = s.root / "child-released";
    // The child says when it holds the lock and lets go only when told, so no side waits on a clock.
    int held[2], letGo[2];
    // The pipes have to exist before the fork so that both processes share them: held carries the
    // child's word to the parent, letGo the parent's word to the child.
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(letGo), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens its own catalog object after the fork and leaves through _exit, so it runs
    // neither the scratch folder's destructor nor the exit handlers that belong to the parent.
    if (child == 0) {
        FilesReferenceCatalog mine { folder };
        const Status st = mine.withCatalogLock([&] {
            char byte = 1;
            (void)!::write(held[1], &byte, 1);
            (void)!::read(letGo[0], &byte, 1);
            std::ofstream(released) << "1";
            return Status();
        });
        ::_exit(st ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    {
        // A separate open of the lock file gets its own flock ownership, so it conflicts with the
        // child's. LOCK_NB makes the attempt fail at once instead of waiting for a child that is
        // itself waiting for the parent.
        const int probe = ::open(FilesReferenceCatalog { folder }.lockURL().c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the child holds it";
        ::close(probe);
    }
    // This byte must be sent before the parent asks for the lock. In the other order the parent
    // would wait for the lock and the child for the byte, and neither would go on.
    ASSERT_EQ(::write(letGo[1], &byte, 1), 1);
    FilesReferenceCatalog ours { folder };
    bool sawRelease = false;
    // Checks for the file inside the callback, that is, at the moment the lock is granted. If the
    // lock let both in together, the child might not have written the file yet.
    ASSERT_TRUE(ours.withCatalogLock([&] { sawRelease = fs::exists(released); return Status(); }));
    EXPECT_TRUE(sawRelease) << "the lock was granted while the other process held it";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : { held[0], held[1], letGo[0], letGo[1] }) ::close(fd);
}

}
}
