/*
 * Pins down the state a simulated machine starts in, how it installs its services, and the
 * geometry of its displays. Tests change the displays through the machine's members and read the
 * result back as screens, in one global space whose y axis points up. Changes to the displays take
 * effect at once, but their notifications and the answers of HTTP requests and commands wait until
 * the loop runs.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tests/Support/Platform/NotificationLog.hpp"

namespace tarnwick::platform::sim {
namespace {

// Each test gets its own loop and machine, so the defaults checked below are not disturbed by
// displays another test has set.
class SimMachineTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    SimMachine sim { loop };
};

// Tests elsewhere can lean on these defaults, so changing one here can alter tests that script
// nothing.
TEST_F(SimMachineTest, WithNothingScriptedItIsOnePlainDisplayWithNothingGrantedOrAttached) {
    const auto screens = sim.screens.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (Rect { 0, 0, 1920, 1080 }));
    // The menu bar takes 24 off the top, 1080 - 24 = 1056. The origin stays at 0 because y points
    // up.
    EXPECT_EQ(screens[0].visibleFrame, (Rect { 0, 0, 1920, 1056 }));
    EXPECT_FALSE(screens[0].hasNotch());
    EXPECT_FALSE(screens[0].isBuiltIn);
    // The pointer starts at the centre of the display, half of 1920 and half of 1080.
    EXPECT_EQ(sim.events.mouseLocation(), (Point { 960, 540 }));

    EXPECT_FALSE(sim.permissions.isProcessTrusted());
    EXPECT_FALSE(sim.permissions.preflightScreenCaptureAccess());
    EXPECT_FALSE(sim.permissions.preflightListenEventAccess());
    EXPECT_EQ(sim.permissions.cameraAuthorizationStatus(), CameraAuthorizationStatus::notDetermined);
    EXPECT_EQ(sim.permissions.bluetoothAuthorization(), BluetoothAuthorization::notDetermined);
    EXPECT_EQ(sim.permissions.status(AppService::mainApp()), AppServiceStatus::notRegistered);

    EXPECT_TRUE(sim.power.powerSources().empty());
    EXPECT_EQ(sim.power.providingPowerSourceType(), acPower);
    EXPECT_FALSE(sim.session.sessionScreenIsLocked());
    EXPECT_FALSE(sim.appearance.isDark());
    EXPECT_EQ(sim.pasteboard.changeCount(), 0);
    ASSERT_EQ(sim.workspace.runningApplications().size(), 1u);
    EXPECT_EQ(sim.workspace.frontmostApplication(), sim.workspace.currentApplication());

    // The callbacks write to these locals by reference, so the loop has to run before they go out
    // of scope. Being empty until then, they also show whether an answer came at all.
    std::optional<Result<HttpResponse>> http;
    auto h = sim.http.send(HttpRequest::get("https://example.com/"), [&](auto r) { http = r; });
    std::optional<Result<ProcessOutput>> tool;
    auto p = sim.processes.run({ "/usr/bin/pmset", { "-g" } }, [&](auto r) { tool = r; });
    loop.runUntilIdle();
    ASSERT_TRUE(http && tool);
    // An address or command nobody scripted still completes, with an error, so code waiting on it
    // does not hang.
    EXPECT_TRUE(isHttpError(http->error(), HttpErrorCode::cannotConnect));
    EXPECT_EQ(tool->error().code, long(ProcessErrorCode::launchFailed));
}

TEST_F(SimMachineTest, InstallsItsServicesForItsLifetimeAndRestoresThePreviousBundle) {
    EXPECT_EQ(&Services::current(), &sim.services());
    {
        // The second machine shares the loop but brings its own services. Its destructor has to
        // put back the bundle it found, not clear it, or the outer machine would be cut off for
        // the rest of the test.
        SimMachine inner(loop);
        EXPECT_EQ(&Services::current(), &inner.services());
    }
    EXPECT_EQ(&Services::current(), &sim.services());
}

TEST_F(SimMachineTest, ANotchedDisplayReportsTheAreasBesideItsHousing) {
    sim.screens.setDisplays({ DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }) });
    const Screen s = sim.screens.screens().front();
    EXPECT_TRUE(s.hasNotch());
    EXPECT_TRUE(s.isBuiltIn);
    EXPECT_EQ(s.backingScaleFactor, 2);
    EXPECT_EQ(s.safeAreaInsets.top, 38);
    // The housing is centred: (1512 - 200) / 2 = 656 on each side, so the right area starts at 656
    // + 200 = 856. Both areas start at 982 - 38 = 944.
    EXPECT_EQ(*s.auxiliaryTopLeftArea, (Rect { 0, 944, 656, 38 }));
    EXPECT_EQ(*s.auxiliaryTopRightArea, (Rect { 856, 944, 656, 38 }));
    // The menu bar is as tall as the housing.
    EXPECT_EQ(s.visibleFrame, (Rect { 0, 0, 1512, 944 }));
}

TEST_F(SimMachineTest, DisplaysShareOneGlobalSpaceWithStableIdentifiers) {
    DisplaySpec above = DisplaySpec::external({ 1280, 720 }, Point { 100, 982 });
    above.displayID = 4242;
    // The second display names no position and lands right of the first, at x = 1512. The third
    // brings its own origin and identifier, and both are kept.
    const auto ids = sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external(), above });
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[2], 4242u);
    EXPECT_EQ(sim.screens.mainDisplayID(), ids[0]);
    EXPECT_EQ(sim.screens.screen(ids[1])->frame, (Rect { 1512, 0, 1920, 1080 }));
    // The third display spans x 100 to 1380 and y 982 to 1702, so this point is inside it. The
    // next one lies left of the whole arrangement and finds no screen.
    EXPECT_EQ(sim.screens.screen(Point { 200, 1000 })->displayID, 4242u);
    EXPECT_FALSE(sim.screens.screen(Point { -5, 10 }));
    // Above the main display means a negative y in the window server's top-left space.
    EXPECT_EQ(sim.screens.rectToWindowServer(sim.screens.screen(4242u)->frame), (Rect { 100, -720, 1280, 720 }));

    EXPECT_TRUE(sim.screens.remove(4242));
    // The identifier is already gone, so a second removal reports false. Adding the same spec
    // again brings the identifier back.
    EXPECT_FALSE(sim.screens.remove(4242));
    EXPECT_EQ(sim.screens.add(above), 4242u);
}

TEST_F(SimMachineTest, ScreenChangesAreAnnouncedOnTheNextTurnOncePerChange) {
    test::NotificationLog log(sim.services());
    sim.screens.add(DisplaySpec::external());
    // Takes away two displays, the default and the one just added, yet counts as one change. With
    // the add that makes two notifications, which are not merged although both are queued before
    // the loop turns.
    sim.screens.removeAll();
    EXPECT_TRUE(log.lines().empty());
    loop.runUntilIdle();
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "screens.didChangeScreenParameters")));
    EXPECT_FALSE(sim.screens.mainScreen());
    EXPECT_EQ(sim.screens.mainDisplayID(), 0u);
}

}
}
