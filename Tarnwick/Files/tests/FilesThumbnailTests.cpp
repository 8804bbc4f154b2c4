// The thumbnail disk store in a temporary cache folder, the cache's keys, statuses and bookkeeping, and the
// rendering job on the virtual clock.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "Foundation/Crypto.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesThumbnailDiskStore.hpp"
#include "Tarnwick/Files/FilesThumbnailJob.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Checks the parts under a thumbnail load one at a time: the disk store with its size limits and
// trimming, the keys and tables of the cache, and the job that races a renderer against a
// time-out. The disk tests plant files with chosen sizes and ages through two helpers, then let a
// read, write or trim act on them. The cache tests use made-up entries with no file behind them,
// and often set the cache's tables by hand to reach a state without running a load. The job tests
// start a job, move the virtual clock and look at both the answer and the number of cancelled
// requests.
void setModified(const fs::path& p, std::int64_t seconds) {
    // Access and modification time get the same whole second, so the order of ages is exactly the
    // order of the numbers passed in.
    const struct timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    // A link would have its own time changed, not its target's. ASSERT_EQ needs a function
    // returning void, and a failure leaves this helper while the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Writes past the store, so its size limit and trimming do not apply. The folder must already
// exist: the stream is not checked, and a failed open would write nothing without a word.
void writeBytes(const fs::path& p, std::size_t count) {
    std::ofstream out(p, std::ios::binary);
    const std::string chunk(count, 'x');
    out << chunk;
}

class ThumbnailDiskStore : public ::testing::Test {
protected:
    // Only the path is set up here. Tests that plant files first create the folder themselves, and
    // it has to be declared before the store that is built from it.
    fs::path folder { test::TemporaryHome::current()->path() / "cache" / "Tarnwick" / "FileThumbnails" };
    FilesThumbnailDiskStore store { folder, nullptr };

    // Lists whatever is in the folder, hidden files and subfolders included. A folder that does
    // not exist gives an empty list through the error code, and sorting removes the directory's
    // arbitrary order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ThumbnailDiskStore, NamesComeFromTheKeysDigestAndTheDefaultFolderIsUnderTheCaches) {
    const auto a = store.fileURL("v1|file:///a.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->parent_path(), folder);
    EXPECT_EQ(a->filename().string(), "v1-" + hexString(crypto::sha256(std::string("v1|file:///a.png"))) + ".png");
    // 3 characters for the prefix, 64 for the SHA-256 digest in hex and 4 for the extension make
    // 71, however long the key is.
    EXPECT_EQ(a->filename().string().size(), 71u);
    EXPECT_EQ(store.fileURL("v1|file:///a.png"), a);
    EXPECT_NE(store.fileURL("v1|file:///b.png"), a);
    EXPECT_EQ(FilesThumbnailDiskStore::defaultDirectory(), Paths::caches() / "Tarnwick/FileThumbnails");
}

TEST_F(ThumbnailDiskStore, ReadsBackFilesUpToTwoMebibytesAndLeavesLargerOnesOnDisk) {
    // The first write also creates the folder, and the modes below show that folder and file are
    // open to their owner alone.
    store.writeData(Bytes(10, 7), "small");
    EXPECT_EQ(store.readData("small"), Bytes(10, 7));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(store.fileURL("small")->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // 2 × 1024 × 1024 = 2,097,152 bytes is the largest size accepted, and one byte more is
    // refused. The files are planted directly because the store would not write the larger one.
    writeBytes(*store.fileURL("exact"), 2'097'152);
    writeBytes(*store.fileURL("over"), 2'097'153);
    writeBytes(*store.fileURL("empty"), 0);
    EXPECT_EQ(store.readData("exact")->size(), 2'097'152u);
    EXPECT_FALSE(store.readData("over"));
    EXPECT_TRUE(fs::exists(*store.fileURL("over"))) << "only a trim removes files";
    // An empty file reads as no data rather than as an empty picture.
    EXPECT_FALSE(store.readData("empty"));
    fs::remove(*store.fileURL("over"));

    // The same limit holds for writing, so the store does not produce a file it would later refuse
    // to read.
    store.writeData(Bytes(2'097'153, 1), "too big");
    EXPECT_FALSE(fs::exists(*store.fileURL("too big")));
    // A link in a store name is not followed.
    fs::create_symlink(*store.fileURL("small"), *store.fileURL("link"));
    // The link has a proper store name and leads to a file that reads well, so being a link is the
    // one reason for the refusal.
    EXPECT_FALSE(store.readData("link"));
}

TEST_F(ThumbnailDiskStore, WritingNothingCreatesNoFileAndDoesNotTrim) {
    fs::create_directories(folder);
    // 130 files are two more than a trim keeps, so any trim set off by the empty write would show
    // in the count.
    for (int i = 0; i < 130; ++i) writeBytes(*store.fileURL("k" + std::to_string(i)), 1);
    store.writeData({}, "empty");
    EXPECT_EQ(names().size(), 130u) << "no trim ran";
    EXPECT_FALSE(fs::exists(*store.fileURL("empty")));
}

TEST_F(ThumbnailDiskStore, ATrimKeepsTheNewest128AndAReadMakesAFileTheNewest) {
    fs::create_directories(folder);
    for (int i = 0; i < 128; ++i) {
        writeBytes(*store.fileURL("k" + std::to_string(i)), 10);
        // These times lie in January 1970, so a file read or written during the test is newer than
        // all of them.
        setModified(*store.fileURL("k" + std::to_string(i)), 1'000'000 + i);
    }
    ASSERT_TRUE(store.readData("k0")) << "the oldest, read, becomes the newest";
    // The write makes 129 files and its trim removes one. The read has given k0 a fresh time, so
    // k1, at 1,000,001, is now the oldest.
    store.writeData(Bytes(10, 1), "new");
    EXPECT_TRUE(fs::exists(*store.fileURL("k0")));
    EXPECT_FALSE(fs::exists(*store.fileURL("k1"))) << "the oldest unread file went";
    EXPECT_TRUE(fs::exists(*store.fileURL("k2")));
    EXPECT_TRUE(fs::exists(*store.fileURL("new")));
    EXPECT_EQ(names().size(), 128u);
}

TEST_F(ThumbnailDiskStore, ATrimKeepsThirtyTwoMebibytesByModificationTime) {
    fs::create_directories(folder);
    for (int i = 0; i < 20; ++i) {
        writeBytes(*store.fileURL("k" + std::to_string(i)), 2'097'152);
        setModified(*store.fileURL("k" + std::to_string(i)), 2'000'000 + i);
    }
    store.trim();
    // 20 files of 2 MiB are 40 MiB. The limit of 32 MiB holds 16 of them, so the four oldest, k0
    // to k3, go. The count limit of 128 plays no part.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(fs::exists(*store.fileURL("k" + std::to_string(i))), i >= 4) << i;
}

TEST_F(ThumbnailDiskStore, ForeignHiddenAndUpperCaseFilesAreLeftAlone) {
    // A folder with the store's prefix and extension. Creating it also creates the cache folder
    // above it.
    fs::create_directories(folder / "v1-folder.png");
    const std::string digest(64, 'a');
    // Each name misses the store's form in one way: no prefix and digest, an upper-case extension,
    // a leading dot, or another extension. With a time of 1 they are the oldest files, so they
    // would be the first to go if a trim counted them.
    for (const std::string& name : std::vector<std::string> { "notes.png", "v1-" + digest + ".PNG", ".v1-" + digest + ".png", "v1-" + digest + ".jpg" }) {
        writeBytes(folder / name, 2'097'152);
        setModified(folder / name, 1);
    }
    for (int i = 0; i < 16; ++i) {
        writeBytes(*store.fileURL("k" + std::to_string(i)), 2'097'152);
        setModified(*store.fileURL("k" + std::to_string(i)), 3'000'000 + i);
    }
    store.trim();
    // 16 store files, 4 foreign files and the folder make 21. Had the foreign 8 MiB counted, the
    // total would have been 40 MiB and files would have been removed.
    EXPECT_EQ(names().size(), 21u) << "16 store files fill the limit exactly; nothing else counts";
    // A key is hashed into a file name, so passing the name of an existing file does not reach
    // that file.
    EXPECT_FALSE(store.readData("v1-" + digest + ".PNG"));
}

TEST(ThumbnailDiskStoreWithoutCaches, HoldsNothingAndMakesNoFolder) {
    // Without a folder there is no address for any key, and reads, writes and trims do nothing.
    // The last check shows that the store does not fall back to the default folder.
    FilesThumbnailDiskStore store(std::nullopt, nullptr);
    EXPECT_FALSE(store.fileURL("a"));
    store.writeData(Bytes(5, 1), "a");
    EXPECT_FALSE(store.readData("a"));
    store.trim();
    EXPECT_FALSE(fs::exists(Paths::caches() / "Tarnwick"));
}

// Builds an entry in memory with no file behind it. The id is the same each time, so entries from
// here share one row in the cache's tables unless the test gives them ids of their own.
FilesTrayEntry entry(const std::string& name, FilesAvailability availability = FilesAvailability::available) {
    FilesTrayEntry e;
    e.id = *Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    e.url = "/home/me/" + name;
    e.name = name;
    e.parentName = "me";
    e.kind = FilesEntryKind::file;
    e.byteCount = 1234;
    e.modifiedAt = Date::fromTimeIntervalSinceReferenceDate(1);
    e.availability = availability;
    // The first four numbers are the identity as it appears in the keys below, joined by colons:
    // 66305:42:1700000000:5. The first is the device and the last two optionals are left empty.
    e.identity = { 66305, 42, 1'700'000'000, 5, std::nullopt, std::nullopt };
    return e;
}

// The date goes into the key as the bit pattern of a double: 1.0 is 0x3FF0000000000000, or
// 4607182418800017408. No date and a date of exactly 0 both give 0, so the key cannot tell them
// apart.
TEST(ThumbnailKeys, TheDatePartIsTheBitsOfTheSecondsSince2001) {
    struct Case {
        std::optional<Date> date;
        std::string part;
    };
    const Case cases[] = {
        { std::nullopt, "0" },
        { Date::fromTimeIntervalSinceReferenceDate(0), "0" },
        { Date::fromTimeIntervalSinceReferenceDate(1), "4607182418800017408" },
    };
    for (const auto& c : cases) {
        auto e = entry("a.png");
        e.modifiedAt = c.date;
        EXPECT_EQ(FilesThumbnailCache::cacheKey(e), "v1|file:///home/me/a.png|device:66305:42:1700000000:5|" + c.part + "|1234");
    }
    auto e = entry("a b.png");
    // A missing size is written as -1, which no real size can equal. The skip key writes the date
    // as a decimal number, 0.0, where the cache key has its bits.
    e.byteCount.reset();
    e.modifiedAt.reset();
    EXPECT_EQ(FilesThumbnailCache::cacheKey(e), "v1|file:///home/me/a%20b.png|device:66305:42:1700000000:5|0|-1");
    EXPECT_EQ(FilesThumbnailCache::skipKey(e),
              "3F2504E0-4F89-11D3-9A0C-0305E82C3301|file:///home/me/a%20b.png|66305:42:1700000000:5|available|0.0|-1");
}

TEST(ThumbnailKeys, AVolumeUUIDChangesTheCacheKeyButNotTheSkipKeysIdentity) {
    auto plain = entry("a.png");
    auto withVolume = plain;
    // In the cache key the volume's UUID takes the place of the device number and its prefix. The
    // skip key goes on using the device number, so it stays the same.
    withVolume.identity.volumeUUID = "0C1D6E52-0000-4000-8000-000000000001";
    EXPECT_EQ(FilesThumbnailCache::cacheKey(withVolume),
              "v1|file:///home/me/a.png|0C1D6E52-0000-4000-8000-000000000001:42:1700000000:5|4607182418800017408|1234");
    EXPECT_NE(FilesThumbnailCache::cacheKey(plain), FilesThumbnailCache::cacheKey(withVolume));
    EXPECT_EQ(FilesThumbnailCache::skipKey(plain), FilesThumbnailCache::skipKey(withVolume));
    EXPECT_EQ(FilesThumbnailCache::skipKey(plain),
              "3F2504E0-4F89-11D3-9A0C-0305E82C3301|file:///home/me/a.png|66305:42:1700000000:5|available|1.0|1234");
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // No disk folder, so what these tests find in the cache comes from memory alone.
    std::shared_ptr<FilesThumbnailCache> cache { std::make_shared<FilesThumbnailCache>(nullptr, std::nullopt) };
    std::shared_ptr<FilesTrayStore> store { std::make_shared<FilesTrayStore>() };
    platform::Bitmap picture { platform::Bitmap::filled(4, 3, { 1, 0, 0, 1 }) };

    ~ThumbnailCacheTest() override { test::finishFilesWork(loop); }
};

TEST_F(ThumbnailCacheTest, AnAvailabilityChangeKeepsTheImageButChangesTheTaskAndSkipKeys) {
    const auto available = entry("a.png");
    // The cache key names the file's contents, which do not change when the file moves to the
    // cloud, so the picture stays valid. The task and skip keys include the availability, so that
    // a change can start a new attempt.
    auto cloud = available;
    cloud.availability = FilesAvailability::cloudOnly;
    EXPECT_EQ(FilesThumbnailCache::cacheKey(available), FilesThumbnailCache::cacheKey(cloud));
    EXPECT_NE(cache->taskKey(available), cache->taskKey(cloud));
    EXPECT_NE(FilesThumbnailCache::skipKey(available), FilesThumbnailCache::skipKey(cloud));
    // The task key is the cache key with the availability and the retry count added. It is asked
    // of a cache object because the count is kept there for each id.
    EXPECT_EQ(cache->taskKey(available), FilesThumbnailCache::cacheKey(available) + "|available|retry:0");
    cache->admit(picture, available);
    EXPECT_EQ(cache->cachedImage(cloud), picture);
    EXPECT_EQ(cache->cachedStatus(cloud), FilesThumbnailStatus::ready());
}

TEST_F(ThumbnailCacheTest, OnlyAvailableOrCloudImagesAndPDFsAreEligible) {
    struct Case {
        std::string name;
        FilesEntryKind kind;
        FilesAvailability availability;
        bool eligible;
    };
    const Case cases[] = {
        { "a.png", FilesEntryKind::file, FilesAvailability::available, true },
        { "a.PDF", FilesEntryKind::file, FilesAvailability::cloudOnly, true },
        { "a.png", FilesEntryKind::file, FilesAvailability::missing, false },
        { "a.png", FilesEntryKind::file, FilesAvailability::changed, false },
        { "notes.txt", FilesEntryKind::file, FilesAvailability::available, false },
        { "Photos", FilesEntryKind::folder, FilesAvailability::available, false },
    };
    for (const auto& c : cases) {
        auto e = entry(c.name, c.availability);
        e.kind = c.kind;
        EXPECT_EQ(FilesThumbnailCache::isEligible(e), c.eligible) << c.name;
        // Admitting is tried for the ineligible entries too: even right after it they show no
        // image and read as idle.
        cache->admit(picture, e);
        EXPECT_EQ(cache->cachedImage(e).has_value(), c.eligible) << c.name;
        EXPECT_EQ(cache->cachedStatus(e), c.eligible ? FilesThumbnailStatus::ready() : FilesThumbnailStatus::idle()) << c.name;
    }
}

TEST_F(ThumbnailCacheTest, SetStatusNotifiesOnlyOnAChangeAndAnOlderKeyReadsAsIdle) {
    auto e = entry("a.png");
    const auto seen = cache->observation(e.id);
    cache->setStatus(FilesThumbnailStatus::failed("No."), e);
    // Setting an equal status again raises no revision, so an observer is not made to redraw for
    // nothing. A different message does count as a change.
    cache->setStatus(FilesThumbnailStatus::failed("No."), e);
    EXPECT_EQ(seen->revision.get(), 1);
    cache->setStatus(FilesThumbnailStatus::failed("Still no."), e);
    EXPECT_EQ(seen->revision.get(), 2);
    EXPECT_EQ(cache->cachedStatus(e), FilesThumbnailStatus::failed("Still no."));
    // The size is part of the cache key, so the failure recorded under the old key no longer
    // applies to this entry.
    e.byteCount = 99;
    EXPECT_EQ(cache->cachedStatus(e), FilesThumbnailStatus::idle()) << "recorded for the file as it was";
}

TEST_F(ThumbnailCacheTest, RetryClearsAFailureOrASkipMarkAndRaisesTheRetryCount) {
    auto e = entry("a.png");
    const auto seen = cache->observation(e.id);
    cache->retry(e);
    EXPECT_EQ(seen->revision.get(), 0) << "an idle entry without a skip mark is left alone";
    // A mark placed by hand stands for a refused preparation. Removing it and raising the retry
    // count tells the observer once, not twice.
    cache->skippedKeys[e.id] = FilesThumbnailCache::skipKey(e);
    cache->retry(e);
    EXPECT_FALSE(cache->skippedKeys.count(e.id));
    EXPECT_EQ(cache->taskKey(e), FilesThumbnailCache::cacheKey(e) + "|available|retry:1");
    EXPECT_EQ(seen->revision.get(), 1);
    cache->setStatus(FilesThumbnailStatus::failed("No."), e);
    cache->retry(e);
    EXPECT_EQ(cache->cachedStatus(e), FilesThumbnailStatus::idle());
    EXPECT_EQ(cache->retryRevisions[e.id], 2);

    const std::int64_t before = seen->revision.get();
    // A row in requests is what marks a load as running. With it in place, even a failed status
    // does not make the retry count go up.
    cache->requests[e.id] = Uuid::random();
    cache->setStatus(FilesThumbnailStatus::failed("No."), e);
    cache->retry(e);
    EXPECT_EQ(cache->retryRevisions[e.id], 2) << "a running load is not retried";
    // The running mark is removed first, so that the image in memory is the reason why the next
    // retry does nothing.
    cache->requests.clear();
    cache->admit(picture, e);
    const std::int64_t admitted = seen->revision.get();
    EXPECT_GT(admitted, before);
    cache->retry(e);
    EXPECT_EQ(seen->revision.get(), admitted) << "an image in memory is not retried";
}

TEST_F(ThumbnailCacheTest, AdmittingUnderANewKeyDropsTheOldImage) {
    auto e = entry("a.png");
    cache->admit(picture, e);
    const auto oldKey = FilesThumbnailCache::cacheKey(e);
    // A new size gives the same id a new cache key, as when the file has been edited.
    e.byteCount = 5;
    // The mark's text matches no real skip key. Admitting an image removes the id's mark whatever
    // it says, together with its failed status.
    cache->skippedKeys[e.id] = "x";
    cache->setStatus(FilesThumbnailStatus::failed("No."), e);
    cache->admit(platform::Bitmap::filled(1, 1, { 0, 1, 0, 1 }), e);
    EXPECT_FALSE(cache->images->object(oldKey));
    EXPECT_TRUE(cache->images->object(FilesThumbnailCache::cacheKey(e)));
    EXPECT_FALSE(cache->states.count(e.id));
    EXPECT_FALSE(cache->skippedKeys.count(e.id));
}

TEST_F(ThumbnailCacheTest, TheMemoryCachesKeepTheirLimits) {
    EXPECT_EQ(cache->images->countLimit(), 48u);
    EXPECT_EQ(cache->images->totalCostLimit(), 16'777'216);
    EXPECT_EQ(cache->icons.countLimit(), 128u);
    for (int i = 0; i < 60; ++i) {
        auto e = entry("p" + std::to_string(i) + ".png");
        // A fresh id for each entry matters here: under the shared id each admission would drop
        // the image before it, and the count would never get near the limit.
        e.id = Uuid::random();
        cache->admit(picture, e);
    }
    EXPECT_EQ(cache->images->count(), 48u) << "the count binds before the cost (73 would fit)";
}

TEST_F(ThumbnailCacheTest, PruningPast128RowsDropsEntriesNoLongerShownAndCancelsTheirJobs) {
    std::vector<Uuid> ids;
    // Holding the observations keeps their rows alive, so the table really has 129 rows in use. It
    // also lets the test see who is told of the prune.
    std::vector<std::shared_ptr<FilesThumbnailObservation>> held;
    for (int i = 0; i < 129; ++i) {
        auto e = entry("p" + std::to_string(i) + ".png");
        e.id = Uuid::random();
        ids.push_back(e.id);
        held.push_back(cache->observation(e.id));
        // Odd rows have an image and even rows a failure, so the prune has to clean both tables.
        if (i % 2) cache->admit(picture, e);
        else cache->setStatus(FilesThumbnailStatus::failed("No."), e);
    }
    int cancelled = 0;
    auto job = FilesThumbnailJob::make([](FilesThumbnailJob::Completion) {}, [&] { ++cancelled; });
    // The job has not been started. It is put into the table by hand to see whether the prune
    // cancels it as well.
    cache->jobs[ids[0]] = { Uuid::random(), job };
    EXPECT_EQ(held.size(), 129u) << "a 129th observation while all are held drops nothing";
    EXPECT_EQ(cache->observations.size(), 129u);

    // The tray is empty, so none of the 129 ids is still shown and each of them may go, held
    // observation or not.
    cache->pruneBookkeeping(*store);
    EXPECT_TRUE(cache->states.empty());
    EXPECT_TRUE(cache->cachedKeys.empty());
    EXPECT_TRUE(cache->jobs.empty());
    EXPECT_EQ(cache->images->count(), 0u);
    EXPECT_EQ(cancelled, 1);
    ASSERT_TRUE(job->result);
    EXPECT_EQ(std::get<FilesThumbnailFailure>(*job->result), FilesThumbnailFailure::cancelled());
    EXPECT_EQ(held[1]->revision.get(), 2) << "admitted, then told of the prune";
}

TEST_F(ThumbnailCacheTest, TheObservationOfAnIdStaysWhileHeldAndDeadRowsGoPast128) {
    const Uuid id = Uuid::random();
    auto first = cache->observation(id);
    EXPECT_EQ(cache->observation(id), first);
    // These observations are released at once, but their rows stay. When the 128th is added the
    // table holds 128 rows, which is not yet past the limit, so it grows to 129.
    for (int i = 0; i < 128; ++i) (void)cache->observation(Uuid::random());
    EXPECT_EQ(cache->observations.size(), 129u);
    (void)cache->observation(Uuid::random());
    // The next new id finds 129 rows and sweeps the dead ones. The held row and the new one are
    // left.
    EXPECT_EQ(cache->observations.size(), 2u) << "dead rows were dropped when a new one was needed";
    EXPECT_EQ(cache->observation(id), first);
}

TEST(ThumbnailFailures, DescriptionsAndEquality) {
    EXPECT_EQ(FilesThumbnailFailure::unavailable("").errorDescription(), "");
    EXPECT_EQ(FilesThumbnailFailure::unavailable("Bad file.").errorDescription(), "Bad file.");
    EXPECT_EQ(FilesThumbnailFailure::timedOut().errorDescription(), "The preview took too long. Try again.");
    EXPECT_EQ(FilesThumbnailFailure::cancelled().errorDescription(), "Preview cancelled.");
    // The message takes part in the comparison, for failures and for statuses alike, so a changed
    // sentence is noticed as a new state.
    EXPECT_NE(FilesThumbnailFailure::unavailable("a"), FilesThumbnailFailure::unavailable("b"));
    EXPECT_NE(FilesThumbnailStatus::failed("a"), FilesThumbnailStatus::failed("b"));
    EXPECT_EQ(FilesThumbnailStatus::loading(), FilesThumbnailStatus::loading());
}

class ThumbnailJobTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<FilesThumbnailJob> job { FilesThumbnailJob::rendering(sim.services().thumbnails, "/home/me/a.png") };
    std::optional<FilesThumbnailResult> answer;

    // Takes the job by value, so the coroutine keeps it alive while it waits. The answer is stored
    // after a cancelled wait too, because run still returns a result then.
    Task<> wait(std::shared_ptr<FilesThumbnailJob> j) {
        auto running = j->run();
        answer = co_await running;
    }
};

TEST_F(ThumbnailJobTest, AnAnswerWithinEightSecondsIsTheResultAndTheTimeoutDoesNothing) {
    sim.thumbnails.setDelay(1);
    sim.thumbnails.setThumbnail("/home/me/a.png", platform::Bitmap::filled(260, 195, { 0, 0, 1, 1 }));
    auto waiting = wait(job);
    loop.advance(1);
    loop.runUntilIdle();
    ASSERT_TRUE(answer);
    const auto& image = std::get<platform::Bitmap>(*answer);
    EXPECT_EQ(image.width(), 260);
    // The time-out task is cleared as soon as the result is in, so nothing is left to fire at
    // eight seconds.
    EXPECT_TRUE(job->timeoutTask.isEmpty());
    ASSERT_EQ(sim.thumbnails.requests().size(), 1u);
    EXPECT_EQ(sim.thumbnails.requests()[0].size, (Size { 130, 110 }));
    EXPECT_EQ(sim.thumbnails.requests()[0].scale, 2);
    // Eleven seconds have now passed since the start. A time-out still running would have replaced
    // the picture or cancelled the request.
    loop.advance(10);
    EXPECT_TRUE(std::holds_alternative<platform::Bitmap>(*job->result));
    EXPECT_EQ(sim.thumbnails.cancels(), 0);
}

TEST_F(ThumbnailJobTest, AnErrorOrNothingIsUnavailableWithTheRenderersSentence) {
    sim.thumbnails.setError("/home/me/a.png", "The file is damaged.");
    auto waiting = wait(job);
    loop.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<FilesThumbnailFailure>(*answer), FilesThumbnailFailure::unavailable("The file is damaged."));

    answer.reset();
    // The thumbnailer has neither a picture nor an error for this path and answers with nothing,
    // so the job supplies its own sentence.
    auto other = FilesThumbnailJob::rendering(sim.services().thumbnails, "/home/me/b.png");
    auto second = wait(other);
    loop.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<FilesThumbnailFailure>(*answer),
              FilesThumbnailFailure::unavailable("Quick Look couldn't create a preview for this file."));
}

TEST_F(ThumbnailJobTest, SilenceTimesOutAfterEightSecondsAndCancelsTheRequestAndALateAnswerIsDropped) {
    // Keeping the completion without calling it plays a renderer that stays silent, and allows an
    // answer after the time-out.
    std::optional<FilesThumbnailJob::Completion> late;
    int cancelRequests = 0;
    auto silent = FilesThumbnailJob::make([&](FilesThumbnailJob::Completion c) { late = std::move(c); }, [&] { ++cancelRequests; });
    auto waiting = wait(silent);
    loop.advance(7.9);
    EXPECT_FALSE(answer);
    // 7.9 + 0.2 = 8.1 s, so the limit of eight seconds lies between the two checks.
    loop.advance(0.2);
    loop.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<FilesThumbnailFailure>(*answer), FilesThumbnailFailure::timedOut());
    EXPECT_EQ(cancelRequests, 1);
    // The completion is still callable after the time-out. Calling it must leave the first result
    // in place, as a job's result is set once.
    ASSERT_TRUE(late);
    (*late)(platform::Bitmap::filled(1, 1, { 1, 1, 1, 1 }));
    EXPECT_EQ(std::get<FilesThumbnailFailure>(*silent->result), FilesThumbnailFailure::timedOut());
}

