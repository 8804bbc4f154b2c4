/*
 * Runs the Home service through installing, launching, stopping and ending its helper, using real
 * child processes. Each test lays out helper bundles on disk, tells the fake workspace how a
 * launch should go, starts the service and then checks the recorded launches, signals and files.
 * Bundles, scripts and workspace settings have to be in place before the start, because a launch
 * reads them at that moment. Waits inside the service run on the virtual clock, so a test advances
 * it by hand where a delay has to pass.
 */
#include <gtest/gtest.h>

#include "Foundation/Paths.hpp"
#include "Tarnwick/Home/tests/HomeTestSupport.hpp"
#include "Tests/Support/FileModes.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using State = HomeGlanceService::State;

struct HomeHelperInstallTest : test::HomeBridgeFixture, ::testing::Test {
    fs::path bundled() const { return applicationFolder / HomeGlanceService::bundledHelperPath(); }
    fs::path installed() const { return Paths::applicationSupport() / HomeGlanceService::installedHelperPath(); }
    static fs::path executableIn(const fs::path& bundle) { return bundle / HomeGlanceService::helperExecutablePath(); }

    // A helper bundle at `bundle` whose program is the fake helper, with a note file beside it.
    static void makeBundle(const fs::path& bundle, const std::string& note = "one") {
        // copy_file creates no folders, so the program's parent has to exist first.
        fs::create_directories(executableIn(bundle).parent_path());
        fs::copy_file(test::fakeHomeHelperProgram(), executableIn(bundle), fs::copy_options::overwrite_existing);
        // The program is the same in each bundle, so the note's text is what tells a fresh copy
        // from an old one.
        std::ofstream(bundle / "Contents" / "note.txt") << note;
    }
    void launchesGoodHelper() {
        // With no known helper the workspace answers nullopt, which replaces the placeholder path
        // set by the fixture and leaves the bundles on disk to be found.
        workspace.knownHelper.reset();
        workspace.spawns = true;
        writeScript("launched", { "connect", "hello", "serve" });
        workspace.launchEnvironment = helperEnvironment("launched");
    }
    bool connected() {
        const bool done = waitFor([&] { return service->state.get() == State::connected; });
        // A timeout alone would explain nothing, so the failure carries the state, the last error,
        // the launch count and the helper's own log.
        if (!done) ADD_FAILURE() << "state " << int(service->state.get()) << " error " << service->lastError.get().value_or("-") << " opened " << workspace.opened.size() << "\n" << logOf("launched");
        return done;
    }
    // The last launched helper heard the quit and ended.
    bool helperEnded() { return waitFor([&] { return !workspace.launched.back()->isRunning(); }); }
    // Moves the virtual clock through the relaunch's wait for earlier instances, letting their exits arrive.
    void waitOutEarlierInstances() {
        // Forty steps of 0.1 move the virtual clock by 4 seconds. Child exits arrive in real time,
        // so one big jump could fire the service's timers before an exit was noticed; the
        // never-true condition makes each runUntil spend its full 0.01 on whatever has arrived.
        for (int i = 0; i < 40; ++i) {
            loop.advance(0.1);
            loop.runUntil([] { return false; }, 0.01);
        }
    }
};

TEST_F(HomeHelperInstallTest, TheBundledHelperIsCopiedWhenItsProgramDiffersAndLaunchedFromTheCopy) {
    makeBundle(bundled());
    launchesGoodHelper();
    ASSERT_TRUE(started());
    ASSERT_TRUE(connected());
    EXPECT_EQ(workspace.opened, std::vector<fs::path> { executableIn(installed()) });
    EXPECT_EQ(workspace.activated, std::vector<bool> { false });
    EXPECT_EQ(test::readWholeFile(installed() / "Contents" / "note.txt"), "one");
    EXPECT_EQ(test::modeOf(installed()), 0700u);
    EXPECT_EQ(test::modeOf(installed().parent_path()), 0700u);
    // The mask keeps the group and other bits: 0700 & 077 is 0, while 0755 & 077 would be 055. The
    // owner's bits are left open here.
    EXPECT_EQ(test::modeOf(executableIn(installed())) & 077, 0u);

    // The same program: nothing is copied, even though another file of the bundle changed.
    service->stopHomeBridge();
    std::ofstream(bundled() / "Contents" / "note.txt") << "two";
    // Waiting for the old helper to end means the next start finds no earlier instance to wait
    // for. From here on opened already holds a launch, so connected() is the check that proves the
    // new helper is up.
    ASSERT_TRUE(helperEnded());
    ASSERT_TRUE(started());
    ASSERT_TRUE(connected());
    EXPECT_EQ(test::readWholeFile(installed() / "Contents" / "note.txt"), "one");

    // Another program: the old copy goes and the whole bundle is copied again.
    service->stopHomeBridge();
    ASSERT_TRUE(helperEnded());
    // Appended bytes make the program differ from the installed one but leave it runnable, which
    // connected() below depends on.
    std::ofstream(executableIn(bundled()), std::ios::app) << "changed";
    // This file exists in the installed copy alone, so copying over the old bundle without
    // removing it would leave it behind.
    std::ofstream(installed() / "Contents" / "stale.txt") << "old";
    ASSERT_TRUE(started());
    ASSERT_TRUE(connected());
    EXPECT_EQ(test::readWholeFile(installed() / "Contents" / "note.txt"), "two");
    EXPECT_FALSE(fs::exists(installed() / "Contents" / "stale.txt"));
    EXPECT_EQ(test::readWholeFile(executableIn(installed())), test::readWholeFile(executableIn(bundled())));
}

