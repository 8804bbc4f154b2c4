#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

// logind on a private system bus; the session's signals go out on its own path, as on a real system.
class DesktopSessionLockTest : public ::testing::Test {
protected:
    DesktopSessionLockTest() {
        test::guiApplication();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    }
    // Follows the session's notifications as a list of "locked" and "unlocked".
    void watch(desktop::DesktopSession& session) {
        subscriptions.push_back(session.screenIsLocked.connect([this] { notices.push_back("locked"); }));
        subscriptions.push_back(session.screenIsUnlocked.connect([this] { notices.push_back("unlocked"); }));
    }
    // The session reads its properties on the session's path right after subscribing there, on the same
    // connection, so once a read was answered the subscriptions are in place.
    static bool waitUntilFollowing(test::FakeLogind& logind) {
        return test::waitForEvents([&] { return logind.sessionReads.load() > 0; }, 20);
    }

    test::PrivateBus bus;
    desktop::QtRunLoop loop;
    std::vector<std::string> notices;
    std::vector<Cancellable> subscriptions;
};

TEST_F(DesktopSessionLockTest, LockUnlockAndTheLockedHintReportOnTheSessionsOwnPath) {
    ASSERT_FALSE(bus.address().empty());
    test::FakeLogind logind(QString::fromStdString(bus.address()));
    desktop::DesktopSession session;
    watch(session);
    ASSERT_TRUE(waitUntilFollowing(logind));

    logind.lock();
    ASSERT_TRUE(test::waitForEvents([&] { return session.sessionScreenIsLocked(); }, 20));
    // A property change that leaves the hint alone (the locker never sets it) does not undo the lock.
    logind.changeSession("IdleHint", true);
    logind.changeSession("Active", false);
    ASSERT_TRUE(test::waitForEvents([&] { return !session.isOnConsole(); }, 20));
    EXPECT_TRUE(session.sessionScreenIsLocked());
    logind.changeSession("Active", true);
    ASSERT_TRUE(test::waitForEvents([&] { return session.isOnConsole(); }, 20));
    EXPECT_TRUE(session.sessionScreenIsLocked());
    logind.unlock();
    ASSERT_TRUE(test::waitForEvents([&] { return !session.sessionScreenIsLocked(); }, 20));

    // The hint counts too, and whichever reports last holds.
    logind.changeSession("LockedHint", true);
    ASSERT_TRUE(test::waitForEvents([&] { return session.sessionScreenIsLocked(); }, 20));
    logind.unlock();
    ASSERT_TRUE(test::waitForEvents([&] { return !session.sessionScreenIsLocked(); }, 20));
    logind.lock();
    ASSERT_TRUE(test::waitForEvents([&] { return session.sessionScreenIsLocked(); }, 20));
    logind.changeSession("LockedHint", false);
    ASSERT_TRUE(test::waitForEvents([&] { return !session.sessionScreenIsLocked(); }, 20));
    // A repeated signal reports nothing new: the hint's change after them is the next notice.
    logind.lock();
    logind.lock();
    logind.unlock();
    logind.unlock();
    logind.changeSession("LockedHint", true);
    ASSERT_TRUE(test::waitForEvents([&] { return notices.size() == 9; }, 20));
    EXPECT_EQ(notices, (std::vector<std::string> { "locked", "unlocked", "locked", "unlocked", "locked", "unlocked",
                                                   "locked", "unlocked", "locked" }));
}

TEST_F(DesktopSessionLockTest, ASessionAlreadyLockedReadsLockedAndAMissingSessionPathStillReads) {
    ASSERT_FALSE(bus.address().empty());
    test::FakeLogind logind(QString::fromStdString(bus.address()));
    logind.sessionProperties["LockedHint"] = true;
    logind.findsSession = false;
    desktop::DesktopSession session;
    watch(session);
    // Without the session's own path the caller's ".../session/auto" still answers the read.
    ASSERT_TRUE(test::waitForEvents([&] { return session.sessionScreenIsLocked(); }, 20));
    EXPECT_EQ(notices, std::vector<std::string> { "locked" });
}

}
