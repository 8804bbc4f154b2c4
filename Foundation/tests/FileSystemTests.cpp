/*
 * Exercises the path and file helpers on real files below Paths::home(). The tests use fixed names
 * there, such as doc.json and x.lock, so they rely on a home folder that doesn't already hold
 * them. Most set up their files with writeAtomically and assert that it worked before going on to
 * the call under test. Calls answer with a result that has ok() and, on failure, an error whose
 * code is compared with an errno constant.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Foundation/FileSystem.hpp"
#include "Tests/Support/FileModes.hpp"
#include "Foundation/Paths.hpp"

using tarnwick::test::modeOf;

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {
}

TEST(Paths, FollowTheXdgVariables) {
    const fs::path home = Paths::home();
    // The expected folders equal the XDG defaults below home. The application's folder is spelled
    // Tarnwick under .local but tarnwick under .config, which are different names on a
    // case-sensitive file system.
    EXPECT_EQ(Paths::applicationSupport(), home / ".local/share");
    EXPECT_EQ(Paths::logs(), home / ".local/state/Tarnwick/Logs");
    EXPECT_EQ(Paths::userDefaults("com.tarnwick.Tarnwick"), home / ".config/tarnwick/com.tarnwick.Tarnwick.plist");
    EXPECT_EQ(Paths::appGroup("group.x"), home / ".local/share/Tarnwick/Groups/group.x");
}

TEST(FileSystem, AtomicWriteCreatesPrivateFolderAndFile) {
    const fs::path doc = Paths::configHome() / "tarnwick/sub/doc.plist";
    ASSERT_TRUE(files::writeAtomically(doc, std::string("hello")));
    EXPECT_EQ(modeOf(doc), 0600u);
    EXPECT_EQ(modeOf(doc.parent_path()), 0700u);
    EXPECT_EQ(stringOf(*files::readFile(doc)), "hello");
    // The second write meets an existing file and must replace its content, not append to it or
    // refuse.
    ASSERT_TRUE(files::writeAtomically(doc, std::string("again")));
    EXPECT_EQ(stringOf(*files::readFile(doc)), "again");
    // One entry in the folder shows that neither write left a temporary file beside doc.plist.
    EXPECT_EQ(std::distance(fs::directory_iterator(doc.parent_path()), fs::directory_iterator {}), 1);
}

TEST(FileSystem, ReadRefusesOversizedFiles) {
    const fs::path doc = Paths::home() / "big";
    ASSERT_TRUE(files::writeAtomically(doc, std::string(100, 'x')));
    // The limit is inclusive: a file of 100 bytes is refused at 99 and read at 100.
    EXPECT_FALSE(files::readFile(doc, 99).ok());
    EXPECT_TRUE(files::readFile(doc, 100).ok());
}

TEST(FileSystem, KeepAsideMovesTheBytesToADatedNameNeverOverwriting) {
    const fs::path doc = Paths::home() / "doc.json";
    ASSERT_TRUE(files::writeAtomically(doc, std::string("one")));
    auto first = files::keepAside(doc);
    ASSERT_TRUE(first.ok());
    // keepAside moved doc.json away, so it's written again under the same name. The two calls
    // follow each other closely, so a date alone might not tell their targets apart.
    ASSERT_TRUE(files::writeAtomically(doc, std::string("two")));
    auto second = files::keepAside(doc);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(*first, *second);
    EXPECT_EQ(stringOf(*files::readFile(*first)), "one");
    EXPECT_EQ(stringOf(*files::readFile(*second)), "two");
    EXPECT_NE(first->filename().string().find("doc.json.unreadable-"), std::string::npos);
    EXPECT_FALSE(fs::exists(doc));
}

TEST(FileSystem, ExclusiveRenameNeverReplaces) {
    const fs::path a = Paths::home() / "a", b = Paths::home() / "b";
    ASSERT_TRUE(files::writeAtomically(a, std::string("a")));
    ASSERT_TRUE(files::writeAtomically(b, std::string("b")));
    auto s = files::exclusiveRename(a, b);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, EEXIST);
    EXPECT_EQ(stringOf(*files::readFile(b)), "b");
    // With b gone the name is free. The rename can only succeed now if the refused call left a in
    // its place.
    fs::remove(b);
    EXPECT_TRUE(files::exclusiveRename(a, b).ok());
}

TEST(FileSystem, UserExtendedAttributesRoundTrip) {
    const fs::path f = Paths::home() / "x";
    ASSERT_TRUE(files::writeAtomically(f, std::string("x")));
    auto set = files::setXattr(f, "user.tarnwick.test", bytesOf("value"));
    // Support depends on the file system that holds the home folder, so ENOTSUP skips the test,
    // while every other failure reaches the assertion below.
    if (!set && set.error().code == ENOTSUP) GTEST_SKIP() << "no user extended attributes on this file system";
    ASSERT_TRUE(set);
    EXPECT_EQ(stringOf(*files::getXattr(f, "user.tarnwick.test")), "value");
    auto names = files::listXattrs(f);
    ASSERT_TRUE(names.ok());
    EXPECT_NE(std::find(names->begin(), names->end(), "user.tarnwick.test"), names->end());
    EXPECT_TRUE(files::removeXattr(f, "user.tarnwick.test"));
    EXPECT_EQ(files::getXattr(f, "user.tarnwick.test").error().code, ENODATA);
}

TEST(FileSystem, ASecondExclusiveLockTimesOutWithWouldBlock) {
    const fs::path lock = Paths::home() / "x.lock";
    auto first = files::FileLock::acquire(lock, files::FileLock::Kind::exclusive, 0);
    ASSERT_TRUE(first.ok());
    // The first lock is still held, by this same process, so the lock has to conflict within a
    // process and not only between two.
    auto second = files::FileLock::acquire(lock, files::FileLock::Kind::exclusive, 0.02);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().code, EWOULDBLOCK);
    first->release();
    EXPECT_TRUE(files::FileLock::acquire(lock, files::FileLock::Kind::exclusive, 0).ok());
    EXPECT_EQ(modeOf(lock), 0600u);
}

TEST(Paths, EnsurePrivateDirectoryRefusesASymbolicLink) {
    const fs::path target = Paths::home() / "elsewhere", link = Paths::home() / "link";
    // The target is a real directory, so the refusal below is due to the link itself and not to a
    // dangling path.
    fs::create_directories(target);
    fs::create_directory_symlink(target, link);
    EXPECT_FALSE(Paths::ensurePrivateDirectory(link).ok());
    EXPECT_TRUE(Paths::ensurePrivateDirectory(Paths::home() / "new/deeper").ok());
    EXPECT_EQ(modeOf(Paths::home() / "new/deeper"), 0700u);
}
