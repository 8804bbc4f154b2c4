/*
 * Runs the notification history store through save, flush and load against a real file, with the
 * delay driven by a virtual run loop. Snapshots go in through save, reach the disk when the delay
 * runs out or on flush, and are read back through reload, so most expectations are about what
 * survives that round trip. The file helpers work on the store's own path, which lets a case plant
 * older or damaged text before a load and read the raw bytes after a write. Ages count back from
 * one fixed date, which is also the time passed to save and load, so age limits do not depend on
 * the wall clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimImageCodec.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/NotificationHistoryStore.hpp"
#include "Tests/Support/FileModes.hpp"

namespace tarnwick {
namespace {

const Date storeNow = Date::fromTimeIntervalSinceReferenceDate(800'000'000);

// A larger ageSeconds is an older note: 25 * 3600 puts delivery 25 hours before storeNow. The row
// ID is 7 for every note built here, so within a list the notes differ by identifier, date or body
// and not by row.
AppNotificationState storedNote(const std::string& identifier, double ageSeconds) {
    AppNotificationState n;
    n.rowID = 7;
    n.identifier = identifier;
    n.bundleIdentifier = "org.example.mail";
    n.appName = "Mail";
    n.title = "Ana";
    n.body = "Lunch at one";
    n.deliveredAt = storeNow.addingTimeInterval(-ageSeconds);
    // Both dates are equal, so a case that needs only the delivery date has to clear this one
    // itself.
    n.ingestedAt = n.deliveredAt;
    return n;
}

// For the delivery "live-1" the identifier becomes "tarnwick.live.live-1" while liveDeliveryID
// stays the bare "live-1", which is the value a receipt is matched against.
AppNotificationState liveNote(const std::string& delivery, double ageSeconds) {
    AppNotificationState n = storedNote("tarnwick.live." + delivery, ageSeconds);
    n.rowID = -1;
    n.liveDeliveryID = delivery;
    return n;
}

// Apart from the delivery and the date all receipts are the same, so comparing two of them
// compares just those two values.
NativeNotificationPendingReceipt receipt(const std::string& delivery, double ageSeconds) {
    return { "org.example.mail", std::nullopt, delivery, storeNow.addingTimeInterval(-ageSeconds), std::string(64, 'a') };
}

std::string fileText() {
    // A file that cannot be opened gives an empty string, because the iterator is at the end of
    // the stream from the start.
    std::ifstream in(NotificationHistoryStore::fileURL());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFileText(const std::string& text) {
    const auto file = NotificationHistoryStore::fileURL();
    // An ofstream does not create folders, so without this the planted text would be lost on a
    // first run where the store has written nothing yet.
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the permissions change and before any load reads the file.
    std::ofstream(file, std::ios::trunc) << text;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::vector<std::filesystem::path> keptCopies() {
    std::vector<std::filesystem::path> kept;
    const auto folder = NotificationHistoryStore::fileURL().parent_path();
    // Iterating a folder that does not exist would throw, so no folder counts as no copies.
    if (!std::filesystem::exists(folder)) return kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(std::string(NotificationHistoryStore::fileName) + ".unreadable"))
            kept.push_back(entry.path());
    return kept;
}

// Gives the bare array form of the file, without the surrounding object. The result of finish is
// dereferenced unchecked, so the list has to be one the writer can encode.
std::string notificationsJson(const std::vector<AppNotificationState>& list) {
    JsonWriter w;
    w.beginArray();
    for (const auto& n : list) w.value(n);
    w.endArray();
    return *w.finish();
}

// Members are destroyed in reverse order: the store goes first, while the simulated machine and
// the loop it was used with still exist. Each test gets a new fixture and so a new store with its
// counters at the start.
struct HistoryStore : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    NotificationHistoryStore store;

    // The delay runs out on the virtual clock; the write itself happens on the store's queue.
    void advanceAndWait(double seconds) {
        // The order matters: advancing lets the delay expire and hand the write to the queue, and
        // only then is there something to wait for.
        loop.advance(seconds);
        store.waitForQueue();
    }
    NotificationHistorySnapshot reload() { return store.load(storeNow); }
};

TEST_F(HistoryStore, ABurstOfSavesIsOneWriteOfTheLastSnapshotOneSecondAfterTheFirst) {
    store.save({ { storedNote("first", 10) }, {}, {}, {} }, storeNow);
    advanceAndWait(0.3);
    store.save({ { storedNote("second", 10) }, {}, {}, {} }, storeNow);
    // The clock is now at 0.9 s. Had the second save started the delay anew, the write would come
    // at 1.3 s and the check after the next 0.1 s would find none.
    advanceAndWait(0.6);
    EXPECT_EQ(store.writeCount(), 0);
    advanceAndWait(0.1);
    ASSERT_EQ(store.writeCount(), 1) << "one write, 1 s after the first save";
    EXPECT_EQ(reload().notifications, std::vector { storedNote("second", 10) });
    // Long enough for a write armed by the second save to show up, had there been one.
    advanceAndWait(5);
    EXPECT_EQ(store.writeCount(), 1);

    const auto file = NotificationHistoryStore::fileURL();
    EXPECT_EQ(file.filename(), "notification-history.json");
    EXPECT_EQ(file.parent_path().filename(), "Tarnwick");
    EXPECT_EQ(test::modeOf(file), 0600u);
    EXPECT_EQ(test::modeOf(file.parent_path()), 0700u);
}

TEST_F(HistoryStore, AFlushWritesAtOnceAndTheArmedWriteThenFindsNothing) {
    store.flush();
    EXPECT_FALSE(std::filesystem::exists(NotificationHistoryStore::fileURL())) << "nothing pending, nothing written";
    store.save({ { storedNote("a", 10) }, {}, {}, {} }, storeNow);
    store.flush();
    EXPECT_EQ(store.writeCount(), 1);
    EXPECT_FALSE(store.pendingSnapshot());
    EXPECT_EQ(reload().notifications.size(), 1u);
    // The delay armed by the save still runs out at 1 s, but the flush has already taken the
    // snapshot, so the count stays at one.
    advanceAndWait(2);
    EXPECT_EQ(store.writeCount(), 1);
}

TEST_F(HistoryStore, TheWriteKeepsTheLastDayNewestFirstOnePerIdentifierAndNoSamples) {
    std::vector<AppNotificationState> list {
        storedNote("old", 25 * 3600),          storedNote("recent", 23 * 3600), storedNote("dup", 50),
        storedNote("dup", 40),                 storedNote("dup", 40),
    };
    // The last entry is the second "dup" of age 40. A different body is the only way to see which
    // of the two equal entries was kept.
    list.back().body = "later equal";
    AppNotificationState byDelivery = storedNote("by delivery", 3600);
    // Without an ingestion date the delivery date has to place the note: at one hour old it
    // belongs between "dup" at 40 s and "recent" at 23 hours.
    byDelivery.ingestedAt.reset();
    AppNotificationState sample = storedNote("sample", 1);
    // At one second old this note would come first in the result if samples were kept.
    sample.isPreview = true;
    list.push_back(byDelivery);
    list.push_back(sample);
    store.save({ list, {}, {}, {} }, storeNow);
    store.flush();
    const auto loaded = reload().notifications;
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].identifier, "dup");
    EXPECT_EQ(loaded[0].body, "Lunch at one") << "equal times: the first in the list wins";
    EXPECT_EQ(loaded[1].identifier, "by delivery");
    EXPECT_EQ(loaded[2].identifier, "recent");

    std::vector<AppNotificationState> many;
    // Ages run from 0 to 299 s, all well inside the day, so only the limit on the count can drop
    // any. The newest 250 are n0 to n249.
    for (int i = 0; i < 300; ++i) many.push_back(storedNote("n" + std::to_string(i), i));
    store.save({ many, {}, {}, {} }, storeNow);
    store.flush();
    const auto kept = reload().notifications;
    ASSERT_EQ(kept.size(), 250u);
    EXPECT_EQ(kept.back().identifier, "n249");
}

TEST_F(HistoryStore, ReceiptsAndRemovalsAreKeptByTheirOwnLimits) {
    std::vector<NativeNotificationPendingReceipt> receipts { receipt("twice", 100), receipt("twice", 50),
                                                             receipt("stale", 25 * 3600) };
    // With the three above this makes 263 receipts. "stale" falls to its age and the two of
    // "twice" become one, which leaves 261; the limit of 250 then keeps "twice" and r0 to r248.
    for (int i = 0; i < 260; ++i) receipts.push_back(receipt("r" + std::to_string(i), 1000 + i));
    const auto pruned = NotificationHistoryStore::prunePendingReceipts(receipts, storeNow);
    ASSERT_EQ(pruned.size(), 250u);
    EXPECT_EQ(pruned[0], receipt("twice", 50)) << "the newer of one delivery, newest first";
    EXPECT_EQ(pruned.back().liveDeliveryID, "r248");

    // The two ages sit half an hour either side of 25 hours, so a removal outlasts the day that
    // notifications are given.
    std::map<std::string, Date> removed { { "kept", storeNow.addingTimeInterval(-24.5 * 3600) },
                                          { "gone", storeNow.addingTimeInterval(-25.5 * 3600) } };
    // The unpruned receipts are saved on purpose: that the loaded ones equal pruned shows the
    // store applies the same rule by itself.
    store.save({ {}, removed, storeNow.addingTimeInterval(-60), receipts }, storeNow);
    store.flush();
    const auto loaded = reload();
    EXPECT_EQ(loaded.removedIDs, (std::map<std::string, Date> { { "kept", removed["kept"] } }));
    EXPECT_EQ(loaded.clearedBefore, storeNow.addingTimeInterval(-60));
    EXPECT_EQ(loaded.pendingLiveReceipts, pruned);
}

TEST_F(HistoryStore, RemovalsWithoutDatesAreStampedWithTheLoadTime) {
    // "a" is listed without a date and "b" with one. The text has no key for receipts either,
    // which must load as an empty list and not count as damage.
    writeFileText(R"({"notifications":[],"removedIDs":["a","b"],"removedIDDates":{"b":)"
                  + *jsonNumberText(storeNow.addingTimeInterval(-3600).timeIntervalSinceReferenceDate()) + "}}");
    const auto loaded = reload();
    EXPECT_EQ(loaded.removedIDs.at("a"), storeNow);
    EXPECT_EQ(loaded.removedIDs.at("b"), storeNow.addingTimeInterval(-3600));
    EXPECT_TRUE(loaded.pendingLiveReceipts.empty());
    EXPECT_TRUE(keptCopies().empty());
}

TEST_F(HistoryStore, TheBareArrayLoadsWithReceiptsOfItsLiveCapturesAndIsRewrittenAsTheDocument) {
    writeFileText(notificationsJson({ storedNote("db", 60), liveNote("live-1", 30) }));
    const auto loaded = reload();
    ASSERT_EQ(loaded.notifications.size(), 2u);
    EXPECT_TRUE(loaded.removedIDs.empty());
    EXPECT_FALSE(loaded.clearedBefore);
    // Only the note with a liveDeliveryID yields a receipt; "db" has none.
    ASSERT_EQ(loaded.pendingLiveReceipts.size(), 1u);
    EXPECT_EQ(loaded.pendingLiveReceipts[0].liveDeliveryID, "live-1");

    store.save(loaded, storeNow);
    store.flush();
    const auto document = JsonDocument::parse(fileText());
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->root().isObject());
    EXPECT_TRUE(document->root().contains("removedIDDates"));
    // The second load reads the object form, where the receipt is stored and no longer derived,
    // and must give the same snapshot without doubling it.
    EXPECT_EQ(reload(), loaded);
}

TEST_F(HistoryStore, ADamagedFileIsKeptAsideAndWhatDecodesStillLoads) {
    const std::string good = notificationsJson({ storedNote("good", 60) });
    // A full record except for its origin, a name the decoder does not know, so that one value is
    // what makes it fail.
    const std::string badOrigin = R"({"rowID":3,"identifier":"x","bundleIdentifier":"b","appName":"B","title":"t","body":"b",)"
                                  R"("deliveredAt":1,"isPreview":false,"origin":"Pager"})";
    // Each case pairs a damaged text with the number of notifications that still load from it. The
    // mixed case strips the brackets from the good array with substr(1, size - 2) to place its
    // record after the bad one.
    struct Case {
        const char* name;
        std::string text;
        std::size_t loads;
    } cases[] {
        { "truncated", good.substr(0, good.size() / 2), 0 },
        { "neither document", R"({"notifications":[]})", 0 },
        { "an unknown origin among good records",
          R"({"notifications":[)" + badOrigin + "," + good.substr(1, good.size() - 2)
              + R"(],"removedIDs":["gone"],"clearedBefore":)"
              + *jsonNumberText(storeNow.addingTimeInterval(-7200).timeIntervalSinceReferenceDate()) + "}",
          1 },
        { "a receipt that does not decode", R"({"notifications":[],"removedIDs":[],"pendingLiveReceipts":[{"liveDeliveryID":1}]})", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        // Copies left by the previous case would otherwise add to the count, which must be exactly
        // one.
        for (const auto& old : keptCopies()) std::filesystem::remove(old);
        writeFileText(c.text);
        const auto loaded = reload();
        EXPECT_EQ(loaded.notifications.size(), c.loads);
        const auto kept = keptCopies();
        ASSERT_EQ(kept.size(), 1u) << "the bytes are kept beside the file";
        std::ifstream in(kept[0]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
        EXPECT_EQ(test::modeOf(kept[0]), 0600u);
        if (c.loads) {
            EXPECT_TRUE(loaded.removedIDs.contains("gone")) << "removals and the clear load with the good records";
            EXPECT_TRUE(loaded.clearedBefore);
            // No save comes before this flush, so a snapshot written here is one that the load
            // itself left pending.
            store.flush();
            EXPECT_EQ(reload(), loaded) << "what loaded is written back";
        }
    }
}

TEST_F(HistoryStore, PhotosLargerThanSeventyTwoPixelsAreShrunkWhenThatIsShorter) {
    using platform::sim::SimImageCodec;
    const Bytes large = SimImageCodec::plainEncoding(platform::Bitmap::filled(512, 512, platform::Color::rgb(0.2, 0.4, 0.6)));
    const Bytes translucent = SimImageCodec::plainEncoding(platform::Bitmap::filled(512, 512, platform::Color { 0.2, 0.4, 0.6, 0.5 }));
    // 60 pixels is under the limit of 72, so these bytes must come back as they are.
    const Bytes small = SimImageCodec::plainEncoding(platform::Bitmap::filled(60, 60, platform::Color::rgb(1, 0, 0)));
    // A short stand-in that decodes as a large picture: nothing shrunk is shorter.
    const Bytes tiny = bytesOf("photo");
    sim.imageCodec.registerImage(tiny, platform::Bitmap::filled(300, 300, platform::Color::rgb(0, 1, 0)));

    const auto compactLarge = NotificationHistoryStore::compactPhoto(large, sim.imageCodec);
    EXPECT_EQ(compactLarge, SimImageCodec::plainOpaqueEncoding(*sim.imageCodec.thumbnail(large, 72))) << "opaque: JPEG";
    EXPECT_EQ(sim.imageCodec.pixelSize(compactLarge), (platform::PixelSize { 72, 72 }));
    EXPECT_EQ(NotificationHistoryStore::compactPhoto(translucent, sim.imageCodec),
              SimImageCodec::plainEncoding(*sim.imageCodec.thumbnail(translucent, 72)))
        << "with alpha: PNG";
    EXPECT_EQ(NotificationHistoryStore::compactPhoto(small, sim.imageCodec), small);
    EXPECT_EQ(NotificationHistoryStore::compactPhoto(tiny, sim.imageCodec), tiny);
    // Bytes the codec cannot decode are returned unchanged, so a photo is not lost because it
    // could not be measured.
    EXPECT_EQ(NotificationHistoryStore::compactPhoto(bytesOf("not a picture"), sim.imageCodec), bytesOf("not a picture"));

    std::vector<AppNotificationState> list;
    for (int i = 0; i < 10; ++i) {
        list.push_back(storedNote("p" + std::to_string(i), i));
        list.back().contactImageData = large;
    }
    store.save({ list, {}, {}, {} }, storeNow);
    store.flush();
    // The direct compactPhoto calls above do not show in this number; it counts the work done by
    // this store's writes.
    EXPECT_EQ(store.photoCompactionCount(), 1) << "one photo in ten notifications is compacted once";
    for (const auto& n : reload().notifications) EXPECT_EQ(n.contactImageData, compactLarge);
    EXPECT_EQ(list.front().contactImageData, large) << "the caller's snapshot keeps its bytes";
    store.save({ list, {}, {}, {} }, storeNow);
    store.flush();
    EXPECT_EQ(store.photoCompactionCount(), 1) << "the next write takes the previous result";
}

}
}
