/*
 * Drives a FilesTrayStore through pinning, saving, removal, undo, relinking, refreshing, opening
 * and folder browsing, and checks its published state after each step. The fixtures give it a
 * persistence and bookmarks that can be held at a gate, so a test can start a task, let it reach
 * the blocked call, change the store underneath and then let it go on. Timed behaviour, such as
 * the undo offer and the settling of folder changes, is tested by advancing a virtual run loop by
 * hand. A closed gate must be opened before the tasks behind it are waited for, or the wait runs
 * out.
 */
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/NotificationCenter.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/LinuxBookmarks.hpp"
#include "Platform/LinuxFolderWatch.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimFolderWatch.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

// Holds work at a gate while a test changes the tray under it.
class Gate {
public:
    // Returns at once while the gate is open. Otherwise the caller's thread sleeps until open() is
    // called; the predicate is checked again on each wake, so a spurious wake does not let work
    // through.
    void wait() {
        std::unique_lock hold(m_mutex);
        m_wake.wait(hold, [&] { return m_open; });
    }
    // Holds back later callers only: work that has already passed wait() carries on.
    void close() {
        std::lock_guard hold(m_mutex);
        m_open = false;
    }
    // The flag is set under the lock and the waiters are woken after the inner block has released
    // it, so a woken thread does not run straight into a mutex still held here.
    void open() {
        {
            std::lock_guard hold(m_mutex);
            m_open = true;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Starts open, so a test that does not use the gate runs without any waiting.
    bool m_open { true };
};

// A persistence whose loads and saves wait until the test lets them go, counting what it was asked.
class GatedPersistence : public FilesCatalogPersistence {
public:
    using FilesCatalogPersistence::FilesCatalogPersistence;

    // The call is counted after the gate and before the failure check. A load still held is
    // therefore not in the count, while a failed one is.
    Result<FilesCatalogLoad> loadForStore() override {
        wait();
        ++loads;
        // Each failure uses up one of failLoads: with 2, the first two loads fail and the third
        // reaches the real catalog.
        if (failLoads > 0) {
            --failLoads;
            return FilesBackendError::message("Disk gone.");
        }
        return FilesCatalogPersistence::loadForStore();
    }
    // Waits at the gate before taking the lock, so a held save does not keep the mutex. A save
    // refused by failingRevisions still counts in saves but writes nothing.
    Status saveCatalog(const std::vector<FilesTrayEntry>& entries, std::int64_t revision,
                       const std::optional<FilesFinderImport>& finderImport) override {
        wait();
        std::lock_guard hold(m_mutex);
        ++saves;
        if (failingRevisions.count(revision)) return FilesBackendError::message("Disk full.");
        return FilesCatalogPersistence::saveCatalog(entries, revision, finderImport);
    }
    void close() { m_gate.close(); }
    void open() { m_gate.open(); }

    std::atomic<int> loads { 0 };
    std::atomic<int> saves { 0 };
    std::atomic<int> failLoads { 0 };
    // Revision numbers whose save is refused. Tests that want the next save to fail put
    // store->revision + 1 here.
    std::set<std::int64_t> failingRevisions;

private:
    void wait() { m_gate.wait(); }
    Gate m_gate;
    std::mutex m_mutex;
};

// The real bookmarks, held at a gate so a test can change the tray while an entry is being read.
class GatedBookmarks : public platform::Bookmarks {
public:
    // Both calls block the thread that makes them, so the store has to make them away from the run
    // loop's thread; otherwise a closed gate would stop the loop that is meant to open it.
    Result<Bytes> create(const fs::path& url, Creation creation) override {
        wait();
        return m_real.create(url, creation);
    }
    Result<fs::path> resolve(const Bytes& bookmark, bool* isStale) override {
        wait();
        return m_real.resolve(bookmark, isStale);
    }
    void close() { m_gate.close(); }
    void open() { m_gate.open(); }

private:
    void wait() { m_gate.wait(); }
    platform::LinuxBookmarks m_real;
    Gate m_gate;
};

class TrayStore : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    FilesScratch s;
    platform::sim::FolderWatch watches;
    GatedBookmarks bookmarks;
    // Installs the gated bookmarks and the simulated folder watch for the life of the fixture.
    // Tests that need others put a second ScopedFilesPlatform on top in their own scope.
    ScopedFilesPlatform scoped { { .bookmarks = &bookmarks, .folderWatch = &watches } };
    std::shared_ptr<GatedPersistence> persistence { std::make_shared<GatedPersistence>(s.root / "Catalog", false) };
    std::shared_ptr<FilesTrayStore> store { make() };
    int changes { 0 };
    Cancellable counting { NotificationCenter::defaultCenter().addObserver(
        filesCatalogDidChangeNotification, nullptr, [this](const Notification& n) {
            // Compares with the store held at the time of the notification, so the count follows a
            // fixture or test that replaces store, and other stores in the same test are not
            // counted.
            if (n.object == store.get()) ++changes;
        }) };

    // A test may stop at a failed ASSERT with a gate still closed. Both gates are opened first,
    // because draining the queue would otherwise wait for a save that cannot move; the loop's
    // remaining work is finished last, while the members it uses still exist.
    ~TrayStore() override {
        bookmarks.open();
        persistence->open();
        persistence->queue().drain();
        test::finishFilesWork(loop);
    }

    // Uses whatever persistence the fixture holds at the moment, so a test that wants another one
    // must assign it before calling this.
    std::shared_ptr<FilesTrayStore> make(FilesTrayStore::Configuration c = {}) {
        return std::make_shared<FilesTrayStore>(c, persistence);
    }
    // Turns the loop until the task ends, with a limit of 10, then hands back a copy of its
    // result. Tasks that must be caught halfway are kept in a variable and driven by
    // loop.runUntilIdle() instead.
    template <class T> T run(Task<T> task) {
        EXPECT_TRUE(loop.runUntil([&] { return task.isFinished(); }, 10));
        return *task.result();
    }
    void run(Task<> task) { EXPECT_TRUE(loop.runUntil([&] { return task.isFinished(); }, 10)); }
    // Writes one file per name under Items with the name as its content, then pins them in one
    // call. The content gives the size: "a" is one byte long, which a later test relies on.
    // Returns the ids in the order given.
    std::vector<Uuid> pin(const std::vector<std::string>& names) {
        std::vector<fs::path> urls;
        for (const auto& n : names) urls.push_back(s.file("Items/" + n, n));
        return run(store->addFiles(urls));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : store->entries.get()) out.push_back(e.name);
        return out;
    }
};

