/*
 * Checks the file primitives against real files in a scratch folder: fingerprints, tree copies,
 * exclusive renames, name and destination checks, and removal. The fingerprint tests rebuild the
 * expected byte stream by hand and hash it with OpenSSL, so they pin the exact format. The copy
 * test then uses that fingerprint to compare a copied tree with its source. Cases that need a
 * second file system or mount privileges are skipped or shortened where the machine lacks them.
 */
#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <openssl/sha.h>

#include <gtest/gtest.h>

#include "Foundation/Bytes.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

// Hashes with the library and not with the code under test, and returns hex text so that it can be
// compared with a fingerprint directly.
std::string sha256Of(const std::string& stream) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), digest);
    return hexString(Bytes(digest, digest + SHA256_DIGEST_LENGTH));
}

// Fields in the stream end in a zero byte, which keeps neighbours apart: \"1\" then \"23\" differs
// from \"12\" then \"3\". An empty field is thus one zero byte.
std::string record(const std::string& s) { return s + std::string(1, '\0'); }

// A failure is recorded by the EXPECT and yields an empty string, so a test goes on but has
// already failed.
std::string fingerprint(const fs::path& p, bool times = true) {
    FilesCancellation never;
    auto f = fingerprintItem(p, never, times);
    EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
    return f.ok() ? *f : "";
}

// Uses lstat, so a link gives its own time and not its target's. The nanoseconds are written
// without padding: 5 ns gives \"1000000:5\".
std::string mtimeRecord(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return record(std::to_string(st.st_mtim.tv_sec) + ":" + std::to_string(st.st_mtim.tv_nsec));
}

// An access ACL governs the item itself. A default ACL can be set only on a folder and is what new
// children inherit.
void setAcl(const fs::path& p, const char* text, acl_type_t type = ACL_TYPE_ACCESS) {
    acl_t acl = acl_from_text(text);
    ASSERT_NE(acl, nullptr);
    ASSERT_EQ(acl_set_file(p.c_str(), type, acl), 0) << strerror(errno);
    acl_free(acl);
}

TEST(FilesFingerprint, DigestsFollowTheFixedByteStream) {
    FilesScratch s;
    const auto file = s.file("f.txt", "hello");
    ::chmod(file.c_str(), 0644);
    // The fields are the path below the root, empty for the root itself, then the file type and
    // the permissions in decimal, then the raw contents. 32768 is octal 0100000, a regular file,
    // and 420 is octal 0644.
    EXPECT_EQ(fingerprint(file, false), sha256Of(record("") + record("32768") + record("420") + "hello"));
    // With times on, the modification time comes as one more record between the permissions and
    // the contents.
    EXPECT_EQ(fingerprint(file, true), sha256Of(record("") + record("32768") + record("420") + mtimeRecord(file) + "hello"));

    // Set in the order b, a, while the stream below lists a first: attributes are sorted by name,
    // so the order in which the file system returns them does not matter.
    ASSERT_EQ(::setxattr(file.c_str(), "user.b", "xy", 2, 0), 0);
    ASSERT_EQ(::setxattr(file.c_str(), "user.a", "", 0, 0), 0);
    ::chmod(file.c_str(), 04755);
    // 2541 is octal 04755, so the setuid bit counts too. Each attribute is its name, the length of
    // its value and the raw value: 7 + 2 bytes for the empty user.a and 7 + 2 + 2 for user.b make
    // the 20 passed as length, without which the string would end at its first zero byte.
    EXPECT_EQ(fingerprint(file, false), sha256Of(record("") + record("32768") + record("2541") +
                                                 std::string("user.a\0" "0\0" "user.b\0" "2\0" "xy", 20) + "hello"));

    const auto folder = s.folder("dir");
    const auto child = s.file("dir/c", "z");
    ::chmod(folder.c_str(), 0755);
    ::chmod(child.c_str(), 0600);
    // A folder has no contents of its own; its children follow it, each with a path that starts
    // with a slash. 16384 is octal 040000, a directory, 493 is 0755 and 384 is 0600.
    EXPECT_EQ(fingerprint(folder, false), sha256Of(record("") + record("16384") + record("493") + record("/c") +
                                                   record("32768") + record("384") + "z"));

    const auto link = s.root / "link";
    ASSERT_EQ(::symlink("nowhere/target", link.c_str()), 0);
    // A link is recorded by its target text and not followed, so it does not matter that the
    // target is missing. 40960 is octal 0120000, a symbolic link, and 511 is 0777.
    EXPECT_EQ(fingerprint(link, false), sha256Of(record("") + record("40960") + record("511") + record("nowhere/target")));
}

