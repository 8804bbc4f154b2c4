#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "Platform/LinuxBookmarks.hpp"
#include "Platform/LinuxFileCoordination.hpp"
#include "Platform/LinuxTrash.hpp"
#include "Platform/LinuxVolumes.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick::platform {
namespace {

namespace fs = std::filesystem;

fs::path scratch() {
    const auto p = test::TemporaryHome::current()->path() / "scratch";
    fs::create_directories(p);
    return p;
}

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
    const auto trashRoot = test::TemporaryHome::current()->path() / "home/.local/share/Trash";
    ASSERT_EQ(*moved, trashRoot / "files/a b.txt");
    EXPECT_EQ(read(**moved), "first");
    const auto info = read(trashRoot / "info/a b.txt.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (dir.string() + "/a%20b.txt\nDeletionDate="))) << info;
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
    const auto dataHome = test::TemporaryHome::current()->path() / "home/.local/share";
    fs::create_directories(dataHome);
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
    const bool existed = fs::exists(volumeTrash);
    write(folder / "item", "on shm");
    LinuxTrash trash;
    const auto moved = trash.trashItem(folder / "item");
    ASSERT_TRUE(moved.ok()) << moved.error().message;
    EXPECT_EQ(moved->value().parent_path(), volumeTrash / "files");
    const auto infoFile = volumeTrash / "info" / (moved->value().filename().string() + ".trashinfo");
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
    fs::rename(dir / "old.txt", dir / "new.txt");
    EXPECT_EQ(*bookmarks.resolve(*data), dir / "new.txt");
    fs::remove(dir / "new.txt");
    EXPECT_EQ(bookmarks.resolve(*data).error().code, ENOENT);
    EXPECT_FALSE(bookmarks.resolve(Bytes { 1, 2, 3 }).ok());
    EXPECT_FALSE(bookmarks.resolve({}).ok());
}

TEST(LinuxBookmarks, KeepAnyPathBytes) {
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

TEST(LinuxVolumes, MountEntriesNameTheSourceOfEveryKindOfVolume) {
    const auto entries = LinuxVolumes::parseMountInfo(
        "29 1 0:31 /home /home rw,relatime shared:1 - btrfs /dev/sdb2 rw,subvol=/home\n"
        "30 1 0:45 / /var/lib/x rw - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
        "31 1 0:52 / /mnt/share rw shared:7 master:2 - nfs4 server:/export/My\\040Files rw\n"
        "garbage line\n"
        "32 1 8:1 / / rw - ext4 /dev/sda1 rw");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.at(makedev(0, 31)).source, "/dev/sdb2");
    EXPECT_EQ(entries.at(makedev(0, 31)).fileSystemType, "btrfs");
    EXPECT_EQ(entries.at(makedev(0, 45)).fileSystemType, "overlay");
    EXPECT_EQ(entries.at(makedev(0, 52)).source, "server:/export/My Files");
    EXPECT_EQ(entries.at(makedev(8, 1)).source, "/dev/sda1");
}

TEST(LinuxVolumes, VolumeFoldersAndUUIDsAreConsistent) {
    LinuxVolumes volumes;
    EXPECT_EQ(volumes.removableVolumeFolder("/media/user/Backup/a/b"), fs::path("/media/user/Backup"));
    EXPECT_EQ(volumes.removableVolumeFolder("/run/media/user/Stick/x"), fs::path("/run/media/user/Stick"));
    EXPECT_EQ(volumes.removableVolumeFolder("/mnt/Disk/x"), fs::path("/mnt/Disk"));
    EXPECT_EQ(volumes.removableVolumeFolder("/home/user/x"), std::nullopt);
    EXPECT_FALSE(volumes.isMounted("/mnt/tarnwick-surely-absent"));
    const auto dir = scratch();
    write(dir / "f", "");
    EXPECT_EQ(volumes.volumeUUID(dir), volumes.volumeUUID(dir / "f"));
}

TEST(LinuxFileCoordination, CancelledCoordinationDoesNotRunItsAccessor) {
    LinuxFileCoordination coordination;
    const auto first = coordination.makeCoordinator();
    const auto second = coordination.makeCoordinator();
    bool inner = false;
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
