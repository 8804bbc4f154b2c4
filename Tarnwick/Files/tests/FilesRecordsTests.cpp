/*
 * Checks that the Files records survive a trip through JSON and that their small helper functions
 * give the answers other code relies on. The round-trip tests build a value in memory, write it as
 * JSON, read it back and compare it with the original; some also compare the exact set of keys.
 * The tray entry tests start from one shared sample and change a few fields at a time, so a
 * failure points at what was changed. No files are created: the paths are plain strings.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick {
namespace {

using nlohmann::json;

// A valid entry with byteCount, modifiedAt and availabilityDetail left unset and availability at
// its default, so the tests can tell absent keys from present ones.
FilesTrayEntry sampleEntry() {
    FilesTrayEntry e;
    e.id = *Uuid::parse("0F3E7B2A-1C44-4D1B-9E3A-6A5C2B1D0E9F");
    e.url = "/home/user/Documents/Report 2026.pdf";
    e.name = "Report 2026.pdf";
    e.parentName = "Documents";
    e.kind = FilesEntryKind::file;
    e.bookmarkData = { 1, 2, 3 };
    e.identity = { 42, 7, 1700000000, 5, std::nullopt, std::nullopt };
    return e;
}

// Uses a set so that key order plays no part, while an extra key still fails the comparison just
// as a missing one does. j must be an object, because key() throws for array elements.
std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    return keys;
}

TEST(FilesTrayEntryCoding, LeavesAbsentOptionalsOutAndReadsNullAsAbsent) {
    const auto e = sampleEntry();
    const json j = e;
    // availability is listed although sampleEntry never sets it: the default is written out, while
    // an unset optional leaves no key at all.
    EXPECT_EQ(keysOf(j), (std::set<std::string> { "id", "url", "name", "parentName", "kind", "availability",
                                                 "bookmarkData", "identity" }));
    EXPECT_EQ(j["url"], "file:///home/user/Documents/Report%202026.pdf");
    EXPECT_EQ(j["id"], "0F3E7B2A-1C44-4D1B-9E3A-6A5C2B1D0E9F");
    EXPECT_EQ(j["bookmarkData"], "AQID");
    EXPECT_EQ(keysOf(j["identity"]), (std::set<std::string> { "device", "inode", "birthSeconds", "birthNanoseconds" }));
    EXPECT_EQ(j.get<FilesTrayEntry>(), e);

    // A null under an optional key has to read the same as no key, and a key the reader does not
    // know must not make it fail.
    json withNulls = j;
    withNulls["byteCount"] = nullptr;
    withNulls["modifiedAt"] = nullptr;
    withNulls["availabilityDetail"] = nullptr;
    withNulls["unknownKey"] = "ignored";
    EXPECT_EQ(withNulls.get<FilesTrayEntry>(), e);
}

TEST(FilesTrayEntryCoding, RoundTripsEveryField) {
    auto e = sampleEntry();
    e.byteCount = 12345;
    e.modifiedAt = Date::fromTimeIntervalSinceReferenceDate(788918400.25);
    e.availability = FilesAvailability::needsAccess;
    e.availabilityDetail = "Permission denied";
    // The value needs 64 significant bits and a double holds 53, so it must stay an unsigned
    // integer all the way through the JSON text.
    e.identity.device = 0xFFFFFFFF80000001ull;  // above the signed 32-bit range
    e.identity.volumeUUID = "6A1F4C1E-0000-4000-8000-000000000001";
    e.identity.continuity = FilesIdentity::Continuity { 9, 100, std::nullopt };
    const json j = e;
    EXPECT_DOUBLE_EQ(j["modifiedAt"].get<double>(), 788918400.25);
    const auto back = json::parse(j.dump()).get<FilesTrayEntry>();
    EXPECT_EQ(back, e);
    // Checked on its own because identities with the same volume UUID are equal whatever their
    // device or continuity, so comparing whole entries could miss the loss of either.
    EXPECT_EQ(back.identity.device, 0xFFFFFFFF80000001ull);
    EXPECT_EQ(back.identity.continuity, e.identity.continuity);
}

// File names are bytes and need not be text, but dump() throws on a string that is not valid
// UTF-8. The coding therefore has to turn such bytes into valid text and back again.
TEST(FilesTrayEntryCoding, NamesOfAnyBytesRoundTripAndUTF8NamesAreStoredAsBefore) {
    // stored is the exact text expected in the JSON; nullopt leaves the stored form open and
    // checks only the round trip.
    struct Case { std::string name; std::optional<std::string> stored; };
    const Case cases[] = {
        { "Report 2026.pdf", "Report 2026.pdf" },
        { "Café ☕.txt", "Café ☕.txt" },
        { "line\nbreak", "line\nbreak" },
        { "-rf", "-rf" },
        { "bad\xff\xfe", std::nullopt },
        { "cut\xc3", std::nullopt },                      // a sequence cut short
        { "over\xc0\xaf", std::nullopt },                // an overlong slash
        { "private\xef\x9e\x80 \xef\x9c\x80", std::nullopt },  // the escape's own characters, U+F780 and U+F700
    };
    for (const auto& c : cases) {
        auto e = sampleEntry();
        e.name = c.name;
        e.parentName = "dir " + c.name;
        e.url = "/home/user/dir " + c.name + "/" + c.name;
        e.availabilityDetail = c.name + ": Permission denied";
        const std::string text = json(e).dump();
        if (c.stored) {
            EXPECT_EQ(json::parse(text)["name"], *c.stored);
        }
        const auto back = json::parse(text).get<FilesTrayEntry>();
        EXPECT_EQ(back.name, c.name);
        EXPECT_EQ(back.parentName, e.parentName);
        EXPECT_EQ(back.url, e.url);
        EXPECT_EQ(back.availabilityDetail, e.availabilityDetail);
    }
}

TEST(FilesTrayEntryCoding, RefusesUnknownOrMiscasedEnumerationsAndMissingKeys) {
    const json good = sampleEntry();
    // Each pair spoils one key of an otherwise good object, so the throw can only come from that
    // key. Case matters ("File" is refused), the URL must be a file URL, and an empty identity
    // lacks its required keys.
    for (const auto& [key, value] : std::vector<std::pair<std::string, json>> {
             { "kind", "File" }, { "kind", "directory" }, { "availability", "Available" },
             { "id", "not-a-uuid" }, { "url", "https://example.com/a" }, { "bookmarkData", "***" },
             { "identity", json::object() } }) {
        json bad = good;
        bad[key] = value;
        EXPECT_ANY_THROW(bad.get<FilesTrayEntry>()) << key << " = " << value;
    }
    json missing = good;
    missing.erase("name");
    EXPECT_ANY_THROW(missing.get<FilesTrayEntry>());
}

// With a volume UUID on both sides the device number is ignored; with none on either side the
// device decides; with one on a single side the two differ. Equal identities must also give equal
// hashes, or hashed containers would lose them.
TEST(FilesIdentity, ComparesByVolumeThenInodeAndBirthTime) {
    const FilesIdentity base { 1, 7, 100, 5, "VOL", std::nullopt };
    auto remounted = base;
    remounted.device = 99;
    EXPECT_EQ(base, remounted);
    EXPECT_EQ(base.hash(), remounted.hash());

    auto withoutUUID = base;
    withoutUUID.volumeUUID.reset();
    EXPECT_NE(base, withoutUUID);
    EXPECT_NE(withoutUUID, base);

    auto otherDevice = withoutUUID;
    otherDevice.device = 2;
    EXPECT_NE(withoutUUID, otherDevice);

    // continuity takes no part in equality or in the hash, so code that cares about it has to
    // compare the field itself.
    auto marked = base;
    marked.continuity = FilesIdentity::Continuity { 3, std::nullopt, std::nullopt };
    auto otherMarks = base;
    otherMarks.continuity = FilesIdentity::Continuity { 4, std::nullopt, std::nullopt };
    EXPECT_EQ(marked, otherMarks);
    EXPECT_EQ(marked.hash(), otherMarks.hash());
    EXPECT_NE(marked.continuity, otherMarks.continuity);

    // Pointers to members let one loop raise each birth field by one: 100 to 101 seconds, then 5
    // to 6 nanoseconds. A single nanosecond makes it another item.
    for (auto change : { &FilesIdentity::birthSeconds, &FilesIdentity::birthNanoseconds }) {
        auto other = base;
        other.*change += 1;
        EXPECT_NE(base, other);
    }
}

TEST(FilesTrayEntry, EqualityCoversAvailability) {
    const auto e = sampleEntry();
    auto missing = e;
    missing.availability = FilesAvailability::missing;
    EXPECT_NE(e, missing);
    auto detailed = e;
    detailed.availabilityDetail = "Gone";
    EXPECT_NE(e, detailed);
}

TEST(FilesTrayEntry, KnowsImagesAndPDFs) {
    struct Case { const char* name; FilesEntryKind kind; bool expected; };
    // The kind counts as well as the extension, so a folder called shot.png gives false.
    // Extensions match in either case, and a missing or unknown one gives false.
    for (const auto& c : { Case { "shot.png", FilesEntryKind::folder, false }, Case { "a.pdf", FilesEntryKind::file, true },
                           Case { "a.JPEG", FilesEntryKind::file, true }, Case { "README", FilesEntryKind::file, false },
                           Case { "a.qqqz", FilesEntryKind::file, false }, Case { "icon.icns", FilesEntryKind::file, true },
                           Case { "layers.psd", FilesEntryKind::file, true }, Case { "sky.exr", FilesEntryKind::file, true },
                           Case { "photo.avif", FilesEntryKind::file, true }, Case { "raw.dng", FilesEntryKind::file, true } }) {
        auto e = sampleEntry();
        e.kind = c.kind;
        // name stays "Report 2026.pdf" throughout, so the false result for a.qqqz shows that the
        // answer follows url.
        e.url = std::string("/tmp/") + c.name;
        EXPECT_EQ(e.isImageOrPDF(), c.expected) << c.name;
    }
}

TEST(FilesRecoveryRecordCoding, WritesOnlyTheKeysItHas) {
    FilesRecoveryRecord r;
    r.id = Uuid::random();
    r.createdAt = Date::fromTimeIntervalSinceReferenceDate(800000000.5);
    r.kind = FilesOperationKind::rename;
    r.phase = "prepared";
    const json j = r;
    EXPECT_EQ(keysOf(j), (std::set<std::string> { "id", "createdAt", "kind", "phase" }));
    EXPECT_EQ(json::parse(j.dump()).get<FilesRecoveryRecord>(), r);

    r.backupURL = "/x/.tarnwick-backup-A";
    r.expectedBackupIdentity = FilesIdentity { 1, 2, 3, 4, std::nullopt, std::nullopt };
    r.committedFingerprint = std::string(64, 'a');
    EXPECT_EQ(json::parse(json(r).dump()).get<FilesRecoveryRecord>(), r);

    // An unknown kind makes reading fail; it is not replaced by a default.
    json bad = j;
    bad["kind"] = "duplicate";
    EXPECT_ANY_THROW(bad.get<FilesRecoveryRecord>());
    for (const char* key : { "id", "createdAt", "kind", "phase" }) {
        json missing = j;
        missing.erase(key);
        EXPECT_ANY_THROW(missing.get<FilesRecoveryRecord>()) << key;
    }
}

TEST(FilesOperationRecords, EnumerationTextsAndFinishedPhases) {
    for (auto p : { FilesOperationPhase::preparing, FilesOperationPhase::transferring,
                    FilesOperationPhase::waitingForConflict, FilesOperationPhase::cancelling })
        EXPECT_FALSE(isFinished(p)) << toRaw(p);
    for (auto p : { FilesOperationPhase::completed, FilesOperationPhase::cancelled, FilesOperationPhase::failed })
        EXPECT_TRUE(isFinished(p)) << toRaw(p);
    // Texts are matched exactly, and a failed lookup gives nullopt where reading a whole record
    // would throw.
    EXPECT_EQ(filesConflictDecisionFromRaw("keepBoth"), FilesConflictDecision::keepBoth);
    EXPECT_EQ(filesConflictDecisionFromRaw("KeepBoth"), std::nullopt);
    EXPECT_EQ(filesOperationKindFromRaw("undo"), FilesOperationKind::undo);
    EXPECT_EQ(toRaw(FilesItemOutcome::skipped), "skipped");
}

TEST(FilesBackendError, SentencesNameTheItem) {
    EXPECT_EQ(FilesBackendError::changed("/a/Report.pdf").message,
              "Report.pdf has changed or is a different item. Locate it before continuing.");
    // The trailing slash must not lead to an empty name: the last real component, Photos, is used.
    EXPECT_EQ(FilesBackendError::missing("/Volumes/Backup/Photos/").message,
              "Photos is missing or its volume is unavailable.");
    EXPECT_EQ(FilesBackendError::message("Exactly this.").message, "Exactly this.");
    EXPECT_EQ(FilesBackendError::cancelled().message, "The operation was cancelled. Completed items are unchanged.");
    EXPECT_TRUE(FilesBackendError::is(FilesBackendError::changed("/a"), FilesBackendError::Case::changed));
}

TEST(FilesUndoStepCoding, RoundTrips) {
    FilesUndoStep s;
    s.entryID = Uuid::random();
    s.kind = FilesOperationKind::move;
    s.originalURL = "/a/b";
    s.outputURL = "/c/b";
    s.outputIdentity = { 1, 2, 3, 4, std::nullopt, std::nullopt };
    s.outputFingerprint = std::string(64, '0');
    const json j = s;
    EXPECT_FALSE(j.contains("recoveryID"));
    EXPECT_FALSE(j.contains("backupURL"));
    EXPECT_EQ(json::parse(j.dump()).get<FilesUndoStep>(), s);
}

}
}