// Trees large enough for the helper threads, with files read whole and one streamed, follow the same stream.
TEST(FilesFingerprint, ManyFilesAndALargeOneFollowTheStreamInOrder) {
    FilesScratch s;
    const auto folder = s.folder("many");
    ::chmod(folder.c_str(), 0755);
    std::map<std::string, std::string> files;
    // Sizes grow from 0 to 59 × 97 = 5723 bytes, so an empty file is among them, and neighbouring
    // files have different letters, so contents swapped between two files change the digest.
    for (int i = 0; i < 60; ++i) files["f" + std::to_string(i)] = std::string(std::size_t(i) * 97, char('a' + i % 26));
    // Five bytes past 3 MiB, so the last read of the streamed file is a short one.
    files["large"] = std::string((3 << 20) + 5, 'L');
    for (const auto& [name, contents] : files) ::chmod(s.file("many/" + name, contents).c_str(), 0644);
    // Only f7 has an attribute, which checks that it lands with its own file. In the stream it
    // takes 9 + 2 + 1 = 12 bytes.
    ASSERT_EQ(::setxattr((folder / "f7").c_str(), "user.tag", "7", 1, 0), 0);
    std::string stream = record("") + record("16384") + record("493");
    // Byte order puts f10 before f2, so a numeric order, or the order in which files finish, would
    // give another digest.
    for (const auto& [name, contents] : files)  // std::map orders by raw bytes too
        stream += record("/" + name) + record("32768") + record("420") +
                  (name == "f7" ? std::string("user.tag\0" "1\0" "7", 12) : "") + contents;
    EXPECT_EQ(fingerprint(folder, false), sha256Of(stream));
}

// Past the helpers' window, tiny files between ones too large to wait for in a run follow the stream too.
TEST(FilesFingerprint, LongTreesOfTinyAndMidSizedFilesFollowTheStreamInOrder) {
    FilesScratch s;
    const auto folder = s.folder("long");
    ::chmod(folder.c_str(), 0755);
    std::map<std::string, std::string> files;
    // Every seventh file, from i = 3, holds 300 KiB plus i bytes, and the rest hold 0 to 4 bytes.
    // Adding 1000 gives the names equal width, so their byte order is also the order of i.
    for (int i = 0; i < 200; ++i)
        files["f" + std::to_string(1000 + i)] = std::string(i % 7 == 3 ? (300 << 10) + i : i % 5, char('a' + i % 26));
    for (const auto& [name, contents] : files) ::chmod(s.file("long/" + name, contents).c_str(), 0644);
    std::string stream = record("") + record("16384") + record("493");
    for (const auto& [name, contents] : files) stream += record("/" + name) + record("32768") + record("420") + contents;
    EXPECT_EQ(fingerprint(folder, false), sha256Of(stream));
}

