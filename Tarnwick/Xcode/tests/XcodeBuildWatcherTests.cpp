/*
 * Checks how Xcode's build logs on disk become started and finished events. A test writes a
 * manifest into a derived-data folder, lets the watcher poll it and compares the recorded events.
 * The first scan only notes which runs exist; later scans announce new runs, inspect the logs of
 * those that ended and give up on those that vanished. Time is advanced by hand, but logs are
 * unpacked by real child processes, so settle() has to wait for both. The last test calls the
 * manifest scan directly, without a watcher.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Process.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/LinuxProcessRunner.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Xcode/XcodeBuildWatcher.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// One run as it stands in a manifest. Without a stop time the run is still recording, and without
// a scheme the watcher takes the name from the title, so "Build App" gives App.
struct WatcherRun {
    std::string title;
    std::optional<double> stopped;  // seconds since 2001
    std::string fileName;
    std::optional<std::string> scheme;
};

// A gzip-compressed copy of `text`, made by the real gzip.
std::string gzipped(const std::string& text) {
    // The text goes in on standard input and the compressed bytes come back on standard output, so
    // no temporary file is needed.
    Process::RunOptions options;
    options.input = text;
    auto out = Process::run("/usr/bin/gzip", { "-c" }, options);
    EXPECT_TRUE(out && out->status.succeeded());
    return out ? out->standardOutput : std::string();
}

// Replaces the whole manifest, so a run left out of `runs` disappears from the store. Optional
// values that are not set leave out their key altogether, and the atomic write keeps a scan from
// meeting a half-written file.
void writeManifest(const fs::path& dir, const std::map<std::string, WatcherRun>& runs) {
    PlistValue::Dictionary logs;
    for (const auto& [id, run] : runs) {
        PlistValue::Dictionary entry { { "title", run.title }, { "fileName", run.fileName } };
        if (run.stopped) entry["timeStoppedRecording"] = *run.stopped;
        if (run.scheme) entry["schemeIdentifier-schemeName"] = *run.scheme;
        logs[id] = PlistValue(std::move(entry));
    }
    fs::create_directories(dir);
    auto bytes = PropertyList::writeBinary(PlistValue(PlistValue::Dictionary { { "logs", PlistValue(std::move(logs)) } }));
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(files::writeAtomically(dir / "LogStoreManifest.plist", *bytes));
}

// `inspection` stays empty for a start. The default comparison covers each field, so expected
// events have to state the inspection as well.
struct Event {
    std::string kind;  // "started" or "finished"
    std::string id;
    bool isTest { false };
    std::string scheme;
    std::optional<BuildLogInspection> inspection;
    bool operator==(const Event&) const = default;
};

// Runs a real watcher against a temporary home. `alive` is what the watcher is told about living
// processes, so a test decides when Xcode counts as gone.
struct XcodeBuildWatcherTest : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    test::TemporaryHome home;
    std::shared_ptr<platform::LinuxProcessRunner> gzipRunner = std::make_shared<platform::LinuxProcessRunner>(loop);
    std::unique_ptr<XcodeBuildWatcher> watcher;
    std::vector<Event> events;
    std::set<std::int32_t> alive;
    fs::path project;
    std::shared_ptr<platform::sim::SimRunningApplication> xcode;

    XcodeBuildWatcherTest() {
        watcher = std::make_unique<XcodeBuildWatcher>(gzipRunner);
        project = watcher->derivedDataRoot() / "App-abcdef" / "Logs/Build";
        watcher->isProcessAlive = [this](std::int32_t pid) { return alive.count(pid) > 0; };
        watcher->onStarted = [this](const std::string& id, bool isTest, const std::string& scheme) {
            events.push_back({ "started", id, isTest, scheme, std::nullopt });
        };
        watcher->onFinished = [this](const std::string& id, bool isTest, const BuildLogInspection& i, const std::string& scheme) {
            events.push_back({ "finished", id, isTest, scheme, i });
        };
    }
    // Needed because `events` and `alive`, which the callbacks use, are declared after the watcher
    // and would otherwise be destroyed before it.
    ~XcodeBuildWatcherTest() override { watcher.reset(); }

    double now() const { return loop.wallDate().timeIntervalSinceReferenceDate(); }
    void launchXcode() {
        xcode = sim.workspace.launch(platform::sim::AppSpec::named("Xcode", "com.apple.dt.Xcode"));
        alive.insert(xcode->processIdentifier());
    }
    // The process leaves `alive` first, so that it already counts as dead when the workspace
    // reports the quit.
    void quitXcode() {
        alive.erase(xcode->processIdentifier());
        sim.workspace.quit(xcode->processIdentifier());
    }
    // Waits for the scan and for each inspection it started, for up to 20 s, because gzip runs as
    // a real process. The last pass delivers what these have queued.
    void settle() {
        loop.runUntilIdle();
        ASSERT_TRUE(loop.runUntil([&] { return !watcher->isPollInFlight() && watcher->finishesInFlight() == 0; }, 20));
        loop.runUntilIdle();
    }
    // The next tick's scan, and the inspections it starts.
    void tick() {
        loop.advance(XcodeBuildWatcher::pollInterval);
        settle();
    }
    // Whatever the store holds at this moment counts as known and stays silent. Runs that should
    // be reported have to be written afterwards.
    void startSeeded() {
        watcher->start();
        settle();
        ASSERT_TRUE(watcher->isSeeded());
    }
    void writeLog(const std::string& name, const std::string& text) { ASSERT_TRUE(files::writeAtomically(project / name, gzipped(text))); }
};

TEST_F(XcodeBuildWatcherTest, RunsInTheStoreAtStartAreSeededAndLaterRunsAreAnnouncedAndInspected) {
    launchXcode();
    // One run has ended and the other is still recording; both belong to the first scan.
    writeManifest(project, { { "old", { "Build App", now() - 10, "old.xcactivitylog" } }, { "busy", { "Build App", std::nullopt, "" } } });
    startSeeded();
    tick();
    EXPECT_TRUE(events.empty()) << "runs known at start are never reported";

    // "busy" gets its stop time here and still causes no event, since it was known from the start.
    // The title "Test App" makes "new" a test of the scheme App.
    writeManifest(project, { { "old", { "Build App", now() - 10, "" } }, { "busy", { "Build App", now(), "" } },
                             { "new", { "Test App", std::nullopt, "" } } });
    tick();
    EXPECT_EQ(events, (std::vector<Event> { { "started", "new", true, "App", std::nullopt } }));

    writeLog("new.xcactivitylog", "noise\n/src/A.swift:4:2: error: cannot find 'x' in scope\n/src/B.swift:1:1: warning: unused\n");
    // "old" and "busy" are missing from this manifest. They were never tracked, so their absence
    // is not reported as a failure.
    writeManifest(project, { { "new", { "Test App", now(), "new.xcactivitylog" } } });
    tick();
    ASSERT_EQ(events.size(), 2u);
    const auto& inspection = *events[1].inspection;
    EXPECT_FALSE(inspection.succeeded);
    EXPECT_EQ(inspection.errorCount, 1);
    EXPECT_EQ(inspection.warningCount, 1);
    EXPECT_EQ(inspection.diagnostics.at(0).summary(), "A.swift:4 · cannot find 'x' in scope");
    EXPECT_TRUE(watcher->trackedInProgress().empty());
}

TEST_F(XcodeBuildWatcherTest, RunsThatStartedAndEndedBetweenPollsAreReportedWithinThreeHundredSeconds) {
    launchXcode();
    startSeeded();
    writeLog("quick.log", "all fine\n");
    // Ages are measured when the scan runs, one interval from now. Counting from that moment puts
    // "recent" at 299 s, which is reported, and "stale" at 300 s, which is not.
    const double scanAt = now() + XcodeBuildWatcher::pollInterval;
    writeManifest(project, { { "quick", { "Build Quick", scanAt - 1, "quick.log" } },
                             { "recent", { "Build Recent", scanAt - 299, "" } },
                             { "stale", { "Build Stale", scanAt - 300, "" } },
                             { "clean", { "Clean App", scanAt - 1, "" } } });
    // "clean" is left out because its title begins with neither Build nor Test. "recent" names no
    // log file and ends as an empty success.
    tick();
    const std::vector<Event> expected {
        { "started", "quick", false, "Quick", std::nullopt },
        { "started", "recent", false, "Recent", std::nullopt },
        { "finished", "quick", false, "Quick", BuildLogInspection::emptySuccess() },
        { "finished", "recent", false, "Recent", BuildLogInspection::emptySuccess() },
    };
    std::vector<Event> sorted = events;
    // Finishes arrive in the order their inspections end; every start comes before its finish.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event& a, const Event& b) {
        // The kinds are swapped between the two pairs, so they sort downwards, with "started"
        // before "finished", while identifiers sort upwards within a kind.
        return std::pair(b.kind, a.id) < std::pair(a.kind, b.id);
    });
    EXPECT_EQ(sorted, expected);
    // Looks at the unsorted events: both starts arrive before the first finish.
    EXPECT_EQ(events.front().kind, "started");
    EXPECT_EQ(events[1].kind, "started");
}

TEST_F(XcodeBuildWatcherTest, ATrackedRunVanishesAfterTwoMissingScansOrAtOnceWhenXcodeQuit) {
    launchXcode();
    startSeeded();
    writeManifest(project, { { "a", { "Build App", std::nullopt, "" } } });
    tick();
    ASSERT_EQ(events.size(), 1u);

    writeManifest(project, {});
    tick();
    writeManifest(project, { { "a", { "Build App", std::nullopt, "" } } });
    tick();
    // The run is missing for the first time again, because its return in the scan before cleared
    // the earlier miss.
    writeManifest(project, {});
    tick();
    EXPECT_EQ(events.size(), 1u) << "a reappearance starts the count again";
    // An unreadable manifest, being rewritten, does not count as missing.
    ASSERT_TRUE(files::writeAtomically(project / "LogStoreManifest.plist", std::string("not a list")));
    tick();
    tick();
    EXPECT_EQ(events.size(), 1u);
    // The second miss. The two scans of the unreadable manifest in between neither added to the
    // count nor cleared it.
    writeManifest(project, {});
    tick();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (Event { "finished", "a", false, "App", BuildLogInspection::emptyFailure() }));

    writeManifest(project, { { "b", { "Build App", std::nullopt, "" } } });
    tick();
    ASSERT_EQ(events.size(), 3u);
    // With Xcode gone nothing can bring the run back, so a single missing scan ends it.
    quitXcode();
    writeManifest(project, {});
    tick();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3], (Event { "finished", "b", false, "App", BuildLogInspection::emptyFailure() }));
}

TEST_F(XcodeBuildWatcherTest, AFileNameOutsideTheLogFolderIsNeverRead) {
    launchXcode();
    startSeeded();
    // A log that would make the build fail, one folder up.
    ASSERT_TRUE(files::writeAtomically(project.parent_path() / "secret.gz", gzipped("/x/y.c:1:1: error: read outside\n")));
    // Both names are refused before any file is opened. Had the first been followed, its run would
    // have ended with an error instead of an empty success.
    writeManifest(project, { { "up", { "Build App", now() - 1, "../secret.gz" } }, { "dot", { "Build App", now() - 1, "." } } });
    tick();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].inspection, BuildLogInspection::emptySuccess());
    EXPECT_EQ(events[3].inspection, BuildLogInspection::emptySuccess());
    // "..log" passes because only the exact names "." and ".." are special; two dots at the
    // beginning do no harm.
    for (const char* name : { "a.log", "x y.gz", "..log" }) EXPECT_TRUE(XcodeBuildWatcher::isPlainFileName(name)) << name;
    for (const char* name : { "", ".", "..", "../a", "a/b", "/etc/passwd" }) EXPECT_FALSE(XcodeBuildWatcher::isPlainFileName(name)) << name;
}

TEST_F(XcodeBuildWatcherTest, ThePollRunsOnlyWhileXcodeRunsOrARunIsTracked) {
    writeManifest(project, {});
    startSeeded();
    EXPECT_FALSE(watcher->isPolling()) << "nothing to follow: no timer at rest";
    // Xcode is not running, so even 30 s later nobody has looked at this run.
    writeManifest(project, { { "a", { "Build App", std::nullopt, "" } } });
    loop.advance(30);
    loop.runUntilIdle();
    EXPECT_TRUE(events.empty());

    launchXcode();
    // No interval is advanced here: the launch itself leads to a scan, and that scan announces the
    // run.
    settle();
    EXPECT_TRUE(watcher->isPolling()) << "Xcode's launch brings the poll back";
    ASSERT_EQ(events.size(), 1u);
    quitXcode();
    tick();
    EXPECT_TRUE(watcher->isPolling()) << "a tracked run keeps it";
    // The stop time ends the last tracked run. With Xcode gone as well, nothing is left to poll
    // for.
    writeManifest(project, { { "a", { "Build App", now(), "" } } });
    tick();
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(watcher->isPolling());
}

TEST(XcodeManifestScan, ReadsRunsSchemesAndStopTimes) {
    test::TemporaryHome home;
    const fs::path root = home.path() / "dd";
    // Three of the five count as runs. "Archive Shop" is neither a build nor a test, and "build
    // lower" fails because case matters. A repeated "Build " is removed each time, giving Shop; if
    // nothing remains, the scheme is called Xcode. A scheme given in the manifest goes before the
    // title.
    writeManifest(root / "P" / "Logs/Build",
                  { { "1", { "Build Build Shop", std::nullopt, "a" } }, { "2", { "Build ", -1.0, "" } },
                    { "3", { "Test Shop", 5.0, "", std::string("Given") } }, { "4", { "Archive Shop", 5.0, "" } },
                    { "5", { "build lower", 5.0, "" } } });
    // A project without a manifest is neither a run nor unreadable. The broken manifest below is
    // listed as unreadable, which lets the watcher tell "cannot read" from "run is gone".
    fs::create_directories(root / "NoManifest");
    fs::create_directories(root / "Broken" / "Logs/Build");
    ASSERT_TRUE(files::writeAtomically(root / "Broken" / "Logs/Build/LogStoreManifest.plist", std::string("<plist>")));

    auto [scan, cache] = XcodeBuildWatcher::scanBuildManifests(root, {});
    ASSERT_EQ(scan.logs.size(), 3u);
    EXPECT_EQ(scan.logs.at("1").scheme, "Shop");
    EXPECT_FALSE(scan.logs.at("1").stopped);
    EXPECT_EQ(scan.logs.at("2").scheme, "Xcode");
    EXPECT_FALSE(scan.logs.at("2").stopped) << "a stop time that is not positive means still recording";
    EXPECT_EQ(scan.logs.at("3").scheme, "Given");
    EXPECT_TRUE(scan.logs.at("3").isTest);
    EXPECT_EQ(scan.unreadableBuildDirectories, (std::set<fs::path> { root / "Broken" / "Logs/Build" }));
    EXPECT_TRUE(scan.rootReadable);

    // Unchanged stamps reuse the cache as it is.
    auto again = XcodeBuildWatcher::scanBuildManifests(root, cache);
    EXPECT_EQ(again.first, scan);
    EXPECT_EQ(again.second, cache);

    // A missing root is marked in the scan, and the cache passed in is dropped instead of being
    // carried on.
    auto missing = XcodeBuildWatcher::scanBuildManifests(home.path() / "none", cache);
    EXPECT_FALSE(missing.first.rootReadable);
    EXPECT_EQ(missing.second, ManifestCache {});
}

}
}
