/*
 * Tests the extension from its executor up to a whole alias drop. The provider tests publish a
 * snapshot into a scratch catalog folder, call the provider through the simulated host and check
 * the answer; the fixture's clock moves on with each poll, so a thirty-second wait takes little
 * real time. Where a drop needs the application, the test holds the host lease and writes replies
 * from inside a poll, and the last test uses the real import host and tray store instead. The
 * provider's code runs on its queues, so tests synchronise with promises, atomics and drains.
 */
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/Crypto.hpp"
#include "Foundation/DistributedNotificationCenter.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxBookmarks.hpp"
#include "Platform/Sim/SimFileProviderHost.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesFinderImportHost.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "TarnwickFileProvider/FilesFinderEnumerator.hpp"
#include "TarnwickFileProvider/FilesFinderProvider.hpp"
#include "TarnwickFileProvider/FilesFinderProviderItem.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
namespace fp = platform::fileProviderError;
using platform::FileProviderItemTemplate;
using Inbox = FilesFinderImportInbox;
using Provider = FilesFinderProvider;

// ---- The executor

TEST(FinderProviderExecutor, EveryOperationCompletesExactlyOnce) {
    // Each case is one submit. completedUnits shows whether the work returned a value, because
    // submit() sets the unit count to 1 for a value and leaves it at 0 for an error or a skipped
    // run.
    struct Case {
        const char* name;
        bool invalidateFirst;
        bool throws;
        bool cancelDuringWork;
        long expectedCode;  // 0: the value
        std::int64_t completedUnits;
    };
    // The third row settles who wins a late cancel: the block is already running, so the cancel's
    // finish is queued behind it, the 42 is delivered first and the cancellation finds the
    // callback completed. The second row returns an Error with code 7; no C++ exception is
    // involved.
    const Case cases[] = {
        { "invalidated before submitting", true, false, false, platform::cocoaUserCancelled, 0 },
        { "work that throws", false, true, false, 7, 0 },
        { "cancelled while the work runs", false, false, true, 0, 1 },
        { "plain run", false, false, false, 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto executor = FilesFinderProviderExecutor::make();
        // An invalidated executor still accepts work: submit() learns of the invalidation on
        // registering and cancels the new progress itself, so the completion gets a cancellation
        // and the work isn't called.
        if (c.invalidateFirst) executor->invalidate();
        std::atomic<int> completions { 0 }, runs { 0 };
        // started tells the test that the work holds the queue, and release lets it go on. Without
        // the pair the cancel could arrive before the work began, and runs would be 0.
        std::promise<void> started, release;
        auto released = release.get_future().share();
        std::optional<Result<int>> answer;
        std::mutex lock;
        auto progress = executor->submit<int>(
            [&](platform::FileProviderProgress&) -> Result<int> {
                ++runs;
                if (c.cancelDuringWork) {
                    started.set_value();
                    released.wait();
                }
                if (c.throws) return Error("Test", 7, "failed");
                return 42;
            },
            [&](Result<int> r) {
                std::lock_guard hold(lock);
                ++completions;
                answer = std::move(r);
            });
        if (c.cancelDuringWork) {
            started.get_future().wait();
            progress->cancel();
            release.set_value();
        }
        // The completion writes answer on the queue's thread, so the test reads it after a drain.
        ASSERT_TRUE(executor->drain());
        // The run has cleared the handler and marked the callback completed, so no second
        // completion may follow. The next drain gives a wrongly queued one time to show up.
        progress->cancel();  // after the run: nothing
        ASSERT_TRUE(executor->drain());
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(runs, c.invalidateFirst ? 0 : 1);
        ASSERT_TRUE(answer);
        if (c.expectedCode == 0) {
            ASSERT_TRUE(*answer);
            EXPECT_EQ(**answer, 42);
        } else {
            ASSERT_FALSE(*answer);
            EXPECT_EQ(answer->error().code, c.expectedCode);
        }
        EXPECT_EQ(progress->completedUnitCount(), c.completedUnits);
        // Removal is the last step of the queued block in both of its branches, so even the
        // skipped run leaves nothing registered.
        EXPECT_EQ(executor->pendingOperations(), 0u);
    }
}

// The first operation blocks the queue while the second waits, so invalidate() meets one that runs
// and one that hasn't begun. The running one finishes normally, with its result ignored here; the
// waiting one reaches its turn, finds its progress cancelled and reports that without calling its
// work.
TEST(FinderProviderExecutor, InvalidatingCancelsWhatWaitsBehindARunningOperation) {
    auto executor = FilesFinderProviderExecutor::make();
    std::promise<void> started, release;
    std::atomic<int> secondRuns { 0 };
    std::optional<Result<int>> second;
    executor->submit<int>([&](platform::FileProviderProgress&) -> Result<int> {
        started.set_value();
        release.get_future().wait();
        return 1;
    }, [](Result<int>) {});
    executor->submit<int>([&](platform::FileProviderProgress&) -> Result<int> { return ++secondRuns; },
                          [&](Result<int> r) { second = std::move(r); });
    started.get_future().wait();
    // Comes between the two promises: the first work has started and can't return yet, so the
    // second block is sure to be waiting when its progress is cancelled.
    executor->invalidate();
    release.set_value();
    ASSERT_TRUE(executor->drain());
    EXPECT_EQ(secondRuns, 0);
    ASSERT_TRUE(second && !*second);
    EXPECT_EQ(second->error().domain, kCocoaErrorDomain);
    EXPECT_EQ(second->error().code, platform::cocoaUserCancelled);
}

// ---- Items and errors

// Tray entry identifiers of the test's labels: fixed UUID texts.
std::string idOf(const std::string& label) {
    // Takes the first 32 of the digest's 64 hex digits and cuts them 8-4-4-4-12. The text must
    // parse as a UUID because publish() dereferences the parsed value. A label gives the same
    // identifier at each call, so expected values can be written with idOf as well.
    const std::string hex = hexString(crypto::sha256(label), true);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20, 12);
}
// R0 appears in these tests as a tombstone, and R9 as an identifier that no snapshot contains.
const std::string R0 = idOf("R0"), R1 = idOf("R1"), R2 = idOf("R2"), R9 = idOf("R9");

// The source path is made up, and the default bookmark is just the two letters bm, which is enough
// for lookups and listings. Tests that resolve a fetched file pass a real bookmark; an empty one
// stands for an original that has to be located again.
FilesFinderRecord recordOf(std::string id, std::string name, std::uint64_t revision, Bytes bookmark = bytesOf("bm")) {
    FilesFinderRecord r;
    r.id = std::move(id);
    r.displayName = std::move(name);
    r.sourceName = r.displayName;
    r.sourceURL = "/tmp/" + r.displayName;
    r.aliasBookmarkData = std::move(bookmark);
    r.revision = revision;
    return r;
}