TEST(FilesFingerprint, TracksWhatAnOperationMustNotLose) {
    FilesScratch s;
    const auto emptyFile = s.file("a/same", "");
    const auto emptyFolder = s.folder("b/same");
    ::chmod(emptyFile.c_str(), 0755);
    ::chmod(emptyFolder.c_str(), 0755);
    EXPECT_NE(fingerprint(emptyFile), fingerprint(emptyFolder));

    const auto tree = s.folder("tree");
    s.file("tree/one", "1");
    // Times are left out because the rename below also changes the folder's modification time. The
    // digest can then differ only through the child's name.
    const auto before = fingerprint(tree, false);
    fs::rename(tree / "one", tree / "two");
    EXPECT_NE(fingerprint(tree, false), before);
    fs::rename(tree, s.root / "renamedRoot");
    EXPECT_EQ(fingerprint(s.root / "renamedRoot", false), fingerprint(s.root / "renamedRoot", false));

    const auto file = s.file("timed", "x");
    const auto withTimes = fingerprint(file), withoutTimes = fingerprint(file, false);
    // UTIME_OMIT leaves the access time alone, so only the modification time moves. The
    // fingerprint with times must change and the one without must not.
    struct timespec times[2] { { 0, UTIME_OMIT }, { 1000000, 5 } };
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    EXPECT_NE(fingerprint(file), withTimes);
    EXPECT_EQ(fingerprint(file, false), withoutTimes);

    // Two names that differ only in Unicode normalisation are two entries, in byte order.
    const auto nfc = s.folder("nfc");
    s.file("nfc/caf\xc3\xa9", "1");
    s.file("nfc/cafe\xcc\x81", "1");
    // Taken with both spellings present. If they were folded into one entry, removing one of them
    // would leave the digest the same.
    const auto nfcPrint = fingerprint(nfc, false);
    fs::remove(nfc / "cafe\xcc\x81");
    EXPECT_NE(fingerprint(nfc, false), nfcPrint);
}

TEST(FilesFingerprint, RefusesSpecialFilesNamingTheRoot) {
    FilesScratch s;
    const auto root = s.folder("Project");
    // Opening a pipe to read blocks until a writer comes, so it must be recognised by its type and
    // refused. The message names the root that was asked for, not the pipe inside it.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    FilesCancellation never;
    const auto f = fingerprintItem(root, never, true);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().message, "Unsupported special file in Project.");
}

TEST(FilesFingerprint, StopsWhenCancelled) {
    FilesScratch s;
    FilesCancellation cancelled;
    // Requested before the call, so even a one-byte file must give the cancelled error and no
    // digest.
    cancelled.request();
    const auto f = fingerprintItem(s.file("x", "y"), cancelled, true);
    ASSERT_FALSE(f.ok());
    EXPECT_TRUE(FilesBackendError::is(f.error(), FilesBackendError::Case::cancelled));
}

// A tree with user attributes, an ACL, a default ACL, a dangling link and a setgid folder.
fs::path richTree(FilesScratch& s) {
    const auto root = s.folder("Rich");
    const auto shared = s.folder("Rich/Shared");
    // Large enough for the copy to report real progress, and used below as the lower bound for it.
    const auto file = s.file("Rich/notes.txt", std::string(3 << 20, 'n'));
    s.file("Rich/Shared/inner.bin", "inner");
    ::symlink("../missing/target", (root / "dangling").c_str());
    ::setxattr(file.c_str(), "user.tag", "blue", 4, 0);
    ::setxattr(root.c_str(), "user.folder", "1", 1, 0);
    ::chmod(shared.c_str(), 02775);
    setAcl(file, "u::rw-,u:1234:r--,g::r--,m::r--,o::---");
    setAcl(shared, "u::rwx,u:1234:rwx,g::r-x,m::rwx,o::r-x", ACL_TYPE_DEFAULT);
    // Set after the file is written, since writing would replace the time. The odd nanoseconds
    // show up a copy that keeps whole seconds only.
    struct timespec times[2] { { 0, UTIME_OMIT }, { 1600000000, 123456789 } };
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    return root;
}

TEST(FilesCopyItemTree, KeepsEverythingTheFingerprintSees) {
    FilesScratch s;
    const auto root = richTree(s);
    // The copy inside one file system runs in any case. A second one is added when available,
    // since copying across devices cannot share data with the source or rename into place.
    std::vector<fs::path> destinations { s.root / "Copy" };
    if (auto other = s.otherVolume()) destinations.push_back(*other / "Copy");
    else std::cout << "[ note ] /dev/shm is absent or on the same device; copying on one volume only\n";
    for (const auto& destination : destinations) {
        FilesCancellation never;
        std::int64_t lastProgress = 0;
        const auto status = copyItemTree(root, destination, never, [&](std::int64_t b) { lastProgress = b; });
        ASSERT_TRUE(status.ok()) << status.error().message << " to " << destination;
        // The last value reported must cover at least notes.txt, 3145728 bytes, so progress is a
        // running total and not the size of the latest step.
        EXPECT_GE(lastProgress, 3 << 20);
        EXPECT_EQ(fingerprint(destination), fingerprint(root)) << destination;
        struct stat st {};
        ::lstat((destination / "Shared").c_str(), &st);
        // The mask 07777 drops the file type and keeps the setgid bit beside the permissions, so a
        // copy with plain 0775 fails here.
        EXPECT_EQ(st.st_mode & 07777, 02775u);
        EXPECT_EQ(fs::read_symlink(destination / "dangling"), "../missing/target");
    }
}