TEST_F(TrayStore, ManyWaitersShareOneLoadWhileTheMainLoopTurns) {
    // The gate is closed before either waiter starts, so both meet a load that is still under way.
    // A second load would show as loads == 2.
    persistence->close();
    auto first = store->waitUntilLoaded();
    auto second = store->waitUntilLoaded();
    bool turned = false;
    auto timer = Timer::scheduled(0.1, false, 0, [&] { turned = true; });
    loop.advance(0.2);
    EXPECT_TRUE(turned) << "the main loop turns while the catalog loads";
    EXPECT_TRUE(store->isLoading.get());
    persistence->open();
    ASSERT_TRUE(loop.runUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_EQ(persistence->loads, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store->loaded);
    EXPECT_FALSE(store->isLoading.get());
}

TEST_F(TrayStore, AFailedLoadIsTriedAgainByTheNextCaller) {
    // Two failures are spent in order: the first by waitUntilLoaded(), the second by the first
    // pin(), which tries the load again on its own. The second pin() makes the third load, and
    // that one succeeds.
    persistence->failLoads = 2;
    run(store->waitUntilLoaded());
    EXPECT_FALSE(store->loaded);
    EXPECT_EQ(store->lastError.get(), "Disk gone.");
    EXPECT_TRUE(pin({ "a" }).empty()) << "nothing is added to a tray that did not load";
    EXPECT_EQ(persistence->loads, 2);
    EXPECT_EQ(pin({ "a" }).size(), 1u);
    EXPECT_TRUE(store->loaded);
    EXPECT_FALSE(store->lastError.get()) << "the successful load replaced the message";
    EXPECT_EQ(persistence->loads, 3);
}

TEST_F(TrayStore, OnlyTheNewestSaveClearsUnsavedChanges) {
    pin({ "a" });
    // pin() saved revision 1, so the next persist is 2 and fails. The two started behind the gate
    // are 3, which is stored, and 4, which fails; the success of 3 must not hide the loss of 4.
    persistence->failingRevisions = { 2, 4 };
    EXPECT_FALSE(run(store->persist(true)));
    EXPECT_TRUE(store->hasUnsavedChanges.get());
    EXPECT_EQ(store->lastError.get(), "Changes to the Files tray are not saved. Disk full.");
    persistence->close();
    auto older = store->persist(true);
    auto newer = store->persist(true);
    loop.runUntilIdle();
    // Both saves count as in flight from the moment they are asked for, even though neither has
    // passed the gate.
    EXPECT_EQ(store->savesInFlight, 2);
    persistence->open();
    ASSERT_TRUE(loop.runUntil([&] { return older.isFinished() && newer.isFinished(); }));
    EXPECT_TRUE(store->hasUnsavedChanges.get()) << "revision 3 was stored while 4 was on its way, and 4 failed";
    EXPECT_EQ(store->savesInFlight, 0);
    // This save succeeds, so it goes out under a revision other than the refused 2 and 4, and
    // being the newest it clears the flag.
    run(store->persist(false));
    EXPECT_FALSE(store->hasUnsavedChanges.get());
}

TEST_F(TrayStore, AddingKeepsWhatIsPinnedAndSaysWhatCouldNotBeRead) {
    const auto first = pin({ "a" });
    changes = 0;
    const int savesBefore = persistence->saves;
    // One pinned file, one path that does not exist and one new file. The missing path gives no
    // id, so two ids come back for three paths, and the first is the id the pinned file already
    // had.
    const auto ids = run(store->addFiles({ s.root / "Items/a", s.root / "missing", s.file("Items/b") }));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], first[0]);
    EXPECT_EQ(names(), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(persistence->saves - savesBefore, 1);
    ASSERT_TRUE(store->lastError.get());
    // One unreadable path gives a message of a single line.
    EXPECT_EQ(std::count(store->lastError.get()->begin(), store->lastError.get()->end(), '\n'), 0);
    EXPECT_EQ(run(store->addFiles({ s.root / "Items/b" })).size(), 1u);
    EXPECT_EQ(persistence->saves - savesBefore, 2) << "already pinned still saves";
}

// A drop of many files is one change of the list, in the order dropped: a file already pinned, or dropped
// twice under another spelling of its path, keeps its first entry.
TEST_F(TrayStore, ADropOfManyFilesChangesTheListOnceInTheOrderDropped) {
    const auto first = pin({ "kept" });
    std::vector<fs::path> urls;
    std::vector<std::string> expected { "kept" };
    for (int i = 0; i < 200; ++i) {
        const std::string name = "many-" + std::to_string(i);
        urls.push_back(s.file("Items/" + name, name));
        expected.push_back(name);
    }
    // The list now has 202 paths for 201 different files. Inserting at 50 moves many-50 to
    // position 51, and since "kept" holds entry 0, many-50 is also entry 51; the checks on ids[50]
    // and ids[51] below rest on this.
    urls.insert(urls.begin() + 50, s.root / "Items/./kept");
    urls.push_back(s.root / "Items//many-7");
    int announced = 0;
    // The first value is dropped so that the list as it stands at subscription is not counted as a
    // change.
    const Cancellable watching = store->entries.publisher().dropFirst(1).sink([&](const auto&) { ++announced; });
    changes = 0;
    const int savesBefore = persistence->saves;
    const auto ids = run(store->addFiles(urls));
    EXPECT_EQ(announced, 1) << "one change for the whole drop, not one a file";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(persistence->saves - savesBefore, 1);
    EXPECT_EQ(names(), expected);
    ASSERT_EQ(ids.size(), urls.size());
    EXPECT_EQ(ids[50], first[0]) << "the pinned file keeps its entry";
    EXPECT_EQ(ids.back(), ids[7]) << "the second spelling of a dropped file finds the first";
    EXPECT_EQ(ids[51], store->entries.get()[51].id);
}