TEST(FinderProviderItem, ContentVersionFollowsTheBookmarkAndMetadataTheRevisionAndGeneration) {
    // Three records with one bookmark: b differs from a in the revision, c in the generation. The
    // content half hashes the bookmark alone and stays equal, while the metadata halves read
    // gen-1:3, gen-1:4 and gen-2:3.
    const auto a = FilesFinderProviderItem::ofRecord(recordOf("A", "a.txt", 3), "gen-1");
    const auto b = FilesFinderProviderItem::ofRecord(recordOf("A", "a.txt", 4), "gen-1");
    const auto c = FilesFinderProviderItem::ofRecord(recordOf("A", "a.txt", 3), "gen-2");
    EXPECT_EQ(a.version.content, b.version.content);
    EXPECT_NE(a.version.metadata, b.version.metadata);
    EXPECT_EQ(a.version.content, c.version.content);
    EXPECT_NE(a.version.metadata, c.version.metadata);
    EXPECT_EQ(stringOf(a.version.metadata), "gen-1:3");
    EXPECT_EQ(a.version.content.size(), 32u);
    EXPECT_EQ(a.parentIdentifier, platform::fileProviderRootContainer);
    // Reading alone is 1; the root's 3 further down adds the bit for taking new sub-items, which a
    // record lacks.
    EXPECT_EQ(a.capabilities, 1u);
    FilesReferenceSnapshot snapshot;
    snapshot.generation = "gen-1";
    snapshot.revision = 9;
    const auto root = FilesFinderProviderItem::rootOf(snapshot);
    EXPECT_EQ(root.capabilities, 3u);
    EXPECT_EQ(stringOf(root.version.content), "root");
    EXPECT_EQ(stringOf(root.version.metadata), "gen-1:9");
}

// A POSIX error and a backend error get wrapped with their text kept; a Cocoa error and a provider
// error come back equal. The last check matters because the missing identifier sits in the
// underlying error, where a further layer of wrapping would hide it from
// nonexistentItemIdentifier.
TEST(FinderProviderErrors, OnlyCocoaAndDomainErrorsPassUnchanged) {
    const Error posix = Error::posix(EACCES);
    const Error mapped = finderProviderError(posix);
    EXPECT_EQ(mapped.domain, platform::fileProviderErrorDomain);
    EXPECT_EQ(mapped.code, fp::cannotSynchronize);
    EXPECT_EQ(mapped.message, posix.message);
    ASSERT_TRUE(mapped.underlying);
    EXPECT_EQ(*mapped.underlying, posix);
    const Error backend = finderProviderError(FilesBackendError::message("Broken."));
    EXPECT_EQ(backend.code, fp::cannotSynchronize);
    EXPECT_EQ(backend.message, "Broken.");
    EXPECT_EQ(finderProviderError(permissionDeniedError("No.")), permissionDeniedError("No."));
    EXPECT_EQ(finderProviderError(noSuchItemError("X")), noSuchItemError("X"));
    EXPECT_EQ(nonexistentItemIdentifier(finderProviderError(noSuchItemError("X"))), "X");
}

// ---- The provider through the Sim host, over a catalog written by the test

class FinderTestManager final : public platform::FileProviderManager {
public:
    explicit FinderTestManager(fs::path folder) : folder(std::move(folder)) {}
    Task<Status> signalEnumerator(std::string) override { co_return Status(); }
    Task<Result<fs::path>> userVisibleURL(std::string) override { co_return Result<fs::path>(folder); }
    // The hook runs on the thread that asks for the folder, before the path is returned, which
    // lets a test step in at a known point of a fetch.
    fs::path temporaryDirectory() override {
        if (onTemporaryDirectory) onTemporaryDirectory();
        return folder;
    }
    fs::path folder;
    std::function<void()> onTemporaryDirectory;
};

class FinderProvider : public ::testing::Test {
protected:
    // Declared first because members below build their paths from it, and members are initialised
    // in the order of declaration. For the same reason it is destroyed after the provider and the
    // catalog that use its files.
    test::FilesScratch s;
    fs::path catalogFolder { s.root / "FilesCollection" };
    // The test's own object for writing. The provider opens another one on the same folder, so
    // what it sees has gone through the files.
    std::shared_ptr<FilesReferenceCatalog> catalog { std::make_shared<FilesReferenceCatalog>(catalogFolder) };
    std::shared_ptr<FinderTestManager> manager { std::make_shared<FinderTestManager>(s.folder("provider-tmp")) };
    std::shared_ptr<platform::LinuxBookmarks> bookmarks { std::make_shared<platform::LinuxBookmarks>() };
    // Guards clock, which now and pause use on the provider's thread. The duringPause callbacks
    // read clock without it; they run inside pause, ahead of the one statement that writes it.
    std::mutex clockLock;
    double clock { 800000000 };
    std::atomic<int> notices { 0 };
    std::atomic<int> pauses { 0 };
    std::function<void()> duringPause;
    std::shared_ptr<Provider> provider;
    std::unique_ptr<platform::sim::FileProviderHost> host;

    void SetUp() override {
        Provider::Environment env;
        env.openCatalog = [folder = catalogFolder] {
            return Result<std::shared_ptr<FilesReferenceCatalog>>(std::make_shared<FilesReferenceCatalog>(folder));
        };
        env.manager = manager;
        env.bookmarks = bookmarks;
        env.notifyHost = [this] { ++notices; };
        env.now = [this] {
            std::lock_guard hold(clockLock);
            return Date::fromTimeIntervalSinceReferenceDate(clock);
        };
        // The virtual clock: each poll moves it on by the pause.
        env.pause = [this](double seconds) {
            ++pauses;
            // Runs before the lock is taken and before this poll's seconds count, so at the first
            // poll a callback sees the time at which the wait began.
            if (duringPause) duringPause();
            std::lock_guard hold(clockLock);
            clock += seconds;
        };
        provider = Provider::make(std::move(env));
        host = std::make_unique<platform::sim::FileProviderHost>(provider);
    }
    // The environment's lambdas capture this fixture, so host and provider go first, while the
    // clock, the counters and the scratch folder still exist.
    void TearDown() override {
        host.reset();
        provider.reset();
    }

    // Replaces the whole snapshot and gives each record a tray entry under the same identifier.
    // The revision isn't derived from the records: callers pass one at least as high as the
    // highest revision among the records and tombstones they publish.
    FilesReferenceSnapshot publish(std::vector<FilesFinderRecord> records, std::uint64_t revision,
                                   std::vector<FilesFinderTombstone> tombstones = {}, std::string generation = "gen-1",
                                   std::optional<std::map<std::string, FilesFinderImportReceipt>> receipts = {}) {
        FilesReferenceSnapshot snapshot = FilesReferenceSnapshot::fresh();
        snapshot.generation = std::move(generation);
        snapshot.revision = revision;
        for (const auto& r : records) {
            FilesTrayEntry entry;
            entry.id = *Uuid::parse(r.id);
            entry.url = r.sourceURL;
            entry.name = r.sourceName;
            snapshot.entries.push_back(entry);
        }
        snapshot.finderRecords = std::move(records);
        snapshot.tombstones = std::move(tombstones);
        snapshot.finderImports = std::move(receipts);
        // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void. A
        // failed write is reported here and the test goes on.
        EXPECT_TRUE(catalog->withCatalogLock([&] { return catalog->writeSnapshot(snapshot); }));
        return snapshot;
    }
    // An alias file of `target`, as a drop hands it over.
    fs::path aliasUpload(const fs::path& target, const std::string& name) {
        const auto upload = s.root / "uploads" / name;
        fs::create_directories(upload.parent_path());
        EXPECT_TRUE(bookmarks->writeAliasFile(upload, *bookmarks->create(target, platform::Bookmarks::Creation::suitableForBookmarkFile)));
        return upload;
    }
    // The identifier ties the retries of one drop together, since the inbox derives its request
    // key from it. The type has to be the alias file's, or the provider refuses the drop.
    FileProviderItemTemplate dropTemplate(const std::string& identifier) {
        return { identifier, platform::fileProviderRootContainer, "alias", TypeIdentifier::aliasFile().identifier() };
    }
    std::vector<fs::path> filesIn(const fs::path& folder) {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
        return out;
    }
    // An inbox on the catalog's inbox folder, through which a test plays the application's side of
    // the exchange.
    Inbox appInbox() { return Inbox(Inbox::folderIn(catalogFolder)); }
};

