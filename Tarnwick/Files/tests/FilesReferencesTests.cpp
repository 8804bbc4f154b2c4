/*
 * Follows tray references from a path to an entry and back: entries are made from real files in a
 * scratch folder, the files are then renamed or replaced, and the entries are resolved again.
 * Simulated platform services stand in where a test needs a package, a removable volume or a
 * refused access, and they apply only while their ScopedFilesPlatform lives. Coordination is
 * tested with the simulated service and also with the real one across two threads. The last test
 * drives the installed hooks and the shared tray store through a run loop.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Sim/SimFileServices.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

TEST(FilesTrayReferences, BuildsEntriesForFilesFoldersAndLinks) {
    FilesScratch s;
    const auto file = s.file("Real/Report.pdf", "12345");
    fs::create_directory_symlink(s.root / "Real", s.root / "Alias");
    // Links in the parent path are resolved, so the entry made through Alias points into Real and
    // takes its parent name from there.
    const auto viaLink = makeTrayEntry(s.root / "Alias/Report.pdf", Uuid::random());
    ASSERT_TRUE(viaLink.ok()) << viaLink.error().message;
    EXPECT_EQ(viaLink->url, fs::canonical(file));
    EXPECT_EQ(viaLink->name, "Report.pdf");
    EXPECT_EQ(viaLink->parentName, "Real");
    EXPECT_EQ(viaLink->kind, FilesEntryKind::file);
    EXPECT_EQ(viaLink->byteCount, 5);
    EXPECT_EQ(viaLink->availability, FilesAvailability::available);
    EXPECT_FALSE(viaLink->bookmarkData.empty());
    EXPECT_TRUE(viaLink->modifiedAt);

    // A link that is itself the item is not followed: the entry describes Alias, under the
    // canonical path of its parent, and has no byte count.
    const auto link = makeTrayEntry(s.root / "Alias", Uuid::random());
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(link->kind, FilesEntryKind::symbolicLink);
    EXPECT_EQ(link->url, fs::canonical(s.root) / "Alias");
    EXPECT_FALSE(link->byteCount);

    platform::sim::Volumes volumes;
    // The entry's url is canonical, so the package has to be registered under its canonical path
    // to be recognised.
    volumes.packages.insert(fs::canonical(s.root) / "Tool.app");
    s.folder("Tool.app");
    ScopedFilesPlatform scoped({ .volumes = &volumes });
    EXPECT_EQ(makeTrayEntry(s.root / "Tool.app", Uuid::random())->kind, FilesEntryKind::package);
    EXPECT_EQ(makeTrayEntry(s.root / "Real", Uuid::random())->kind, FilesEntryKind::folder);

    // A listing entry is the lighter form: it carries neither a bookmark nor continuity marks.
    const auto listed = makeListingEntry(file, Uuid::random());
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->bookmarkData.empty());
    EXPECT_FALSE(listed->identity.continuity);
}

TEST(FilesTrayReferences, RefusesWhatIsNotALocalFileOrFolder) {
    FilesScratch s;
    // Both functions share one signature, so a single loop can check that each refuses a web
    // address with the same message.
    for (auto make : { &makeTrayEntry, &makeListingEntry })
        EXPECT_EQ(make("https://example.com/file.pdf", Uuid::random()).error().message,
                  "Only local file references can be added.");
    // A FIFO is local and does exist, but it is neither file, folder nor link, so it gets a
    // message of its own.
    ASSERT_EQ(::mkfifo((s.root / "queue").c_str(), 0600), 0);
    EXPECT_EQ(makeTrayEntry(s.root / "queue", Uuid::random()).error().message,
              "queue is not a supported file or folder.");
}

TEST(FilesTrayReferences, BalancesSecurityScopedAccess) {
    FilesScratch s;
    platform::sim::SecurityScopedAccess access;
    access.grants = true;
    ScopedFilesPlatform scoped({ .access = &access });
    ASSERT_TRUE(makeTrayEntry(s.file("a"), Uuid::random()).ok());
    EXPECT_FALSE(makeTrayEntry(s.root / "missing", Uuid::random()).ok());
    // The second call fails on a missing file, yet its access is stopped as well: two starts, two
    // stops.
    EXPECT_EQ(access.started, 2);
    EXPECT_EQ(access.stopped, 2);
}

TEST(FilesTrayReferences, FindsARenamedItemAndNoticesAReplacedOne) {
    FilesScratch s;
    const auto original = s.file("Inbox/draft.txt", "v1");
    const auto entry = *makeTrayEntry(original, Uuid::random());

    fs::rename(original, s.root / "Inbox/final.txt");
    // The stored path no longer exists, so the item can only be found through its bookmark. The
    // entry keeps its id, and its name is brought up to date.
    const auto renamed = resolveTrayEntry(entry);
    ASSERT_TRUE(renamed.ok()) << renamed.error().message;
    EXPECT_EQ(renamed->name, "final.txt");
    EXPECT_EQ(renamed->id, entry.id);

    // Saved anew in place: a new item at the same path and of the same kind.
    const auto atPath = *makeTrayEntry(s.root / "Inbox/final.txt", entry.id);
    fs::remove(s.root / "Inbox/final.txt");
    s.file("Inbox/other", "filler");  // keeps the old inode from coming straight back
    s.file("Inbox/final.txt", "v2");
    // Resolving compares the identity and refuses the new file, while verifyTrayEntry below
    // accepts it because path and kind still agree.
    EXPECT_EQ(resolveTrayEntry(atPath).error().message,
              "final.txt has changed or is a different item. Locate it before continuing.");
    EXPECT_TRUE(verifyTrayEntry(atPath).ok());

    // A folder under the same name changes the kind, and now both checks fail.
    fs::remove(s.root / "Inbox/final.txt");
    s.folder("Inbox/final.txt");
    EXPECT_FALSE(resolveTrayEntry(atPath).ok());
    EXPECT_FALSE(verifyTrayEntry(atPath).ok());

    // A listing entry has no bookmark and falls back to its stored url.
    const auto listed = *makeListingEntry(s.root / "Inbox/other", Uuid::random());
    EXPECT_EQ(resolveTrayEntry(listed)->url, listed.url);
}

TEST(FilesTrayReferences, AvailabilityAfterFailure) {
    platform::sim::Volumes volumes;
    // The value says whether the volume is mounted. ENOENT below Backup (false) therefore means
    // unavailable, while below Photos (true) the item itself is missing.
    volumes.removableFolders["/media/user/Backup"] = false;
    volumes.removableFolders["/media/user/Photos"] = true;
    ScopedFilesPlatform scoped({ .volumes = &volumes });
    FilesTrayEntry entry;
    struct Case { const char* path; Error error; FilesAvailability expected; };
    const Case cases[] = {
        { "/home/u/a", FilesBackendError::changed("/home/u/a"), FilesAvailability::changed },
        { "/home/u/a", Error::posix(EACCES), FilesAvailability::needsAccess },
        { "/home/u/a", Error::posix(EPERM), FilesAvailability::needsAccess },
        { "/home/u/a", Error::posix(ENOENT), FilesAvailability::missing },
        { "/media/user/Backup/a", Error::posix(ENOENT), FilesAvailability::unavailable },
        { "/media/user/Photos/a", Error::posix(ENOENT), FilesAvailability::missing },
        { "/home/u/a", Error::posix(EIO), FilesAvailability::unavailable },
        { "/home/u/a", FilesBackendError::missing("/home/u/a"), FilesAvailability::unavailable },
        { "/home/u/a", FilesBackendError::message("No."), FilesAvailability::unavailable },
    };
    for (const auto& c : cases) {
        entry.url = c.path;
        // The result depends on the error and, for ENOENT, on the path too.
        // FilesBackendError::missing maps to unavailable, not to missing, and the error's text is
        // kept as the detail.
        const auto marked = availabilityAfterFailure(entry, c.error);
        EXPECT_EQ(marked.availability, c.expected) << c.path << " " << c.error.message;
        EXPECT_EQ(marked.availabilityDetail, c.error.message);
    }
}

TEST(FilesTrayReferences, CoordinatedAccessMustBeGranted) {
    FilesScratch s;
    platform::sim::FileCoordination coordination;
    ScopedFilesPlatform scoped({ .coordination = &coordination });
    auto ran = coordinateFileAccess<int>(s.root / "a", s.root / "b", true,
                                         [](const fs::path&, const fs::path&, platform::FileCoordinator&) {
                                             return Result<int>(7);
                                         });
    EXPECT_EQ(*ran, 7);
    coordination.grantsAccess = false;
    // The action itself would return success, so the error can only come from the refused access.
    const auto refused = coordinateFileAccess(s.root / "a", s.root / "b", true,
                                              [](const fs::path&, const fs::path&, platform::FileCoordinator&) {
                                                  return Status();
                                              });
    EXPECT_EQ(refused.error().message, "The file provider did not grant coordinated access.");
    coordination.grantsAccess = true;
    // Access is granted here, and the action's own error has to come back unchanged.
    const auto failing = coordinateFileAccess(s.root / "a", s.root / "b", false,
                                              [](const fs::path&, const fs::path&, platform::FileCoordinator&) {
                                                  return Status(FilesBackendError::cancelled());
                                              });
    EXPECT_TRUE(FilesBackendError::is(failing.error(), FilesBackendError::Case::cancelled));
}

// One thread holds the coordinated access to an item while a second waits for the same item and is
// then cancelled. The two promises fix the order: holding shows that the first thread is inside,
// and release keeps it there until the result is in.
TEST(FilesTrayReferences, CancellationEndsAWaitForCoordination) {
    FilesScratch s;  // the default platform: the real coordination, where a writer excludes the rest
    std::promise<void> holding, release;
    auto held = release.get_future().share();
    std::thread holder([&] {
        (void)coordinateFileAccess(s.root / "item", s.root / "other", false,
                                   [&](const fs::path&, const fs::path&, platform::FileCoordinator&) {
                                       holding.set_value();
                                       held.wait();
                                       return Status();
                                   });
    });
    // Without this wait the second thread could get the access first and return success.
    holding.get_future().wait();
    FilesCancellation cancellation;
    std::promise<Status> waited;
    std::thread waiter([&] {
        // Only item is shared with the holder; the second paths differ, so item is what makes this
        // call wait.
        waited.set_value(coordinateFileAccess(s.root / "item", s.root / "third", false,
                                              [](const fs::path&, const fs::path&, platform::FileCoordinator&) {
                                                  return Status();
                                              }, &cancellation));
    });
    cancellation.request();
    // The result is fetched before release is set. The holder is still inside at that point, so
    // only the cancellation can have ended the wait.
    const auto status = waited.get_future().get();
    // Must come before the joins, since the holder returns only after this. The assertions follow
    // the joins because leaving the test with a joinable std::thread would end the process.
    release.set_value();
    waiter.join();
    holder.join();
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(FilesBackendError::is(status.error(), FilesBackendError::Case::cancelled));
}

TEST(FilesTrayReferences, AliasBookmarksNeedTheRecordedItem) {
    FilesScratch s;
    const auto file = s.file("pin.txt", "1");
    const auto entry = *makeTrayEntry(file, Uuid::random());
    EXPECT_TRUE(makeAliasBookmark(entry).ok());
    fs::remove(file);
    // Created between the removal and the new pin.txt so that the new file does not simply take
    // over the freed inode.
    s.file("spacer", "");
    s.file("pin.txt", "2");
    // Same path and same kind are not enough for an alias bookmark: the item must be the recorded
    // one.
    EXPECT_EQ(makeAliasBookmark(entry).error().message,
              "pin.txt has changed or is a different item. Locate it before continuing.");
}

}
}

#include "Foundation/NotificationCenter.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Files/FilesStart.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/FilesHooks.hpp"

namespace tarnwick {
namespace {

// Runs a drop from the hook to the shared store. A drop may succeed in part: files that exist are
// pinned, the rest produce a message, and the completion runs in either case.
TEST(FilesStart, ADropPinsWhatItCanAndSaysWhyNotTheRest) {
    VirtualRunLoop loop;
    test::FilesScratch s;
    installFilesHooks();
    EXPECT_TRUE(FilesHooks::scheduleRetentionSweep);
    EXPECT_TRUE(FilesHooks::startFinderIntegration);
    std::vector<std::string> messages;
    // Replaces the hook after installFilesHooks so that messages are collected here. The lambda
    // refers to a local variable, which is why the hook is cleared at the end.
    FilesHooks::setErrorMessage = [&](FilesActivitySession*, const std::string& m) { messages.push_back(m); };
    auto store = FilesTrayStore::shared();
    // The store loads its contents through the loop, so the drop has to wait until that is done.
    ASSERT_TRUE(loop.runUntil([&] { return store->loaded; }, 5));
    int saves = 0;
    const auto counting = NotificationCenter::defaultCenter().addObserver(
        filesCatalogDidChangeNotification, store.get(), [&](const Notification&) { ++saves; });
    const auto file = s.file("dropped.txt");
    int done = 0;
    FilesHooks::addDroppedFiles(nullptr, { file, s.root / "missing" }, [&] { ++done; });
    // One of the two paths exists, so the drop ends with one entry, one change notification and
    // one message.
    ASSERT_TRUE(loop.runUntil([&] { return done > 0; }, 5));
    ASSERT_EQ(store->entries.get().size(), 1u);
    EXPECT_EQ(store->entries.get()[0].name, "dropped.txt");
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].empty());

    // Dropped again, the item stays pinned once.
    FilesHooks::addDroppedFiles(nullptr, { file }, [&] { ++done; });
    // done counts finished drops, so each wait asks for one more than the last. The repeated file
    // adds neither an entry nor a message.
    ASSERT_TRUE(loop.runUntil([&] { return done > 1; }, 5));
    EXPECT_EQ(store->entries.get().size(), 1u);
    EXPECT_EQ(messages.size(), 1u);

    FilesHooks::addDroppedFiles(nullptr, { s.root / "missing" }, [&] { ++done; });
    ASSERT_TRUE(loop.runUntil([&] { return done > 2; }, 5));
    EXPECT_EQ(messages.size(), 2u);
    // The store and the hooks are shared by the whole process, so both are reset to keep this
    // test's state out of later ones.
    store->entries = std::vector<FilesTrayEntry> {};
    FilesHooks::addDroppedFiles = nullptr;
    FilesHooks::setErrorMessage = nullptr;
    FilesHooks::scheduleRetentionSweep = nullptr;
    FilesHooks::startFinderIntegration = nullptr;
}

}
}
