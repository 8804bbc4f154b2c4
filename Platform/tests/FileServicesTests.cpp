/*
 * Exercises the Linux file services on real files and mounts: trash, bookmarks and alias files,
 * volume look-up, file coordination and folder watching. Working files go into a scratch folder
 * below a temporary home, except in the test for a second volume, which uses /dev/shm and removes
 * what it made. The checks that mount something run in a forked child with a mount namespace of
 * its own and report back through the exit code, where 77 becomes a skip. The watch tests have to
 * drive a run loop, since their callbacks arrive while it runs.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "Foundation/Paths.hpp"
#include "Platform/LinuxBookmarks.hpp"
#include "Platform/LinuxFileCoordination.hpp"
#include "Platform/LinuxTrash.hpp"
#include "Platform/LinuxVolumes.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

fs::path scratch() {
    const auto p = tarnwick::test::TemporaryHome::current()->path() / "scratch";
    fs::create_directories(p);
    return p;
}

// The temporary stream is flushed and closed at the end of the statement, so the text is in the
// file for the next line. A short text leaves in one write, which the id maps under /proc need.
void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

std::string read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LinuxTrash, MovesHomeItemsIntoTheUsersTrashWithTheirInfo) {
    const auto dir = scratch();
    write(dir / "a b.txt", "first");
    LinuxTrash trash;
    const auto moved = trash.trashItem(dir / "a b.txt");
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    const auto trashRoot = tarnwick::test::TemporaryHome::current()->path() / "home/.local/share/Trash";
    ASSERT_EQ(*moved, trashRoot / "files/a b.txt");
    EXPECT_EQ(read(**moved), "first");
    const auto info = read(trashRoot / "info/a b.txt.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (dir.string() + "/a%20b.txt\nDeletionDate="))) << info;
    // The date varies but its length does not, so comparing sizes shows that one full timestamp
    // and nothing else follows Path. The date in the sample counts only for its length.
    EXPECT_EQ(info.size(), std::string("[Trash Info]\nPath=\nDeletionDate=2026-12-16T15:00:00\n").size() +
                               dir.string().size() + std::string("/a%20b.txt").size());

    // A second item of the same name does not replace the first.
    write(dir / "a b.txt", "second");
    const auto again = trash.trashItem(dir / "a b.txt");
    ASSERT_TRUE(again.ok());
    EXPECT_NE(*again, *moved);
    EXPECT_EQ(read(**again), "second");
    EXPECT_EQ(read(**moved), "first");
    struct stat st {};
    ::stat((trashRoot / "files").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(LinuxTrash, LeavesTheModeOfTheUsersOwnFolders) {
    const auto dir = scratch();
    const auto dataHome = tarnwick::test::TemporaryHome::current()->path() / "home/.local/share";
    fs::create_directories(dataHome);
    // Set to a known mode first, so that tightening it to the trash's own 0700 would show.
    fs::permissions(dataHome, fs::perms(0755));
    write(dir / "kept mode", "x");
    LinuxTrash trash;
    ASSERT_TRUE(trash.trashItem(dir / "kept mode").ok());
    EXPECT_EQ(fs::status(dataHome).permissions(), fs::perms(0755));
    struct stat st {};
    ::stat((dataHome / "Trash").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(LinuxTrash, UsesTheTrashAtTheTopOfAnotherVolume) {
    struct stat shm {}, home {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(scratch().c_str(), &home) != 0 || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "No second file system: /dev/shm is absent or on the same device.";
    std::string templ = "/dev/shm/tarnwick-trash-XXXXXX";
    ASSERT_TRUE(::mkdtemp(templ.data()));
    const fs::path folder = templ;
    const std::string uid = std::to_string(::getuid());
    const fs::path volumeTrash = fs::path("/dev/shm") / (".Trash-" + uid);
    // /dev/shm is shared with the rest of the machine: remember whether the trash was there
    // before, so that the end of the test removes it only if it was made here.
    const bool existed = fs::exists(volumeTrash);
    write(folder / "item", "on shm");
    LinuxTrash trash;
    const auto moved = trash.trashItem(folder / "item");
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_EQ(moved->value().parent_path(), volumeTrash / "files");
    const auto infoFile = volumeTrash / "info" / (moved->value().filename().string() + ".trashinfo");
    // On another volume the stored path is relative to the volume's top:
    // tarnwick-trash-abc123/item, without /dev/shm.
    EXPECT_NE(read(infoFile).find("Path=" + folder.filename().string() + "/item\n"), std::string::npos);
    std::error_code ec;
    fs::remove(**moved, ec);
    fs::remove(infoFile, ec);
    fs::remove_all(folder, ec);
    if (!existed) fs::remove_all(volumeTrash, ec);
}

TEST(LinuxBookmarks, FollowARenameAndReportAMissingItem) {
    const auto dir = scratch();
    write(dir / "old.txt", "x");
    LinuxBookmarks bookmarks;
    const auto data = bookmarks.create(dir / "old.txt", Bookmarks::Creation::plain);
    ASSERT_TRUE(data.ok());
    // A rename keeps the inode, which lets the bookmark find the item under its new name.
    fs::rename(dir / "old.txt", dir / "new.txt");
    EXPECT_EQ(*bookmarks.resolve(*data), dir / "new.txt");
    fs::remove(dir / "new.txt");
    EXPECT_EQ(bookmarks.resolve(*data).error().code, ENOENT);
    EXPECT_FALSE(bookmarks.resolve(Bytes { 1, 2, 3 }).ok());
    EXPECT_FALSE(bookmarks.resolve({}).ok());
}

TEST(LinuxBookmarks, KeepAnyPathBytes) {
    // The byte 0xff never occurs in UTF-8, and JSON text has to be UTF-8, so this path cannot be
    // stored as a plain string. The space after it also ends the hex escape.
    const auto dir = scratch() / "bad\xff dir";
    fs::create_directories(dir);
    write(dir / "-n\nline", "x");
    LinuxBookmarks bookmarks;
    const auto data = bookmarks.create(dir / "-n\nline", Bookmarks::Creation::plain);
    ASSERT_TRUE(data.ok()) << data.error().message;
    EXPECT_EQ(*bookmarks.resolve(*data), dir / "-n\nline");
}

// A damaged tray must read as unreadable bookmarks, never as an arbitrary identity.
TEST(LinuxBookmarks, RefuseIdentityNumbersOfTheWrongKindOrRange) {
    const std::string head = "tarnwick-bookmark-1\n{\"path\":\"/tmp/x\",\"bookmarkFile\":false,";
    // One number is wrong in each case: 1e20 and 18446744073709551616, which is 2^64, are above
    // the 64-bit range, and 1e300 is far too large for seconds; the others are a fraction, a
    // negative and a string. A plain conversion could turn some of them into a different,
    // valid-looking number.
    for (const std::string numbers : { "\"device\":1e20,\"inode\":1,\"birthSeconds\":0,\"birthNanoseconds\":0",
                                       "\"device\":1,\"inode\":1.5,\"birthSeconds\":0,\"birthNanoseconds\":0",
                                       "\"device\":1,\"inode\":1,\"birthSeconds\":1e300,\"birthNanoseconds\":0",
                                       "\"device\":-1,\"inode\":1,\"birthSeconds\":0,\"birthNanoseconds\":0",
                                       "\"device\":\"1\",\"inode\":1,\"birthSeconds\":0,\"birthNanoseconds\":0",
                                       "\"device\":1,\"inode\":18446744073709551616,\"birthSeconds\":0,\"birthNanoseconds\":0" }) {
        const std::string text = head + numbers + "}";
        const auto resolved = LinuxBookmarks().resolve(Bytes(text.begin(), text.end()));
        ASSERT_FALSE(resolved.ok()) << numbers;
        EXPECT_EQ(resolved.error().message, "The bookmark data could not be read.") << numbers;
    }
}

TEST(LinuxBookmarks, AliasFilesHoldABookmarkAndResolveToTheirTarget) {
    const auto dir = scratch();
    write(dir / "target.txt", "target");
    LinuxBookmarks bookmarks;
    const auto bookmark = bookmarks.create(dir / "target.txt", Bookmarks::Creation::suitableForBookmarkFile);
    ASSERT_TRUE(bookmark.ok());
    ASSERT_TRUE(bookmarks.writeAliasFile(dir / "alias", *bookmark).ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "alias").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(*bookmarks.aliasFileBookmark(dir / "alias"), *bookmark);
    EXPECT_EQ(*bookmarks.resolveAliasFile(dir / "alias"), dir / "target.txt");

    // Anything else is itself: a plain file, a folder, a link to the alias; and holds no alias bookmark.
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "alias", dir / "link");
    for (const auto& other : { dir / "target.txt", dir / "folder", dir / "link" }) {
        EXPECT_EQ(*bookmarks.resolveAliasFile(other), other) << other;
        const auto held = bookmarks.aliasFileBookmark(other);
        ASSERT_FALSE(held.ok()) << other;
        EXPECT_EQ(held.error().code, EINVAL) << other;
    }
    EXPECT_FALSE(bookmarks.writeAliasFile(dir / "empty", {}).ok());
    EXPECT_EQ(bookmarks.resolveAliasFile(dir / "missing").error().code, ENOENT);
}

TEST(LinuxVolumes, MountEntriesNameTheSourceOfEveryKindOfVolume) {
    // The key is the third field, major:minor. Between the mount options and the lone dash stand
    // zero or more tags, so type, source and options have to be counted from the dash: the sample
    // has lines with none, one and two tags.
    const auto entries = LinuxVolumes::parseMountInfo(
        "29 1 0:31 /home /home rw,relatime shared:1 - btrfs /dev/sdb2 rw,subvol=/home\n"
        "30 1 0:45 / /var/lib/x rw - overlay overlay rw,lowerdir=/l1:/l\\0542,upperdir=/u\\040x,workdir=/w\n"
        "31 1 0:52 / /mnt/share rw shared:7 master:2 - nfs4 server:/export/My\\040Files rw\n"
        "garbage line\n"
        "32 1 8:1 / / rw - ext4 /dev/sda1 rw");
    // The garbage line is skipped without losing the one after it, and the last entry counts
    // although no newline ends it.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.at(makedev(0, 31)).source, "/dev/sdb2");
    EXPECT_EQ(entries.at(makedev(0, 31)).fileSystemType, "btrfs");
    EXPECT_EQ(entries.at(makedev(0, 45)).fileSystemType, "overlay");
    EXPECT_EQ(entries.at(makedev(0, 45)).upperFolder, "/u x");
    // Special characters are written as a backslash and three octal digits. The text /l\0542 is
    // therefore /l, a comma (054) and the digit 2. The options must be split at commas before this
    // decoding, or lowerdir would end at /l.
    EXPECT_EQ(entries.at(makedev(0, 45)).lowerFolders, "/l1:/l,2");
    EXPECT_EQ(entries.at(makedev(0, 31)).upperFolder, "");
    EXPECT_EQ(entries.at(makedev(0, 52)).source, "server:/export/My Files");
    EXPECT_EQ(entries.at(makedev(8, 1)).source, "/dev/sda1");
}

TEST(LinuxVolumes, VolumeFoldersAndUUIDsAreConsistent) {
    LinuxVolumes volumes;
    // The folder is read from the shape of the path: two levels below /media and /run/media, where
    // the first is the user, and one level below /mnt.
    EXPECT_EQ(volumes.removableVolumeFolder("/media/user/Backup/a/b"), fs::path("/media/user/Backup"));
    EXPECT_EQ(volumes.removableVolumeFolder("/run/media/user/Stick/x"), fs::path("/run/media/user/Stick"));
    EXPECT_EQ(volumes.removableVolumeFolder("/mnt/Disk/x"), fs::path("/mnt/Disk"));
    EXPECT_EQ(volumes.removableVolumeFolder("/home/user/x"), std::nullopt);
    EXPECT_FALSE(volumes.isMounted("/mnt/tarnwick-surely-absent"));
    const auto dir = scratch();
    write(dir / "f", "");
    EXPECT_EQ(volumes.volumeUUID(dir), volumes.volumeUUID(dir / "f"));
}

// In a mount namespace of a child's own: an overlay mounted after the first look-up is known by its upper
// folder, and one mounted in its place, which often gets the same device number, by its own. The child's
// exit code says what happened; 77 when this machine lets it make no namespace or overlay.
// For a forked child: false when this machine lets it make no mount namespace of its own.
bool enterPrivateMountNamespace() {
    // A privileged process gets a mount namespace directly. Otherwise a user namespace is made
    // along with it, which gives the child the right to mount inside.
    if (::unshare(CLONE_NEWNS) != 0) {
        // Read before unshare(): in a new user namespace without a map both calls return the
        // overflow id.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // Without privilege the kernel refuses a gid_map until setgroups is denied, so this write
        // comes before it. Each map is a single line such as "1000 1000 1": inside id, outside id,
        // count.
        write("/proc/self/setgroups", "deny");
        write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    // Nothing mounted here reaches the machine's own table.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The exit code tells the parent where it ended: 77 for no namespace or overlay, 1 or 3 for a
// wrong identifier of the first or second overlay, 10 for right answers under a new device number,
// 0 for right answers under the same one.
int overlayLookUpsInAPrivateNamespace(const fs::path& dir) {
    if (!enterPrivateMountNamespace()) return 77;
    LinuxVolumes volumes;
    // The first look-up reads the table as it was.
    volumes.volumeUUID(dir / "m");
    // An overlay needs its upper and work folders on one file system, and each upper has its own
    // work folder here. The second attempt adds userxattr, which makes overlay keep its attributes
    // under user. instead of trusted., which a process privileged only in its user namespace
    // cannot write.
    auto mountOverlay = [&](const std::string& upper) {
        const std::string options = "lowerdir=" + (dir / "lower").string() + ",upperdir=" + (dir / upper).string() +
                                    ",workdir=" + (dir / ("work-" + upper)).string();
        return ::mount("overlay", (dir / "m").c_str(), "overlay", 0, options.c_str()) == 0 ||
               ::mount("overlay", (dir / "m").c_str(), "overlay", 0, (options + ",userxattr").c_str()) == 0;
    };
    if (!mountOverlay("upper1")) return 77;
    // Taken while the first overlay is mounted; after umount() the path shows the plain folder's
    // device again.
    struct stat first {};
    ::stat((dir / "m").c_str(), &first);
    if (volumes.volumeUUID(dir / "m") != "overlay:" + (dir / "upper1").string()) return 1;
    ::umount((dir / "m").c_str());
    if (!mountOverlay("upper2")) return 77;
    if (volumes.volumeUUID(dir / "m") != "overlay:" + (dir / "upper2").string()) return 3;
    struct stat second {};
    ::stat((dir / "m").c_str(), &second);
    return second.st_dev == first.st_dev ? 0 : 10;
}

TEST(LinuxVolumes, OverlaysAreKnownByTheirUpperFolderAndMountsChangingDropTheCache) {
    const auto dir = scratch();
    for (const char* d : { "lower", "upper1", "upper2", "work-upper1", "work-upper2", "m" }) fs::create_directories(dir / d);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit() ends the child here without running exit handlers or flushing buffers copied from
    // the parent, and keeps it from going on to the other tests.
    if (pid == 0) ::_exit(overlayLookUpsInAPrivateNamespace(dir));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == 77) GTEST_SKIP() << "this machine lets a test mount no overlay in a namespace of its own";
    // 10: the second overlay had a new device number, so only the table's re-read was shown, not the cache drop.
    EXPECT_TRUE(code == 0 || code == 10) << "the child stopped at check " << code;
    if (code == 10) std::cerr << "the second overlay got another device number\n";
}

TEST(LinuxFileCoordination, CancelledCoordinationDoesNotRunItsAccessor) {
    LinuxFileCoordination coordination;
    const auto first = coordination.makeCoordinator();
    const auto second = coordination.makeCoordinator();
    bool inner = false;
    // The outer call holds /x/a and /y/b while its accessor runs. The inner one asks on the same
    // thread for /x/a/inside, which lies in a held item; uncancelled, it would wait for a release
    // that cannot come before it returns.
    const auto outer = coordination.coordinate(*first, "/x/a", FileCoordination::Access::writingForMoving, "/y/b",
                                               FileCoordination::Access::writingForReplacing,
                                               [&](const fs::path&, const fs::path&, FileCoordinator&) {
                                                   // The same item is held; a cancelled waiter gives up at once.
                                                   second->cancel();
                                                   const auto s = coordination.coordinate(
                                                       *second, "/x/a/inside", FileCoordination::Access::reading,
                                                       "/z", FileCoordination::Access::reading,
                                                       [&](const fs::path&, const fs::path&, FileCoordinator&) {
                                                           inner = true;
                                                       });
                                                   EXPECT_FALSE(s.ok());
                                               });
    EXPECT_TRUE(outer.ok());
    EXPECT_FALSE(inner);
}

}
}

namespace tarnwick::platform {
namespace {

TEST(LinuxBookmarks, SayWhenTheItemWasFoundElsewhere) {
    const auto dir = scratch();
    write(dir / "old.txt", "x");
    LinuxBookmarks bookmarks;
    const auto data = bookmarks.create(dir / "old.txt", Bookmarks::Creation::plain);
    // Starts on the opposite value, so resolve() has to write false for the check to pass.
    bool stale = true;
    EXPECT_EQ(*bookmarks.resolve(*data, &stale), dir / "old.txt");
    EXPECT_FALSE(stale);
    fs::rename(dir / "old.txt", dir / "new.txt");
    EXPECT_EQ(*bookmarks.resolve(*data, &stale), dir / "new.txt");
    EXPECT_TRUE(stale);
}

// The identity is real.txt's; the NUL would cut the stored path back to it at every system call.
TEST(LinuxBookmarks, RefuseAPathWithAnEmbeddedNul) {
    const auto dir = scratch();
    write(dir / "real.txt", "x");
    const auto data = LinuxBookmarks().create(dir / "real.txt", Bookmarks::Creation::plain);
    ASSERT_TRUE(data.ok());
    std::string text(data->begin(), data->end());
    // The closing quote is part of the search text, so the match is the end of the JSON string and
    // not some earlier place in the path.
    const std::string name = "real.txt\"";
    const auto at = text.find(name);
    ASSERT_NE(at, std::string::npos) << text;
    // The doubled backslash puts the JSON escape for a NUL into the text as six characters, so the
    // NUL appears only once the JSON is read, and a check of the raw bytes would miss it.
    text.replace(at, name.size(), "real.txt\\u0000.bak\"");
    const auto resolved = LinuxBookmarks().resolve(Bytes(text.begin(), text.end()));
    ASSERT_FALSE(resolved.ok()) << resolved->native().size();
    EXPECT_EQ(resolved.error().message, "The bookmark data could not be read.");
}

TEST(LinuxTrash, KnowsWhatLiesInsideATrash) {
    LinuxTrash trash;
    // No item below is created, so the answers rest on the paths alone. What lies under files is
    // in the trash, nested items too; files itself and the info folder are not.
    const fs::path home = Paths::applicationSupport() / "Trash/files";
    const std::string uid = std::to_string(::getuid());
    EXPECT_TRUE(trash.isInTrash(home / "a.txt"));
    EXPECT_TRUE(trash.isInTrash(home / "folder/inner"));
    EXPECT_FALSE(trash.isInTrash(home));
    EXPECT_FALSE(trash.isInTrash(Paths::applicationSupport() / "Trash/info/a.trashinfo"));
    // A volume can hold .Trash-uid or .Trash/uid; the second form counts only with the current
    // user's id.
    EXPECT_TRUE(trash.isInTrash("/media/disk/.Trash-" + uid + "/files/a"));
    EXPECT_TRUE(trash.isInTrash("/media/disk/.Trash/" + uid + "/files/a"));
    EXPECT_FALSE(trash.isInTrash("/media/disk/.Trash/other/files/a"));
    EXPECT_FALSE(trash.isInTrash("/home/someone/Documents/a"));
}

}
}

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxFolderWatch.hpp"

namespace tarnwick::platform {
namespace {

TEST(LinuxFolderWatch, ReportsChangesInsideAndTheFolderGoingAway) {
    VirtualRunLoop loop;
    const auto dir = scratch();
    fs::create_directories(dir / "Watched");
    write(dir / "plain.txt", "x");
    LinuxFolderWatch watcher;
    EXPECT_FALSE(watcher.watch(dir / "missing", [](unsigned) {}));
    EXPECT_FALSE(watcher.watch(dir / "plain.txt", [](unsigned) {})) << "only folders are watched";

    unsigned seen = 0;
    // Events are bits and may come over several calls, so they are gathered until the awaited one
    // is set.
    auto watch = watcher.watch(dir / "Watched", [&](unsigned events) { seen |= events; });
    ASSERT_TRUE(watch);
    write(dir / "Watched/new.txt", "y");
    ASSERT_TRUE(loop.runUntil([&] { return seen & FolderWatch::write; }, 5));
    seen = 0;
    fs::rename(dir / "Watched", dir / "Moved");
    ASSERT_TRUE(loop.runUntil([&] { return seen & FolderWatch::rename; }, 5));

    seen = 0;
    auto again = watcher.watch(dir / "Moved", [&](unsigned events) { seen |= events; });
    ASSERT_TRUE(again);
    // Both watches write to seen. With the first one cancelled, the removal can be reported only
    // by the second, which was made under the new name.
    watch->cancel();
    fs::remove_all(dir / "Moved");
    ASSERT_TRUE(loop.runUntil([&] { return seen & FolderWatch::remove; }, 5));
    again->cancel();
    seen = 0;
    fs::create_directories(dir / "Moved");
    // The condition never holds, so the loop runs its full 0.1 seconds and gives a late event time
    // to arrive.
    loop.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(seen, 0u) << "a cancelled watch says nothing more";
}

// In a forked child: the exit code says what happened, 77 when no volume could be mounted.
int unmountSeenInAPrivateNamespace(const fs::path& volume) {
    // The order matters: the mount is tried only once the namespace is private, so the machine's
    // own mounts stay as they are.
    if (!enterPrivateMountNamespace() || ::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=1m") != 0) return 77;
    VirtualRunLoop loop;
    LinuxFolderWatch watcher;
    unsigned seen = 0;
    auto watch = watcher.watch(volume, [&](unsigned events) { seen |= events; });
    if (!watch) return 2;
    // An open descriptor in the volume would make umount() fail as busy, so code 3 can also mean
    // that the watch holds the folder open.
    if (::umount(volume.c_str()) != 0) return 3;
    return loop.runUntil([&] { return seen & FolderWatch::remove; }, 10) ? 0 : 1;
}

TEST(LinuxFolderWatch, AVolumeUnmountedUnderTheWatchIsReportedAsTheFolderGoingAway) {
    const auto volume = scratch() / "Volume";
    fs::create_directories(volume);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(unmountSeenInAPrivateNamespace(volume));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine lets a test mount no volume in a namespace of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the unmount was not reported; otherwise the child stopped at that check";
}

}
}
