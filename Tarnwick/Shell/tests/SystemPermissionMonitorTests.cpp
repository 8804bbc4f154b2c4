/*
 * Checks how SystemPermissionMonitor turns platform answers into its published snapshot. Tests set
 * answers in the simulated platform, then call refresh or advance the simulated loop, and compare
 * the snapshot with the expected states. The daemon and full disk checks are also called directly
 * on the class, the latter with an injected opener that returns errno values. The daemon answer
 * and the prompt yield are shared by the whole process, so the fixture resets them around each
 * test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tarnwick/SystemServices/SystemPermissionMonitor.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using Monitor = SystemPermissionMonitor;
using State = Monitor::State;
using Helper = Monitor::HelperState;
using platform::AppServiceStatus;

class PermissionMonitor : public platform::test::SimFixture {
protected:
    // Reset on the way in as well as out, since code run before this fixture may have left another
    // answer in the static field.
    PermissionMonitor() { LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::unchecked; }
    ~PermissionMonitor() override {
        LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::unchecked;
        // The shared yield object outlives the test, so requests left by a camera test would reach
        // the next one. Clearing comes first so that refresh works from the empty list.
        SystemPromptYield::shared().requests.clear();
        SystemPromptYield::shared().refresh();
    }
    void setDaemon(AppServiceStatus s) { sim.permissions.setStatus(LowPowerHelper::daemonService(), s); }
};

TEST_F(PermissionMonitor, StartsUnknownAndReadsNothingGrantedOnAPlainMachine) {
    Monitor monitor;
    // Before the first refresh the snapshot holds defaults: unknown means not read yet, which
    // differs from the notAsked that the same field shows after refresh.
    EXPECT_EQ(monitor.snapshot->accessibility, State::unknown());
    EXPECT_EQ(monitor.snapshot->lowPowerHelper, Helper::notRegistered);
    monitor.refresh();
    const auto& s = monitor.snapshot.get();
    EXPECT_EQ(s.accessibility, State::notAsked());
    EXPECT_EQ(s.screenRecording, State::notAsked());
    EXPECT_EQ(s.inputMonitoring, State::notAsked());
    EXPECT_EQ(s.fullDiskAccess, State::unknown()) << "neither database exists here";
    EXPECT_EQ(s.camera, State::notAsked()) << "camera never asked";
    EXPECT_EQ(s.bluetooth, State::unknown()) << "Bluetooth never asked is unknown, not notAsked";
    EXPECT_EQ(s.lowPowerHelper, Helper::notRegistered);
}

TEST_F(PermissionMonitor, SnapshotFollowsEachPermission) {
    Monitor monitor;
    sim.permissions.setListenEvent(true);
    sim.permissions.setScreenCapture(true);
    monitor.refresh();
    EXPECT_EQ(monitor.snapshot->inputMonitoring, State::allowed());
    EXPECT_EQ(monitor.snapshot->screenRecording, State::allowed());
    // Accessibility covers listening to input, whatever that permission says.
    sim.permissions.setTrusted(true);
    // Listening is withdrawn while accessibility is granted, so the state expected below can only
    // come from accessibility and not from the earlier grant.
    sim.permissions.setListenEvent(false);
    monitor.refresh();
    EXPECT_EQ(monitor.snapshot->accessibility, State::allowed());
    EXPECT_EQ(monitor.snapshot->inputMonitoring, State::via("Accessibility"));
    // Equality includes the name of the covering permission; otherwise the check above would pass
    // with a wrong source.
    EXPECT_NE(State::via("Accessibility"), State::via("Screen Recording"));

    using Camera = platform::CameraAuthorizationStatus;
    using Bluetooth = platform::BluetoothAuthorization;
    // Restricted and denied both map to off. The undecided status is where the two tables part:
    // notAsked for the camera, unknown for Bluetooth.
    const std::pair<Camera, State> cameras[] = { { Camera::notDetermined, State::notAsked() }, { Camera::restricted, State::off() },
                                                 { Camera::denied, State::off() }, { Camera::authorized, State::allowed() } };
    for (const auto& [status, state] : cameras) {
        sim.permissions.setCamera(status);
        monitor.refresh();
        EXPECT_EQ(monitor.snapshot->camera, state) << int(status);
    }
    const std::pair<Bluetooth, State> radios[] = { { Bluetooth::notDetermined, State::unknown() }, { Bluetooth::restricted, State::off() },
                                                   { Bluetooth::denied, State::off() }, { Bluetooth::allowedAlways, State::allowed() } };
    for (const auto& [status, state] : radios) {
        sim.permissions.setBluetooth(status);
        monitor.refresh();
        EXPECT_EQ(monitor.snapshot->bluetooth, state) << int(status);
    }
}

// The registration status decides first: without enabled, neither the last answer nor the look-up
// changes the result. Once enabled, either a failed look-up or a notAnswering answer is enough for
// notAnswering, so a daemon that answered earlier but can no longer be looked up counts as not
// answering.
TEST_F(PermissionMonitor, TheDaemonStates) {
    const struct {
        AppServiceStatus status;
        LowPowerHelper::DaemonAnswer answer;
        std::optional<bool> lookUp;  // absent: no look-up on this platform
        Helper expected;
    } cases[] = {
        { AppServiceStatus::notRegistered, LowPowerHelper::DaemonAnswer::unchecked, true, Helper::notRegistered },
        { AppServiceStatus::notFound, LowPowerHelper::DaemonAnswer::unchecked, true, Helper::notRegistered },
        { AppServiceStatus::requiresApproval, LowPowerHelper::DaemonAnswer::notAnswering, true, Helper::requiresApproval },
        { AppServiceStatus::enabled, LowPowerHelper::DaemonAnswer::unchecked, true, Helper::enabled },
        { AppServiceStatus::enabled, LowPowerHelper::DaemonAnswer::answered, false, Helper::notAnswering },
        { AppServiceStatus::enabled, LowPowerHelper::DaemonAnswer::notAnswering, true, Helper::notAnswering },
        { AppServiceStatus::enabled, LowPowerHelper::DaemonAnswer::unchecked, std::nullopt, Helper::enabled },
    };
    int i = 0;
    for (const auto& c : cases) {
        setDaemon(c.status);
        LowPowerHelper::daemonAnswer = c.answer;
        sim.permissions.setMachLookUpAvailable(c.lookUp.has_value());
        // With no look-up the service is still set to false. The last case expects enabled all the
        // same, which shows that a missing look-up is not read as a failed one.
        sim.permissions.setMachService(LowPowerHelper::machServiceName, c.lookUp.value_or(false));
        EXPECT_EQ(Monitor::lowPowerHelperState(), c.expected) << "case " << i++;
    }
}

// The opener returns 0 for success or an errno value. Success and refusal (EPERM, EACCES) on the
// first database are final; another error says nothing about the permission, so the second
// database decides. For example, ENOENT then EPERM gives off after two opens, while EPERM then 0
// gives off after one.
TEST_F(PermissionMonitor, FullDiskAccessReadsTheNotificationDatabaseThenMessages) {
    const std::filesystem::path home = "/home/someone";
    const std::string notifications = "/home/someone/Library/Group Containers/group.com.apple.usernoted/db2/db";
    const std::string messages = "/home/someone/Library/Messages/chat.db";
    const struct {
        int notificationsError, messagesError;
        State expected;
    } cases[] = {
        { 0, ENOENT, State::allowed() },      { EPERM, 0, State::off() },          { EACCES, 0, State::off() },
        { ENOENT, 0, State::allowed() },      { ENOENT, EPERM, State::off() },     { ENOENT, EACCES, State::off() },
        { ENOENT, ENOENT, State::unknown() }, { ENOTDIR, EIO, State::unknown() },
    };
    for (const auto& c : cases) {
        std::vector<std::string> opened;
        const auto state = Monitor::fullDiskAccessState(home, [&](const std::filesystem::path& p) {
            opened.push_back(p.string());
            // A path other than these two reads as missing, so a wrongly built path shows up as a
            // wrong state or in the check of the first path.
            return p.string() == notifications ? c.notificationsError : p.string() == messages ? c.messagesError : ENOENT;
        });
        EXPECT_EQ(state, c.expected) << c.notificationsError << "/" << c.messagesError;
        EXPECT_EQ(opened.front(), notifications);
        // Works out the expected number of opens from the first error alone: 0, EPERM and EACCES
        // end the search.
        const bool triesMessages = c.notificationsError != 0 && c.notificationsError != EPERM && c.notificationsError != EACCES;
        EXPECT_EQ(opened.size(), triesMessages ? 2u : 1u);
    }
}

TEST_F(PermissionMonitor, FullDiskAccessOpensTheRealFileUnderHome) {
    const auto home = test::TemporaryHome::current()->path() / "home";
    const auto chat = home / "Library/Messages/chat.db";
    std::filesystem::create_directories(chat.parent_path());
    // The folder exists but neither database does, so the real opener reports missing files and
    // the state stays unknown.
    EXPECT_EQ(Monitor::fullDiskAccessState(home, Monitor::openAndClose), State::unknown());
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the next check opens it.
    std::ofstream(chat) << "x";
    EXPECT_EQ(Monitor::fullDiskAccessState(home, Monitor::openAndClose), State::allowed());
}

// Each start refreshes at once, but the second must not add a timer. The refresh count runs 2
// after both starts, 3 and 4 after two periods of 2 s, and 5 after the activation signal.
TEST_F(PermissionMonitor, TwoStartsRefreshTwiceAndRunOneTimerThatPublishesOnlyChanges) {
    auto monitor = std::make_unique<Monitor>();
    int refreshes = 0;
    monitor->openFile = [&](const std::filesystem::path&) {
        ++refreshes;  // one open per refresh while the first file is refused
        // A refusal ends the search at the first database; with ENOENT here a refresh would open
        // two files and the counts below would double.
        return EPERM;
    };
    int published = 0;
    // Drops the value delivered on subscription, so the counter sees only later changes.
    auto sub = monitor->snapshot.publisher().dropFirst().sink([&](const Monitor::Snapshot&) { ++published; });
    monitor->start();
    monitor->start();
    EXPECT_EQ(refreshes, 2);
    // The first refresh moves full disk access from unknown to off and publishes; the second finds
    // the same values and stays silent.
    EXPECT_EQ(published, 1);
    loop.advance(2.0);
    EXPECT_EQ(refreshes, 3) << "one timer";
    EXPECT_EQ(published, 1) << "nothing changed";
    sim.permissions.setTrusted(true);
    loop.advance(2.0);
    EXPECT_EQ(published, 2);
    // Coming back to the application refreshes at once.
    sim.workspace.applicationDidBecomeActive.emit();
    EXPECT_EQ(refreshes, 5);
    monitor.reset();
    // Five more periods would pass here, so a timer that survived the monitor would raise the
    // count.
    loop.advance(10);
    EXPECT_EQ(refreshes, 5) << "the timer goes with the monitor";
}

TEST_F(PermissionMonitor, AMonitorThatIsNotStartedNeverPolls) {
    Monitor monitor;
    int refreshes = 0;
    monitor.openFile = [&](const std::filesystem::path&) {
        ++refreshes;
        return EPERM;
    };
    // Fifteen periods of a started monitor, so a timer created by the constructor would be
    // noticed.
    loop.advance(30);
    EXPECT_EQ(refreshes, 0);
}

// Panes are recorded in the order opened. Input monitoring is the one here whose anchor,
// Privacy_ListenEvent, does not follow its enumerator.
TEST_F(PermissionMonitor, PrivacyPanesOpenByTheirAnchors) {
    Monitor::openPrivacySettings(Monitor::PrivacyPane::reminders);
    Monitor::openPrivacySettings(Monitor::PrivacyPane::camera);
    Monitor::openPrivacySettings(Monitor::PrivacyPane::inputMonitoring);
    EXPECT_EQ(sim.permissions.openedPanes(),
              (std::vector<std::string> { "x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders",
                                          "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera",
                                          "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent" }));
}

TEST_F(PermissionMonitor, CameraAccessStepsAsideOnlyWhileTheUserHasNotDecided) {
    // The answer is set before the request, so the prompt is already decided when the queued work
    // runs in runUntilIdle.
    sim.permissions.answerCameraPrompt(true);
    Monitor::requestCameraAccess();
    EXPECT_EQ(sim.permissions.cameraPrompts(), 1);
    loop.runUntilIdle();
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get()) << "the prompt was answered before the yield registered";
    Monitor monitor;
    monitor.refresh();
    EXPECT_EQ(monitor.snapshot->camera, State::allowed());

    Monitor::requestCameraAccess();  // decided: no yield, and the request itself is still made
    loop.runUntilIdle();
    // Checks the request list itself, since a yield left registered after a decided request would
    // have no prompt to end it.
    EXPECT_TRUE(SystemPromptYield::shared().requests.empty());
}

}
}