TEST_F(FinderProvider, LookupsAndEnumeratorsFindTheRootAndRecordsOnly) {
    publish({ recordOf(R1, "one.txt", 1) }, 1);
    EXPECT_EQ(host->lookup(platform::fileProviderRootContainer)->filename, "tarnwick");
    EXPECT_EQ(host->lookup(R1)->filename, "one.txt");
    // The working set and the trash can be enumerated, as checked below, but have no item of their
    // own. A lookup fails for them as it does for an unpublished record, and the error names the
    // identifier asked for.
    for (const std::string& missing : { std::string(platform::fileProviderWorkingSetContainer), std::string(platform::fileProviderTrashContainer), R2 }) {
        const auto found = host->lookup(missing);
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().code, fp::noSuchItem);
        EXPECT_EQ(nonexistentItemIdentifier(found.error()), missing);
    }
    // With R1 out of the snapshot, and no tombstone left for it, asking for its enumerator fails
    // at once. The three fixed containers don't depend on records and still get theirs.
    publish({}, 2);
    for (const char* fixed : { platform::fileProviderRootContainer, platform::fileProviderWorkingSetContainer,
                               platform::fileProviderTrashContainer })
        EXPECT_TRUE(provider->enumerator(fixed)) << fixed;
    const auto unknown = provider->enumerator(R1);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, fp::noSuchItem);
    EXPECT_EQ(nonexistentItemIdentifier(unknown.error()), R1);
}

TEST_F(FinderProvider, AnUnreadableCatalogArrivesAsCannotSynchronizeWithItsText) {
    fs::create_directories(catalogFolder);
    // A lone brace is broken JSON. The folder is made by hand because nothing has been published
    // yet, so this is the one catalog file in it.
    std::ofstream(catalogFolder / "tray.json") << "{";
    const auto found = host->lookup(R1);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().code, fp::cannotSynchronize);
    EXPECT_EQ(found.error().message, "The shared Files catalog could not be read. Both saved copies were preserved.");
    ASSERT_TRUE(found.error().underlying);
    EXPECT_EQ(found.error().underlying->domain, FilesBackendError::domain);
}

TEST(FinderProviderStartUp, ACatalogThatCouldNotOpenOrAMissingManagerFailsEveryCall) {
    test::FilesScratch s;
    const Error unavailable = FilesBackendError::message("The shared Files collection is unavailable. Use a signed Tarnwick build.");
    // Members not set here stay empty, so the manager pointer is null in both halves of the test.
    Provider::Environment env;
    env.openCatalog = [unavailable] { return Result<std::shared_ptr<FilesReferenceCatalog>>(unavailable); };
    auto closed = Provider::make(env);
    platform::sim::FileProviderHost host(closed);
    const auto found = host.lookup(platform::fileProviderRootContainer);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().code, fp::cannotSynchronize);
    EXPECT_EQ(found.error().message, unavailable.message);
    // The enumerator's error is the stored one itself.
    EXPECT_EQ(closed->enumerator(platform::fileProviderRootContainer).error(), unavailable);

    // Without the domain's manager there is no folder to write a fetched alias into.
    const auto folder = s.root / "FilesCollection";
    // This half needs a catalog that opens and a record that is found, so that the fetch gets as
    // far as asking for a temporary folder before it fails.
    auto catalog = std::make_shared<FilesReferenceCatalog>(folder);
    FilesReferenceSnapshot snapshot = FilesReferenceSnapshot::fresh();
    snapshot.revision = 1;
    FilesTrayEntry entry;
    entry.id = Uuid::random();
    entry.url = s.file("Items/a.txt", "a");
    entry.name = "a.txt";
    snapshot.entries = { entry };
    FilesFinderRecord record = recordOf(entry.id.uuidString(), "a.txt", 1);
    record.sourceURL = entry.url;
    snapshot.finderRecords = { record };
    ASSERT_TRUE(catalog->withCatalogLock([&] { return catalog->writeSnapshot(snapshot); }));
    env.openCatalog = [folder] { return Result<std::shared_ptr<FilesReferenceCatalog>>(std::make_shared<FilesReferenceCatalog>(folder)); };
    platform::sim::FileProviderHost unmanaged(Provider::make(env));
    EXPECT_EQ(unmanaged.fetch(entry.id.uuidString()).error(), permissionDeniedError(Provider::unavailableMessage));
}