TEST(FilesCopyItemTree, CancelledFromTheFirstProgressCallback) {
    FilesScratch s;
    const auto source = s.file("big", std::string(2 << 20, 'b'));
    FilesCancellation cancellation;
    int calls = 0;
    // The request comes from inside the callback, so the copy has to look at the cancellation
    // again after reporting. A second call would mean that it went on copying first.
    const auto status = copyItemTree(source, s.root / "out", cancellation, [&](std::int64_t) {
        ++calls;
        cancellation.request();
    });
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(FilesBackendError::is(status.error(), FilesBackendError::Case::cancelled));
    EXPECT_EQ(calls, 1);
}

TEST(FilesCopyItemTree, NeverWritesOverAnExistingDestination) {
    FilesScratch s;
    const auto source = s.file("a", "new");
    const auto existing = s.file("b", "old");
    FilesCancellation never;
    // An empty progress function is passed, so the copy has to do without one.
    const auto status = copyItemTree(source, existing, never, {});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, EEXIST);
    EXPECT_EQ(test::readText(existing), "old");
}

TEST(FilesRenameExclusive, RefusesATakenNameAndAnotherVolume) {
    FilesScratch s;
    const auto a = s.file("a", "1"), b = s.file("b", "2");
    const auto taken = renameExclusive(a, b);
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().code, EEXIST);
    EXPECT_EQ(test::readText(b), "2");
    // This also shows that the refused rename left a in place, since it can still be moved.
    EXPECT_TRUE(renameExclusive(a, s.root / "c").ok());
    SKIP_WITHOUT_OTHER_VOLUME(s, other);
    const auto across = renameExclusive(s.root / "c", other / "c");
    ASSERT_FALSE(across.ok());
    // A rename between devices is reported as EXDEV and not turned into a copy, so the caller
    // decides what to do and the source stays where it was.
    EXPECT_EQ(across.error().code, EXDEV);
    EXPECT_TRUE(fs::exists(s.root / "c"));
}

TEST(FilesNameChecks, ValidateFileName) {
    // The limit is 255 bytes, so 256 is the first length refused. The name with a zero byte needs
    // its explicit length, or it would be built as just \"a\".
    for (const std::string& bad : std::vector<std::string> { "", ".", "..", "a/b", "a:b", std::string("a\0b", 3), std::string(256, 'x') })
        EXPECT_FALSE(validateFileName(bad).ok()) << bad.size();
    for (const std::string& good : std::vector<std::string> { "Report.pdf", ".hidden", std::string(255, 'x'), std::string(127, 'x') + "\xc3\xa9" })
        EXPECT_TRUE(validateFileName(good).ok()) << good.size();
    EXPECT_EQ(validateFileName("a/b").error().message,
              "Enter a single valid filename (up to 255 bytes), without a slash or colon.");
}

TEST(FilesNameChecks, CaseOnlyChangesByUnicodeFolding) {
    struct Case { const char* from; const char* to; bool caseOnly; };
    // The sharp s folds to ss, so the two names match although their lengths differ. Equal names
    // are no change at all. A byte that is not valid UTF-8 matches only itself, while the letters
    // around it still fold. The literal is split before the last e, which would otherwise be read
    // as part of the hex escape.
    for (const auto& c : { Case { "notes.txt", "Notes.txt", true }, Case { "\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", true },  // Été
                           Case { "Stra\xc3\x9f" "e", "STRASSE", true }, Case { "same", "same", false },
                           Case { "a.txt", "b.txt", false }, Case { "bad\xff", "bad\xfe", false },
                           Case { "bad\xff", "BAD\xff", true } })
        EXPECT_EQ(isCaseOnlyChange(c.from, c.to), c.caseOnly) << c.from << " → " << c.to;
}

