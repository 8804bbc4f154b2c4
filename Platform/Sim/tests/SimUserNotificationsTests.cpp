/*
 * Checks the simulated notification center: scheduling, removal, failure, authorization and
 * presentation in the foreground. Adding, authorizing and reading settings answer through
 * callbacks once the virtual loop runs, so these tests advance the clock before looking.
 * Foreground presentation is the exception: it answers within the call, on the caller's thread,
 * and needs no loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimUserNotifications.hpp"

namespace tarnwick::platform::sim {
namespace {

TEST(SimUserNotifications, DeliversOneSecondLaterUnlessRemovedFirst) {
    VirtualRunLoop loop;
    SimUserNotifications center(loop);
    std::vector<std::optional<std::string>> answers;
    center.add({ "A", "Title", "Body" }, [&](std::optional<std::string> e) { answers.push_back(e); });
    center.add({ "B", "Title", "Body" }, [&](std::optional<std::string> e) { answers.push_back(e); });
    // At 0.5 s both requests have been accepted but not delivered, which is the window in which a
    // removal still works.
    loop.advance(0.5);
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(center.pendingIdentifiers(), (std::vector<std::string> { "A", "B" }));
    center.removePendingRequests({ "B" });
    // The clock now stands at 1.1 s, past the delivery time of one second.
    loop.advance(0.6);
    EXPECT_EQ(center.delivered(), (std::vector<NotificationRequest> { { "A", "Title", "Body" } }));
    // "A" is no longer pending, so removing it by identifier leaves the delivered list alone.
    center.removePendingRequests({ "A" });
    EXPECT_EQ(center.delivered().size(), 1u);

    // With an error set, the callback receives its text and the request is never delivered, even
    // after two seconds.
    center.addError = "No server.";
    center.add({ "C", "T", "B" }, [&](std::optional<std::string> e) { answers.push_back(e); });
    loop.advance(2);
    EXPECT_EQ(answers.back(), std::optional<std::string>("No server."));
    EXPECT_EQ(center.delivered().size(), 1u);
}

TEST(SimUserNotifications, AGrantedRequestAuthorizesBanners) {
    VirtualRunLoop loop;
    SimUserNotifications center(loop);
    std::optional<bool> granted;
    center.requestAuthorization([&](bool g, std::optional<std::string>) { granted = g; });
    loop.runUntilIdle();
    EXPECT_EQ(granted, true);
    std::optional<NotificationSettings> settings;
    center.notificationSettings([&](NotificationSettings s) { settings = s; });
    loop.runUntilIdle();
    EXPECT_EQ(settings, (NotificationSettings { NotificationAuthorizationStatus::authorized, true,
                                                NotificationAlertStyle::banner }));
}

// The counter is atomic because the delegate is called on the second thread and read on the test's
// own.
struct BannerDelegate final : UserNotificationCenterDelegate {
    std::atomic<int> asked { 0 };
    void willPresent(const NotificationRequest&, std::function<void(NotificationPresentationOptions)> done) override {
        ++asked;
        done({ .banner = true, .list = true });
    }
};

TEST(SimUserNotifications, ForwardsForegroundPresentationToTheDelegateFromAnyThread) {
    VirtualRunLoop loop;
    SimUserNotifications center(loop);
    // Starts with a value on purpose: only a callback that passes none can empty it, so the check
    // proves the callback ran.
    std::optional<NotificationPresentationOptions> withoutDelegate { NotificationPresentationOptions {} };
    center.presentInForeground({ "A", "T", "B" }, [&](auto options) { withoutDelegate = options; });
    EXPECT_FALSE(withoutDelegate);

    auto delegate = std::make_shared<BannerDelegate>();
    center.setDelegate(delegate);
    std::optional<NotificationPresentationOptions> answer;
    std::thread other([&] { center.presentInForeground({ "A", "T", "B" }, [&](auto options) { answer = options; }); });
    // Joining before the reads makes the plain `answer` variable visible here without a lock.
    other.join();
    EXPECT_EQ(delegate->asked.load(), 1);
    EXPECT_EQ(answer, (NotificationPresentationOptions { .banner = true, .list = true }));
}

}
}