TEST_F(FinderProvider, FetchesWriteAFreshAliasFileOfTheCurrentVersionOnly) {
    const auto original = s.file("Items/report.txt", "report");
    const Bytes bookmark = *bookmarks->create(original, platform::Bookmarks::Creation::suitableForBookmarkFile);
    // R1 carries the bookmark of a real file and R2 an empty one. Both move from revision 4 to 5
    // further down, which makes the versions handed out here stale.
    const auto snapshot = publish({ recordOf(R1, "report.txt", 4, bookmark), recordOf(R2, "lost.txt", 4, {}) }, 4);
    const auto first = host->fetch(R1);
    ASSERT_TRUE(first) << first.error().message;
    // Asks for the version just delivered, which is still current. The answer is a second file
    // with a name of its own: the UUID after the prefix keeps two fetches of one reference from
    // sharing a path.
    const auto second = host->fetch(R1, first->item.version);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_NE(first->file, second->file);
    EXPECT_TRUE(std::regex_match(first->file.filename().string(),
                                 std::regex("Tarnwick-reference-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_EQ(*bookmarks->aliasFileBookmark(first->file), bookmark);
    EXPECT_EQ(*bookmarks->resolveAliasFile(first->file), original);

    // A version of an older revision or generation is gone, even with the same bookmark; checked before the bookmark.
    const auto old = first->item.version;
    publish({ recordOf(R1, "report.txt", 5, bookmark), recordOf(R2, "lost.txt", 5, {}) }, 5);
    // The bookmark's hash is unchanged, but the metadata gen-1:4 no longer equals gen-1:5.
    EXPECT_EQ(host->fetch(R1, old).error().code, fp::versionNoLongerAvailable);
    // Builds R2's current version by hand, so the version check passes and the empty bookmark is
    // what fails. With R1's old version, further down, the same record stops at the version check
    // instead.
    const auto lostNow = FilesFinderProviderItem::ofRecord(recordOf(R2, "lost.txt", 5, {}), "gen-1");
    const auto lost = host->fetch(R2, lostNow.version);
    EXPECT_EQ(lost.error().code, fp::cannotSynchronize);
    EXPECT_EQ(lost.error().message, Provider::locateOriginalMessage);
    EXPECT_EQ(host->fetch(R2, old).error().code, fp::versionNoLongerAvailable);
    // The root can be looked up but isn't a record, so there is no alias file to fetch for it.
    EXPECT_EQ(host->fetch(platform::fileProviderRootContainer).error().code, fp::noSuchItem);
    (void)snapshot;
}

TEST_F(FinderProvider, AFetchCancelledAfterItsFileWasWrittenRemovesIt) {
    const auto original = s.file("Items/a.txt", "a");
    publish({ recordOf(R1, "a.txt", 1, *bookmarks->create(original, platform::Bookmarks::Creation::plain)) }, 1);
    // The work may be running before startFetch returns its progress, so the hook can't simply use
    // pending.progress. It waits on this future until the test thread has handed the progress
    // over, and then cancels.
    std::promise<std::shared_ptr<platform::FileProviderProgress>> handed;
    auto progressFuture = handed.get_future().share();
    // The work is running when this cancels, and the executor lets a running work's result win.
    // The cancellation expected below therefore has to come from the fetch itself, which must
    // watch its progress and leave no file behind.
    manager->onTemporaryDirectory = [&] { progressFuture.get()->cancel(); };
    auto pending = host->startFetch(R1);
    handed.set_value(pending.progress);
    const auto answer = pending.wait(60);
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().code, platform::cocoaUserCancelled);
    EXPECT_TRUE(filesIn(manager->folder).empty());
    // The cancel also queued a finish of its own. After this drain it has run, and a count of one
    // shows that it was ignored.
    provider->executor->drain();
    EXPECT_EQ(host->completions(), 1);
}

TEST_F(FinderProvider, ModificationsKeepTheItemOrAreRefusedAndDeletionsAreRejected) {
    publish({ recordOf(R1, "a.txt", 1) }, 1);
    const auto current = *host->lookup(R1);
    namespace field = platform::fileProviderField;
    // A refused case expects the manage-in-Tarnwick error. The others get the item back unchanged,
    // with the requested fields reported as still pending because none of them was applied.
    struct Case {
        const char* name;
        FileProviderItemTemplate change;
        std::uint32_t fields;
        bool withContents;
        bool refused;
    };
    // What counts is the field mask. The tags row has a foreign parent and name in its template
    // and still passes, because neither field is flagged; the rename row differs in its flagged
    // name and is refused. Contents are refused whichever way they come, as a flag without a file
    // or as a file without the flag.
    const Case cases[] = {
        { "same name", { R1, platform::fileProviderRootContainer, "a.txt" }, field::filename, false, false },
        { "move to the root", { R1, platform::fileProviderRootContainer, "a.txt" }, field::parentIdentifier, false, false },
        { "tags", { R1, "elsewhere", "other" }, field::tags, false, false },
        { "rename", { R1, platform::fileProviderRootContainer, "b.txt" }, field::filename, false, true },
        { "move elsewhere", { R1, R9, "a.txt" }, field::parentIdentifier, false, true },
        { "new contents", { R1, platform::fileProviderRootContainer, "a.txt" }, field::contents, false, true },
        { "a contents file", { R1, platform::fileProviderRootContainer, "a.txt" }, field::tags, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = host->modify(c.change, current.version, c.fields,
                                         c.withContents ? std::optional<fs::path>(s.file("x", "x")) : std::nullopt);
        if (c.refused) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), permissionDeniedError(Provider::manageInTarnwickMessage));
        } else {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_EQ(answer->item, current);
            EXPECT_EQ(answer->stillPendingFields, c.fields);
            EXPECT_FALSE(answer->shouldFetchContent);
        }
    }
    // An empty base version can't match the current one, so the answer asks for the content to be
    // fetched again; the rows above passed the current version and got false.
    const auto stale = host->modify({ R1, platform::fileProviderRootContainer, "a.txt" }, {}, field::tags);
    EXPECT_TRUE(stale && stale->shouldFetchContent);
    // An existing record and an unknown one fail differently, and the lookup afterwards shows that
    // the rejected deletion changed nothing.
    EXPECT_EQ(host->remove(R1).error().code, fp::deletionRejected);
    EXPECT_EQ(host->remove(R9).error().code, fp::noSuchItem);
    EXPECT_EQ(host->lookup(R1)->filename, "a.txt");
}

// ---- Enumeration

std::vector<FilesFinderRecord> numberedRecords(int count, std::uint64_t revision = 1, bool distinctRevisions = false) {
    std::vector<FilesFinderRecord> records;
    // With distinctRevisions, record i gets revision + i, so a hundred records from 11 cover 11 to
    // 110. Otherwise all of them share one revision, as after a single bulk change.
    for (int i = 0; i < count; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "ID%04d", i);
        records.push_back(recordOf(idOf(id), "file " + std::to_string(i) + ".txt", distinctRevisions ? revision + i : revision));
    }
    return records;
}

TEST_F(FinderProvider, PagesHoldAHundredAndExpireWithAnyCatalogChange) {
    const auto root = [&] { return *provider->enumerator(platform::fileProviderRootContainer); };
    // A hundred records fill one page exactly and must not announce an empty second one. With 101,
    // the next page's token carries offset 100 and the second page holds the one record left.
    for (const int count : { 100, 101 }) {
        SCOPED_TRACE(count);
        publish(numberedRecords(count), 1);
        const auto e = root();
        const auto first = host->enumerate(*e, platform::fileProviderInitialPageSortedByName());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->items.size(), 100u);
        if (count == 100) {
            EXPECT_FALSE(first->nextPage);
            continue;
        }
        ASSERT_TRUE(first->nextPage);
        EXPECT_NE(stringOf(*first->nextPage).find("\"offset\":100"), std::string::npos);
        const auto second = host->enumerate(*e, *first->nextPage);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->items.size(), 1u);
        EXPECT_FALSE(second->nextPage);
        // Numbers by value: "file 100" comes after "file 99".
        EXPECT_EQ(second->items[0].filename, "file 100.txt");
        // A new revision expires the second page.
        publish(numberedRecords(count), 2);
        EXPECT_EQ(host->enumerate(*e, *first->nextPage).error().code, fp::pageExpired);
    }
    const auto e = root();
    // Builds a token by hand for the catalog as the loop left it, at revision 2 with 101 records,
    // so the offset is the one thing that can be wrong with it.
    const auto tokenAt = [&](std::int64_t offset) {
        return bytesOf(*encodeJson(FilesFinderPageToken { "gen-1", 2, platform::fileProviderRootContainer, offset, true }));
    };
    // An offset equal to the count is the valid end of the list and gives an empty last page. 102
    // and -1 lie outside 0 to 101 and expire, as do incomplete or unparsable text and a token made
    // for another container.
    const auto atEnd = host->enumerate(*e, tokenAt(101));
    ASSERT_TRUE(atEnd);
    EXPECT_TRUE(atEnd->items.empty());
    EXPECT_FALSE(atEnd->nextPage);
    for (const Bytes& expired : std::vector<Bytes> { tokenAt(102), tokenAt(-1), bytesOf("{}"), bytesOf("nonsense"), Bytes(501, ' '),
                                  bytesOf(*encodeJson(FilesFinderPageToken { "gen-1", 2, R1, 0, true })) })
        EXPECT_EQ(host->enumerate(*e, expired).error().code, fp::pageExpired) << stringOf(expired).substr(0, 40);
}

