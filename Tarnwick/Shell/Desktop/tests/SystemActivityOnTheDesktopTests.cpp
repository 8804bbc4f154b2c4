// System activity on the desktop's own sources: the X screen saver of the private display for the displays'
// sleep, and a fake logind session on a private system bus for the lock and the session's activity.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

bool waitForActivity(const std::function<bool()>& done, double limit = 5) { return test::waitForEvents(done, limit); }

class SystemActivityOnTheDesktop : public ::testing::Test {
protected:
    // The bus member is constructed before this body runs, so its address is already known here.
    // Setting the variable after a first system bus connection would leave that connection on the
    // old bus.
    SystemActivityOnTheDesktop() {
        // Before anything in this process opens the system bus.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        test::guiApplication();
    }
    test::PrivateBus bus;
    platform::desktop::QtRunLoop loop;
};

// The test forces the screen saver through an X connection of its own, while the workspace watches
// the same display. The change can therefore reach the activity only by way of the X server.
TEST_F(SystemActivityOnTheDesktop, TheXScreenSaverPutsTheDisplaysToSleepAndWakesThem) {
    Display* x = XOpenDisplay(test::privateDisplayName().c_str());
    ASSERT_NE(x, nullptr);
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(x, &event, &error)) {
        // GTEST_SKIP returns from the test, so the connection has to be closed before it.
        XCloseDisplay(x);
        GTEST_SKIP() << "this X server has no MIT-SCREEN-SAVER extension";
    }
    platform::desktop::DesktopWorkspace workspace(loop, test::privateDisplayName());
    platform::desktop::DesktopSession session;
    SystemActivity activity(workspace, session);
    int dormantChanges = 0;
    // Publishing begins with the current value; dropping it leaves only real changes in the count.
    auto sub = activity.isDormant.publisher().dropFirst().sink([&](bool) { ++dormantChanges; });
    ASSERT_FALSE(activity.isDormant.get());

    XForceScreenSaver(x, ScreenSaverActive);
    // Xlib buffers requests, and no reply is awaited here that would push this one out. Without
    // the flush the server might not see it while the test waits.
    XFlush(x);
    EXPECT_TRUE(waitForActivity([&] { return activity.isDisplayAsleep.get(); }));
    // Checked without another wait, so the dormant state must already have followed once the
    // display's state is seen to change. The same holds for the paired checks in the other tests.
    EXPECT_TRUE(activity.isDormant.get());

    XForceScreenSaver(x, ScreenSaverReset);
    XFlush(x);
    EXPECT_TRUE(waitForActivity([&] { return !activity.isDisplayAsleep.get(); }));
    EXPECT_FALSE(activity.isDormant.get());
    // One change into dormancy and one out of it; a higher count would mean the value flickered on
    // the way.
    EXPECT_EQ(dormantChanges, 2);
    XCloseDisplay(x);
}

// Each cause is set and cleared before the next, so every dormant result comes from one cause
// alone: first the lock, then the inactive session.
TEST_F(SystemActivityOnTheDesktop, LogindsSessionLocksUnlocksAndGoesInactive) {
    ASSERT_FALSE(bus.address().empty());
    test::FakeLogind logind(QString::fromStdString(bus.address()));
    platform::desktop::DesktopWorkspace workspace(loop, test::privateDisplayName());
    platform::desktop::DesktopSession session;
    SystemActivity activity(workspace, session);
    // Both read the session once without waiting: the changes below come after both reads were answered.
    ASSERT_TRUE(waitForActivity([&] { return logind.sessionReads.load() >= 2; }, 20)) << "both read the session";
    EXPECT_FALSE(activity.isDormant.get());

    logind.changeSession("LockedHint", true);
    EXPECT_TRUE(waitForActivity([&] { return activity.isLocked.get(); }));
    EXPECT_TRUE(activity.isDormant.get());
    logind.changeSession("LockedHint", false);
    EXPECT_TRUE(waitForActivity([&] { return !activity.isLocked.get(); }));
    EXPECT_FALSE(activity.isDormant.get());

    // The property has the opposite sense to ours: Active false must give isSessionInactive true.
    logind.changeSession("Active", false);
    EXPECT_TRUE(waitForActivity([&] { return activity.isSessionInactive.get(); }));
    EXPECT_TRUE(activity.isDormant.get());
    logind.changeSession("Active", true);
    EXPECT_TRUE(waitForActivity([&] { return !activity.isSessionInactive.get(); }));
    EXPECT_FALSE(activity.isDormant.get());
}

TEST_F(SystemActivityOnTheDesktop, ASessionAlreadyLockedIsSeenWithoutAChange) {
    ASSERT_FALSE(bus.address().empty());
    test::FakeLogind logind(QString::fromStdString(bus.address()));
    // Set before the workspace and the session exist, so their first read already finds the lock.
    // It is written straight to the properties and not through changeSession(), so the state has
    // to come from that read.
    logind.sessionProperties["LockedHint"] = true;
    platform::desktop::DesktopWorkspace workspace(loop, test::privateDisplayName());
    platform::desktop::DesktopSession session;
    SystemActivity activity(workspace, session);
    EXPECT_TRUE(waitForActivity([&] { return activity.isDormant.get(); }));
    EXPECT_TRUE(activity.isLocked.get());
}

}
}
