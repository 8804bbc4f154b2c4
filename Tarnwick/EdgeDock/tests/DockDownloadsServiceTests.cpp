/*
 * Tests the downloads service on real files, with a virtual run loop carrying time and results.
 * All tests but the first use a fixture that gives the service a counting folder watcher and a
 * gated lister. A test closes the gate to hold a listing in flight, changes the folder or the
 * activation, opens the gate and runs the loop until the service has settled. The counts of
 * watches and listings then show work that was merged or never begun, which the published items
 * alone would not reveal.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxFolderWatch.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Takes the modification time in whole Unix seconds, as the cast drops any fraction. The parent
// folder must exist already, since the stream does not create it.
void writeDownload(const fs::path& path, std::size_t bytes, double modified) {
    std::ofstream(path) << std::string(bytes, 'x');
    // The stream above is a temporary, closed at the end of its statement, so no later flush can
    // replace the time set here.
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(std::int64_t(modified)))));
}

// Marks a download in progress with a star, so one comparison checks order, name and state:
// "movie.mp4.part" is expected as "movie.mp4*".
std::vector<std::string> downloadNames(const std::vector<DockDownload>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.name + (item.isInProgress ? "*" : ""));
    return names;
}

// A watcher that counts the watches it makes.
class CountingFolderWatch final : public platform::FolderWatch {
public:
    // Rises before the real watcher is asked, so a watch that fails is counted too.
    int watches { 0 };
    std::shared_ptr<Watch> watch(const fs::path& folder, Handler handler) override {
        ++watches;
        return m_real.watch(folder, std::move(handler));
    }

private:
    platform::LinuxFolderWatch m_real;
};

// A listing that waits for the test to open the gate, counting the listings begun.
struct ListingGate {
    // Guards the open flag; the two counters are atomic because tests read them without the lock
    // while a listing may be running on another thread.
    std::mutex mutex;
    std::condition_variable opened;
    bool open { true };
    std::atomic<int> begun { 0 };
    std::atomic<int> finished { 0 };

    DockDownloadsService::Lister lister() {
        // The closure keeps the gate's address, so the gate has to outlive the listings. The
        // fixture declares the gate before the service, which is therefore destroyed first.
        return [this](const fs::path& folder) {
            // Counted before the wait, so a test can tell that a listing has begun and is held at
            // the gate.
            ++begun;
            std::unique_lock lock(mutex);
            opened.wait(lock, [&] { return open; });
            // The folder is read after the gate opens, so the result includes files written while
            // the listing was waiting. The lock is still held, which makes setOpen wait for the
            // reading to end.
            auto listing = DockDownloadsService::listDownloads(folder);
            // Rises before the result is handed back, so a test that waits for this count must
            // still let the loop deliver the result.
            ++finished;
            return listing;
        };
    }
    void setOpen(bool value) {
        {
            // Changing the flag under the lock keeps a waiter from missing the change between its
            // check and its sleep.
            std::lock_guard lock(mutex);
            open = value;
        }
        opened.notify_all();
    }
};

struct DownloadsFixture {
    VirtualRunLoop loop;
    fs::path folder { Paths::home() / "Downloads" };
    std::shared_ptr<CountingFolderWatch> watcher { std::make_shared<CountingFolderWatch>() };
    ListingGate gate;
    std::unique_ptr<DockDownloadsService> service;

    // An empty consent leaves the decision to the stored setting; the default of true lets a test
    // start listing at once.
    explicit DownloadsFixture(std::optional<bool> connected = true) {
        fs::create_directories(folder);
        service = std::make_unique<DockDownloadsService>(UserDefaults::standard(), folder, connected, watcher);
        // Replaced before any activation, so the first listing already passes through the gate.
        service->lister = gate.lister();
    }
    // Waits until the listing in flight, if any, has come back.
    bool settle() { return loop.runUntil([&] { return !service->isListing(); }); }
};

// The input holds traps for the order and the filter. "Photos" has just been created and
// ".secret.pdf" is newer than the text files, so either would rank high among the finished entries
// if it were listed.
TEST(DockDownloads, ListsTheNewestEntriesWithDownloadsInProgressFirst) {
    const fs::path folder = Paths::home() / "Downloads";
    fs::create_directories(folder / "archive.zip.download");
    fs::create_directories(folder / "Photos");
    writeDownload(folder / "movie.mp4.part", 10, 1000);
    writeDownload(folder / "setup.dmg.crdownload", 20, 3000);
    writeDownload(folder / "FILE.ZIP.CRDOWNLOAD", 30, 2000);
    writeDownload(folder / "archive.zip.download" / "Info.plist", 300, 1500);
    writeDownload(folder / "archive.zip.download" / "archive.zip", 5000, 1500);
    writeDownload(folder / "archive.zip.download" / ".hidden", 70, 1500);
    writeDownload(folder / ".secret.pdf", 5, 9e8);
    for (int i = 0; i < 20; ++i) writeDownload(folder / ("file" + std::to_string(i) + ".txt"), 1, 1e6 + i);
    // Set last, because creating files inside the folder changes its own time. 1500 places it
    // between the downloads of 2000 and 1000.
    fs::last_write_time(folder / "archive.zip.download", fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1500))));

    const auto listing = DockDownloadsService::listDownloads(folder);
    ASSERT_TRUE(listing);
    // Four downloads in progress come first, by times 3000, 2000, 1500 and 1000. Eight of the
    // twenty text files follow, which makes twelve entries in all.
    EXPECT_EQ(downloadNames(*listing), (std::vector<std::string> { "setup.dmg*", "FILE.ZIP*", "archive.zip*", "movie.mp4*",
                                                               "file19.txt", "file18.txt", "file17.txt", "file16.txt",
                                                               "file15.txt", "file14.txt", "file13.txt", "file12.txt" }));
    // The size is that of the payload, not the sum of 5370 with the property list and the hidden
    // file.
    EXPECT_EQ((*listing)[2].bytes, 5000);
    EXPECT_EQ((*listing)[2].url, folder / "archive.zip.download");
    EXPECT_EQ((*listing)[0].bytes, 20);
    EXPECT_EQ((*listing)[4].modified, Date::fromTimeIntervalSince1970(1e6 + 19));
    // A folder that cannot be read gives no listing, which differs from an empty one.
    EXPECT_FALSE(DockDownloadsService::listDownloads(folder / "missing"));
}

TEST(DockDownloads, ReadsNothingBeforeConsentAndStartsAtTheNextActivationAfterIt) {
    DownloadsFixture f(std::nullopt);
    EXPECT_FALSE(f.service->isConnected.get());
    // Without consent neither activation nor a retry may touch the folder, so both counters stay
    // at zero.
    f.service->setActive(true);
    f.service->retry();
    f.loop.runUntilIdle();
    EXPECT_EQ(f.watcher->watches, 0);
    EXPECT_EQ(f.gate.begun, 0);

    f.service->setActive(false);
    // Connecting while inactive stores the consent and starts nothing; the watch begins with the
    // next activation.
    f.service->connect();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(DockDownloadsService::connectedKey));
    EXPECT_EQ(f.watcher->watches, 0);
    // A new service reads the stored consent.
    DockDownloadsService again(UserDefaults::standard(), f.folder, std::nullopt, f.watcher);
    EXPECT_TRUE(again.isConnected.get());

    writeDownload(f.folder / "a.txt", 3, 1000);
    f.service->setActive(true);
    // The repeated activation must be without effect: the counts below stay at one watch and one
    // listing.
    f.service->setActive(true);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.watcher->watches, 1);
    EXPECT_EQ(f.gate.begun, 1);
    EXPECT_TRUE(f.service->isCurrent.get());
    EXPECT_EQ(downloadNames(f.service->items.get()), std::vector<std::string> { "a.txt" });
    EXPECT_FALSE(f.service->isPolling());
}

TEST(DockDownloads, RequestsDuringAListingGiveOneMoreListing) {
    DownloadsFixture f;
    f.gate.setOpen(false);
    f.service->setActive(true);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.gate.begun == 1; }));
    // Three requests during one listing merge into a single follow-up, so the total is two
    // listings, not four.
    for (int i = 0; i < 3; ++i) f.service->refresh();
    f.gate.setOpen(true);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.gate.begun == 2 && !f.service->isListing(); }));
    // Gives a surplus third listing the chance to begin before the count is checked.
    f.loop.runUntilIdle();
    EXPECT_EQ(f.gate.begun, 2);
}

TEST(DockDownloads, DeactivatingMidListingDropsTheResultAndKeepsTheItems) {
    DownloadsFixture f;
    writeDownload(f.folder / "old.txt", 3, 1000);
    f.service->setActive(true);
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(downloadNames(f.service->items.get()), std::vector<std::string> { "old.txt" });

    f.service->setActive(false);
    EXPECT_FALSE(f.service->isCurrent.get());
    f.gate.setOpen(false);
    writeDownload(f.folder / "new.txt", 3, 2000);
    f.service->setActive(true);
    // The listing must have begun before the service is deactivated, or there would be no result
    // in flight to drop.
    ASSERT_TRUE(f.loop.runUntil([&] { return f.gate.begun == 2; }));
    f.service->setActive(false);
    EXPECT_FALSE(f.service->isWatching());
    f.gate.setOpen(true);
    // The dropped listing still comes back; its result must change nothing.
    ASSERT_TRUE(f.loop.runUntil([&] { return f.gate.finished == 2; }));
    // Lets the late result, which contains "new.txt", reach the service before the checks show
    // that it was ignored.
    f.loop.runUntilIdle();
    EXPECT_FALSE(f.service->isCurrent.get());
    EXPECT_EQ(downloadNames(f.service->items.get()), std::vector<std::string> { "old.txt" });
}

TEST(DockDownloads, PollsEveryTwoSecondsOnlyWhileADownloadIsInProgress) {
    DownloadsFixture f;
    writeDownload(f.folder / "big.iso.part", 10, 1000);
    f.service->setActive(true);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.service->featuredDownload()->name, "big.iso");
    EXPECT_TRUE(f.service->isPolling());

    // Writing into the file counts as a change of the folder too; the poll lists again regardless.
    const int before = f.gate.begun;
    f.loop.advance(DockDownloadsService::progressInterval);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.gate.begun > before && !f.service->isListing(); }));

    fs::rename(f.folder / "big.iso.part", f.folder / "big.iso");
    // The shown name is "big.iso" before and after the rename, so the wait looks at the progress
    // flag instead.
    ASSERT_TRUE(f.loop.runUntil([&] {
        return !f.service->isListing() && !f.service->items->empty() && !f.service->items->front().isInProgress;
    }));
    EXPECT_FALSE(f.service->isPolling());
    EXPECT_EQ(f.service->featuredDownload()->name, "big.iso");
}

TEST(DockDownloads, TheFolderRemovedGivesTheListingErrorAndAMissingFolderTheWatchError) {
    DownloadsFixture f;
    writeDownload(f.folder / "a.txt", 3, 1000);
    f.service->setActive(true);
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.service->items->size(), 1u);

    fs::remove_all(f.folder);
    // A failed listing clears the items and sets an error but keeps the watch. A watch that cannot
    // be made, as in the second service below, gives a different error and leaves nothing
    // watching.
    ASSERT_TRUE(f.loop.runUntil([&] { return f.service->error->has_value() && !f.service->isListing(); }));
    EXPECT_EQ(*f.service->error.get(), DockDownloadsService::listingFailedText);
    EXPECT_TRUE(f.service->items->empty());
    EXPECT_TRUE(f.service->isWatching());

    DockDownloadsService missing(UserDefaults::standard(), f.folder, true, f.watcher);
    missing.setActive(true);
    EXPECT_EQ(missing.error.get(), std::optional<std::string>(DockDownloadsService::unavailableText));
    EXPECT_FALSE(missing.isWatching());
    fs::create_directories(f.folder);
    missing.lister = f.gate.lister();
    // The retry makes the watch again now that the folder exists, and the listing that follows
    // clears the error.
    missing.retry();
    EXPECT_TRUE(missing.isWatching());
    ASSERT_TRUE(f.loop.runUntil([&] { return !missing.isListing(); }));
    EXPECT_FALSE(missing.error->has_value());
}

}
}
