/*
 * Checks which copy of Xcode the lookup picks and how it reads and compares versions. Bundles are
 * real folders under the test's home, and running copies are launched in a simulated workspace. A
 * running copy is preferred over an installed one, and an active one over the others; after that
 * the version decides. The list of installed copies comes from a replaceable function in the
 * shared lookup, which the fixture sets and later restores.
 */
#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxTrash.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"
#include "Tarnwick/Xcode/XcodeScripts.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Copies of Xcode on disk under the test's home, each with its version in its Info.plist.
struct XcodeLookupTest : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    fs::path root = fs::path(std::getenv("HOME")) / "Applications";
    std::vector<fs::path> installed;
    // Copied before the constructor's body replaces the function, so the destructor can put the
    // original back for later tests.
    XcodeApplicationLookup saved = XcodeApplicationLookup::shared();

    XcodeLookupTest() {
        // Reads `installed` at the time of each call, so a test can change the list without
        // setting the function again.
        XcodeApplicationLookup::shared().installedCopies = [this](const std::string& id) {
            return id == xcodeBundleIdentifier ? installed : std::vector<fs::path> {};
        };
    }
    ~XcodeLookupTest() override { XcodeApplicationLookup::shared() = saved; }

    // A bundle at `at` with the version, or with no version key when none is given.
    fs::path bundle(const fs::path& at, std::optional<std::string> version) {
        fs::create_directories(at / "Contents");
        PlistValue::Dictionary info { { "CFBundleIdentifier", PlistValue(std::string(xcodeBundleIdentifier)) } };
        if (version) info["CFBundleShortVersionString"] = PlistValue(*version);
        EXPECT_TRUE(files::writeAtomically(at / "Contents" / "Info.plist", *PropertyList::writeXml(PlistValue(info))));
        return at;
    }
    std::shared_ptr<platform::sim::SimRunningApplication> run(const fs::path& at, bool active = false) {
        auto spec = platform::sim::AppSpec::named(at.stem().string(), xcodeBundleIdentifier);
        // Points the running application at the folder on disk, since its version is read from the
        // Info.plist there.
        spec.bundleURL = at;
        return sim.workspace.launch(spec, active);
    }
};

TEST_F(XcodeLookupTest, VersionsComeFromTheInfoPlistOrAreZero) {
    EXPECT_EQ(bundleShortVersion(bundle(root / "A.app", "16.2")), "16.2");
    EXPECT_EQ(bundleShortVersion(bundle(root / "B.app", std::nullopt)), "0");
    EXPECT_EQ(bundleShortVersion(root / "Missing.app"), "0");
    EXPECT_EQ(bundleShortVersion(std::nullopt), "0");
    // A file that exists but cannot be parsed counts like a missing one.
    fs::create_directories(root / "C.app/Contents");
    ASSERT_TRUE(files::writeAtomically(root / "C.app/Contents/Info.plist", std::string("not a plist")));
    EXPECT_EQ(bundleShortVersion(root / "C.app"), "0");

    // Parts are compared as numbers, not as text: 16.10 is above 16.9, and 16.02 equals 16.2.
    const std::vector<std::tuple<std::string, std::string, int>> order {
        { "15.4", "16.0", -1 }, { "16.10", "16.9", 1 }, { "16.0", "16.0", 0 }, { "0", "1.0", -1 }, { "16.02", "16.2", 0 },
    };
    for (const auto& [a, b, expected] : order) EXPECT_EQ(compareNumericVersions(a, b), expected) << a << " " << b;
}

TEST_F(XcodeLookupTest, TheRunningXcodeIsTheActiveOneElseTheBestCopy) {
    EXPECT_EQ(runningXcodeApplication(), nullptr);
    const auto older = run(bundle(root / "Xcode.app", "16.0"));
    const auto newer = run(bundle(root / "Xcode-16.app", "15.4"), true);
    EXPECT_EQ(runningXcodeApplication(), newer) << "the active one, whatever its version";
    EXPECT_EQ(preferredXcodeURL(), root / "Xcode-16.app");
    EXPECT_EQ(xcodeAppName(), "Xcode-16");
    // Another application becomes active, so neither Xcode is active any more and the version
    // decides: 16.0 wins over 15.4.
    sim.workspace.launch(platform::sim::AppSpec::named("Finder-like"), true);
    EXPECT_EQ(runningXcodeApplication(), older) << "none active: the higher version";
}

TEST_F(XcodeLookupTest, InstalledCopiesSkipTheTrashAndDeletedBundlesAndPreferReleases) {
    struct Case {
        std::vector<std::pair<std::string, std::optional<std::string>>> copies;
        std::optional<std::string> chosen;
    };
    // The higher version wins first, and a copy without a version counts as 0. At equal versions a
    // release beats a beta, even when it is listed later; the word is found in the file name in
    // any case, so "Beta" and "BETA" count too. If that is also equal, the copy listed first wins.
    const std::vector<Case> cases {
        { { { "A/Xcode.app", "16.9" }, { "B/Xcode.app", "16.10" } }, "B/Xcode.app" },
        { { { "A/Xcode-Beta.app", "16.0" }, { "B/Xcode.app", "16.0" } }, "B/Xcode.app" },
        { { { "A/Xcode-beta.app", "16.0" }, { "B/Xcode-BETA 2.app", "16.0" } }, "A/Xcode-beta.app" },
        { { { "A/Xcode.app", "16.0" }, { "B/Xcode.app", "16.0" } }, "A/Xcode.app" },
        { { { "A/Xcode.app", std::nullopt }, { "B/Xcode.app", "1.0" } }, "B/Xcode.app" },
        { { { "A/Xcode.app", "16.0" } }, "A/Xcode.app" },
        { {}, std::nullopt },
    };
    for (const auto& c : cases) {
        // Clears folder and list together, so that no bundle of the previous case can be chosen.
        fs::remove_all(root);
        installed.clear();
        for (const auto& [name, version] : c.copies) installed.push_back(bundle(root / name, version));
        EXPECT_EQ(preferredXcodeURL(), c.chosen ? std::optional(root / *c.chosen) : std::nullopt) << c.chosen.value_or("none");
    }

    fs::remove_all(root);
    // "Gone" is listed but was never created on disk.
    installed = { root / "Gone/Xcode.app", bundle(root / "Old/Xcode.app", "14.0") };
    EXPECT_EQ(preferredXcodeURL(), root / "Old/Xcode.app") << "a deleted bundle is ignored";

    const fs::path trashed = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash/files/Xcode.app";
    // Version 17.0 would win by number, but its place in the Trash rules it out. With nothing
    // left, the name falls back to plain "Xcode".
    installed = { bundle(trashed, "17.0") };
    EXPECT_EQ(preferredXcodeURL(), std::nullopt) << "the only copy is in the Trash";
    EXPECT_EQ(xcodeAppName(), "Xcode");
    EXPECT_EQ(applicationURL(xcodeBundleIdentifier), std::nullopt);
}

TEST_F(XcodeLookupTest, OtherIdentifiersAskTheWorkspace) {
    auto spec = platform::sim::AppSpec::named("Editor", "org.example.Editor");
    sim.workspace.install(spec);
    // The fixture's list is empty for this identifier, so the path can only come from the
    // workspace.
    EXPECT_EQ(applicationURL("org.example.Editor"), fs::path("/Applications/Editor.app"));
    EXPECT_EQ(applicationURL("org.example.Nothing"), std::nullopt);
}

}
}