TEST_F(HomeHelperInstallTest, EarlierInstancesEndAStubbornOneIsKilledAndAnotherProgramOfTheSameNameStays) {
    makeBundle(installed());
    makeBundle(bundled());
    // Same bundle name, different folder: a match by name would wrongly end this one, so it shows
    // that the full program path decides.
    const fs::path other = home.path() / "other" / "TarnwickHome.app";
    makeBundle(other);
    auto& polite = runHelper("polite", { "hold" }, executableIn(installed()));
    auto& stubborn = runHelper("stubborn", { "ignore-term", "hold" }, executableIn(installed()));
    auto& stranger = runHelper("stranger", { "hold" }, executableIn(other));
    // The stubborn helper must have begun ignoring SIGTERM before the service sends it, or it
    // would die politely and the SIGKILL check below would fail.
    ASSERT_TRUE(waitFor([&] { return logHas("stubborn", "did ignore-term") && logHas("polite", "started") &&
                                     logHas("stranger", "started"); }));
    launchesGoodHelper();
    service->startHomeBridge();
    waitOutEarlierInstances();
    ASSERT_TRUE(connected());
    ASSERT_TRUE(waitFor([&] { return !polite.isRunning() && !stubborn.isRunning(); }));
    EXPECT_EQ(polite.status()->terminationStatus, SIGTERM);
    EXPECT_EQ(stubborn.status()->terminationStatus, SIGKILL);
    EXPECT_TRUE(stranger.isRunning());
    // Still running is not proof enough, since a process can survive a signal; the recorded list
    // shows that none was sent to the stranger.
    for (const auto& [pid, signal] : processes.signals) EXPECT_NE(pid, stranger.processIdentifier());
    EXPECT_EQ(workspace.opened.size(), 1u);
}

TEST_F(HomeHelperInstallTest, StoppingDuringTheWaitEndsTheRelaunchWithoutInstallingOrLaunching) {
    makeBundle(installed());
    makeBundle(bundled(), "new");
    runHelper("stubborn", { "ignore-term", "hold" }, executableIn(installed()));
    ASSERT_TRUE(waitFor([&] { return logHas("stubborn", "did ignore-term"); }));
    launchesGoodHelper();
    service->startHomeBridge();
    // The stubborn helper ignores SIGTERM, so after half a second the relaunch is still waiting
    // for it and the stop lands inside that wait.
    loop.advance(0.5);
    service->stopHomeBridge();
    // Runs the clock 4 seconds further, which the test above shows is enough for a launch. Without
    // this, opened would be empty merely because no time had passed.
    waitOutEarlierInstances();
    EXPECT_TRUE(workspace.opened.empty());
    EXPECT_EQ(test::readWholeFile(installed() / "Contents" / "note.txt"), "one");
}

TEST_F(HomeHelperInstallTest, WithoutAHelperTheStateSaysSoAndAFailedLaunchSaysWhy) {
    workspace.knownHelper.reset();
    service->startHomeBridge();
    ASSERT_TRUE(waitFor([&] { return service->state.get() == State::helperMissing; }));
    // A helper that cannot be found is told by the state alone; lastError is kept for launches
    // that were tried and failed.
    EXPECT_FALSE(service->lastError.get());
    EXPECT_TRUE(workspace.opened.empty());

    // The retry connects again with a fresh launch; without a listener it does nothing.
    workspace.knownHelper = home.path() / "somewhere" / "TarnwickHome.app";
    workspace.launchFailure = "The program could not be started.";
    service->retry();
    // The workspace posts its failure to the loop instead of reporting it inside the call, so
    // right after retry() the state is still connecting.
    EXPECT_EQ(service->state.get(), State::connecting);
    ASSERT_TRUE(waitFor([&] { return service->state.get() == State::helperMissing; }));
    EXPECT_EQ(service->lastError.get(), "Couldn't launch the Home helper: The program could not be started.");
    service->stopHomeBridge();
    service->retry();
    EXPECT_EQ(service->state.get(), State::idle);
}

TEST_F(HomeHelperInstallTest, AnUnwritableRendezvousIsReportedAndTheHelperStillLaunches) {
    fs::create_directories(Paths::applicationSupport());
    std::ofstream(Paths::applicationSupport() / "Tarnwick") << "a file where the folder belongs";
    service->startHomeBridge();
    // started() is no use here: it waits for the rendezvous file, which cannot be created beneath
    // a plain file.
    ASSERT_TRUE(waitFor([&] { return !workspace.opened.empty(); }));
    ASSERT_TRUE(service->lastError.get());
    EXPECT_TRUE(service->lastError.get()->starts_with("Couldn't write the Home rendezvous file: ")) << *service->lastError.get();
    EXPECT_EQ(workspace.opened.size(), 1u);
    // spawns is off, so the launch counts as successful but no helper runs and none connects; 20
    // seconds of virtual time turn that silence into unresponsive.
    loop.advance(20);
    EXPECT_EQ(service->state.get(), State::unresponsive);
}

TEST_F(HomeHelperInstallTest, QuittingTheApplicationAsksRunningHelpersToEndAndLeavesTheRendezvous) {
    makeBundle(bundled());
    launchesGoodHelper();
    ASSERT_TRUE(started());
    ASSERT_TRUE(connected());
    service->terminateHelpers();
    ASSERT_TRUE(waitFor([&] { return !workspace.launched.back()->isRunning(); }));
    // The status is the signal's number, so the helper was ended by SIGTERM and did not leave on
    // its own after a quit message.
    EXPECT_EQ(workspace.launched.back()->status()->terminationStatus, SIGTERM);
    EXPECT_TRUE(fs::exists(service->rendezvousFileURL()));
}

}
}