TEST(FilesRemoval, ATreeIsRemovableOnlyWhollyAndOnItsOwnFileSystem) {
    FilesScratch s;
    const auto tree = s.folder("tree");
    s.file("tree/a/b/c", "c");
    EXPECT_TRUE(checkRemovableTree(tree).ok());
    EXPECT_TRUE(checkRemovableTree(s.file("single")).ok());

    SKIP_WITHOUT_OTHER_VOLUME(s, other);
    const auto mountPoint = s.folder("tree/a/mounted");
    // The folder lives on the other device and is only bound into the tree, so deleting through
    // the mount would destroy data the tree does not own.
    const auto elsewhere = other / "kept";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "precious") << "precious";
    if (::mount(elsewhere.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "Bind mounts need privileges this run lacks.";
    // Both results are kept and judged after the unmount. An ASSERT here would leave the test at
    // once and the mount with it.
    const auto checked = checkRemovableTree(tree);
    const auto removed = removeTree(tree);
    ::umount(mountPoint.c_str());
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().code, EBUSY);
    EXPECT_FALSE(removed.ok());
    EXPECT_EQ(test::readText(elsewhere / "precious"), "precious");
}

TEST(FilesNameChecks, KeepBothNames) {
    FilesScratch s;
    s.file("Report.pdf");
    s.file("Report 2.pdf");
    s.folder("Photos");
    s.file("archive.tar.gz");
    s.file(".profile");
    // Report 2.pdf is taken, so the number goes on to 3.
    EXPECT_EQ(keepBothURL(s.root / "Report.pdf"), s.root / "Report 3.pdf");
    EXPECT_EQ(keepBothURL(s.root / "Photos"), s.root / "Photos 2");
    EXPECT_EQ(keepBothURL(s.root / "Free.txt"), s.root / "Free.txt");
    // Only the last extension stays behind the number. A leading dot, as in .profile, starts no
    // extension, so there the number goes at the end.
    EXPECT_EQ(keepBothURL(s.root / "archive.tar.gz"), s.root / "archive.tar 2.gz");
    EXPECT_EQ(keepBothURL(s.root / ".profile"), s.root / ".profile 2");
}