TEST_F(FinderProvider, NameOrderAndDateOrderWithTiesBrokenByName) {
    // Published in neither of the two orders. By name: alpha, beta, gamma, zulu. By date, the
    // revision serves as the date and the newest comes first: zulu at 9, then beta and gamma, tied
    // at 3 and put in name order, then alpha at 2.
    publish({ recordOf(idOf("B"), "gamma.txt", 3), recordOf(idOf("A"), "beta.txt", 3), recordOf(idOf("C"), "alpha.txt", 2),
              recordOf(idOf("D"), "zulu.txt", 9) }, 9);
    const auto e = *provider->enumerator(platform::fileProviderRootContainer);
    const auto ids = [&](const Bytes& start) {
        std::vector<std::string> out;
        const auto listed = host->enumerate(*e, start);
        for (const auto& item : listed->items) out.push_back(item.identifier);
        return out;
    };
    EXPECT_EQ(ids(platform::fileProviderInitialPageSortedByName()), (std::vector<std::string> { idOf("C"), idOf("A"), idOf("B"), idOf("D") }));
    EXPECT_EQ(ids(platform::fileProviderInitialPageSortedByDate()), (std::vector<std::string> { idOf("D"), idOf("A"), idOf("B"), idOf("C") }));
}

TEST_F(FinderProvider, ChangeBatchesCutAtTheHundredthRevisionAndKeepOneRevisionTogether) {
    const auto anchorAt = [](std::uint64_t revision, std::string generation = "gen-1") {
        return bytesOf(*encodeJson(FilesFinderSyncToken { std::move(generation), revision }));
    };
    // 150 distinct revisions 11..160 (100 records, 50 tombstones).
    std::vector<FilesFinderTombstone> tombstones;
    // The tombstones take revisions 111 to 160, directly after the records' 11 to 110, so the cut
    // at a hundred falls between updates and deletions.
    for (int i = 0; i < 50; ++i) tombstones.push_back({ "T" + std::to_string(i), std::uint64_t(111 + i) });
    publish(numberedRecords(100, 11, true), 160, tombstones);
    auto e = *provider->enumerator(platform::fileProviderWorkingSetContainer);
    // From anchor 10, the hundred revisions 11 to 110 are all updates, and the batch ends there
    // with more to come. Going on from 110 brings the fifty deletions and reaches the catalog's
    // 160; one further call returns the same anchor and no changes.
    const auto first = host->changes(*e, anchorAt(10));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->updatedItems.size(), 100u);
    EXPECT_TRUE(first->deletedIdentifiers.empty());
    EXPECT_TRUE(first->moreComing);
    EXPECT_EQ(first->anchor, anchorAt(110));
    const auto rest = host->changes(*e, first->anchor);
    EXPECT_EQ(rest->deletedIdentifiers.size(), 50u);
    EXPECT_FALSE(rest->moreComing);
    EXPECT_EQ(rest->anchor, anchorAt(160));
    const auto none = host->changes(*e, rest->anchor);
    EXPECT_TRUE(none->updatedItems.empty() && none->deletedIdentifiers.empty() && !none->moreComing);
    EXPECT_EQ(none->anchor, rest->anchor);
    EXPECT_EQ(*host->currentAnchor(*e), anchorAt(160));

    publish(numberedRecords(150, 7), 7);
    // All 150 changes belong to revision 7 and come in one batch, although that is over a hundred.
    // An anchor names a revision and no place inside it, so a cut at 100 would lose the other 50.
    const auto together = host->changes(*e, anchorAt(1));
    EXPECT_EQ(together->updatedItems.size(), 150u);
    EXPECT_FALSE(together->moreComing);
    // These expire: an anchor ahead of the catalog's revision 7, one of another generation, a run
    // of blanks, and one without a revision.
    for (const Bytes& expired : std::vector<Bytes> { anchorAt(8), anchorAt(1, "gen-0"), Bytes(501, ' '), bytesOf("{\"generation\":\"gen-1\"}") })
        EXPECT_EQ(host->changes(*e, expired).error().code, fp::pageExpired);
}

TEST_F(FinderProvider, ARecordsOwnEnumeratorShowsItAndItsTombstoneAndTheTrashShowsNothing) {
    publish({ recordOf(R1, "a.txt", 2), recordOf(R2, "b.txt", 3) }, 3);
    // Taken while R1 is published and used again after its removal. It reads the catalog at each
    // call, so it can report the deletion of its own record.
    const auto own = *provider->enumerator(R1);
    const auto listed = host->enumerate(*own, platform::fileProviderInitialPageSortedByName());
    ASSERT_EQ(listed->items.size(), 1u);
    EXPECT_EQ(listed->items[0].identifier, R1);
    const Bytes start = bytesOf(*encodeJson(FilesFinderSyncToken { "gen-1", 0 }));
    // R1 and R0 get tombstones in the same revision. R1's enumerator must report its own alone and
    // must also leave out R2, which is newer than the start anchor at 0 but isn't its record.
    publish({ recordOf(R2, "b.txt", 3) }, 4, { { R1, 4 }, { R0, 4 } });
    const auto gone = host->changes(*own, start);
    EXPECT_TRUE(gone->updatedItems.empty());
    EXPECT_EQ(gone->deletedIdentifiers, std::vector<std::string> { R1 });
    const auto trash = *provider->enumerator(platform::fileProviderTrashContainer);
    EXPECT_TRUE(host->enumerate(*trash, platform::fileProviderInitialPageSortedByName())->items.empty());
    const auto trashChanges = host->changes(*trash, start);
    EXPECT_TRUE(trashChanges->updatedItems.empty() && trashChanges->deletedIdentifiers.empty());
    // Once invalidated, an enumerator answers with a cancellation, even the trash's, which
    // otherwise lists nothing and succeeds.
    trash->invalidate();
    EXPECT_EQ(host->enumerate(*trash, platform::fileProviderInitialPageSortedByName()).error().code,
              platform::cocoaUserCancelled);
}

// ---- Alias drops

TEST_F(FinderProvider, DropsThatAreNoAliasesOrFindNoApplicationAreRefusedBeforeAnyRequest) {
    publish({}, 1);
    const auto original = s.file("Items/a.txt", "a");
    const auto upload = aliasUpload(original, "a alias");
    namespace field = platform::fileProviderField;
    struct Case {
        const char* name;
        FileProviderItemTemplate drop;
        std::uint32_t fields;
        bool withContents;
        std::string message;
    };
    const std::string alias = TypeIdentifier::aliasFile().identifier();
    // Each of the first five rows breaks one condition. The last is a proper drop, with a real
    // alias and the right parent, type and field; it fails because nobody holds the host lease, so
    // that check has to come before a request is written.
    const Case cases[] = {
        { "onto a reference", { "d1", R1, "a", alias }, field::contents, true, Provider::makeAliasMessage },
        { "not an alias", { "d2", platform::fileProviderRootContainer, "a", "public.plain-text" }, field::contents, true,
          Provider::makeAliasMessage },
        { "no type", { "d3", platform::fileProviderRootContainer, "a", std::nullopt }, field::contents, true,
          Provider::makeAliasMessage },
        { "no contents field", { "d4", platform::fileProviderRootContainer, "a", alias }, field::filename, true,
          Provider::makeAliasMessage },
        { "no contents", { "d5", platform::fileProviderRootContainer, "a", alias }, field::contents, false,
          Provider::makeAliasMessage },
        { "the application not running", { "d6", platform::fileProviderRootContainer, "a", alias }, field::contents, true,
          Provider::openTarnwickMessage },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = host->create(c.drop, c.fields, c.withContents ? std::optional<fs::path>(upload) : std::nullopt);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), cannotSynchronizeError(c.message)) << answer.error().message;
    }
    EXPECT_EQ(notices, 0);
    // Other files in the inbox don't matter here, but a request left behind could be picked up
    // later, after its drop had already been refused. The folder itself must exist, since
    // directory_iterator throws for a missing one.
    for (const auto& e : fs::directory_iterator(Inbox::folderIn(catalogFolder)))
        EXPECT_NE(e.path().extension(), ".request") << e.path();
    // With mayAlreadyExist, no contents and no receipt for d7, there is nothing to create, and the
    // answer is a success without an item rather than an error.
    const auto nothing = host->create(dropTemplate("d7"), 0, std::nullopt, platform::fileProviderCreateOption::mayAlreadyExist);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->item);
    EXPECT_FALSE(nothing->shouldFetchContent);
}

