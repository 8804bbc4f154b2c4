/*
 * Runs the import host over a folder of request files and checks what it pins, answers, logs and
 * leaves on disk. A test submits a request through a second inbox object on the same folder and
 * wakes the host by a notification or a direct call; the host then asks the tray about the key,
 * claims the request, adds the entry and writes a reply. Most tests use a tray whose check and add
 * are scripted, while the last one uses the real store and catalog. All waiting goes through a
 * virtual run loop, so delays pass only when a test advances it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "Foundation/DistributedNotificationCenter.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxBookmarks.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesFinderImportHost.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Inbox = FilesFinderImportInbox;

// A tray that answers as a test scripts it, counting what it was asked.
struct ScriptedTray {
    // Request key to the bookmark digest and the entry id it was pinned as. The same key with
    // another digest is a refusal, not a second pin.
    std::map<std::string, std::pair<std::string, Uuid>> receipts;
    std::optional<std::string> checkFailure;
    std::optional<std::string> addFailure;
    // Seconds on the virtual loop. A test that sets it has to advance the loop, or the check stays
    // suspended.
    double checkDelay { 0 };
    // Runs after the delay and before the answer, which is the gap between listing a request and
    // claiming it.
    std::function<void()> duringCheck;
    std::function<void()> duringAdd;
    // Counted on entry, so calls that end in a failure are included.
    int checks { 0 };
    int adds { 0 };
    std::vector<FilesTrayEntry> added;

    FilesFinderImportHost::Store store();
};

// Key and digest are taken by value because the coroutine may be suspended in its sleep after the
// caller's strings are gone. A scripted failure wins over any receipt.
Task<Result<std::optional<Uuid>>> scriptedCheck(ScriptedTray* tray, std::string key, std::string digest) {
    ++tray->checks;
    if (tray->checkDelay > 0) {
        const bool slept = co_await sleep(tray->checkDelay);
        (void)slept;
    }
    if (tray->duringCheck) tray->duringCheck();
    if (tray->checkFailure) co_return Result<std::optional<Uuid>>(FilesBackendError::message(*tray->checkFailure));
    const auto it = tray->receipts.find(key);
    // No receipt is a success holding an empty optional: the key is unknown and the host may go on
    // to claim and add.
    if (it == tray->receipts.end()) co_return Result<std::optional<Uuid>>(std::optional<Uuid>());
    if (it->second.first != digest)
        co_return Result<std::optional<Uuid>>(FilesBackendError::message(Inbox::differentOriginalMessage));
    co_return Result<std::optional<Uuid>>(std::optional<Uuid>(it->second.second));
}

// A scripted failure returns before the receipt and the entry are recorded, so a refused add
// leaves no trace but the count.
Task<Result<Uuid>> scriptedAdd(ScriptedTray* tray, FilesTrayEntry entry, std::string key, std::string digest) {
    ++tray->adds;
    if (tray->duringAdd) tray->duringAdd();
    if (tray->addFailure) co_return Result<Uuid>(FilesBackendError::message(*tray->addFailure));
    // This receipt is what lets scriptedCheck answer a repeated drop with the same id without a
    // second add.
    tray->receipts[key] = { digest, entry.id };
    tray->added.push_back(entry);
    co_return Result<Uuid>(entry.id);
}

// The closures hold the address of the tray, so it must outlive the host. Assigning a new
// ScriptedTray over the old one keeps that address, which is how tests change the script of a
// running host.
FilesFinderImportHost::Store ScriptedTray::store() {
    return { [this](std::string k, std::string d) { return scriptedCheck(this, std::move(k), std::move(d)); },
             [this](FilesTrayEntry e, std::string k, std::string d) {
                 return scriptedAdd(this, std::move(e), std::move(k), std::move(d));
             } };
}

// The order of the members matters: the center needs the loop, and the host needs the inbox, the
// tray and the center. Being declared last, the host reference is also the first to be released.
class ImportHost : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    test::FilesScratch s;
    DistributedNotificationCenter center { loop };
    platform::LinuxBookmarks bookmarks;
    ScriptedTray tray;
    std::shared_ptr<Inbox> inbox { std::make_shared<Inbox>(s.root / "FilesCollection" / "FinderImports") };
    // The extension's side, a separate object as in the other process.
    Inbox extension { inbox->directory };
    // Kept so that a test can submit the same bytes again; a newly made bookmark would not be
    // certain to give the same digest.
    Bytes lastBookmark;
    std::shared_ptr<FilesFinderImportHost> host { std::make_shared<FilesFinderImportHost>(inbox, tray.store(), &center) };

    // A pass still under way uses the tray and the center, so it is given time to end before the
    // members are destroyed.
    ~ImportHost() override {
        loop.runUntil([&] { return !host->isProcessing(); }, 10);
        test::finishFilesWork(loop);
    }

    // Waits for the start and then for the pass that follows it. A failed ASSERT here leaves only
    // this helper and not the calling test. Calling it on a started host is allowed and succeeds
    // as well.
    void startHost() {
        auto starting = host->start();
        ASSERT_TRUE(loop.runUntil([&] { return starting.isFinished(); }, 10));
        ASSERT_TRUE(*starting.result()) << starting.result()->error().message;
        // The first pass over what already waited.
        ASSERT_TRUE(loop.runUntil([&] { return !host->isProcessing(); }, 10));
    }
    // Submits a drop of `file` (through an alias file beside it when `viaAlias`) and gives its key.
    std::string drop(const fs::path& file, const std::string& item, bool viaAlias = false) {
        Bytes bookmark = *bookmarks.create(file, platform::Bookmarks::Creation::suitableForBookmarkFile);
        // The alias file stores a bookmark of the real file, and the request then carries a
        // bookmark of the alias file itself. The host has to take two steps to reach the original.
        if (viaAlias) {
            const auto alias = s.root / (item + ".alias");
            EXPECT_TRUE(bookmarks.writeAliasFile(alias, bookmark));
            bookmark = *bookmarks.create(alias, platform::Bookmarks::Creation::plain);
        }
        const auto key = Inbox::requestKey(item);
        lastBookmark = bookmark;
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns nothing.
        EXPECT_TRUE(extension.submit(key, bookmark, Date::now()));
        return key;
    }
    // Looks only while the host is idle and leaves the reply on disk, so a test can still collect
    // it afterwards. Gives an empty optional when no reply came within the limit.
    std::optional<Inbox::Reply> awaitReply(const std::string& key) {
        std::optional<Inbox::Reply> reply;
        loop.runUntil([&] {
            if (host->isProcessing()) return false;
            const auto read = extension.readReplyRecord(key);
            if (read && *read) reply = **read;
            return reply.has_value();
        }, 10);
        return reply;
    }
    void runPass() {
        auto pass = host->processInbox();
        // Waits for both the task of this call and the host as a whole, so that an extra cycle has
        // ended too before a test looks at the folder.
        ASSERT_TRUE(loop.runUntil([&] { return pass.isFinished() && !host->isProcessing(); }, 10));
    }
    bool requestExists(const std::string& key) { return fs::exists(inbox->directory / (key + ".request")); }
};

TEST_F(ImportHost, ADropIsResolvedClaimedPinnedAndAnsweredAndARepeatIsAnsweredFromTheReceipt) {
    const auto file = s.file("Items/report.txt", "report");
    // Dropped before the host starts and without a notice, so it is found by the first pass over
    // what was already waiting.
    const auto key = drop(file, "item-1", true);
    startHost();
    EXPECT_EQ(*extension.isHostRunning(), true);
    const auto reply = awaitReply(key);
    ASSERT_TRUE(reply);
    ASSERT_EQ(tray.added.size(), 1u);
    EXPECT_EQ(tray.added[0].url, file) << "an alias file stands for its target";
    EXPECT_EQ(reply->entryID, tray.added[0].id);
    EXPECT_EQ(reply->error, std::nullopt);
    EXPECT_EQ(reply->bookmarkDigest, tray.receipts[key].first);
    EXPECT_FALSE(requestExists(key));

    // The same drop again, after the extension collected its reply: the receipt answers, nothing is added.
    ASSERT_TRUE(extension.readReply(key));
    // The bytes must be the same as before, for the digest has to match the receipt; other bytes
    // under this key would be refused.
    ASSERT_TRUE(extension.submit(key, lastBookmark, Date::now()));
    // Nothing calls processInbox here, so the notice alone has to wake the host.
    ASSERT_TRUE(center.post(filesFinderReferenceRequestedNotification));
    const auto second = awaitReply(key);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->entryID, tray.added[0].id);
    EXPECT_EQ(tray.adds, 1);
}

TEST_F(ImportHost, EveryRefusalIsAnsweredWithItsReason) {
    const struct {
        const char* name;
        std::function<void(ScriptedTray&)> script;
        bool garbageBookmark;
        std::string error;
    } cases[] = {
        { "store check fails", [](ScriptedTray& t) { t.checkFailure = "The shared Files collection is unavailable."; }, false,
          "The shared Files collection is unavailable." },
        { "bound to another original", [](ScriptedTray& t) { t.receipts[Inbox::requestKey("item")] = { "other", Uuid::random() }; },
          false, Inbox::differentOriginalMessage },
        { "saving fails", [](ScriptedTray& t) { t.addFailure = "Disk full."; }, false, "Disk full." },
        { "bookmark does not resolve", [](ScriptedTray&) {}, true, "" },
    };
    startHost();
    // One host and one key serve all the cases. Collecting the reply with readReply and resetting
    // the tray clear the way for the next case.
    for (const auto& c : cases) {
        tray = ScriptedTray {};
        c.script(tray);
        const auto key = Inbox::requestKey("item");
        // Three arbitrary bytes are submitted without complaint, since the inbox does not resolve
        // bookmarks. They fail only in the host, which must still write a reply with a reason.
        const Bytes bookmark = c.garbageBookmark ? Bytes { 1, 2, 3 } : *bookmarks.create(s.file("Items/a"), {});
        ASSERT_TRUE(extension.submit(key, bookmark, Date::now())) << c.name;
        runPass();
        const auto reply = extension.readReply(key);
        // The outer value says that reading worked, the inner one that there was a reply to read.
        ASSERT_TRUE(reply && *reply) << c.name;
        EXPECT_EQ((*reply)->entryID, std::nullopt) << c.name;
        ASSERT_TRUE((*reply)->error) << c.name;
        if (!c.error.empty()) EXPECT_EQ(*(*reply)->error, c.error) << c.name;
        EXPECT_FALSE(requestExists(key)) << c.name;
        EXPECT_TRUE(tray.added.empty()) << c.name;
    }
}

TEST_F(ImportHost, ALostClaimAnswersNothingAndAnExpiredRequestIsDroppedLater) {
    startHost();
    // Rewritten with other bytes while the store was asked: the claim fails, the file stays.
    const auto key = drop(s.file("Items/a"), "item-a");
    tray.duringCheck = [&] {
        tray.duringCheck = nullptr;
        // The exchange is withdrawn first because a waiting request refuses other bytes under the
        // same key. The host then holds bytes that no longer match the file when it tries to
        // claim.
        ASSERT_TRUE(extension.discardExchange(key));
        ASSERT_TRUE(extension.submit(key, *bookmarks.create(s.file("Items/b"), {}), Date::now()));
    };
    runPass();
    EXPECT_EQ(tray.adds, 0);
    EXPECT_EQ(*extension.readReplyRecord(key), std::nullopt);
    EXPECT_TRUE(requestExists(key));
    runPass();
    ASSERT_EQ(tray.adds, 1) << "the rewritten request is taken by a later listing";
    EXPECT_EQ(tray.added[0].url, s.root / "Items/b");

    // Expired while the store took its time: not claimed, not answered; the next listing removes it.
    tray = ScriptedTray {};
    // One second longer than a request lives, so the request is valid when listed and expired when
    // the check returns.
    tray.checkDelay = Inbox::requestLifetime + 1;
    const auto late = drop(s.file("Items/c"), "item-c");
    auto pass = host->processInbox();
    // The check has to be asleep before the clock is moved; otherwise its delay would only begin
    // after the jump.
    ASSERT_TRUE(loop.runUntil([&] { return tray.checks == 1; }, 10));
    loop.advance(tray.checkDelay);
    ASSERT_TRUE(loop.runUntil([&] { return pass.isFinished() && !host->isProcessing(); }, 10));
    EXPECT_EQ(tray.adds, 0);
    EXPECT_EQ(*extension.readReplyRecord(late), std::nullopt);
    EXPECT_TRUE(requestExists(late));
    tray.checkDelay = 0;
    runPass();
    EXPECT_FALSE(requestExists(late));
    // Still the single check from before: the listing dropped the expired request without asking
    // the store again.
    EXPECT_EQ(tray.checks, 1);
}

TEST_F(ImportHost, WakeUpsDuringAPassGiveExactlyOneMoreCycle) {
    startHost();
    ASSERT_TRUE(loop.runUntil([&] { return !host->isProcessing(); }, 10));
    // Starting has already run cycles of its own, so the test counts from here.
    const int before = host->cyclesRun();
    tray.checkDelay = 1;
    drop(s.file("Items/a"), "item-a");
    auto pass = host->processInbox();
    ASSERT_TRUE(loop.runUntil([&] { return tray.checks == 1; }, 10));
    // Written while the first check sleeps, after the running pass made its listing, so that pass
    // cannot see it.
    const auto second = drop(s.file("Items/b"), "item-b");
    // Two wake-ups in a row during the pass are folded into one further cycle.
    host->processInbox();
    host->processInbox();
    loop.advance(1);
    ASSERT_TRUE(loop.runUntil([&] { return tray.checks == 2; }, 10));
    loop.advance(1);
    ASSERT_TRUE(loop.runUntil([&] { return pass.isFinished() && !host->isProcessing(); }, 10));
    // One cycle for the pass and one for both wake-ups. Three would mean that each wake-up was
    // queued by itself.
    EXPECT_EQ(host->cyclesRun(), before + 2);
    EXPECT_TRUE(extension.readReplyRecord(second)->has_value()) << "the later drop is answered by the extra cycle";
}

TEST_F(ImportHost, ASavedPinKeepsItsReplyWhenOnlyTheRequestCouldNotBeRemoved) {
    LogCapture log;
    startHost();
    const auto key = drop(s.file("Items/a"), "item-a");
    // After the claim, something the application cannot unlink stands under the request's name.
    tray.duringAdd = [&] {
        fs::remove(inbox->directory / (key + ".request"));
        // A folder with something in it cannot be removed by unlinking, whatever rights the test
        // runs with.
        fs::create_directories(inbox->directory / (key + ".request") / "inside");
    };
    runPass();
    const auto reply = extension.readReplyRecord(key);
    ASSERT_TRUE(reply && *reply);
    // The entry is already saved, so the reply must report it as a success. The trouble with the
    // request shows only in the log.
    EXPECT_EQ((*reply)->entryID, tray.added.at(0).id);
    EXPECT_EQ((*reply)->error, std::nullopt);
    EXPECT_TRUE(log.contains("Tarnwick file manager reference intake:"));
}

TEST_F(ImportHost, AStrayRequestFileIsLoggedAndTheOthersAreStillAnswered) {
    LogCapture log;
    fs::create_directories(inbox->directory);
    // The stem is not a valid key, so there is no key to answer under. The file is logged and left
    // where it is.
    std::ofstream(inbox->directory / "stray.request") << "{}";
    const auto key = drop(s.file("Items/a"), "item-a");
    startHost();
    ASSERT_TRUE(awaitReply(key));
    EXPECT_TRUE(log.contains("Tarnwick file manager reference intake:"));
    EXPECT_TRUE(fs::exists(inbox->directory / "stray.request"));
}

TEST_F(ImportHost, AHostLeaseHeldElsewhereKeepsTheHostFromStarting) {
    // Exclusive, as a host that is half-way through starting would look to the probe.
    fs::create_directories(inbox->directory);
    const int fd = ::open(inbox->hostLockURL().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file and not to the process, so the host's own open of the same
    // file meets this lock although both live in one process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    auto starting = host->start();
    ASSERT_TRUE(loop.runUntil([&] { return starting.isFinished(); }, 10));
    ::close(fd);
    // Starting ends with an error instead of waiting for the lock. Once the descriptor is closed
    // the same host can start, and a further start changes nothing.
    ASSERT_FALSE(*starting.result());
    EXPECT_EQ(starting.result()->error().message, Inbox::intakeStartingMessage);
    EXPECT_FALSE(host->isStarted());
    startHost();
    startHost();
    EXPECT_TRUE(host->isStarted());
}

TEST(ImportHostWithTheTray, ADroppedAliasIsPinnedAndItsRecordIsInTheSharedCatalog) {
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
    // The inbox folder is derived from the shared catalog's own directory, which ties the requests
    // to the catalog that is read at the end.
    auto inbox = std::make_shared<Inbox>(Inbox::folderIn((*catalog)->directory));
    auto host = std::make_shared<FilesFinderImportHost>(inbox, FilesFinderImportHost::Store::of(store), &center);
    auto starting = host->start();
    ASSERT_TRUE(loop.runUntil([&] { return starting.isFinished() && !host->isProcessing(); }, 10));
    ASSERT_TRUE(*starting.result());

    // The extension's side: an alias of the file, its request, the notice.
    const auto file = s.file("Items/notes.txt", "notes");
    const auto alias = s.root / "notes alias";
    ASSERT_TRUE(bookmarks.writeAliasFile(alias, *bookmarks.create(file, platform::Bookmarks::Creation::suitableForBookmarkFile)));
    Inbox extension { inbox->directory };
    ASSERT_EQ(*extension.isHostRunning(), true);
    const auto key = Inbox::requestKey("dropped-item");
    ASSERT_TRUE(extension.submit(key, *bookmarks.create(alias, platform::Bookmarks::Creation::plain), Date::now()));
    ASSERT_TRUE(center.post(filesFinderReferenceRequestedNotification));

    // Held outside the polling closure because readReply removes what it reads. If the host is
    // still busy on the turn that collects it, later turns find nothing and must keep the earlier
    // value.
    std::optional<Inbox::Reply> reply;
    ASSERT_TRUE(loop.runUntil([&] {
        const auto read = extension.readReply(key);
        if (read && *read) reply = **read;
        return reply.has_value() && !host->isProcessing();
    }, 20));
    ASSERT_TRUE(reply->entryID) << reply->error.value_or("");
    ASSERT_EQ(store->entries->size(), 1u);
    EXPECT_EQ(store->entries->at(0).id, *reply->entryID);
    EXPECT_EQ(store->entries->at(0).url, file);

    // Read back through the catalog and not from the store in memory. The record of the entry and
    // the receipt under the request key must both be there and agree with the reply.
    const auto snapshot = (*catalog)->readSnapshot();
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    ASSERT_EQ(snapshot->finderRecords.size(), 1u);
    EXPECT_EQ(snapshot->finderRecords[0].id, reply->entryID->uuidString());
    ASSERT_TRUE(snapshot->finderImports);
    EXPECT_EQ(snapshot->finderImports->at(key).entryID, *reply->entryID);
    EXPECT_EQ(snapshot->finderImports->at(key).bookmarkDigest, reply->bookmarkDigest);

    // The test lets go of the host first, then the queued catalog writes are drained and the
    // remaining file work is finished before the scratch folder goes.
    host.reset();
    persistence->queue().drain();
    test::finishFilesWork(loop);
}

}
}