TEST_F(TrayStore, RemovalOffersUndoForSixSecondsAfterTheLastRemoval) {
    const auto ids = pin({ "a", "b", "c", "d" });
    // Each removal starts its own offer of 6 seconds. This one would end at 6 and the second, made
    // at 4, ends at 10; the checks fall at 6.5, past the first end, and at 10.1, past the second.
    run(store->removeEntries({ ids[0], ids[2] }, 6));
    EXPECT_EQ(names(), (std::vector<std::string> { "b", "d" }));
    EXPECT_TRUE(store->canUndoRemoval.get());
    loop.advance(4);
    run(store->removeEntries({ ids[3] }, 6));
    loop.advance(2.5);
    EXPECT_TRUE(store->canUndoRemoval.get()) << "the first offer's end leaves the second alone";
    loop.advance(3.6);
    EXPECT_FALSE(store->canUndoRemoval.get());
    // Undo does not look at the offer: the last removal comes back at its former place.
    run(store->undoRemoval());
    EXPECT_EQ(names(), (std::vector<std::string> { "b", "d" }));
}

TEST_F(TrayStore, UndoPutsEntriesBackAtTheirFormerIndexesOrAtTheEnd) {
    const auto ids = pin({ "a", "b", "c", "d" });
    run(store->removeEntries({ ids[0], ids[2] }, 6));
    // Pinning while a removal can still be undone ends the offer, but the removed entries are
    // still remembered, so the undo below works.
    pin({ "e" });
    EXPECT_FALSE(store->canUndoRemoval.get()) << "a save of another order ends the offer";
    run(store->undoRemoval());
    // The list was b, d, e. Putting a back at index 0 gives a, b, d, e, and c at index 2 then
    // gives the full order; going from the lowest index up is what makes the old indexes fit.
    EXPECT_EQ(names(), (std::vector<std::string> { "a", "b", "c", "d", "e" }));

    run(store->removeEntries({ ids[1], ids[3] }, 6));
    run(store->removeEntries({ ids[0] }, 6));
    // Only the latest removal is undone: a returns to index 0, while b and d from the removal
    // before it stay out.
    run(store->undoRemoval());
    EXPECT_EQ(names(), (std::vector<std::string> { "a", "c", "e" }));
}

TEST_F(TrayStore, UndoSkipsAnItemPinnedAgainMeanwhile) {
    const auto ids = pin({ "a", "b" });
    run(store->removeEntries({ ids[0] }, 6));
    // Pinning the file again makes a new entry with a new id. The undo has to recognise the same
    // item under that new id, or the tray would show it twice.
    const auto again = pin({ "a" });
    EXPECT_NE(again[0], ids[0]);
    run(store->undoRemoval());
    EXPECT_EQ(names(), (std::vector<std::string> { "b", "a" }));
}

TEST_F(TrayStore, RefusesToRemoveOrReorderWhatItShouldNot) {
    const auto ids = pin({ "a", "b" });
    store->operationIDs.insert(ids[0]);
    // Only ids[0] is busy, yet neither entry goes: a removal is carried out for the whole
    // selection or not at all.
    run(store->removeEntries({ ids[0], ids[1] }, 6));
    EXPECT_EQ(names().size(), 2u);
    EXPECT_EQ(store->lastError.get(), "Wait for the selected file operation to finish before removing its references.");
    store->operationIDs.clear();
    // A new order must hold exactly the ids in the tray, each once. The four cases are one too
    // few, one too many, the right length with an unknown id, and the right length with one id
    // repeated, which a check of the length alone would let through.
    for (const auto& order : std::vector<std::vector<Uuid>> { { ids[0] }, { ids[0], ids[1], Uuid::random() },
                                                               { ids[0], Uuid::random() }, { ids[0], ids[0] } }) {
        // Cleared for each case, so a message left by the previous one cannot make the check pass.
        store->lastError = std::nullopt;
        run(store->moveEntries(order));
        EXPECT_EQ(store->lastError.get(), "The tray changed before it could be reordered. Try again.");
    }
    run(store->moveEntries({ ids[1], ids[0] }));
    EXPECT_EQ(names(), (std::vector<std::string> { "b", "a" }));
}

TEST_F(TrayStore, RelinkRefusesBusyChangedAndDuplicateReferences) {
    const auto ids = pin({ "a", "b" });
    const auto c = s.file("Items/c");
    store->operationIDs.insert(ids[0]);
    EXPECT_EQ(run(store->relink(ids[0], c)).error().localizedDescription(), "Wait for this file's operation to finish before relinking it.");
    store->operationIDs.clear();
    EXPECT_EQ(run(store->relink(Uuid::random(), c)).error().localizedDescription(), "That reference is no longer in the tray.");
    EXPECT_EQ(run(store->relink(ids[0], s.root / "Items/b")).error().localizedDescription(), "That file is already in the tray.");

    // relink() gets past its first checks and then waits for a bookmark. An operation that starts
    // in that gap has to be noticed when the bookmark arrives, so the busy check is made again and
    // the entry keeps its old file.
    bookmarks.close();
    auto racing = store->relink(ids[0], c);
    loop.runUntilIdle();
    store->operationIDs.insert(ids[0]);
    bookmarks.open();
    ASSERT_TRUE(loop.runUntil([&] { return racing.isFinished(); }));
    EXPECT_EQ(racing.result()->error().localizedDescription(), "A file operation has started. Try relinking afterward.");
    store->operationIDs.clear();
    EXPECT_EQ(names()[0], "a");
    ASSERT_TRUE(run(store->relink(ids[0], c)));
    EXPECT_EQ(names()[0], "c");
    // Relinking changes what the entry points to but not its id, so selections and operations that
    // hold the id stay valid.
    EXPECT_EQ(store->entries.get()[0].id, ids[0]);
}

TEST_F(TrayStore, RelocatingFollowsTheItemAndSaves) {
    const auto ids = pin({ "a" });
    fs::rename(s.root / "Items/a", s.root / "Items/z");
    const int before = persistence->saves;
    ASSERT_TRUE(run(store->relocateEntry(ids[0], s.root / "Items/z")));
    EXPECT_EQ(names()[0], "z");
    EXPECT_EQ(persistence->saves, before + 1);
    // An id that is not in the tray counts as success with nothing to do, while a known entry sent
    // to a path that does not exist is an error.
    ASSERT_TRUE(run(store->relocateEntry(Uuid::random(), s.root / "Items/z")));
    EXPECT_FALSE(run(store->relocateEntry(ids[0], s.root / "gone")));
}