TEST_F(FinderProvider, ACommittedDropIsAnsweredFromItsReceiptWithoutTheApplication) {
    const auto original = s.file("Items/a.txt", "a");
    const auto upload = aliasUpload(original, "a alias");
    // Read back from the uploaded file, because the digest in the receipt must equal that of the
    // bytes the upload yields.
    const Bytes bookmark = *bookmarks->aliasFileBookmark(upload);
    const Uuid entry = Uuid::random();
    const std::string key = Inbox::requestKey("dropped");
    // The receipt maps the request key of the drop's identifier to its tray entry and bookmark
    // digest, the trace of an earlier commit. No lease is held in this test, so the answers below
    // can't come from a running application.
    publish({ recordOf(entry.uuidString(), "a.txt", 1, bookmark) }, 1, {}, "gen-1",
            std::map<std::string, FilesFinderImportReceipt> { { key, { entry, Inbox::bookmarkDigest(bookmark) } } });
    const auto answered = host->create(dropTemplate("dropped"), platform::fileProviderField::contents, upload);
    ASSERT_TRUE(answered) << answered.error().message;
    ASSERT_TRUE(answered->item);
    EXPECT_EQ(answered->item->identifier, entry.uuidString());
    EXPECT_TRUE(answered->shouldFetchContent);
    // The retry brings no contents to compare, so the request key alone finds the receipt.
    const auto retried = host->create(dropTemplate("dropped"), 0, std::nullopt, platform::fileProviderCreateOption::mayAlreadyExist);
    ASSERT_TRUE(retried && retried->item);
    EXPECT_EQ(retried->item->identifier, entry.uuidString());
    // Same identifier, another file: the digest differs from the receipt's, so the drop is refused
    // rather than answered with the entry of the first original.
    const auto other = host->create(dropTemplate("dropped"), platform::fileProviderField::contents,
                                    aliasUpload(s.file("Items/b.txt", "b"), "b alias"));
    EXPECT_EQ(other.error(), permissionDeniedError(Provider::differentOriginalMessage));
    EXPECT_EQ(notices, 0);
}

TEST_F(FinderProvider, AWaitingDropEndsWithTheApplicationsReplyOrItsDeadline) {
    const auto original = s.file("Items/a.txt", "a");
    const auto upload = aliasUpload(original, "a alias");
    Inbox application = appInbox();
    // The lease marks the application as running and has to stay held for the whole test. Without
    // it the drops would end with the open-Tarnwick message, as the last row of the refusal test
    // does.
    const auto lease = application.acquireHostLease();
    ASSERT_TRUE(lease) << lease.error().message;
    const Uuid known = Uuid::random();
    publish({ recordOf(known.uuidString(), "a.txt", 1) }, 1);
    // What the application answers at the first poll; none: nothing.
    enum class Answer { none, entry, missingEntry, error, nothing, otherDigest };
    struct Case {
        const char* name;
        Answer answer;
        std::optional<Error> expected;  // none: the known item
    };
    // The missing entry is a random UUID made inside the callback, so its identifier isn't known
    // here; that row is compared by domain and code alone, the other errors by their text too.
    const Case cases[] = {
        { "entry", Answer::entry, std::nullopt },
        { "entry not in the catalog", Answer::missingEntry, noSuchItemError("") },
        { "refusal with a reason", Answer::error, cannotSynchronizeError("Only local file and folder references can be pinned.") },
        { "refusal without a reason", Answer::nothing, cannotSynchronizeError(Provider::couldNotSaveMessage) },
        { "another digest", Answer::otherDigest, permissionDeniedError(Provider::referenceChangedMessage) },
        { "no answer in 30 seconds", Answer::none, cannotSynchronizeError(Provider::keepRunningMessage) },
    };
    int drop = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new identifier per row gives a new request key, so no file of an earlier drop can
        // answer this one.
        const std::string item = "drop-" + std::to_string(++drop);
        const std::string key = Inbox::requestKey(item);
        pauses = 0;
        duringPause = [&] {
            // Answers once, at the first poll. The callback runs on the import queue, where the
            // drop itself is waiting, so the reply is in place by the time the pause returns.
            if (pauses != 1 || c.answer == Answer::none) return;
            const auto pending = application.pendingRequests(Date::fromTimeIntervalSinceReferenceDate(clock));
            // Exactly one request also shows that the previous row's was removed. A failed ASSERT
            // leaves just this lambda, and the drop then runs on to its deadline.
            ASSERT_TRUE(pending && pending->size() == 1);
            auto request = pending->front();
            // The reply then carries the digest of other bytes than those dropped. This row has
            // neither an entry nor an error text, so getting the changed-reference message instead
            // of the could-not-save one shows that the digest is checked first.
            if (c.answer == Answer::otherDigest) request.bookmark = bytesOf("other");
            const std::optional<Uuid> entry = c.answer == Answer::entry ? std::optional<Uuid>(known)
                                              : c.answer == Answer::missingEntry ? std::optional<Uuid>(Uuid::random())
                                                                                 : std::nullopt;
            const std::optional<std::string> error = c.answer == Answer::error
                ? std::optional<std::string>("Only local file and folder references can be pinned.") : std::nullopt;
            ASSERT_TRUE(application.writeReply(request, entry, error).status);
        };
        const auto answer = host->create(dropTemplate(item), platform::fileProviderField::contents, upload);
        if (!c.expected) {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_EQ(answer->item->identifier, known.uuidString());
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().domain, c.expected->domain);
            EXPECT_EQ(answer.error().code, c.expected->code);
            if (c.expected->code != fp::noSuchItem) EXPECT_EQ(answer.error().message, c.expected->message);
        }
        // 30 seconds of 0.05 s polls, give or take the rounding of the sum.
        if (c.answer == Answer::none) EXPECT_NEAR(pauses.load(), 600, 1);
        // The reply was consumed and the request answered or withdrawn.
        EXPECT_FALSE(fs::exists(application.directory / (key + ".reply")));
        EXPECT_FALSE(fs::exists(application.directory / (key + ".request")));
    }
    // A drop notifies the application once, however many polls it waits: six rows give six
    // notices, the unanswered one with its 600 polls included.
    EXPECT_EQ(notices, drop);
}

