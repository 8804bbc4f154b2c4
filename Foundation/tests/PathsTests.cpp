/*
 * Checks which folders Paths accepts as private and where it finds the runtime and download
 * folders. Each test builds the situation on disk or in the environment first, then calls Paths
 * and looks at the result, the error code or the permission bits. The folders come from Paths
 * itself, so the tests write to whatever locations the environment gives.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Foundation/Paths.hpp"
#include "Tests/Support/FileModes.hpp"

using tarnwick::test::modeOf;

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(Paths, ThePreCreatedRuntimeFolderIsRefusedWhenOthersCouldWriteIntoIt) {
    const fs::path runtime = Paths::runtime();
    fs::create_directories(runtime);
    // The mode is set separately because the umask may remove bits when a folder is created.
    chmod(runtime.c_str(), 0777);
    const Status made = Paths::ensurePrivateDirectory(runtime);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, EPERM);
    EXPECT_EQ(modeOf(runtime), 0777u);  // left as found: nothing in it is trusted
    // Write permission for the group alone or for others alone is enough to be refused.
    for (const unsigned mode : { 0770u, 0703u }) {
        chmod(runtime.c_str(), mode);
        EXPECT_FALSE(Paths::ensurePrivateDirectory(runtime).ok()) << std::oct << mode;
    }
    // Ours and closed to others, only wider to read: narrowed to 0700.
    chmod(runtime.c_str(), 0755);
    EXPECT_TRUE(Paths::ensurePrivateDirectory(runtime).ok());
    EXPECT_EQ(modeOf(runtime), 0700u);
}

TEST(Paths, ARuntimeFolderOfAnotherUserOrALinkIsRefused) {
    const fs::path runtime = Paths::runtime();
    fs::create_directories(runtime.parent_path());
    const fs::path elsewhere = runtime.parent_path() / "elsewhere";
    fs::create_directory(elsewhere);
    // The link leads to a folder that would pass by itself, ours and with mode 0700, so the
    // refusal comes from the link.
    chmod(elsewhere.c_str(), 0700);
    fs::create_directory_symlink(elsewhere, runtime);
    EXPECT_FALSE(Paths::ensurePrivateDirectory(runtime).ok());
    // Removes the link and not the folder it leads to, which frees the name for a real folder.
    fs::remove(runtime);
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    fs::create_directory(runtime);
    // With the mode already 0700, the owner is the one thing left that can cause the refusal.
    chmod(runtime.c_str(), 0700);
    ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
    const Status made = Paths::ensurePrivateDirectory(runtime);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, EPERM);
}

TEST(Paths, WithoutXdgRuntimeDirTheRuntimeFolderIsUnderTheUsersCaches) {
    unsetenv("XDG_RUNTIME_DIR");
    const fs::path runtime = Paths::runtime();
    EXPECT_EQ(runtime, Paths::caches() / "Tarnwick/Runtime");
    ASSERT_TRUE(Paths::ensurePrivateDirectory(runtime).ok());
    EXPECT_EQ(modeOf(runtime), 0700u);
}

TEST(Paths, TheDownloadFolderComesFromTheUserDirsFile) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        fs::path expected;
    };
    // Lines that cannot be used are ignored, and with no usable line the answer is Downloads under
    // the home folder. The last case gathers such lines: a relative path, a missing opening quote,
    // a variable that merely begins with HOME, a missing closing quote and a commented line.
    const Case cases[] = {
        { "no file", std::nullopt, Paths::home() / "Downloads" },
        { "under home", "# made by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n",
          Paths::home() / "Fetched" },
        { "absolute with an escaped quote", "XDG_DOWNLOAD_DIR=\"/srv/my \\\"files\\\"\"\n", "/srv/my \"files\"" },
        { "home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", Paths::home() },
        { "the last line wins", "XDG_DOWNLOAD_DIR=\"$HOME/A\"\n  XDG_DOWNLOAD_DIR=\"$HOME/B\"\n", Paths::home() / "B" },
        { "relative, unquoted or another variable", "XDG_DOWNLOAD_DIR=\"Fetched\"\nXDG_DOWNLOAD_DIR=$HOME/X\n"
          "XDG_DOWNLOAD_DIR=\"$HOMEX/Y\"\nXDG_DOWNLOAD_DIR=\"$HOME/open\n#XDG_DOWNLOAD_DIR=\"/z\"\n",
          Paths::home() / "Downloads" },
    };
    const fs::path dirs = Paths::configHome() / "user-dirs.dirs";
    fs::create_directories(dirs.parent_path());
    for (const auto& c : cases) {
        // Clears the previous case's file, so the case without one really runs without one.
        fs::remove(dirs);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // downloads() reads it.
        if (c.file) std::ofstream(dirs) << *c.file;
        EXPECT_EQ(Paths::downloads(), c.expected) << c.name;
    }
    fs::remove(dirs);
}

}
}
