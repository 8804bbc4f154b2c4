/*
 * Polls a folder of archived notifications written by fixtures and checks what each poll reports.
 * A catalog maps bundle identifiers to folders, each holding one archive of delivered
 * notifications; a first poll without a cursor gives a baseline, and later polls give the changes
 * since the cursor they receive. What has been seen travels in that cursor, so a test must pass on
 * the one from the previous poll, or reuse an older one on purpose to start again from that point.
 * Time is a value each test moves by hand, which decides when missing archives are looked for and
 * old identities dropped.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>

#include "Tarnwick/Apps/Fnv1a.hpp"
#include "Tarnwick/Communication/RemoteNotificationArchive.hpp"
#include "Tests/Support/NotificationFixtures.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using ArchivePoll = RemoteNotificationArchivePoll;
using ArchiveChange = RemoteNotificationArchiveChangeKind;
using test::ArchivedNotificationFixture;

// Both folder names are well-formed UUIDs because the poll ignores a catalog entry whose folder is
// anything else.
constexpr const char* kMailFolder = "0B4C4A1E-6A4F-4F0E-9D62-1C0D1B6E7A01";
constexpr const char* kChatFolder = "7F3E2D1C-0B9A-4876-9543-210FEDCBA987";
constexpr double kArchiveNow = 800'000'000;  // seconds since 2001

// The creation time is in seconds on the same scale as kArchiveNow, so kArchiveNow - 300 is five
// minutes before the first poll. Tests pass an empty title, message or identifier to reach the
// fallbacks.
ArchivedNotificationFixture archivedNote(const std::string& id, double created, const std::string& title = "Title",
                                         const std::string& message = "Message") {
    ArchivedNotificationFixture n;
    n.createdSinceReferenceDate = created;
    n.identifier = id;
    n.title = title;
    n.message = message;
    return n;
}

// Needs a temporary home to be active when it is built, since the root is taken from it without a
// check. The tests move now forward between polls, and poll passes its current value.
struct ArchiveFolder {
    std::filesystem::path root = test::TemporaryHome::current()->path() / "Remote";
    Date now = Date::fromTimeIntervalSinceReferenceDate(kArchiveNow);

    ArchivePoll poll(const std::optional<RemoteNotificationArchiveCursor>& cursor) { return pollNotificationArchive(cursor, now, root); }
    void catalog(std::map<std::string, std::string> entries) { test::writeNotificationCatalog(root, entries); }
    // Writes the whole archive anew, so a note left out of the list is gone from the file. To add
    // one delivery, a test repeats the earlier notes.
    void mail(const std::vector<ArchivedNotificationFixture>& notes) { test::writeDeliveredNotifications(root, kMailFolder, notes); }
    void chat(const std::vector<ArchivedNotificationFixture>& notes) { test::writeDeliveredNotifications(root, kChatFolder, notes); }
    std::filesystem::path mailArchive() const { return root / kMailFolder / "DeliveredNotifications.plist"; }
};

std::vector<std::string> identifiersOf(const std::vector<RemoteNotificationArchiveRecord>& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.identifier);
    return ids;
}

// Keeps the order in which the poll reported the changes, so comparing with a list checks the
// order as well as the kinds.
std::vector<std::pair<std::string, ArchiveChange>> changesOf(const ArchivePoll& poll) {
    std::vector<std::pair<std::string, ArchiveChange>> out;
    for (const auto& c : poll.changes) out.emplace_back(c.record.identifier, c.kind);
    return out;
}

TEST(RemoteNotificationArchiveTests, BaselineThenDeliveriesAndRevisions) {
    ArchiveFolder folder;
    folder.catalog({ { "com.example.mail", kMailFolder }, { "com.example.chat", kChatFolder } });
    folder.mail({ archivedNote("m1", kArchiveNow - 300), archivedNote("m2", kArchiveNow - 100) });
    folder.chat({ archivedNote("c1", kArchiveNow - 200) });

    auto baseline = folder.poll(std::nullopt);
    ASSERT_EQ(baseline.kind, ArchivePoll::Kind::baseline);
    // A baseline lists the newest first across both apps: 100, 200 and 300 seconds old. Later
    // changes come in the opposite order.
    EXPECT_EQ(identifiersOf(baseline.records), (std::vector<std::string> { "m2", "c1", "m1" }));
    auto cursor = baseline.cursor;

    auto quiet = folder.poll(cursor);
    ASSERT_EQ(quiet.kind, ArchivePoll::Kind::notifications);
    EXPECT_TRUE(quiet.changes.empty());
    cursor = quiet.cursor;

    // A touched archive is read again but reports nothing.
    const timespec touched[2] = { { 1'900'000'000, 0 }, { 1'900'000'000, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.mailArchive().c_str(), touched, 0), 0);
    auto afterTouch = folder.poll(cursor);
    EXPECT_TRUE(afterTouch.changes.empty());
    // The new signature has to be stored even though nothing is reported, or the unchanged archive
    // would be read again at each poll.
    EXPECT_NE(afterTouch.cursor.archiveSignatures.at("com.example.mail"), cursor.archiveSignatures.at("com.example.mail"));
    cursor = afterTouch.cursor;

    // New deliveries come oldest first; a new revision, new text or a silenced alert is a revision.
    auto m1 = archivedNote("m1", kArchiveNow - 300);
    m1.revision = 2;
    auto m2 = archivedNote("m2", kArchiveNow - 100);
    m2.shouldPresentAlert = false;
    // m4 stands before m3 in the file although it is ten seconds newer, so the expected order can
    // only come from sorting by date. Merged over both apps the ages are 300, 200, 100, 20 and 10
    // seconds.
    folder.mail({ m1, m2, archivedNote("m4", kArchiveNow - 10), archivedNote("m3", kArchiveNow - 20) });
    folder.chat({ archivedNote("c1", kArchiveNow - 200, "Title", "Edited") });
    auto changed = folder.poll(cursor);
    EXPECT_EQ(changesOf(changed), (std::vector<std::pair<std::string, ArchiveChange>> {
                                      { "m1", ArchiveChange::revision }, { "c1", ArchiveChange::revision },
                                      { "m2", ArchiveChange::revision }, { "m3", ArchiveChange::delivery },
                                      { "m4", ArchiveChange::delivery } }));
    cursor = changed.cursor;

    // Rewritten with identical content: nothing.
    folder.mail({ m1, m2, archivedNote("m4", kArchiveNow - 10), archivedNote("m3", kArchiveNow - 20) });
    EXPECT_TRUE(folder.poll(cursor).changes.empty());
}

TEST(RemoteNotificationArchiveTests, DecodingTable) {
    const double at = kArchiveNow - 5;
    struct Case {
        const char* name;
        ArchivedNotificationFixture note;
        std::string title;
        std::string body;
    };
    auto headerOnly = archivedNote("a", at, "", "Message");
    // The spaces at the ends and the line break test the clean-up of text: the expected title is
    // "The header" with single spaces.
    headerOnly.extra.insert_or_assign("Header", std::string("  The\n header "));
    auto nothing = archivedNote("b", at, "", "");
    auto repeats = archivedNote("c", at, "Same", "Twice");
    // The subtitle repeats the title and the footer repeats the message, so of four parts only
    // "Same" as title and "Twice" as body remain.
    repeats.subtitle = "Same";
    repeats.extra.insert_or_assign("Footer", std::string("Twice"));
    auto all = archivedNote("d", at, "Title", "Message");
    all.subtitle = "Sub";
    all.extra.insert_or_assign("Footer", std::string("Foot"));
    auto foreignTitle = archivedNote("e", at, "", "Message");
    // A placeholder is not a string, so the title falls through to the default as if the key were
    // absent.
    foreignTitle.extra.insert_or_assign("AppNotificationTitle", ArchivedValue::Placeholder { "UNAttributedTitle" });
    const std::vector<Case> cases {
        { "header stands in for the title", headerOnly, "The header", "Message" },
        { "no title at all", nothing, "New notification", "" },
        { "parts equal to the title or to each other appear once", repeats, "Same", "Twice" },
        { "every part in order", all, "Title", "Sub \u2014 Message \u2014 Foot" },
        { "an object not built is no text", foreignTitle, "New notification", "Message" },
    };
    for (const auto& c : cases) {
        // Held in a variable so that the dictionary passed to the decoder lives for the whole
        // call.
        const auto value = c.note.toValue();
        const auto record = decodeArchivedNotification(*value.dictionary(), "com.example.mail");
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(record->title, c.title) << c.name;
        EXPECT_EQ(record->body, c.body) << c.name;
        EXPECT_TRUE(record->shouldPresentAlert) << c.name;
    }

    auto undated = archivedNote("x", at);
    // A notification without a creation date gives no record at all; no other date is put in its
    // place.
    undated.createdSinceReferenceDate.reset();
    EXPECT_FALSE(decodeArchivedNotification(*undated.toValue().dictionary(), "com.example.mail"));
}

TEST(RemoteNotificationArchiveTests, IdentifiersAndRowIDsAreStable) {
    ArchiveFolder folder;
    folder.catalog({ { "com.example.mail", kMailFolder } });
    // The empty identifier forces the derived one. A fraction of .25 is exact in a double, so the
    // date keeps the same bits through the archive.
    folder.mail({ archivedNote("", kArchiveNow - 1.25) });
    const auto first = folder.poll(std::nullopt);
    ASSERT_EQ(first.records.size(), 1u);
    const auto& record = first.records[0];
    // The bit pattern of the double is used as an integer, so two dates that differ at all give
    // different text and no rounding of decimals comes in.
    const std::string bits = std::to_string(std::bit_cast<std::uint64_t>(record.deliveredAt.timeIntervalSinceReferenceDate()));
    EXPECT_EQ(record.identifier, "iphone." + std::to_string(fnv1a64("com.example.mail|" + bits)));
    EXPECT_EQ(record.identityKey(), "com.example.mail|" + record.identifier + "|" + bits);
    // The mask clears the top bit, so the hash fits a signed 64-bit integer without turning
    // negative: a hash of all ones becomes the largest positive value.
    EXPECT_EQ(record.rowID(), std::int64_t(fnv1a64(record.identityKey()) & 0x7fffffffffffffffull));
    EXPECT_GT(record.rowID(), 0);

    // Polled without a cursor again, so both values are worked out afresh and must match, not be
    // remembered.
    const auto again = folder.poll(std::nullopt);
    ASSERT_EQ(again.records.size(), 1u);
    EXPECT_EQ(again.records[0], record);
}

TEST(RemoteNotificationArchiveTests, CatalogChangesAndPendingArchives) {
    ArchiveFolder folder;
    EXPECT_EQ(folder.poll(std::nullopt).kind, ArchivePoll::Kind::unavailable);

    // A folder that is no UUID is ignored, so a catalog cannot point outside the root.
    folder.catalog({ { "com.example.mail", kMailFolder }, { "com.example.chat", kChatFolder }, { "com.example.evil", "../../etc" } });
    folder.mail({ archivedNote("m1", kArchiveNow - 50) });
    auto baseline = folder.poll(std::nullopt);
    ASSERT_EQ(baseline.kind, ArchivePoll::Kind::baseline);
    // Three entries were written and the one that is no UUID is dropped, which leaves mail and
    // chat.
    EXPECT_EQ(baseline.cursor.catalog.size(), 2u);
    // Chat is in the catalog but has no archive yet, so it is remembered as one to look for later.
    EXPECT_EQ(baseline.cursor.pendingArchiveURLs.count("com.example.chat"), 1u);
    auto cursor = baseline.cursor;

    // The chat archive appears: it is looked for again only 10 s after the last look.
    folder.chat({ archivedNote("c1", kArchiveNow - 1) });
    folder.now = folder.now.addingTimeInterval(9);
    auto early = folder.poll(cursor);
    EXPECT_TRUE(early.changes.empty());
    cursor = early.cursor;
    // Ten seconds after the baseline but one second after the early poll. That the archive is
    // found now shows the early poll did not count as a look and did not push the next one back.
    folder.now = folder.now.addingTimeInterval(1);
    auto found = folder.poll(cursor);
    // The note is reported as a delivery, not taken in silently as it would be in a baseline.
    EXPECT_EQ(changesOf(found), (std::vector<std::pair<std::string, ArchiveChange>> { { "c1", ArchiveChange::delivery } }));
    EXPECT_TRUE(found.cursor.pendingArchiveURLs.empty());
    cursor = found.cursor;

    // Mail leaves the catalog: its archive is no longer read and its signature is forgotten.
    folder.catalog({ { "com.example.chat", kChatFolder } });
    // m2 arrives while mail is out of the catalog, so it must stay unreported until mail returns.
    folder.mail({ archivedNote("m1", kArchiveNow - 50), archivedNote("m2", kArchiveNow - 2) });
    auto removed = folder.poll(cursor);
    ASSERT_EQ(removed.kind, ArchivePoll::Kind::notifications);
    EXPECT_TRUE(removed.changes.empty());
    EXPECT_FALSE(removed.cursor.archiveURLs.contains("com.example.mail"));
    EXPECT_FALSE(removed.cursor.archiveSignatures.contains("com.example.mail"));
    cursor = removed.cursor;

    // A catalog that cannot be decoded leaves the caller's cursor as it was.
    test::writeArchiveFile(folder.root / "Library.plist", bytesOf("not an archive"));
    auto broken = folder.poll(cursor);
    // The cursor of this poll is not taken over; the steps below go on from the one before the
    // failure.
    EXPECT_EQ(broken.kind, ArchivePoll::Kind::failed);
    EXPECT_EQ(broken.message, kRemoteNotificationCatalogDecodeFailure);

    std::filesystem::remove(folder.root / "Library.plist");
    EXPECT_EQ(folder.poll(cursor).kind, ArchivePoll::Kind::unavailable);
    // A folder in place of the file exists but cannot be read as one, which is told apart from a
    // missing catalog.
    std::filesystem::create_directory(folder.root / "Library.plist");
    EXPECT_EQ(folder.poll(cursor).kind, ArchivePoll::Kind::inaccessible);
    std::filesystem::remove(folder.root / "Library.plist");

    // Recreated: read again at the next poll, mail back in the catalog and read as new.
    folder.catalog({ { "com.example.chat", kChatFolder }, { "com.example.mail", kMailFolder } });
    auto back = folder.poll(cursor);
    // Only m2 counts as new. Mail's signature was forgotten, so its archive is read again, but the
    // identity of m1 is still in the cursor from the baseline.
    EXPECT_EQ(changesOf(back), (std::vector<std::pair<std::string, ArchiveChange>> { { "m2", ArchiveChange::delivery } }));
}

TEST(RemoteNotificationArchiveTests, OldIdentitiesArePrunedAndReportedAgain) {
    ArchiveFolder folder;
    folder.catalog({ { "com.example.mail", kMailFolder } });
    folder.mail({ archivedNote("old", kArchiveNow - 86400) });
    auto cursor = folder.poll(std::nullopt).cursor;
    EXPECT_EQ(cursor.seenNotificationDates.size(), 1u);

    // Idle: pruned at most once an hour, and a week after delivery the identity is forgotten.
    folder.now = folder.now.addingTimeInterval(6 * 86400 + 1);
    auto idle = folder.poll(cursor);
    EXPECT_EQ(idle.cursor.seenNotificationDates.size(), 0u);
    EXPECT_EQ(idle.cursor.seenNotificationVersions.size(), 0u);
    EXPECT_EQ(idle.cursor.lastIdentityPruneAt, folder.now);
    cursor = idle.cursor;
    folder.now = folder.now.addingTimeInterval(60);
    // Only 60 seconds have passed since the last pruning, so its time must stay as it was.
    EXPECT_EQ(folder.poll(cursor).cursor.lastIdentityPruneAt, cursor.lastIdentityPruneAt);

    // The rewrite changes the signature, so the archive is read. With its identity gone, "old"
    // cannot be told from a new delivery.
    folder.mail({ archivedNote("old", kArchiveNow - 86400), archivedNote("new", kArchiveNow) });
    auto reread = folder.poll(cursor);
    EXPECT_EQ(changesOf(reread), (std::vector<std::pair<std::string, ArchiveChange>> {
                                     { "old", ArchiveChange::delivery }, { "new", ArchiveChange::delivery } }));
}

TEST(RemoteNotificationArchiveTests, UnreadableArchivesAreSkippedAndTriedAgain) {
    ArchiveFolder folder;
    folder.catalog({ { "com.example.mail", kMailFolder }, { "com.example.chat", kChatFolder } });
    folder.chat({ archivedNote("c1", kArchiveNow - 5) });
    // Mail's archive refers to itself.
    test::KeyedArchiveWriter writer;
    // The array's only element is a reference to the array itself, so a decoder that just followed
    // references would never end.
    const auto self = writer.instance("NSArray");
    (*writer.objects()[self.value].dictionary())["NS.objects"] = PlistValue::Array { self };
    test::writeArchiveFile(folder.mailArchive(), writer.finish(self));

    auto baseline = folder.poll(std::nullopt);
    ASSERT_EQ(baseline.kind, ArchivePoll::Kind::baseline);
    EXPECT_EQ(identifiersOf(baseline.records), (std::vector<std::string> { "c1" }));
    // No signature is stored for an archive that failed, so the next poll tries it again even if
    // the file has not changed.
    EXPECT_FALSE(baseline.cursor.archiveSignatures.contains("com.example.mail"));

    // A root that is no array of dictionaries is unreadable too; an empty root is an empty archive.
    test::writeArchiveFile(folder.mailArchive(), test::KeyedArchiveWriter::archive(ArchivedValue::Array { std::string("x") }));
    // Each poll from here on starts from the baseline's cursor, so the attempts do not build on
    // each other.
    EXPECT_FALSE(folder.poll(baseline.cursor).cursor.archiveSignatures.contains("com.example.mail"));
    test::writeArchiveFile(folder.mailArchive(), test::KeyedArchiveWriter().finish(std::nullopt));
    EXPECT_TRUE(folder.poll(baseline.cursor).cursor.archiveSignatures.contains("com.example.mail"));

    // An object of an unknown class in a notification decodes as a placeholder; the notification is read.
    auto withAction = archivedNote("m1", kArchiveNow - 1);
    withAction.extra.insert_or_assign("Actions", ArchivedValue::Array { ArchivedValue::Placeholder { "UNNotificationAction" } });
    folder.mail({ withAction });
    // The action's placeholder affects just its own entry: m1 still arrives, and as a delivery,
    // since the baseline never saw it.
    EXPECT_EQ(changesOf(folder.poll(baseline.cursor)),
              (std::vector<std::pair<std::string, ArchiveChange>> { { "m1", ArchiveChange::delivery } }));
}

}
}