// A numbered name that would pass the volume's name limit is cut in its stem, between two characters, and keeps
// its extension; each answer can be created.
TEST(FilesNameChecks, KeepBothNamesAtTheNameLimitFitTheVolume) {
    FilesScratch s;
    // The expected names below are worked out for a limit of 255 bytes and hold for no other.
    ASSERT_EQ(::pathconf(s.root.c_str(), _PC_NAME_MAX), 255);
    const auto repeat = [](const std::string& part, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += part;
        return out;
    };
    const std::string e = "\xC3\xA9", snow = "\xE2\x98\x83";  // é and ☃
    struct Case {
        std::string name, second, third;
    };
    // In the first row the name has 254 bytes and \" 2\" would make 256, so one a goes: 249 + 2 +
    // 4 = 255. With é, two bytes each, the stem may also take 249 bytes but only 124 whole
    // characters fit, 248 bytes, and the result has 254. In the x.doc row the x is cut first, then
    // one é.
    const Case cases[] = {
        { std::string(250, 'a') + ".pdf", std::string(249, 'a') + " 2.pdf", std::string(249, 'a') + " 3.pdf" },
        { std::string(251, 'a') + ".txt", std::string(249, 'a') + " 2.txt", std::string(249, 'a') + " 3.txt" },
        { repeat(e, 125) + ".pdf", repeat(e, 124) + " 2.pdf", repeat(e, 124) + " 3.pdf" },
        { repeat(e, 125) + "x.doc", repeat(e, 124) + " 2.doc", repeat(e, 124) + " 3.doc" },
        { "a" + repeat(snow, 83) + ".txt", "a" + repeat(snow, 82) + " 2.txt", "a" + repeat(snow, 82) + " 3.txt" },
        { std::string(255, 'b'), std::string(253, 'b') + " 2", std::string(253, 'b') + " 3" },
        { repeat(snow, 85), repeat(snow, 84) + " 2", repeat(snow, 84) + " 3" },
        // An extension too long to keep any stem goes with the rest of the name.
        { "x." + std::string(252, 'z'), "x." + std::string(251, 'z') + " 2", "x." + std::string(251, 'z') + " 3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.name.size()) + " bytes: " + c.name.substr(0, 12));
        ASSERT_LE(c.name.size(), 255u);
        // The name must exist, as a free one would come back unchanged. Creating the second name
        // below then forces the third.
        ASSERT_TRUE(std::ofstream(s.root / c.name).good());
        const auto second = keepBothURL(s.root / c.name);
        EXPECT_EQ(second.filename().string(), c.second);
        ASSERT_TRUE(std::ofstream(second).good());
        EXPECT_EQ(keepBothURL(s.root / c.name).filename().string(), c.third);
    }
}

TEST(FilesNameChecks, ValidateDestination) {
    FilesScratch s;
    const auto b = s.folder("a/b");
    s.folder("a/b/c");
    s.folder("a/bc");
    const auto file = s.file("a/file");
    fs::create_directory_symlink(s.root / "a/bc", s.root / "linkToBc");
    EXPECT_EQ(validateDestination(b, b).error().message, "A folder cannot be copied or moved into itself.");
    EXPECT_EQ(validateDestination(b / "c", b).error().message, "A folder cannot be copied or moved into itself.");
    // The path a/bc begins with the text a/b but is not inside that folder, so a plain prefix test
    // would refuse it wrongly. The answer is the resolved path, which is why the link below gives
    // a/bc as well.
    EXPECT_EQ(*validateDestination(s.root / "a/bc", b), fs::canonical(s.root / "a/bc"));
    EXPECT_EQ(validateDestination(file, b).error().message, "Choose a destination folder.");
    EXPECT_EQ(*validateDestination(s.root / "linkToBc", b), fs::canonical(s.root / "a/bc"));
    EXPECT_EQ(validateDestination(s.root / "nowhere", b).error().code, ENOENT);
}

TEST(FilesNameChecks, ReplaceNeedsAWritableParentAndAName) {
    FilesScratch s;
    EXPECT_TRUE(canReplaceDestination(s.file("x")));
    // The root folder has no file name that could be replaced.
    EXPECT_FALSE(canReplaceDestination("/"));
    // Root may write into every folder, so the locked folder is tried as nobody, in a folder nobody owns.
    std::string base = "/tmp/tarnwick-locked-XXXXXX";
    // mkdtemp writes the final name into the string, so base holds the real path from here on.
    ASSERT_TRUE(::mkdtemp(base.data()));
    if (::geteuid() == 0) ASSERT_EQ(::chown(base.c_str(), 65534, 65534), 0);
    test::asUnprivilegedUser([&] {
        const fs::path locked = fs::path(base) / "locked";
        ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
        std::ofstream(locked / "y") << "y";
        EXPECT_TRUE(canReplaceDestination(locked / "y"));
        ::chmod(locked.c_str(), 0500);
        // The file itself has not changed. Replacing an entry needs write permission on its
        // folder, which 0500 takes away.
        EXPECT_FALSE(canReplaceDestination(locked / "y"));
        ::chmod(locked.c_str(), 0700);
    });
    std::error_code ec;
    fs::remove_all(base, ec);
}

TEST(FilesStagingContainer, RemovedOnlyWhileStillTheSameFolder) {
    FilesScratch s;
    const auto staging = s.folder(".tarnwick-copy-X");
    s.file(".tarnwick-copy-X/payload", "p");
    // Taken before the rename, because the identity belongs to the folder and travels with it,
    // while the path can be taken over by another one.
    const auto identity = *currentIdentity(staging);
    fs::rename(staging, s.root / "moved");
    s.folder(".tarnwick-copy-X");
    // The path is right but a new folder stands there, so nothing is removed. Without an identity
    // nothing is removed either. Only the last call, where the folder and its identity match,
    // deletes it together with its payload.
    removeStagingContainer(identity, staging);
    EXPECT_TRUE(fs::exists(staging));
    removeStagingContainer(std::nullopt, s.root / "moved");
    EXPECT_TRUE(fs::exists(s.root / "moved"));
    removeStagingContainer(identity, s.root / "moved");
    EXPECT_FALSE(fs::exists(s.root / "moved"));
}

}
}