TEST_F(TrayStore, ReplacingAnEntryChecksWhatTheCallerSaw) {
    const auto ids = pin({ "a" });
    const auto seen = store->entries.get()[0];
    auto updated = seen;
    updated.byteCount = 99;
    // The first argument is what the caller last saw, the second what it should become. True means
    // the entry was replaced; false means it already had the new form, so repeating a call does no
    // harm.
    EXPECT_EQ(*store->replaceEntry(seen, updated, std::nullopt), true);
    EXPECT_EQ(*store->replaceEntry(seen, updated, std::nullopt), false) << "already the new form";
    // The entry now has 99 bytes. This expected form has 7 and the new form has the original size,
    // so the current entry matches neither and the call is refused.
    auto other = seen;
    other.byteCount = 7;
    EXPECT_EQ(store->replaceEntry(other, seen, std::nullopt).error().localizedDescription(),
              "The selected reference changed. Select it again.");
    // A third argument names the browsing context the caller worked in. One that is not current is
    // refused, even though the tray entry itself would match.
    EXPECT_EQ(store->replaceEntry(seen, updated, Uuid::random()).error().localizedDescription(),
              "The folder or selected file changed. Select it again.");
}

TEST_F(TrayStore, ExistingEntryPrefersTheSameItemOverTheSamePath) {
    pin({ "a", "b" });
    auto candidate = store->entries.get()[1];
    // The candidate now has b's identity and a's path, so the two rules give different answers and
    // the identity wins.
    candidate.url = store->entries.get()[0].url;
    EXPECT_EQ(store->existingEntry(candidate)->name, "b");
    // With an inode that belongs to neither file the identity matches nothing, and the path
    // decides.
    candidate.identity.inode = 1;
    EXPECT_EQ(store->existingEntry(candidate)->name, "a");
}

class SharedTrayStore : public TrayStore {
protected:
    // The base fixture has already built a local persistence and store. Both are replaced, the
    // persistence first because make() passes it on to the new store.
    SharedTrayStore() {
        persistence = std::make_shared<GatedPersistence>(s.root / "Catalog", true);
        FilesTrayStore::Configuration c;
        c.sharesFinderCatalog = true;
        store = make(c);
    }
};

TEST_F(SharedTrayStore, FinderImportsAreAcceptedOnceAndRememberedAfterRemoval) {
    const auto ids = pin({ "a" });
    const auto b = *makeTrayEntry(s.file("Items/b"), Uuid::random());
    const auto added = run(store->addFinderImport(b, "key", "digest"));
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_EQ(*added, b.id);
    const int saves = persistence->saves;
    // Sending the same key and digest again returns the first id without a second entry, so the
    // sender may repeat a request whose answer it missed.
    EXPECT_EQ(*run(store->addFinderImport(b, "key", "digest")), b.id);
    EXPECT_EQ(persistence->saves, saves) << "an accepted request is answered without a save";
    // A key is tied to the digest it was accepted with; the same key with another digest is
    // refused instead of being taken as a new import.
    EXPECT_EQ(run(store->checkFinderImport("key", "other")).error().localizedDescription(),
              "This file manager request already refers to a different original.");

    auto again = *makeTrayEntry(s.root / "Items/a", Uuid::random());
    EXPECT_EQ(*run(store->addFinderImport(again, "key2", "d2")), ids[0]) << "an item already pinned keeps its entry";
    // No entry is added, but the accepted key has to be stored, and that costs one save.
    EXPECT_EQ(persistence->saves, saves + 1);
    EXPECT_EQ(store->entries->size(), 2u);

    // The key outlives the entry. Without that, a repeated request would bring back a pin the user
    // has taken out.
    run(store->removeEntries({ b.id }, 6));
    EXPECT_EQ(run(store->checkFinderImport("key", "digest")).error().localizedDescription(),
              "This pin was already added and later removed. Drag a new alias to add it again.");
}

TEST_F(SharedTrayStore, PinnedFilesAreInTheSharedCatalogAfterARestartAndADamagedOneComesBackWithItsNotice) {
    const auto ids = pin({ "a", "b" });
    // Saves are written on the persistence's queue, so it is drained before the catalog file is
    // read directly.
    persistence->queue().drain();
    const auto catalog = *FilesReferenceCatalog::make();
    ASSERT_TRUE(fs::exists(catalog->currentURL()));
    EXPECT_EQ(catalog->readSnapshot()->entries.size(), 2u);
    const auto restart = [&] {
        FilesTrayStore::Configuration c;
        c.sharesFinderCatalog = true;
        // A second store over the same folder, with the plain persistence, stands for the next
        // launch. Its queue is drained too, so any write made while loading is finished before the
        // checks.
        auto again = std::make_shared<FilesTrayStore>(c, std::make_shared<FilesCatalogPersistence>(s.root / "Catalog", true));
        run(again->waitUntilLoaded());
        again->persistence->queue().drain();
        return again;
    };
    const auto restarted = restart();
    std::vector<Uuid> loaded;
    for (const auto& e : restarted->entries.get()) loaded.push_back(e.id);
    EXPECT_EQ(loaded, ids);
    EXPECT_EQ(restarted->lastError.get(), std::nullopt);

    run(store->removeEntries({ ids[1] }, 6));
    persistence->queue().drain();
    // Cuts the catalog down to JSON without its closing brace, so it exists but cannot be parsed,
    // and the next load has to fall back to an earlier copy.
    std::ofstream(catalog->currentURL(), std::ios::trunc) << "{\"version\":1";
    const auto recovered = restart();
    EXPECT_EQ(recovered->entries->size(), 2u) << "the last good copy is the one before the removal";
    EXPECT_EQ(recovered->lastError.get(), std::optional<std::string>(filesSharedRecoveryNotice));
    bool kept = false;
    for (const auto& item : fs::directory_iterator(catalog->directory))
        kept = kept || item.path().filename().string().starts_with("tray.json.unreadable-");
    EXPECT_TRUE(kept) << "the damaged bytes are kept beside the catalog";
}

TEST_F(SharedTrayStore, AFinderImportWhoseSaveFailsIsTakenOutAgain) {
    pin({ "a" });
    // The next save is the one that would store the import, so the entry is put in the list and
    // has to be taken out when that save fails.
    persistence->failingRevisions = { store->revision + 1 };
    const auto b = *makeTrayEntry(s.file("Items/b"), Uuid::random());
    EXPECT_FALSE(run(store->addFinderImport(b, "key", "digest")));
    EXPECT_EQ(names(), std::vector<std::string> { "a" });
    // The check succeeds with no entry, so the key was forgotten along with the entry and the same
    // request can be sent again.
    EXPECT_EQ(run(store->checkFinderImport("key", "digest")).value(), std::nullopt);
}

