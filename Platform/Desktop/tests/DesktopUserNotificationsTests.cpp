// This application's notifications through the freedesktop notification service, against a fake server on
// a private session bus: scheduling, the one-second delivery and its hints, removal before and after it,
// no server at all, and the name handed to another server.
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Platform/Desktop/DesktopUserNotifications.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

using Center = desktop::DesktopUserNotifications;

bool waitUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) test::runEventsOnce();
    return done();
}

// One process, one session bus: the private one, set before Qt first opens it.
struct NotificationBus {
    test::PrivateBus bus;
    bool ready() {
        if (bus.address().empty()) return false;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        test::guiApplication();
        return true;
    }
};

std::optional<std::optional<std::string>> schedule(Center& center, const NotificationRequest& request) {
    std::optional<std::optional<std::string>> answer;
    center.add(request, [&](std::optional<std::string> error) { answer = error; });
    if (!waitUntil([&] { return answer.has_value(); })) return std::nullopt;
    return answer;
}

}

TEST(DesktopUserNotifications, AServerShowsTheRequestOneSecondLaterWithOurHints) {
    NotificationBus privateBus;
    ASSERT_TRUE(privateBus.ready());
    desktop::QtRunLoop loop;
    test::FakeNotificationServer server(QString::fromStdString(privateBus.bus.address()));
    Center center(loop, "com.tarnwick.Tarnwick", "Tarnwick");

    std::optional<NotificationSettings> settings;
    center.notificationSettings([&](NotificationSettings s) { settings = s; });
    ASSERT_TRUE(waitUntil([&] { return settings.has_value(); }));
    EXPECT_EQ(*settings, (NotificationSettings { NotificationAuthorizationStatus::authorized, true,
                                                 NotificationAlertStyle::banner }));
    std::optional<bool> granted;
    center.requestAuthorization([&](bool g, std::optional<std::string> error) {
        granted = g;
        EXPECT_FALSE(error);
    });
    ASSERT_TRUE(waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);

    QElapsedTimer clock;
    clock.start();
    const auto answer = schedule(center, { "REQ-1", "Tarnwick test", "A test notification" });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    ASSERT_TRUE(waitUntil([&] { return !server.notifications.empty(); }));
    EXPECT_GE(clock.elapsed(), 1000);
    const auto& shown = server.notifications.front();
    EXPECT_EQ(shown.summary, "Tarnwick test");
    EXPECT_EQ(shown.body, "A test notification");
    EXPECT_EQ(shown.appName, "Tarnwick");
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "com.tarnwick.Tarnwick");
    EXPECT_EQ(shown.hints.value(Center::requestIdentifierHint).toString(), "REQ-1");

    // A shown notification stays when its request is removed.
    center.removePendingRequests({ "REQ-1" });
    test::runEventsOnce();
    EXPECT_TRUE(server.closed.empty());
}

TEST(DesktopUserNotifications, RemovalBeforeTheSecondCancelsTheRequest) {
    NotificationBus privateBus;
    ASSERT_TRUE(privateBus.ready());
    desktop::QtRunLoop loop;
    test::FakeNotificationServer server(QString::fromStdString(privateBus.bus.address()));
    Center center(loop, "com.tarnwick.Tarnwick", "Tarnwick");
    ASSERT_TRUE(schedule(center, { "GONE", "Removed", "Never shown" }));
    center.removePendingRequests({ "GONE" });
    // A later request arrives; the removed one, due before it, never does.
    ASSERT_TRUE(schedule(center, { "KEPT", "Kept", "Shown" }));
    ASSERT_TRUE(waitUntil([&] { return !server.notifications.empty(); }));
    ASSERT_EQ(server.notifications.size(), 1u);
    EXPECT_EQ(server.notifications[0].hints.value(Center::requestIdentifierHint).toString(), "KEPT");
}

TEST(DesktopUserNotifications, WithoutAServerNothingIsScheduledAndThePermissionFails) {
    NotificationBus privateBus;
    ASSERT_TRUE(privateBus.ready());
    desktop::QtRunLoop loop;
    Center center(loop, "com.tarnwick.Tarnwick", "Tarnwick");
    const auto answer = schedule(center, { "REQ", "T", "B" });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::optional<std::string>("No notification server is running on this desktop."));

    std::optional<NotificationSettings> settings;
    center.notificationSettings([&](NotificationSettings s) { settings = s; });
    ASSERT_TRUE(waitUntil([&] { return settings.has_value(); }));
    EXPECT_EQ(settings->authorizationStatus, NotificationAuthorizationStatus::notDetermined);
    std::optional<std::string> failure;
    bool answered = false;
    center.requestAuthorization([&](bool granted, std::optional<std::string> error) {
        EXPECT_FALSE(granted);
        failure = error;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(failure, std::optional<std::string>("No notification server is running on this desktop."));
}

TEST(DesktopUserNotifications, ANewOwnerOfTheNameShowsTheNextRequest) {
    NotificationBus privateBus;
    ASSERT_TRUE(privateBus.ready());
    desktop::QtRunLoop loop;
    const QString address = QString::fromStdString(privateBus.bus.address());
    test::FakeNotificationServer first(address, "first-server");
    test::FakeNotificationServer second(address, "second-server");
    first.leave();
    ASSERT_TRUE(second.claim());
    Center center(loop, "com.tarnwick.Tarnwick", "Tarnwick");
    ASSERT_TRUE(schedule(center, { "REQ", "T", "B" }));
    ASSERT_TRUE(waitUntil([&] { return !second.notifications.empty(); }));
    EXPECT_TRUE(first.notifications.empty());

    // A server that answers an error still took the request; nothing here waits on its answer.
    second.failWith = "busy";
    ASSERT_TRUE(schedule(center, { "REQ-2", "T", "B" }));
}
