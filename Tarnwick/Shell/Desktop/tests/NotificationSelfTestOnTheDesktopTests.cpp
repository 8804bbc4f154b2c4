// The notification self-test through the desktop's notification service: its system driver against a fake
// server on a private session bus, and without any server. With TARNWICK_NOTIFICATION_TRIAL=1 the trial
// runs against the session's own bus and server instead, for a look at the real pop-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Foundation/Date.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"

namespace tarnwick {
namespace {

// A private bus for the process, set before Qt first opens the session bus.
struct SelfTestBus {
    test::PrivateBus bus;
    // Returns false when the private bus has no address, so the caller's ASSERT_TRUE ends the test
    // before anything connects. The address goes into the environment before islandDesktop() is
    // called, because a session bus connection opened earlier would still point at the old
    // address.
    bool ready() {
        if (bus.address().empty()) return false;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        test::islandDesktop();
        return true;
    }
};

// Falls back to an empty string when there is no current application or it has no bundle
// identifier. The service's configuration and the desktop-entry check both call this, so the test
// compares against whatever identity the platform reports, not a fixed name.
std::string ownIdentifier() {
    const auto self = platform::services().workspace->currentApplication();
    return self ? self->bundleIdentifier().value_or("") : "";
}

// Reads the platform services through ownIdentifier(), so the desktop must be up before this is
// called: through SelfTestBus::ready() in the bus tests, directly in the trial. The banner status
// is fixed at waiting, which keeps a real suppressor's state out of the results.
std::unique_ptr<MacNotificationTestService> desktopSelfTest() {
    auto service = std::make_unique<MacNotificationTestService>(MacNotificationTestService::Configuration {
        .driver = std::make_shared<SystemMacNotificationTestDriver>(),
        .ownBundleIdentifier = ownIdentifier(),
        .bannerStatus = [] { return NativeNotificationBannerStatus::waiting(); },
    });
    service->updateSourceState(NotificationSourceReadiness::ready());
    return service;
}

TEST(NotificationSelfTestOnTheDesktop, TheServerShowsTheTestWithOurIdentifiers) {
    if (std::getenv("TARNWICK_NOTIFICATION_TRIAL")) GTEST_SKIP() << "the trial uses the session's own bus";
    SelfTestBus privateBus;
    ASSERT_TRUE(privateBus.ready());
    // Declared before the service, so it is destroyed after it and is still there while the
    // service winds down.
    test::FakeNotificationServer server(QString::fromStdString(privateBus.bus.address()));
    auto service = desktopSelfTest();
    auto running = service->run(MacNotificationTestKind::capture);
    // The request crosses the bus, so nothing can be read until the server has recorded a
    // notification. A timeout stops the test here, before front() would be called on an empty
    // list.
    ASSERT_TRUE(test::waitForIsland([&] { return !server.notifications.empty(); }, 20));
    ASSERT_TRUE(service->attempt());
    // The identifier belongs to this attempt, so the expected title, body and request hint are all
    // derived from it and not written out.
    const std::string identifier = service->attempt()->identifier;
    const auto& shown = server.notifications.front();
    const auto [title, body] = MacNotificationTestService::testTexts(identifier, MacNotificationTestKind::capture);
    EXPECT_EQ(shown.summary.toStdString(), title);
    EXPECT_EQ(shown.body.toStdString(), body);
    EXPECT_EQ(shown.hints.value("desktop-entry").toString().toStdString(), ownIdentifier());
    EXPECT_EQ(shown.hints.value("x-tarnwick-request-identifier").toString().toStdString(), identifier);
    EXPECT_EQ(service->status.get(), MacNotificationTestStatus::of(MacNotificationTestStatus::Kind::sent));
    EXPECT_EQ(service->authorization.get(),
              (MacNotificationAuthorization { MacNotificationAuthorization::Permission::authorized, true, true }));
}

// The bus itself works but no notification server is put on it, so the failure must come from the
// missing server and not from a missing bus.
TEST(NotificationSelfTestOnTheDesktop, WithoutAServerTheTestSaysSo) {
    if (std::getenv("TARNWICK_NOTIFICATION_TRIAL")) GTEST_SKIP() << "the trial uses the session's own bus";
    SelfTestBus privateBus;
    ASSERT_TRUE(privateBus.ready());
    auto service = desktopSelfTest();
    auto running = service->run(MacNotificationTestKind::capture);
    // Waits for the run to end, not for a particular status, so a wrong outcome shows up in the
    // comparison below and not as a timeout.
    ASSERT_TRUE(test::waitForIsland([&] { return !service->isRunning.get(); }, 20));
    EXPECT_EQ(service->status.get(),
              MacNotificationTestStatus::failed(
                  "Couldn\u2019t request notification permission: No notification server is running on this desktop."));
}

// By hand: on an Xvfb display with a session bus, a notification server and (for banner hiding's status past
// the permission) an enabled accessibility bus. Prints what the self-test and banner hiding report.
TEST(NotificationSelfTestOnTheDesktop, TrialWithTheSessionsServer) {
    // The condition is the reverse of the other two tests: they skip when the variable is set, so
    // one process never mixes the private bus with the session's own.
    if (!std::getenv("TARNWICK_NOTIFICATION_TRIAL")) GTEST_SKIP() << "set TARNWICK_NOTIFICATION_TRIAL=1 to run";
    test::islandDesktop();
    auto service = desktopSelfTest();
    auto running = service->run(MacNotificationTestKind::capture);
    ASSERT_TRUE(test::waitForIsland([&] { return service->status->kind == MacNotificationTestStatus::Kind::sent; }, 20));
    const Date sentAt = Date::now();
    // A plain pause: it ends once the clock has moved more than 2 past the send, with 5 as the
    // cap, and its result is ignored. The status printed next therefore includes what arrived
    // shortly after sending.
    test::waitForIsland([&] { return Date::now().timeIntervalSince(sentAt) > 2; }, 5);
    std::printf("self-test: %s: %s\n", service->status->title().c_str(), service->status->detail().c_str());

    NativeNotificationBannerSuppressor suppressor;
    // Enabling, starting and both readiness flags come before arm(), so the notification is armed
    // with every condition set here already in place.
    suppressor.isEnabled = true;
    suppressor.start();
    suppressor.setIntegrationReady(true);
    suppressor.setPopupPresentationAvailable(true);
    AppNotificationState notification;
    notification.rowID = 1;
    notification.identifier = "trial";
    // An identifier other than our own, so the armed notification stands for another application's
    // banner.
    notification.bundleIdentifier = "org.example.Mail";
    notification.appName = "Mail";
    notification.title = "Trial";
    notification.body = "A notification of another application";
    suppressor.arm(notification);
    std::printf("banner hiding while armed: %s\n", suppressor.status->message().c_str());
    // Not asserted: if the arm has not cleared by the limit, the two lines printed below still
    // show the state it was left in.
    test::waitForIsland([&] { return suppressor.armedNotifications().empty(); }, 8);
    std::printf("banner hiding after the arm: %s\n", suppressor.status->message().c_str());
    std::printf("scan timer after the arm: %s\n", suppressor.hasScanTimer() ? "running" : "stopped");
    suppressor.shutdown();
}

}
}