TEST_F(TrayStore, ALocalStoreRefusesFinderImports) {
    EXPECT_EQ(run(store->checkFinderImport("key", "digest")).error().localizedDescription(),
              "The shared Files collection is unavailable.");
}

TEST_F(SharedTrayStore, TheFirstRefreshSavesForTheFinderRecheckAndLaterOnesOnlyForChanges) {
    run(store->waitUntilLoaded());
    run(store->refreshEntries());
    // Nothing on disk or in the tray has changed, yet the first refresh saves once. The second
    // finds nothing to do and leaves the count at 1.
    EXPECT_EQ(persistence->saves, 1);
    run(store->refreshEntries());
    EXPECT_EQ(persistence->saves, 1);
}

TEST_F(TrayStore, RefreshFollowsRenamesMarksLossAndKeepsConcurrentChanges) {
    // One entry for each outcome of a refresh. All of them are pinned as plain files, including
    // "folder", which is what lets a real folder at its path count as a change of kind.
    const auto ids = pin({ "renamed", "deleted", "replaced", "folder", "busy", "removed" });
    fs::rename(s.root / "Items/renamed", s.root / "Items/new name");
    fs::remove(s.root / "Items/deleted");
    fs::remove(s.root / "Items/replaced");
    s.file("Items/replaced", "another file");
    fs::remove(s.root / "Items/folder");
    s.folder("Items/folder");
    store->operationIDs.insert(ids[4]);
    fs::remove(s.root / "Items/busy");
    bookmarks.close();
    auto refreshing = store->refreshEntries();
    loop.runUntilIdle();
    // This removal is made while the refresh waits at the bookmarks. When the refresh applies its
    // results it must work on the current list, or the removed entry would come back; five of the
    // six entries remain.
    auto removing = store->removeEntries({ ids[5] }, 6);
    loop.runUntilIdle();
    bookmarks.open();
    ASSERT_TRUE(loop.runUntil([&] { return refreshing.isFinished() && removing.isFinished(); }));
    const auto& e = store->entries.get();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].name, "new name");
    EXPECT_EQ(e[0].id, ids[0]);
    EXPECT_EQ(e[1].availability, FilesAvailability::missing);
    EXPECT_TRUE(e[1].availabilityDetail);
    EXPECT_EQ(e[2].availability, FilesAvailability::available) << "another file in its place is taken";
    EXPECT_EQ(e[3].availability, FilesAvailability::changed) << "a folder in a file's place is not";
    EXPECT_EQ(e[4].availability, FilesAvailability::available) << "an entry under an operation is left alone";
}

TEST_F(TrayStore, RefreshWhoseSaveFailsTriesAgainNextTime) {
    pin({ "a" });
    fs::rename(s.root / "Items/a", s.root / "Items/b");
    persistence->failingRevisions = { store->revision + 1 };
    run(store->refreshEntries());
    EXPECT_TRUE(store->hasUnsavedChanges.get());
    const int saves = persistence->saves;
    // The tray already shows the new name, so this refresh finds no change. It saves because the
    // earlier save failed, and its success clears the flag.
    run(store->refreshEntries());
    EXPECT_EQ(persistence->saves, saves + 1);
    EXPECT_FALSE(store->hasUnsavedChanges.get());
}

TEST_F(TrayStore, OpeningFollowsARenameAndSavesIt) {
    const auto ids = pin({ "a" });
    fs::rename(s.root / "Items/a", s.root / "Items/b");
    const int saves = persistence->saves;
    // The entry still holds the old path; its bookmark leads to the renamed file. The new name is
    // stored, so the next opening starts from the right path.
    const auto url = run(store->resolveForOpening(ids[0]));
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(url->filename(), "b");
    EXPECT_EQ(names()[0], "b");
    EXPECT_EQ(persistence->saves, saves + 1);
}

TEST_F(TrayStore, OpeningRefusesBusyEntriesAndMarksDeletedOnes) {
    const auto ids = pin({ "a" });
    store->operationIDs.insert(ids[0]);
    store->lastError = std::nullopt;
    EXPECT_EQ(run(store->resolveForOpening(ids[0])).error().localizedDescription(),
              "Wait for this file's operation to finish before opening it.");
    // A refusal because the entry is busy goes back to the caller only. A missing file, further
    // down, is also written to the entry and to lastError.
    EXPECT_FALSE(store->lastError.get());
    store->operationIDs.clear();
    EXPECT_EQ(run(store->resolveForOpening(Uuid::random())).error().localizedDescription(), "That file is no longer in the tray.");

    fs::remove(s.root / "Items/a");
    const auto failed = run(store->resolveForOpening(ids[0]));
    ASSERT_FALSE(failed);
    EXPECT_EQ(store->entries.get()[0].availability, FilesAvailability::missing);
    EXPECT_EQ(store->entries.get()[0].availabilityDetail, failed.error().localizedDescription());
    EXPECT_EQ(store->lastError.get(), failed.error().localizedDescription());
}

TEST_F(TrayStore, OpeningRetriesOnceWhenARefreshUpdatedTheEntryMeanwhile) {
    const auto ids = pin({ "a" });
    bookmarks.close();
    auto opening = store->resolveForOpening(ids[0]);
    loop.runUntilIdle();
    auto updated = store->entries.get()[0];
    updated.byteCount = 12345;
    // Changes the list directly while the opening waits, as a refresh would. The opening then
    // finds an entry other than the one it began with and must not write its old findings over it.
    store->entries = std::vector { updated };
    bookmarks.open();
    ASSERT_TRUE(loop.runUntil([&] { return opening.isFinished(); }));
    ASSERT_TRUE(*opening.result());
    // The second run reads the real file, whose content "a" is one byte long, so the made-up 12345
    // is gone.
    EXPECT_EQ(store->entries.get()[0].byteCount, 1) << "the second run verified the updated entry";
}

