/*
 * Exercises the simulated machine's system side: applications, session, sleep, appearance, power,
 * permissions, services and pasteboard. A test changes state through one of the parts of `sim`,
 * then lets the virtual loop run so that queued notifications and completion handlers arrive, and
 * compares the lines the log gathered from the same services. State is often already changed when
 * the call returns while the announcement waits for the loop, so several tests check both sides of
 * that turn. No real time passes, which makes the order of announcements and the clock readings
 * exact.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tests/Support/Platform/NotificationLog.hpp"

namespace tarnwick::platform::sim {
namespace {

// The members depend on each other in declaration order: the machine is built on the loop and the
// log on the machine's services. Reordering them would hand a constructor an object that does not
// exist yet. Destruction runs the other way, so the log goes first and the loop last.
class SimSystemTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    SimMachine sim { loop };
    test::NotificationLog log { sim.services() };
};

// Follows one application from launch to quit. The flags on the application objects flip inside
// `launch`, but the log stays empty until the loop turns.
TEST_F(SimSystemTest, LaunchActivationAndQuitAreAnnouncedInOrderOnTheNextTurn) {
    std::vector<RunningApplicationsChange::Kind> kinds;
    // The connection is kept in a variable for the whole test, so it spans both the launch and the
    // quit.
    auto kvo = sim.workspace.runningApplicationsDidChange.connect(
        [&](const RunningApplicationsChange& c) { kinds.push_back(c.kind); });
    auto notes = sim.workspace.launch(AppSpec::named("Notes", "com.example.notes"), true);
    EXPECT_TRUE(notes->isActive());
    EXPECT_FALSE(sim.workspace.currentApplication()->isActive());
    EXPECT_TRUE(log.lines().empty());
    loop.runUntilIdle();
    // The old application is deactivated before the new one is activated, and the own
    // application's resign notice sits between the two.
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "workspace.didLaunchApplication Notes",
                                                       "workspace.didDeactivateApplication Tarnwick",
                                                       "workspace.applicationDidResignActive",
                                                       "workspace.didActivateApplication Notes" }));
    // Clearing here lets the next comparison list only what the quit causes.
    log.clear();
    sim.workspace.quit(notes->processIdentifier());
    loop.runUntilIdle();
    EXPECT_TRUE(notes->isTerminated());
    // Quitting the active application hands activation back to the own one, so one quit yields
    // three lines.
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "workspace.didTerminateApplication Notes",
                                                       "workspace.didActivateApplication Tarnwick",
                                                       "workspace.applicationDidBecomeActive" }));
    // Two changes in all: gaining or losing activation does not alter the list of running
    // applications and is not reported here.
    EXPECT_EQ(kinds, (std::vector { RunningApplicationsChange::Kind::insertion, RunningApplicationsChange::Kind::removal }));
    // The one left is the own application, which is in the list from the start.
    EXPECT_EQ(sim.workspace.runningApplications().size(), 1u);
}

TEST_F(SimSystemTest, InstancesOfOneApplicationAreFoundByBundleIdentifier) {
    auto first = sim.workspace.launch(AppSpec::named("Notes", "com.example.notes"));
    auto second = sim.workspace.launch(AppSpec::named("Notes", "com.example.notes"));
    sim.workspace.launch(AppSpec::named("Tool"));
    // Both instances come back in launch order. "Tool" was given no bundle identifier and does not
    // match.
    EXPECT_EQ(sim.workspace.runningApplications("com.example.notes"),
              (std::vector<RunningApplicationRef> { first, second }));
    EXPECT_NE(first->processIdentifier(), second->processIdentifier());
    EXPECT_EQ(sim.workspace.runningApplications("com.tarnwick.Tarnwick").size(), 1u);
}

// Uses no loop turn at all: the results and `isTerminated` are read directly after each call.
TEST_F(SimSystemTest, APoliteTerminateCanBeRefusedAForcedOneCannot) {
    auto spec = AppSpec::named("Editor");
    spec.refusesTermination = true;
    auto editor = sim.workspace.launch(spec);
    // True although the application lives on: the result tells that the request was made, not that
    // it was obeyed. Only `isTerminated` tells whether the application ended.
    EXPECT_TRUE(editor->terminate());
    EXPECT_FALSE(editor->isTerminated());
    EXPECT_TRUE(editor->forceTerminate());
    EXPECT_TRUE(editor->isTerminated());
    // An ended application cannot be activated, and the call reports that by returning false.
    EXPECT_FALSE(editor->activate());
    // This application is never ended through the workspace.
    EXPECT_FALSE(sim.workspace.currentApplication()->forceTerminate());
}

// Issues four open requests before the loop turns, then reads their results by index, so the
// requests must complete in the order they were made.
TEST_F(SimSystemTest, OpeningAnApplicationReusesARunningOneUnlessAskedForANewInstance) {
    // Installing starts nothing; it only gives the bundle identifier a path that can be opened.
    sim.workspace.install(AppSpec::named("Notes", "com.example.notes"));
    const auto path = *sim.workspace.urlForApplication("com.example.notes");
    EXPECT_EQ(path, "/Applications/Notes.app");
    std::vector<Result<RunningApplicationRef>> results;
    auto collect = [&](Result<RunningApplicationRef> r) { results.push_back(r); };
    sim.workspace.openApplication(path, {}, collect);
    sim.workspace.openApplication(path, {}, collect);
    OpenConfiguration fresh;
    fresh.createsNewApplicationInstance = true;
    // Without this the new instance would take activation from the first one, and the check that
    // `results[0]` is active would fail, because it runs after all four requests are done.
    fresh.activates = false;
    sim.workspace.openApplication(path, fresh, collect);
    sim.workspace.openApplication("/Applications/Missing.app", {}, collect);
    // Even the request for a missing path does not call back from inside `openApplication`.
    EXPECT_TRUE(results.empty());
    loop.runUntilIdle();
    ASSERT_EQ(results.size(), 4u);
    // The second request was made before the first had reported back and still resolves to the
    // same instance.
    EXPECT_EQ(results[0].value(), results[1].value());
    EXPECT_TRUE(results[0].value()->isActive());
    EXPECT_NE(results[2].value()->processIdentifier(), results[0].value()->processIdentifier());
    EXPECT_FALSE(results[2].value()->isActive());
    EXPECT_FALSE(results[3].ok());
    // The name in the message is the last path component without its extension:
    // "/Applications/Missing.app" gives "Missing".
    EXPECT_EQ(results[3].error().message, "The application “Missing” can’t be opened.");
}

// All changes are made first and the loop runs once at the end, so the expected list also proves
// that announcements from different parts share one order, that of the calls.
TEST_F(SimSystemTest, EverySystemEventIsAnnouncedEvenWhenRepeated) {
    sim.session.lock();
    // A second lock leaves the state as it was and is still announced, hence two equal lines at
    // the head of the list. Setting an unchanged appearance below behaves differently and adds
    // none.
    sim.session.lock();
    EXPECT_TRUE(sim.session.sessionScreenIsLocked());
    sim.workspace.sleepScreens();
    sim.workspace.sleep();
    sim.workspace.wake();
    sim.workspace.wakeScreens();
    sim.session.unlock();
    sim.workspace.resignSession();
    sim.workspace.activateSession();
    sim.workspace.switchSpace();
    sim.workspace.setReduceMotion(true);
    sim.appearance.setDark(true);
    sim.appearance.setDark(true);  // unchanged: nothing to announce
    PowerSource battery;
    battery.currentCapacity = 80;
    sim.power.setPowerSources({ battery });
    loop.runUntilIdle();
    EXPECT_EQ(log.lines(), (std::vector<std::string> {
                               "session.com.apple.screenIsLocked",
                               "session.com.apple.screenIsLocked",
                               "workspace.screensDidSleep",
                               "workspace.willSleep",
                               "workspace.didWake",
                               "workspace.screensDidWake",
                               "session.com.apple.screenIsUnlocked",
                               "workspace.sessionDidResignActive",
                               "workspace.sessionDidBecomeActive",
                               "workspace.activeSpaceDidChange",
                               "workspace.accessibilityDisplayOptionsDidChange",
                               "appearance.didChangeEffectiveAppearance NSAppearanceNameDarkAqua",
                               "power.powerSourcesDidChange",
                           }));
    EXPECT_TRUE(sim.workspace.accessibilityDisplayShouldReduceMotion());
    // Both display options share one notification, so the log cannot tell which one changed; this
    // checks that the other stayed off.
    EXPECT_FALSE(sim.workspace.accessibilityDisplayShouldReduceTransparency());
}

// Three clocks are compared across one hour asleep: uptime stands still, while wall time and
// continuous time each gain 3600 s.
TEST_F(SimSystemTest, ASleepMovesTheWallClockButNotUptime) {
    const double uptime = loop.uptime();
    const Date date = loop.wallDate();
    sim.workspace.sleepFor(3600);
    loop.runUntilIdle();
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "workspace.willSleep", "workspace.didWake" }));
    // Exact equality holds because neither the sleep nor running the loop until idle moves uptime.
    EXPECT_EQ(loop.uptime(), uptime);
    EXPECT_NEAR(loop.wallDate().timeIntervalSince(date), 3600, 1e-6);
    EXPECT_NEAR(loop.continuousTime() - loop.uptime(), 3600, 1e-6);
}

// The cases run on one machine, so the prompt count adds up over the passes.
TEST_F(SimSystemTest, ACameraPromptTakesTheScriptedAnswerAndAnUnansweredOneIsARefusal) {
    struct Case {
        std::optional<bool> answer;
        CameraAuthorizationStatus status;
    };
    for (const Case& c : { Case { true, CameraAuthorizationStatus::authorized },
                           Case { false, CameraAuthorizationStatus::denied },
                           Case { std::nullopt, CameraAuthorizationStatus::denied } }) {
        // Back to undetermined on each pass, since the answer of the pass before has settled the
        // status and a settled status brings no prompt.
        sim.permissions.setCamera(CameraAuthorizationStatus::notDetermined);
        if (c.answer) sim.permissions.answerCameraPrompt(*c.answer);
        std::optional<bool> granted;
        sim.permissions.requestCameraAccess([&](bool g) { granted = g; });
        // This tests that the optional is still empty, not that access was refused: the handler
        // has not run yet.
        EXPECT_FALSE(granted);
        loop.runUntilIdle();
        // Comparing an optional with a bool fails when it is empty, so this also proves that the
        // handler was called.
        EXPECT_EQ(granted, c.status == CameraAuthorizationStatus::authorized);
        EXPECT_EQ(sim.permissions.cameraAuthorizationStatus(), c.status);
    }
    // One prompt per case, the unanswered one included.
    EXPECT_EQ(sim.permissions.cameraPrompts(), 3);
    // Once answered, asking again shows no prompt.
    sim.permissions.requestCameraAccess(nullptr);
    EXPECT_EQ(sim.permissions.cameraPrompts(), 3);
}

// Five requests lead to one prompt of each kind. Of the three accessibility calls the first
// prompts, the second passes false and asks silently, and the third finds the permission granted.
TEST_F(SimSystemTest, PromptsAreCountedOnlyWhileAPermissionIsMissing) {
    EXPECT_FALSE(sim.permissions.isProcessTrustedWithOptions(true));
    EXPECT_FALSE(sim.permissions.isProcessTrustedWithOptions(false));
    EXPECT_FALSE(sim.permissions.requestScreenCaptureAccess());
    sim.permissions.setTrusted(true);
    sim.permissions.setScreenCapture(true);
    EXPECT_TRUE(sim.permissions.isProcessTrustedWithOptions(true));
    EXPECT_TRUE(sim.permissions.requestScreenCaptureAccess());
    EXPECT_EQ(sim.permissions.accessibilityPrompts(), 1);
    EXPECT_EQ(sim.permissions.screenCapturePrompts(), 1);
}

// Walks a daemon through all three states, with the main application as the contrast that needs no
// approval.
TEST_F(SimSystemTest, ADaemonNeedsApprovalWhileTheAppRegistersAtOnce) {
    const auto daemon = AppService::daemon("com.tarnwick.LowPowerHelper.plist");
    // Success here means that the registration was accepted; the daemon is not enabled until it is
    // approved, so callers have to read the status as well.
    ASSERT_TRUE(sim.permissions.registerService(daemon).ok());
    EXPECT_EQ(sim.permissions.status(daemon), AppServiceStatus::requiresApproval);
    sim.permissions.setApprovesDaemons(true);
    // Registering again once approval is on moves the daemon from `requiresApproval` to `enabled`.
    ASSERT_TRUE(sim.permissions.registerService(daemon).ok());
    EXPECT_EQ(sim.permissions.status(daemon), AppServiceStatus::enabled);
    ASSERT_TRUE(sim.permissions.registerService(AppService::mainApp()).ok());
    EXPECT_EQ(sim.permissions.status(AppService::mainApp()), AppServiceStatus::enabled);
    ASSERT_TRUE(sim.permissions.unregisterService(daemon).ok());
    EXPECT_EQ(sim.permissions.status(daemon), AppServiceStatus::notRegistered);
    EXPECT_FALSE(sim.permissions.registerService(AppService::daemon("")).ok());

    // The lookup has three answers: false for a service that is not there, true for one that is,
    // and none when the lookup itself cannot be made.
    EXPECT_EQ(sim.permissions.lookUpMachService("com.tarnwick.LowPowerHelper"), false);
    sim.permissions.setMachService("com.tarnwick.LowPowerHelper", true);
    EXPECT_EQ(sim.permissions.lookUpMachService("com.tarnwick.LowPowerHelper"), true);
    sim.permissions.setMachLookUpAvailable(false);
    // The service was set to present above, yet the answer is none rather than true: an
    // unavailable lookup hides what is registered.
    EXPECT_EQ(sim.permissions.lookUpMachService("com.tarnwick.LowPowerHelper"), std::nullopt);
}

TEST_F(SimSystemTest, OnlySettingsAddressesOpenASettingsPane) {
    const std::string camera = std::string(privacySettingsURLPrefix) + "Privacy_Camera";
    EXPECT_TRUE(sim.permissions.openSettingsPane(camera));
    EXPECT_FALSE(sim.permissions.openSettingsPane("https://example.com"));
    // The refused address leaves no trace in the list.
    EXPECT_EQ(sim.permissions.openedPanes(), (std::vector<std::string> { camera }));
    EXPECT_EQ(camera, "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera");
}

// The count goes from 0 to 1 on the copy, with no loop turn in between.
TEST_F(SimSystemTest, AnotherApplicationsCopyBumpsTheChangeCount) {
    sim.pasteboard.copyFromOtherApplication({ PasteboardItem::text("from elsewhere") });
    EXPECT_EQ(sim.pasteboard.changeCount(), 1);
    EXPECT_EQ(sim.pasteboard.string(), "from elsewhere");
    // An item without any data cannot be written.
    EXPECT_FALSE(sim.pasteboard.writeObjects({ PasteboardItem {} }));
}

}
}
