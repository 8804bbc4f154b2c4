/*
 * Tests the FUSE host that shows the files collection as a folder, first without a mount and then
 * on a real one. In the fixture, file calls run on a worker thread and reach the extension through
 * the mount, while the application's import host and store answer on the main thread's loop. The
 * two sides meet in the reference catalog, its inbox and a notification center. The extension's
 * clock is driven by the test, and the mounted tests are skipped where FUSE can't be used.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <sstream>

#include <gtest/gtest.h>

#include "Foundation/DistributedNotificationCenter.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/FuseFileProviderHost.hpp"
#include "Platform/LinuxBookmarks.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesFinderImportHost.hpp"
#include "Tarnwick/Files/FilesFinderIntegration.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"
#include "TarnwickFileProvider/FilesFinderProvider.hpp"
#include "TarnwickFileProvider/FilesFinderProviderItem.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::desktop::FuseFileProviderHost;

TEST(FuseHostWithoutAMount, ExtensionFailuresAnswerWithTheirErrno) {
    struct Case {
        Error error;
        int expected;
    };
    // Both stale cases, a lost version and an expired page, share ESTALE. A POSIX error keeps its
    // own number, also when wrapped by finderProviderError (ENOSPC stays ENOSPC), while a plain
    // message with no number becomes EIO.
    const Case cases[] = {
        { noSuchItemError("X"), ENOENT },
        { rejectedDeletionError({}), EPERM },
        { permissionDeniedError("No."), EACCES },
        { finderUserCancelledError(), ECANCELED },
        { versionNoLongerAvailableError(), ESTALE },
        { expiredPageError(), ESTALE },
        { cannotSynchronizeError("Open Tarnwick."), EIO },
        { finderProviderError(Error::posix(ENOSPC)), ENOSPC },
        { Error::posix(EROFS), EROFS },
        { FilesBackendError::message("Broken."), EIO },
    };
    for (const auto& c : cases) EXPECT_EQ(FuseFileProviderHost::errnoFor(c.error), c.expected) << c.error.message;
}

TEST(FuseHostWithoutAMount, NoExtensionMeansNoDomain) {
    test::FilesScratch s;
    // The extension factory stays empty, so there is nothing to serve a domain with, and mounting
    // must fail before a manager exists.
    FuseFileProviderHost::Environment env;
    env.runtimeFolder = s.root / "runtime";
    auto host = std::make_shared<FuseFileProviderHost>(env);
    const platform::FileProviderDomain domain { FilesFinderIntegration::domainIdentifier, FilesFinderIntegration::domainDisplayName };
    EXPECT_FALSE(host->mountDomain(domain));
    EXPECT_FALSE(host->managerForDomain(domain));
    VirtualRunLoop loop;
    auto listing = host->domains();
    ASSERT_TRUE(loop.runUntil([&] { return listing.isFinished(); }, 5));
    EXPECT_TRUE(listing.result()->value().empty());
}

// The collection on a real mount in a private runtime folder, served by the extension, with the application's
// import host and tray store answering drops on the loop of this (the main) thread.
class FuseHost : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the loop and the scratch folder outlive the
    // center, the store and the host that are built on them.
    VirtualRunLoop loop;
    test::FilesScratch s;
    DistributedNotificationCenter center { loop };
    platform::LinuxBookmarks bookmarks;
    std::shared_ptr<FilesCatalogPersistence> persistence { std::make_shared<FilesCatalogPersistence>(s.root / "Catalog", true) };
    std::shared_ptr<FilesTrayStore> store;
    std::shared_ptr<FilesFinderImportHost> importHost;
    std::shared_ptr<FuseFileProviderHost> host;
    const platform::FileProviderDomain domain { FilesFinderIntegration::domainIdentifier, FilesFinderIntegration::domainDisplayName };
    fs::path mount;
    // Each poll of a drop waits for a turn of the loop and moves the drop's clock on.
    struct Turns {
        // Guards count and elapsed, which the loop's thread and the extension's pause and clock
        // both touch.
        std::mutex lock;
        std::condition_variable turned;
        long count { 0 };
        double elapsed { 0 };
    };
    // Shared, because the extension's closures hold their own reference and may still use it on
    // another thread.
    std::shared_ptr<Turns> turns { std::make_shared<Turns>() };

    void SetUp() override {
        if (!FuseFileProviderHost::fuseIsAvailable()) GTEST_SKIP() << "no usable /dev/fuse or fusermount3 here";
        FilesTrayStore::Configuration c;
        c.sharesFinderCatalog = true;
        store = std::make_shared<FilesTrayStore>(c, persistence);
        const auto catalog = FilesReferenceCatalog::make();
        ASSERT_TRUE(catalog);
        // The inbox lies in the catalog's own directory. The extension opens its catalog through
        // the same make() call below, which is how a drop written by one side is found by the
        // other.
        auto inbox = std::make_shared<FilesFinderImportInbox>(FilesFinderImportInbox::folderIn((*catalog)->directory));
        importHost = std::make_shared<FilesFinderImportHost>(inbox, FilesFinderImportHost::Store::of(store), &center);
        auto starting = importHost->start();
        auto loading = store->waitUntilLoaded();
        // The mount is added only after the import host has started, the store has loaded and no
        // import is running, so that a first drop finds someone to answer it.
        ASSERT_TRUE(loop.runUntil([&] { return starting.isFinished() && loading.isFinished() && !importHost->isProcessing(); }, 10));
        ASSERT_TRUE(*starting.result());

        FuseFileProviderHost::Environment env;
        env.runtimeFolder = s.root / "runtime";
        const Date start = Date::now();
        env.extension = [this, start](const platform::FileProviderDomain&, std::shared_ptr<platform::FileProviderManager> manager) {
            FilesFinderProvider::Environment provider;
            provider.openCatalog = [] { return FilesReferenceCatalog::make(); };
            provider.manager = std::move(manager);
            // The import host was given this same center, so the post tells it that a drop is
            // waiting.
            provider.notifyHost = [this] { (void)center.post(filesFinderReferenceRequestedNotification); };
            // Time here is the start plus the pauses so far: after two pauses of 0.5 the clock
            // reads start + 1, however long the test really took.
            provider.now = [t = turns, start] {
                std::lock_guard hold(t->lock);
                return start.addingTimeInterval(t->elapsed);
            };
            provider.pause = [t = turns](double seconds) {
                std::unique_lock hold(t->lock);
                // The count is read under the lock, so a turn that comes just before the wait is
                // not missed. The wait ends after one real second at the latest, and the clock
                // moves on even then, so a loop that stops turning can't freeze a drop's time.
                const long seen = t->count;
                t->turned.wait_for(hold, std::chrono::seconds(1), [&] { return t->count != seen; });
                t->elapsed += seconds;
            };
            return std::shared_ptr<platform::FileProviderExtension>(FilesFinderProvider::make(std::move(provider)));
        };
        host = std::make_shared<FuseFileProviderHost>(env);
        auto adding = host->addDomain(domain);
        ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 30));
        // The availability check can pass and the system still refuse the mount, which skips the
        // test instead of failing it.
        if (!*adding.result()) GTEST_SKIP() << "the mount was refused here: " << adding.result()->error().message;
        mount = host->mountPoint();
    }
    // Runs after a skipped SetUp too, when the host and the import host may never have been made.
    void TearDown() override {
        // Unmounted also when a test failed.
        if (host) host->shutdown();
        // Goes after the mount, since a file call still under way may be waiting for its answer.
        // The queue is then drained while the scratch folder still exists.
        importHost.reset();
        if (persistence) persistence->queue().drain();
        test::finishFilesWork(loop);
    }

    // Runs file work on a thread of its own while this thread's loop serves the application.
    template <class F> auto offTheMainThread(F work) {
        // A drop's system call returns once the application has answered it on this thread's loop.
        // Made on this thread, it would block the very loop it waits for.
        auto done = std::async(std::launch::async, std::move(work));
        const bool finished = loop.runUntil([&] {
            {
                std::lock_guard hold(turns->lock);
                ++turns->count;
            }
            // Notified after the lock is released, so a woken pause can take it at once.
            turns->turned.notify_all();
            return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }, 120);
        EXPECT_TRUE(finished);
        // Rethrows here what the work threw, such as a directory iterator's filesystem_error.
        return done.get();
    }
    static bool isMounted(const fs::path& point) {
        std::ifstream info("/proc/self/mountinfo");
        std::string line;
        // The spaces round the path make it match a whole field, so /run/a is not found in a line
        // for /run/ab.
        while (std::getline(info, line))
            if (line.find(" " + point.string() + " ") != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> listing() {
        return offTheMainThread([this] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(mount)) names.push_back(e.path().filename().string());
            // Directory order is unspecified, so the names are sorted before they are compared.
            std::sort(names.begin(), names.end());
            return names;
        });
    }
};

TEST_F(FuseHost, ALinkOrAnAliasMadeThereIsPinnedListedAndReadAsItsOriginal) {
    EXPECT_TRUE(isMounted(mount));
    struct stat st {};
    // The folder above the mount must be closed to other users: 0700 gives access to its owner
    // alone.
    ASSERT_EQ(::stat(host->mountPoint().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(listing().empty());

    const auto report = s.file("Items/report.txt", "the report");
    const auto notes = s.file("Items/notes.txt", "some notes");
    const auto aliasOfNotes = s.root / "notes alias";
    ASSERT_TRUE(bookmarks.writeAliasFile(aliasOfNotes, *bookmarks.create(notes, platform::Bookmarks::Creation::suitableForBookmarkFile)));
    const int linked = offTheMainThread([&] { return ::symlink(report.c_str(), (mount / "report.txt").c_str()) == 0 ? 0 : errno; });
    EXPECT_EQ(linked, 0) << std::strerror(linked);
    // A copy of an alias file: the close answers once the application pinned it.
    const int copied = offTheMainThread([&] {
        std::ifstream in(aliasOfNotes, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const int fd = ::open((mount / "notes alias").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return errno;
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return errno;
        // The result of close is part of the answer: a refused drop can show up here although open
        // and write succeeded.
        return ::close(fd) == 0 ? 0 : errno;
    });
    EXPECT_EQ(copied, 0) << std::strerror(copied);

    ASSERT_EQ(store->entries->size(), 2u);
    // The alias was dropped as "notes alias" but is listed under the name of the file it points
    // to.
    EXPECT_EQ(listing(), (std::vector<std::string> { "notes.txt", "report.txt" }));
    const std::string read = offTheMainThread([&] {
        std::ifstream in(mount / "report.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    });
    EXPECT_EQ(read, "the report");
    // The 10 bytes of "some notes", so the size is the original's and not that of the alias file.
    EXPECT_EQ(fs::file_size(mount / "notes.txt"), 10u);

    // The root gains only pins; the pins change only in the application.
    const auto refusals = offTheMainThread([&] {
        std::vector<int> errors;
        const int plain = ::open((mount / "plain.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        // A plain file may be refused at open or as late as close, so whichever of the two fails
        // supplies the number.
        errors.push_back(plain < 0 ? errno : (::write(plain, "x", 1), ::close(plain) == 0 ? 0 : errno));
        errors.push_back(::unlink((mount / "report.txt").c_str()) == 0 ? 0 : errno);
        errors.push_back(::rename((mount / "report.txt").c_str(), (mount / "renamed.txt").c_str()) == 0 ? 0 : errno);
        errors.push_back(::open((mount / "report.txt").c_str(), O_WRONLY) >= 0 ? 0 : errno);
        errors.push_back(::mkdir((mount / "folder").c_str(), 0700) == 0 ? 0 : errno);
        return errors;
    });
    // In order: plain file, unlink, rename, open for writing, mkdir. EPERM and EACCES are the
    // numbers the table above pairs with a rejected deletion and a denied permission.
    EXPECT_EQ(refusals, (std::vector<int> { EIO, EPERM, EACCES, EACCES, EIO }));
    EXPECT_EQ(store->entries->size(), 2u);
    EXPECT_EQ(listing(), (std::vector<std::string> { "notes.txt", "report.txt" }));
    // A request served on the main thread would have to wait for the loop that thread is running.
    for (const auto& id : host->requestThreads()) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_FALSE(host->requestThreads().empty());
    // Nothing of the drops stays in the staging folder.
    EXPECT_TRUE(fs::is_empty(host->stagingFolder()));

    // TearDown calls shutdown again after this, on a host whose domain is already gone.
    auto removing = host->removeDomain(domain);
    ASSERT_TRUE(loop.runUntil([&] { return removing.isFinished(); }, 30));
    EXPECT_TRUE(*removing.result());
    EXPECT_FALSE(isMounted(mount));
    EXPECT_FALSE(host->managerForDomain(domain));
}

TEST_F(FuseHost, ASignalShowsWhatTheApplicationPinnedMeanwhile) {
    // Read once while empty, so the listing at the end has to replace one already given out.
    EXPECT_TRUE(listing().empty());
    const auto file = s.file("Items/later.txt", "later");
    auto adding = store->addFiles({ file });
    // The extension reads the catalog it opens itself, not the store's memory, so the save must be
    // finished before the signal.
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished() && store->savesInFlight == 0; }, 30));
    ASSERT_EQ(adding.result()->size(), 1u);
    auto manager = host->managerForDomain(domain);
    ASSERT_TRUE(manager);
    auto signalling = manager->signalEnumerator(platform::fileProviderWorkingSetContainer);
    ASSERT_TRUE(loop.runUntil([&] { return signalling.isFinished(); }, 30));
    EXPECT_EQ(listing(), std::vector<std::string> { "later.txt" });
}

}
}