TEST_F(TrayStore, OpeningCancelledChangesNothing) {
    const auto ids = pin({ "a" });
    store->lastError = std::nullopt;
    bookmarks.close();
    auto opening = store->resolveForOpening(ids[0]);
    loop.runUntilIdle();
    // Cancelled while the bookmark is still being resolved. The task ends with a failure, but that
    // failure says nothing about the file, so the entry is not marked and no message is shown.
    opening.cancel();
    bookmarks.open();
    ASSERT_TRUE(loop.runUntil([&] { return opening.isFinished(); }));
    EXPECT_FALSE(*opening.result());
    EXPECT_EQ(store->entries.get()[0].availability, FilesAvailability::available);
    EXPECT_FALSE(store->lastError.get());
}


class Browsing : public TrayStore {
protected:
    fs::path projects { s.folder("Projects") };
    int listings { 0 };
    // Tests pass the address of this to setFolderViewer() to stand for one viewer; its value is
    // not used.
    int viewer { 0 };

    Browsing() {
        s.file("Projects/x.txt");
        s.file("Projects/y.txt");
        s.folder("Projects/Sub");
        s.file("Projects/Sub/inner.txt");
    }
    // Replaces the fixture's store with one that reads its folder sources from the standard
    // defaults and counts each listing before doing the real one. Sources meant to be there from
    // the start must be stored before this is called.
    void useStore(bool watching) {
        FilesTrayStore::Configuration c;
        c.sourceDefaults = &UserDefaults::standard();
        c.watchesFolders = watching;
        c.listFolder = [this](fs::path folder) {
            ++listings;
            return FilesTrayStore::defaultListFolder(folder);
        };
        store = make(c);
    }
    // Works on a copy of the source list and applies it as a whole. addFolder() also makes the
    // folder the active source, so the store shows and lists it when the change is applied.
    void showProjects() {
        FilesSourceList list = store->sources.get();
        list.addFolder(projects);
        run(store->applySourceChange(list));
    }
    static FilesTrayStore::Configuration lister(FilesTrayStore::ListFolder list) {
        FilesTrayStore::Configuration c;
        c.listFolder = std::move(list);
        return c;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const auto& e : store->browsedEntries.get()) out.push_back(e.name);
        return out;
    }
};

TEST_F(Browsing, TheShownPlaceFollowsTheSourceAndTheBrowsePath) {
    useStore(false);
    pin({ "pinned" });
    EXPECT_FALSE(store->displayedFolder());
    // The addresses are compared to prove that shownEntries() hands out the list in use, not a
    // copy of it.
    EXPECT_EQ(&store->shownEntries(), &store->entries.get());
    showProjects();
    EXPECT_EQ(store->displayedFolder(), projects);
    EXPECT_EQ(listed(), (std::vector<std::string> { "Sub", "x.txt", "y.txt" }));
    EXPECT_EQ(&store->shownEntries(), &store->browsedEntries.get());
    // The context id changes when the shown folder does, so work begun for one folder can be told
    // apart from work for the next.
    const Uuid context = store->browsingContext;

    run(store->browseInto(projects / "Sub"));
    EXPECT_NE(store->browsingContext, context);
    EXPECT_EQ(listed(), std::vector<std::string> { "inner.txt" });
    run(store->browseInto(projects / "Sub"));
    run(store->showSource(FilesSource::folder(projects)));
    EXPECT_TRUE(store->browsePath->empty()) << "the active folder again goes back to its top level";
    EXPECT_EQ(listed().size(), 3u);

    run(store->browseInto(projects / "Sub"));
    run(store->navigateBack());
    EXPECT_EQ(store->displayedFolder(), projects);
    const int before = listings;
    // Three calls that must not list anything: going back at the top level, choosing a folder that
    // is not among the sources, and choosing the active folder when its top level is already
    // shown.
    run(store->navigateBack());
    run(store->showSource(FilesSource::folder(s.root / "Unlisted")));
    run(store->showSource(FilesSource::folder(projects)));
    EXPECT_EQ(listings, before) << "nothing to change, nothing listed";

    run(store->showSource(FilesSource::pinned()));
    EXPECT_FALSE(store->isShowingFolder());
    EXPECT_TRUE(store->browsedEntries->empty());
    const auto stored = FilesSourceList::decode(*UserDefaults::standard().data(FilesSourceList::defaultsKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->folders, std::vector { projects });
    // Switching to Pinned keeps the folder in the stored list and changes just the active source.
    EXPECT_EQ(stored->active, FilesSource::pinned());

    run(store->showSource(FilesSource::folder(projects)));
    run(store->removeFolderSource(projects));
    EXPECT_FALSE(store->isShowingFolder());
    EXPECT_TRUE(FilesSourceList::decode(*UserDefaults::standard().data(FilesSourceList::defaultsKey))->folders.empty());
}

TEST_F(Browsing, ListingsKeepTheIdsOfItemsStillInPlace) {
    useStore(false);
    showProjects();
    const auto first = store->browsedEntries.get();
    // z.txt sorts into the same third place as y.txt, so the indexes line up and a new id can come
    // only from the rename.
    fs::rename(projects / "y.txt", projects / "z.txt");
    run(store->reloadFolderListing());
    const auto second = store->browsedEntries.get();
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].id, first[0].id);
    EXPECT_EQ(second[1].id, first[1].id);
    EXPECT_NE(second[2].id, first[2].id) << "a renamed item is a new listed entry";
}

TEST_F(Browsing, UnreadableItemsAreCountedAndAFolderThatCannotBeReadKeepsTheListing) {
    int unreadable = 3;
    // The lambda holds unreadable by reference, so the test can change the count between two
    // listings without making a new store.
    store = make(lister([&](fs::path folder) -> Task<Result<FilesFolderListing>> {
        auto listing = FilesTrayStore::defaultListFolder(folder);
        auto read = co_await listing;
        if (read) read->unreadableCount = unreadable;
        co_return read;
    }));
    showProjects();
    EXPECT_EQ(store->browsingNotice.get(), "3 items couldn’t be read. Check folder access and try refreshing.");
    unreadable = 1;
    run(store->reloadFolderListing());
    EXPECT_EQ(store->browsingNotice.get(), "1 items couldn’t be read. Check folder access and try refreshing.");
    // With the folder gone the listing fails. The three old entries stay in view, the error takes
    // over, and the notice from the last good listing is cleared.
    fs::remove_all(projects);
    run(store->reloadFolderListing());
    EXPECT_EQ(listed().size(), 3u);
    ASSERT_TRUE(store->browsingError.get());
    EXPECT_TRUE(store->browsingError.get()->starts_with("Couldn’t read Projects. ")) << *store->browsingError.get();
    EXPECT_FALSE(store->browsingNotice.get());
}