TEST_F(FinderProvider, CancellingAWaitingDropWithdrawsItUnlessItIsBeingCommitted) {
    const auto upload = aliasUpload(s.file("Items/a.txt", "a"), "a alias");
    Inbox application = appInbox();
    const auto lease = application.acquireHostLease();
    ASSERT_TRUE(lease);
    const Uuid known = Uuid::random();
    publish({ recordOf(known.uuidString(), "a.txt", 1) }, 1);
    // First round: the cancel at poll 1 withdraws the request and the drop ends there. Second
    // round: the application has claimed the request before the cancel, so its pin may already be
    // on the way; the drop waits on and returns the entry when the reply comes at poll 5.
    for (const bool committing : { false, true }) {
        SCOPED_TRACE(committing);
        const std::string item = committing ? "committing" : "waiting";
        std::promise<std::shared_ptr<platform::FileProviderProgress>> handed;
        auto progress = handed.get_future().share();
        pauses = 0;
        // Keeps the claimed request for the reply four polls later. In the first round it stays
        // empty, which also turns off the branch for poll 5.
        std::optional<Inbox::Request> claimed;
        duringPause = [&] {
            if (pauses == 1) {
                if (committing) {
                    const auto pending = application.pendingRequests(Date::fromTimeIntervalSinceReferenceDate(clock));
                    ASSERT_TRUE(pending && pending->size() == 1);
                    claimed = pending->front();
                    ASSERT_TRUE(*application.markCommitting(*claimed, Date::fromTimeIntervalSinceReferenceDate(clock)));
                }
                progress.get()->cancel();
            }
            // Committing: the drop waits on through its cancellation until the reply arrives.
            if (pauses == 5 && claimed) ASSERT_TRUE(application.writeReply(*claimed, known, std::nullopt).status);
        };
        auto pending = host->startCreate(dropTemplate(item), platform::fileProviderField::contents, upload);
        // Releases the callback, which may already be blocked at the first poll waiting for this
        // progress.
        handed.set_value(pending.progress);
        const auto answer = pending.wait(60);
        ASSERT_TRUE(answer);
        if (committing) {
            ASSERT_TRUE(*answer) << answer->error().message;
            EXPECT_EQ((*answer)->item->identifier, known.uuidString());
        } else {
            ASSERT_FALSE(*answer);
            EXPECT_EQ(answer->error().code, platform::cocoaUserCancelled);
            EXPECT_EQ(pauses, 1);
        }
        EXPECT_FALSE(fs::exists(application.directory / (Inbox::requestKey(item) + ".request")));
    }
    // Lets the finishes queued by both cancels run, so the count shows that neither drop was
    // completed twice.
    provider->importExecutor->drain();
    EXPECT_EQ(host->completions(), 2);
}

// ---- Alias upload staging

class AliasStaging : public FinderProvider {
protected:
    // A folder used for nothing but staged copies, so TearDown can find a leftover by its prefix.
    fs::path staging { s.folder("staging") };
    FilesAliasUploadStaging stager;
    Result<Bytes> stage(const fs::path& upload) {
        return stager.stage(upload, [&] { return Result<fs::path>(staging); }, *bookmarks);
    }
    // An alias file of exactly `size` bytes.
    fs::path aliasOfSize(std::size_t size, const std::string& name = "sized") {
        // An alias file has 17 bytes besides its bookmark, so the bookmark gets size - 17; the
        // check after the write confirms the total. size must be at least 17, since the
        // subtraction is unsigned and would wrap round to a huge length.
        const auto file = s.root / "uploads" / name;
        fs::create_directories(file.parent_path());
        EXPECT_TRUE(bookmarks->writeAliasFile(file, Bytes(size - 17, 'b')));
        EXPECT_EQ(fs::file_size(file), size);
        return file;
    }
    // False when the file system refuses the attribute, which the size-bound test uses to skip
    // itself.
    bool setAttribute(const fs::path& file, const char* name, std::size_t size) {
        const Bytes value(size, 'x');
        return ::setxattr(file.c_str(), name, value.data(), value.size(), 0) == 0;
    }
    void expectNoStagedFileLeft() {
        // rfind from position 0 returns 0 just when the name starts with the prefix.
        for (const auto& e : fs::directory_iterator(staging))
            EXPECT_NE(e.path().filename().string().rfind(finderStagedUploadPrefix, 0), 0u) << e.path();
    }
    // Runs after each staging test, so refused and changed uploads are checked for a leftover copy
    // as well as accepted ones. The base class then takes the provider down.
    void TearDown() override {
        expectNoStagedFileLeft();
        FinderProvider::TearDown();
    }
};

TEST_F(AliasStaging, OnlyASmallRegularAliasFileGivesItsBookmark) {
    const auto target = s.file("Items/a.txt", "a");
    const auto upload = aliasUpload(target, "good");
    EXPECT_EQ(*stage(upload), *bookmarks->aliasFileBookmark(upload));
    // The link leads to the good alias file staged above, so it is refused for being a link and
    // not for what it points to.
    const auto link = s.root / "uploads" / "link";
    fs::create_symlink(upload, link);
    EXPECT_EQ(stage(link).error(), permissionDeniedError(FilesAliasUploadStaging::notReadableMessage));
    EXPECT_EQ(stage(s.folder("uploads/folder")).error(), permissionDeniedError(FilesAliasUploadStaging::notSmallRegularMessage));
    EXPECT_EQ(stage("relative/path").error(), permissionDeniedError(FilesAliasUploadStaging::notLocalMessage));
    // 1048576 bytes is exactly 1 MiB and passes; the next line adds one byte and is refused.
    EXPECT_TRUE(stage(aliasOfSize(1048576)));
    EXPECT_EQ(stage(aliasOfSize(1048577, "over")).error(), permissionDeniedError(FilesAliasUploadStaging::notSmallRegularMessage));
    // Not an alias file: the bookmark reading's own error.
    const auto plain = stage(s.file("uploads/plain.txt", "plain text"));
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().code, EINVAL);
}

