// The launchpad's discovery over a temporary tree of desktop entries, read by the desktop's entry parser.
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Desktop/DesktopApplicationEntries.hpp"
#include "Tarnwick/Apps/LaunchpadDiscovery.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Members are built in the order declared, so home must come first: the paths and the parser's
// folder list are made from it. The user folder is listed before the system one, and that order
// gives its entries precedence.
struct LaunchpadDiscoveryTree : ::testing::Test {
    test::TemporaryHome home;
    fs::path user = home.path() / "user/applications";
    fs::path system = home.path() / "system/applications";
    platform::desktop::DesktopApplicationEntries entries { std::vector<fs::path> { user, system } };

    static void write(const fs::path& file, const std::string& keys) {
        // Parent folders are made on demand, so a test can name a deep path straight away. The
        // temporary stream closes at the end of its statement, so the file is complete before
        // discovery reads it.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\n" << keys;
    }
    static void app(const fs::path& file, const std::string& name, const std::string& more = "") {
        write(file, "Type=Application\nName=" + name + "\nExec=" + name + "\n" + more);
    }
};

TEST_F(LaunchpadDiscoveryTree, WalksFoldersOnceSortedByFileName) {
    app(system / "org.a.Editor.desktop", "Editor");
    app(user / "org.a.Editor.desktop", "My Editor");  // the user's own entry wins
    app(system / "sub/deep/org.b.Deep.desktop", "Deep");
    app(system / "Folder.DESKTOP/inner.desktop", "Inner");  // not an entry: a folder searched
    app(system / "org.e.Twice.desktop", "Twice");
    // A second name for a file already in the tree: Twice is expected once, under
    // org.e.Twice.desktop.
    fs::create_symlink(system / "org.e.Twice.desktop", system / "zz-again.desktop");
    app(home.path() / "outside/org.c.Outside.desktop", "Outside");
    // The link leads to a folder holding a good entry, yet Outside is missing from the expected
    // list: linked folders are not entered.
    fs::create_directory_symlink(home.path() / "outside", system / "linked");
    // Equal file names in different folders do not replace each other, because the folder is part
    // of the entry id.
    app(system / "a/same.desktop", "Same A");
    app(system / "b/same.desktop", "Same B");
    app(system / "org.q.Quiet.desktop", "Quiet", "NoDisplay=true\n");
    app(system / "org.h.Hidden.desktop", "Hidden", "Hidden=true\n");
    app(system / "org.g.Gone.desktop", "Gone");
    // The user's hidden entry has the same id as the system's visible one and masks it, so Gone
    // must not reappear from the system folder.
    write(user / "org.g.Gone.desktop", "Type=Application\nName=Gone\nHidden=true\n");
    write(system / "org.l.Link.desktop", "Type=Link\nName=Site\nURL=https://example.com\n");
    app(system / ".hidden.desktop", "Dot");
    write(system / "notes.txt", "x");

    const auto found = LaunchpadDiscovery::discoverApps(entries, true);
    std::vector<fs::path> paths;
    std::vector<std::string> names, ids;
    for (const auto& f : found) {
        paths.push_back(f.url);
        names.push_back(f.name.value_or("<none>"));
        ids.push_back(f.entryId);
    }
    // Sorting looks at the file name, not the folder: org.b.Deep, two folders down, stands between
    // org.a and org.e. The two same.desktop files tie and come out with a before b.
    EXPECT_EQ(paths, (std::vector<fs::path> { system / "Folder.DESKTOP/inner.desktop", user / "org.a.Editor.desktop",
                                              system / "sub/deep/org.b.Deep.desktop", system / "org.e.Twice.desktop",
                                              system / "a/same.desktop", system / "b/same.desktop" }));
    EXPECT_EQ(names, (std::vector<std::string> { "Inner", "My Editor", "Deep", "Twice", "Same A", "Same B" }));
    // The id is the path below the applications folder, with slashes turned into dashes and the
    // extension dropped.
    EXPECT_EQ(ids[2], "sub-deep-org.b.Deep");

    // Without names the same list, its names absent.
    const auto unnamed = LaunchpadDiscovery::discoverApps(entries, false);
    ASSERT_EQ(unnamed.size(), found.size());
    EXPECT_EQ(unnamed[1].url, found[1].url);
    EXPECT_FALSE(unnamed[1].name);
}

TEST_F(LaunchpadDiscoveryTree, MissingFoldersContributeNothing) {
    // The parser is built before only.desktop is written, and the entry is still found, so the
    // folders must not be read once and for all at construction.
    platform::desktop::DesktopApplicationEntries none { std::vector<fs::path> { home.path() / "nowhere", system } };
    app(system / "only.desktop", "Only");
    const auto found = LaunchpadDiscovery::discoverApps(none, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].url, system / "only.desktop");
}

}
}