TEST_F(Browsing, OnlyTheNewestListingIsApplied) {
    std::vector<std::string> served { "first", "second" };
    int calls = 0;
    store = make(lister([&](fs::path) -> Task<Result<FilesFolderListing>> {
        // The name is chosen when the listing starts, before the sleep, so each result shows which
        // call it came from. Calls 0, 1 and 2 serve "first", "second" and "first".
        const std::string name = served[calls++ % 2];
        auto waiting = sleep(1);
        co_await waiting;
        FilesFolderListing listing;
        FilesTrayEntry e;
        e.id = Uuid::random();
        e.url = "/" + name;
        e.name = name;
        listing.entries.push_back(e);
        co_return listing;
    }));
    FilesSourceList list;
    list.addFolder(projects);
    auto applying = store->applySourceChange(list);
    loop.runUntilIdle();
    auto again = store->reloadFolderListing();
    loop.runUntilIdle();
    EXPECT_TRUE(store->isBrowsing.get());
    // Both listings sleep for 1 second, so this advance brings both to their end; the result of
    // the older one is dropped.
    loop.advance(1.1);
    ASSERT_TRUE(loop.runUntil([&] { return applying.isFinished() && again.isFinished(); }));
    EXPECT_EQ(listed(), std::vector<std::string> { "second" });
    EXPECT_FALSE(store->isBrowsing.get());

    auto third = store->reloadFolderListing();
    loop.runUntilIdle();
    // The third listing is still asleep when the source changes. Its result arrives after the
    // advance below and must not fill the list that Pinned has emptied.
    auto toPinned = store->showSource(FilesSource::pinned());
    loop.runUntilIdle();
    EXPECT_TRUE(store->browsedEntries->empty()) << "Pinned empties the listing at once";
    EXPECT_FALSE(store->isBrowsing.get());
    loop.advance(1.1);
    ASSERT_TRUE(loop.runUntil([&] { return third.isFinished() && toPinned.isFinished(); }));
    EXPECT_TRUE(store->browsedEntries->empty());
    EXPECT_FALSE(store->isBrowsing.get());
}

TEST_F(Browsing, AnInPlaceUpdateDuringAListingMakesItReadAgain) {
    int reads = 0;
    store = make(lister([&](fs::path folder) -> Task<Result<FilesFolderListing>> {
        ++reads;
        auto waiting = sleep(1);
        co_await waiting;
        auto listing = FilesTrayStore::defaultListFolder(folder);
        co_return co_await listing;
    }));
    FilesSourceList list;
    list.addFolder(projects);
    auto applying = store->applySourceChange(list);
    loop.advance(1.1);
    ASSERT_TRUE(loop.runUntil([&] { return applying.isFinished(); }));
    const auto seen = store->browsedEntries.get()[1];
    auto updated = seen;
    updated.byteCount = 99;
    auto reloading = store->reloadFolderListing();
    loop.runUntilIdle();
    // The update is made while the second read sleeps, under the current browsing context, and
    // raises browsingMetadataRevision. That number is how the read can tell that the entries
    // changed after it began.
    EXPECT_EQ(*store->replaceEntry(seen, updated, store->browsingContext), false);
    EXPECT_EQ(store->browsingMetadataRevision, 1);
    // The repeated read starts its own 1 second sleep only after the one before it ends, so a
    // single advance is not enough. Two rounds are needed, and the third is slack.
    for (int i = 0; i < 3 && !reloading.isFinished(); ++i) {
        loop.advance(1.1);
        loop.runUntil([&] { return reloading.isFinished(); }, 1);
    }
    ASSERT_TRUE(reloading.isFinished());
    EXPECT_EQ(reads, 3) << "the read that began before the update was not applied but read again";
    // Read 3 took the size from disk, so the 99 set by hand does not remain.
    EXPECT_EQ(store->browsedEntries.get()[1].byteCount, seen.byteCount);
}

TEST_F(Browsing, ARenamedFolderSourceIsRepairedAndListedAtItsNewPlace) {
    useStore(false);
    showProjects();
    run(store->browseInto(projects / "Sub"));
    const Uuid context = store->browsingContext;
    fs::rename(projects, s.root / "Renamed");
    // The bookmark stored with the source finds the folder under its new name. The source, the
    // active choice and the browse path are all moved to it, so the user stays in Sub instead of
    // falling back to the top level.
    run(store->reloadFolderListing());
    EXPECT_EQ(store->sources->folders, std::vector { s.root / "Renamed" });
    EXPECT_EQ(store->sources->active, FilesSource::folder(s.root / "Renamed"));
    EXPECT_EQ(store->browsePath.get(), std::vector { s.root / "Renamed/Sub" });
    EXPECT_NE(store->browsingContext, context);
    EXPECT_EQ(listed(), std::vector<std::string> { "inner.txt" });
    EXPECT_FALSE(store->browsingError.get());
    const auto stored = FilesSourceList::decode(*UserDefaults::standard().data(FilesSourceList::defaultsKey));
    EXPECT_EQ(stored->folders, std::vector { s.root / "Renamed" });
    // Bookmarks are keyed by folder path, so the repair has to store one under the new key or the
    // next rename could not be followed.
    EXPECT_EQ(stored->bookmarks.count(FilesSourceList::folderKey(s.root / "Renamed")), 1u);
}