TEST_F(AliasStaging, TheAttributesShareTheSizeBound) {
    const auto probe = aliasOfSize(1000, "probe");
    // Tries a one-byte attribute first, because not every file system keeps them; there the test
    // is skipped instead of failing.
    if (!setAttribute(probe, finderInfoAttribute, 1)) GTEST_SKIP() << "this file system keeps no user attributes";
    struct Case {
        const char* name;
        std::size_t fork;
        std::size_t info;
        bool accepted;
    };
    // Each file has 1048000 bytes. A fork of 576 brings the sum to 1048576, exactly 1 MiB, and 577
    // goes one over. The 32 bytes of finder info in the accepted row don't count towards the sum,
    // which they would push past the bound. They have a limit of their own: 33 bytes are refused
    // although the file is well below 1 MiB.
    const Case cases[] = {
        { "fork up to the bound", 576, 32, true },
        { "fork one byte over", 577, 0, false },
        { "finder info of 33 bytes", 0, 33, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Data and resource fork share one 1 MiB bound.
        const auto upload = aliasOfSize(1048000, c.name);
        if (c.fork) ASSERT_TRUE(setAttribute(upload, finderResourceForkAttribute, c.fork));
        if (c.info) ASSERT_TRUE(setAttribute(upload, finderInfoAttribute, c.info));
        const auto staged = stage(upload);
        if (c.accepted) EXPECT_TRUE(staged) << staged.error().message;
        else EXPECT_EQ(staged.error(), permissionDeniedError(FilesAliasUploadStaging::oversizedAttributeMessage));
    }
}

TEST_F(AliasStaging, AFileChangedWhileItIsReadIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        const char* message;
    };
    // Each change is caught in a different way. Appending four bytes leaves more to read than the
    // 4000 first seen, and truncating to 20 leaves less. Touching keeps size and bytes equal and
    // moves the modification time by five seconds, so comparing lengths alone would miss it.
    const Case cases[] = {
        { "appended", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; }, FilesAliasUploadStaging::grewMessage },
        { "truncated", [](const fs::path& f) { fs::resize_file(f, 20); }, FilesAliasUploadStaging::changedWhileReadingMessage },
        { "touched",
          [](const fs::path& f) {
              const auto t = fs::last_write_time(f);
              fs::last_write_time(f, t + std::chrono::seconds(5));
          },
          FilesAliasUploadStaging::changedWhileCheckedMessage },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto upload = aliasOfSize(4000, c.name);
        // Runs inside stage(), after its first look at the file, so the change falls between that
        // look and the end of the reading. Assigning it in each round replaces the previous row's
        // change.
        stager.afterFirstCheck = [&] { c.change(upload); };
        EXPECT_EQ(stage(upload).error(), permissionDeniedError(c.message));
    }
}

// ---- A drop end to end: the Sim host, the provider, the application's import host and tray store

TEST(FinderProviderWithTheApplication, ADroppedAliasIsPinnedInTheTrayAndServedFromTheSharedCatalog) {
    // The notification centre is built on this loop, so the loop is declared first and outlives
    // it.
    VirtualRunLoop loop;
    test::FilesScratch s;
    DistributedNotificationCenter center { loop };
    platform::LinuxBookmarks bookmarks;
    FilesTrayStore::Configuration c;
    c.sharesFinderCatalog = true;
    auto persistence = std::make_shared<FilesCatalogPersistence>(s.root / "Catalog", true);
    auto store = std::make_shared<FilesTrayStore>(c, persistence);
    const auto catalog = FilesReferenceCatalog::make();
    ASSERT_TRUE(catalog);
    // Built on the folder of the shared catalog, which the provider below opens too; that folder
    // is how requests and replies pass between the two sides.
    auto inbox = std::make_shared<Inbox>(Inbox::folderIn((*catalog)->directory));
    auto importHost = std::make_shared<FilesFinderImportHost>(inbox, FilesFinderImportHost::Store::of(store), &center);
    auto starting = importHost->start();
    // The tray's first load makes the shared catalog.
    auto loading = store->waitUntilLoaded();
    // The import host must have started and the tray must have loaded before the drop begins, or
    // the provider would find no running application or no catalog. Their work advances while the
    // loop is being run.
    ASSERT_TRUE(loop.runUntil([&] { return starting.isFinished() && loading.isFinished() && !importHost->isProcessing(); }, 10));
    ASSERT_TRUE(*starting.result());
    ASSERT_TRUE((*catalog)->readSnapshot());

    Provider::Environment env;
    env.openCatalog = [] { return FilesReferenceCatalog::make(); };
    const auto temporary = s.folder("provider-tmp");
    env.manager = std::make_shared<FinderTestManager>(temporary);
    // Posts through the centre that the import host was given, so the request reaches it by the
    // loop and not by a direct call.
    env.notifyHost = [&center] { (void)center.post(filesFinderReferenceRequestedNotification); };
    // Each poll waits for a turn of the loop below, where the application answers, and moves the drop's clock on.
    struct Turns {
        std::mutex lock;
        std::condition_variable turned;
        long count { 0 };
        double elapsed { 0 };
    };
    // Shared by the two clock functions, which run on the provider's thread, and the loop's
    // predicate on the test's thread.
    auto turns = std::make_shared<Turns>();
    const Date start = Date::now();
    env.now = [turns, start] {
        std::lock_guard hold(turns->lock);
        return start.addingTimeInterval(turns->elapsed);
    };
    env.pause = [turns](double seconds) {
        std::unique_lock hold(turns->lock);
        // Waiting for the count to change, and not for the bare signal, ignores spurious wake-ups
        // and turns that came before this poll. The one-second limit lets the drop's clock move on
        // even if the loop stops turning, so the wait still reaches its deadline.
        const long seen = turns->count;
        turns->turned.wait_for(hold, std::chrono::seconds(1), [&] { return turns->count != seen; });
        turns->elapsed += seconds;
    };
    auto provider = Provider::make(std::move(env));
    platform::sim::FileProviderHost host(provider);

    const auto original = s.file("Items/notes.txt", "notes");
    const auto upload = s.root / "upload alias";
    ASSERT_TRUE(bookmarks.writeAliasFile(upload, *bookmarks.create(original, platform::Bookmarks::Creation::suitableForBookmarkFile)));
    auto pending = host.startCreate({ "system-item-1", platform::fileProviderRootContainer, "notes alias",
                                      TypeIdentifier::aliasFile().identifier() },
                                    platform::fileProviderField::contents, upload);
    std::optional<Result<platform::FileProviderCreated>> answer;
    // The predicate counts a turn and wakes the waiting drop, then looks for an answer with a zero
    // timeout, because blocking here would stop the loop on which the application has to reply. It
    // also waits for the import host to become idle, so the store and catalog checks below don't
    // run in the middle of an import.
    ASSERT_TRUE(loop.runUntil([&] {
        {
            std::lock_guard hold(turns->lock);
            ++turns->count;
        }
        turns->turned.notify_all();
        answer = pending.wait(0);
        return answer.has_value() && !importHost->isProcessing();
    }, 30));
    ASSERT_TRUE(*answer) << (*answer).error().message;
    const auto& created = **answer;
    ASSERT_TRUE(created.item);
    EXPECT_TRUE(created.shouldFetchContent);
    ASSERT_EQ(store->entries->size(), 1u);
    EXPECT_EQ(store->entries->at(0).url, original);
    // The item that the host receives has the tray entry's own identifier, not the system-item-1
    // it sent in its template.
    EXPECT_EQ(created.item->identifier, store->entries->at(0).id.uuidString());
    const auto snapshot = (*catalog)->readSnapshot();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->finderRecords.size(), 1u);
    EXPECT_EQ(snapshot->finderRecords[0].id, created.item->identifier);

    // The listing shows it and its fetched alias file leads to the original.
    const auto listed = host.listAll(platform::fileProviderRootContainer);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    // Listed under the original's name and not as "notes alias", the name the drop came with.
    EXPECT_EQ(listed->at(0).filename, "notes.txt");
    const auto fetched = host.fetch(created.item->identifier);
    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(*bookmarks.resolveAliasFile(fetched->file), original);

    // The provider's side is shut down first, then the import host that served it. Draining the
    // persistence queue and finishing the remaining work on the loop come last, while the store
    // and the scratch folder still exist.
    host.invalidate();
    importHost.reset();
    persistence->queue().drain();
    test::finishFilesWork(loop);
}

}
}