TEST_F(ThumbnailJobTest, CancellingTheWaitEndsItAtOnceAndTheTimeoutNeverFires) {
    sim.thumbnails.setSilent("/home/me/a.png");
    auto waiting = wait(job);
    // One second in, the request is under way, so cancelling the wait has a rendering to stop.
    loop.advance(1);
    waiting.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<FilesThumbnailFailure>(*answer), FilesThumbnailFailure::cancelled());
    EXPECT_EQ(sim.thumbnails.cancels(), 1);
    EXPECT_TRUE(job->timeoutTask.isEmpty());
    // Goes past the eight-second limit. A time-out that had survived the cancel would raise the
    // count to 2.
    loop.advance(10);
    EXPECT_EQ(sim.thumbnails.cancels(), 1);
    job->cancel();
    loop.runUntilIdle();
    EXPECT_EQ(sim.thumbnails.cancels(), 1) << "a job with a result does not cancel again";
}

TEST_F(ThumbnailJobTest, AJobFinishedBeforeItRunsAnswersAtOnceAndStartsNothing) {
    // A result set in advance is what a job cancelled before its turn looks like. Running it hands
    // back that result, with no request made and no time-out begun.
    job->finish(FilesThumbnailFailure::cancelled());
    auto waiting = wait(job);
    loop.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<FilesThumbnailFailure>(*answer), FilesThumbnailFailure::cancelled());
    EXPECT_TRUE(sim.thumbnails.requests().empty());
    EXPECT_TRUE(job->timeoutTask.isEmpty());
}

TEST_F(ThumbnailJobTest, AJobReleasedWhileRenderingCancelsItsRequestAndRecordsNothing) {
    sim.thumbnails.setDelay(1);
    sim.thumbnails.setThumbnail("/home/me/a.png", platform::Bitmap::filled(2, 2, { 1, 1, 1, 1 }));
    // The callback holds the job weakly, since a strong reference in it would keep the job alive
    // and the release below would not destroy it.
    std::weak_ptr<FilesThumbnailJob> weak = job;
    bool delivered = false;
    job->start([weak, &delivered](FilesThumbnailResult) { delivered = weak.lock() != nullptr; });
    // This drops the last strong reference while the rendering is pending. Neither the request nor
    // the time-out may own the job; its destruction is what cancels the request.
    job.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(sim.thumbnails.cancels(), 1);
    // Two seconds go past the one-second delay, so an answer that had not been withdrawn would
    // have come by now. The flag turns true only if the callback runs while the job still exists.
    loop.advance(2);
    EXPECT_FALSE(delivered);
}

}
}