// The real bookmarks behind a volume that hangs: every resolution waits until the test lets it go (at most a
// few seconds, so a resolution on the main thread fails the test instead of hanging it), noting its thread.
class HangingBookmarks : public platform::Bookmarks {
public:
    Result<Bytes> create(const fs::path& url, Creation creation) override { return m_real.create(url, creation); }
    Result<fs::path> resolve(const Bytes& bookmark, bool* isStale) override {
        {
            std::unique_lock hold(m_mutex);
            // The test's thread is the one that built this object, so the object must be made on
            // the thread that runs the loop.
            if (std::this_thread::get_id() == m_main) onMainThread = true;
            // Counts resolutions begun and is not lowered when they end. A value above 0 shows
            // that the search has started.
            ++waiting;
            m_wake.wait_for(hold, std::chrono::seconds(3), [&] { return m_released; });
        }
        return m_real.resolve(bookmark, isStale);
    }
    // Stays released for good: resolutions that start later do not wait.
    void release() {
        {
            std::lock_guard hold(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }
    std::atomic<bool> onMainThread { false };
    std::atomic<int> waiting { 0 };

private:
    platform::LinuxBookmarks m_real;
    const std::thread::id m_main { std::this_thread::get_id() };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released { false };
};

TEST_F(Browsing, AStoredFolderSourceIsFoundAgainOffTheMainThreadWhileTheLoopTurns) {
    FilesSourceList stored;
    stored.addFolder(projects);
    // The sources are stored under the old path before the folder is moved and the store is made,
    // as if the folder had been moved between two launches.
    FilesSourceList::store(UserDefaults::standard(), stored);
    fs::rename(projects, s.root / "Moved");
    HangingBookmarks hanging;
    ScopedFilesPlatform hangs({ .bookmarks = &hanging });
    useStore(false);
    EXPECT_FALSE(hanging.onMainThread) << "making the store looks for no folder";
    // The store knows from the start that its sources need looking up, though no resolution has
    // begun yet.
    ASSERT_TRUE(store->isResolvingSources.get());
    int viewer = 0;
    store->setFolderViewer(true, &viewer);
    // This call ends while the search is still held, so the task itself does not wait for the
    // folder; the listing follows once the place is known.
    run(store->reloadFolderListing());
    ASSERT_TRUE(loop.runUntil([&] { return hanging.waiting > 0; }, 10)) << "the first listing starts the search";
    bool turned = false;
    auto timer = Timer::scheduled(0.1, false, 0, [&] { turned = true; });
    loop.advance(0.2);
    EXPECT_TRUE(turned) << "the main loop turns while the folder is looked for";
    run(store->reloadFolderListing());
    EXPECT_EQ(listings, 0) << "nothing is listed at the old place meanwhile";
    EXPECT_TRUE(store->isBrowsing.get());
    EXPECT_TRUE(store->isResolvingSources.get());

    hanging.release();
    // Releasing the search leads to the listing with no further call from the test. Both flags are
    // waited for, because the listing starts only after the folder is found.
    ASSERT_TRUE(loop.runUntil([&] { return !store->isResolvingSources.get() && !store->isBrowsing.get(); }, 10));
    EXPECT_FALSE(hanging.onMainThread);
    EXPECT_FALSE(store->isResolvingSources.get());
    EXPECT_EQ(store->sources->active, FilesSource::folder(s.root / "Moved"));
    EXPECT_EQ(listed(), (std::vector<std::string> { "Sub", "x.txt", "y.txt" }));
    EXPECT_EQ(FilesSourceList::decode(*UserDefaults::standard().data(FilesSourceList::defaultsKey))->folders,
              std::vector { s.root / "Moved" }) << "the repair is stored";
    store->setFolderViewer(false, &viewer);
}

TEST_F(Browsing, ABurstOfRealChangesGivesOneListingAQuarterSecondAfterTheLast) {
    platform::LinuxFolderWatch inotify;
    ScopedFilesPlatform real { { .folderWatch = &inotify } };
    useStore(true);
    store->setFolderViewer(true, &viewer);
    showProjects();
    ASSERT_TRUE(store->folderWatcher);
    const int before = listings;
    for (int i = 0; i < 5; ++i) {
        s.file("Projects/new" + std::to_string(i));
        // Real inotify events need real time to arrive, while the settling delay runs on the
        // loop's virtual time, which advance() moves.
        loop.runUntil([] { return false; }, 0.05);  // lets the loop read the events
        EXPECT_FALSE(store->folderSettleTask.isEmpty());
        // Each change starts the delay afresh. If it ran from the first change instead, the
        // listing would come 0.25 seconds after that one, and the check at 0.4 would already see
        // it.
        loop.advance(0.04);
    }
    loop.advance(0.2);
    EXPECT_EQ(listings, before) << "still settling";
    // The last change was 0.04 + 0.2 = 0.24 seconds ago, just short of a quarter second; this step
    // takes it to 0.30. The folder then holds its three first items and five new ones.
    loop.advance(0.06);
    ASSERT_TRUE(loop.runUntil([&] { return listings > before && !store->isBrowsing.get(); }, 5));
    EXPECT_EQ(listings, before + 1);
    EXPECT_EQ(listed().size(), 8u);
}

TEST_F(Browsing, WatchingLastsWhileViewersRemainAndStopsWhenTheFolderGoes) {
    useStore(true);
    int other = 0;
    store->setFolderViewer(true, &viewer);
    showProjects();
    EXPECT_EQ(watches.watchedFolders(), std::vector { projects });
    store->setFolderViewer(true, &other);
    // Viewers are told apart by address. One of the two is left, so the folder stays watched.
    store->setFolderViewer(false, &viewer);
    EXPECT_EQ(watches.watchedFolders().size(), 1u);

    auto reloading = store->reloadFolderListing();
    loop.runUntilIdle();
    // The last viewer leaves in the middle of a listing. Watching and the busy sign end at once,
    // without waiting for the listing to finish.
    store->setFolderViewer(false, &other);
    EXPECT_TRUE(watches.watchedFolders().empty());
    EXPECT_FALSE(store->isBrowsing.get());
    ASSERT_TRUE(loop.runUntil([&] { return reloading.isFinished(); }));
    EXPECT_EQ(listed().size(), 3u) << "what was listed stays in view";

    store->setFolderViewer(true, &viewer);
    run(store->reloadFolderListing());
    // A watch stays with the folder that was moved, not with the path, so it is dropped on a
    // rename. The settling delay then leads to a listing, which sets up a new watch on whatever is
    // at the path.
    watches.fire(projects, platform::FolderWatch::rename);
    EXPECT_TRUE(watches.watchedFolders().empty()) << "a renamed folder is not watched any more";
    EXPECT_FALSE(store->folderSettleTask.isEmpty());
    const int before = listings;
    loop.advance(0.3);
    ASSERT_TRUE(loop.runUntil([&] { return listings > before && !store->isBrowsing.get(); }, 5));
    EXPECT_EQ(watches.watchedFolders(), std::vector { projects }) << "the re-listing watches the path again";
}

}
}
