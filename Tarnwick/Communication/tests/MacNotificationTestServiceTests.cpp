/*
 * Drives the notification self-test on a virtual run loop and a simulated machine, so prompts,
 * sleep and timeouts need no real waiting. SelfTestFixture wires the service to a scripted driver;
 * a test starts an attempt, feeds it captures, island sightings and banner events by hand, then
 * reads the status, the running flag and the withdrawn identifiers. Order matters: settings,
 * source state and banner state are set before the start, and a capture must be recorded before an
 * island sighting counts. The last test uses the system driver instead and checks delegate
 * forwarding across threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"

namespace tarnwick {
namespace {

using TestStatus = MacNotificationTestStatus;
using TestKind = MacNotificationTestKind;
using BannerHiding = NativeNotificationBannerStatus;
constexpr const char* kOwnBundle = "com.tarnwick.Tarnwick";

// Schedules as told and remembers what it was asked.
struct ScriptedTestDriver final : MacNotificationTestDriver {
    std::optional<std::string> error;
    std::vector<platform::NotificationRequest> scheduled;
    std::vector<std::string> removed;
    Task<std::optional<std::string>> schedule(std::string identifier, std::string title, std::string body) override {
        scheduled.push_back({ identifier, title, body });
        co_return error;
    }
    void remove(const std::string& identifier) override { removed.push_back(identifier); }
};

// Declaration order is construction order here: the machine needs the loop, and the service takes
// the driver while it is built. The service's closures hold this, so a fixture must stay where it
// was constructed.
struct SelfTestFixture {
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    std::shared_ptr<ScriptedTestDriver> driver = std::make_shared<ScriptedTestDriver>();
    BannerHiding banner = BannerHiding::waiting();
    MacNotificationTestService service { { .driver = driver,
                                           .ownBundleIdentifier = kOwnBundle,
                                           .bannerStatus = [this] { return banner; },
                                           .center = [this]() -> platform::UserNotifications& {
                                               return machine.userNotifications;
                                           } } };

    // Starts from a state that allows both kinds of test: permission granted, alerts in banner
    // style, the reader ready. The waiting banner state does not block a banner test, so a case
    // need only change what it is about.
    SelfTestFixture() {
        machine.userNotifications.settings = { platform::NotificationAuthorizationStatus::authorized, true,
                                               platform::NotificationAlertStyle::banner };
        service.updateSourceState(NotificationSourceReadiness::ready());
    }
    void start(TestKind kind) {
        // The task is kept in a local until the loop has gone idle. Returning from here does not
        // mean the test is over: after a successful start it stays at sent and waits for a capture
        // or the time limit.
        auto running = service.run(kind);
        loop.runUntilIdle();
    }
    // The test notification as the reader captures it.
    AppNotificationState capture(std::string bundle = kOwnBundle) const {
        AppNotificationState n;
        n.rowID = 31;
        // With no attempt the identifier becomes "none", so a capture that is meant to match must
        // be made while the test is running.
        n.identifier = service.attempt() ? service.attempt()->identifier : "none";
        n.bundleIdentifier = std::move(bundle);
        n.appName = "Tarnwick";
        n.title = "Test";
        return n;
    }
};

// A reader that is not ready refuses the start, while banner hiding being off refuses the banner
// kind and still lets the capture kind reach sent. A failure left by an earlier banner does not
// block a new try, unlike off or unavailable.
TEST(NotificationSelfTest, StartsOnlyWhenTheReaderAndBannerHidingAreReady) {
    struct Case {
        const char* name;
        NotificationSourceReadiness source;
        BannerHiding banner;
        TestKind kind;
        TestStatus expected;
    } cases[] = {
        { "reader never reported", NotificationSourceReadiness::disabled(), BannerHiding::waiting(), TestKind::capture,
          TestStatus::needsAccess("Enable App notifications and wait for the notification reader to be ready before "
                                  "sending a test.") },
        { "reader needs database access", NotificationSourceReadiness::needsFullDiskAccess(), BannerHiding::waiting(),
          TestKind::capture,
          TestStatus::needsAccess("Allow access to the notification database and wait for the notification reader to be "
                                  "ready before sending a test.") },
        { "banner hiding unavailable", NotificationSourceReadiness::ready(),
          BannerHiding::unavailable(NativeNotificationBannerUnavailableReason::popupDisplay), TestKind::bannerHiding,
          TestStatus::needsAccess(std::string(message(NativeNotificationBannerUnavailableReason::popupDisplay))) },
        { "banner hiding off", NotificationSourceReadiness::ready(), BannerHiding::off(), TestKind::bannerHiding,
          TestStatus::failed("Turn on native banner hiding before testing it.") },
        { "banner hiding off, capture test", NotificationSourceReadiness::ready(), BannerHiding::off(), TestKind::capture,
          TestStatus::of(TestStatus::Kind::sent) },
        { "an earlier banner failure", NotificationSourceReadiness::ready(),
          BannerHiding::failed(NativeNotificationBannerFailure::timedOut), TestKind::bannerHiding,
          TestStatus::of(TestStatus::Kind::sent) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelfTestFixture f;
        f.service.updateSourceState(c.source);
        // The service reads this through the closure given at construction, so a plain assignment
        // is enough.
        f.banner = c.banner;
        f.start(c.kind);
        EXPECT_EQ(f.service.status.get(), c.expected) << f.service.status->detail();
        EXPECT_EQ(f.service.lastKind.get(), c.kind);
        EXPECT_EQ(f.service.isRunning.get(), c.expected.kind == TestStatus::Kind::sent);
    }
    SelfTestFixture f;
    f.start(TestKind::capture);
    const std::string identifier = f.service.attempt()->identifier;
    f.start(TestKind::bannerHiding);
    EXPECT_EQ(f.service.lastKind.get(), TestKind::capture) << "a start while a test runs changes nothing";
    EXPECT_EQ(f.service.attempt()->identifier, identifier);
    ASSERT_EQ(f.driver->scheduled.size(), 1u);
    EXPECT_EQ(identifier.rfind("tarnwick.notification-test.", 0), 0u);
    // The prefix is 27 characters and 36 more follow, 63 in all. The last 12 are repeated in the
    // title and the body, which ties the visible words to one attempt.
    EXPECT_EQ(identifier.size(), 27u + 36u);
    const std::string suffix = identifier.substr(identifier.size() - 12);
    EXPECT_EQ(f.driver->scheduled[0].title, "Test " + suffix + " \u2014 Desktop notification");
    EXPECT_EQ(f.driver->scheduled[0].body, "Test " + suffix + " \u2014 Sent by the desktop.");
    EXPECT_EQ(TestStatus::of(TestStatus::Kind::idle).title(), "");
    EXPECT_EQ(TestStatus::of(TestStatus::Kind::preparing).title(), "Preparing\u2026");
}

// The first case begins at style none and still reaches sent for a banner test, so a style seen
// before the prompt is answered must not end the test. Once permission exists the style does
// matter, but for the banner kind alone: alert refuses it and leaves the capture kind free.
TEST(NotificationSelfTest, PermissionAndSchedulingFailuresEndTheTest) {
    using Auth = platform::NotificationAuthorizationStatus;
    using Style = platform::NotificationAlertStyle;
    struct Case {
        const char* name;
        platform::NotificationSettings settings;
        std::optional<std::string> requestError;
        std::optional<std::string> scheduleError;
        TestKind kind;
        TestStatus expected;
    } cases[] = {
        { "undetermined, then granted", { Auth::notDetermined, false, Style::none }, std::nullopt, std::nullopt,
          TestKind::bannerHiding, TestStatus::of(TestStatus::Kind::sent) },
        { "no notification server", { Auth::notDetermined, false, Style::none },
          "No notification server is running on this desktop.", std::nullopt, TestKind::capture,
          TestStatus::failed("Couldn\u2019t request notification permission: No notification server is running on this "
                             "desktop.") },
        { "denied", { Auth::denied, false, Style::none }, std::nullopt, std::nullopt, TestKind::capture,
          TestStatus::needsAccess("Notifications for tarnwick are disabled in the desktop\u2019s notification settings.") },
        { "provisional counts as allowed", { Auth::provisional, true, Style::banner }, std::nullopt, std::nullopt,
          TestKind::capture, TestStatus::of(TestStatus::Kind::sent) },
        { "alert style, banner test", { Auth::authorized, true, Style::alert }, std::nullopt, std::nullopt,
          TestKind::bannerHiding,
          TestStatus::needsAccess("Set tarnwick notifications to Banners in the desktop\u2019s notification settings. "
                                  "List-only and alert-style notifications cannot verify ordinary banner hiding.") },
        { "alert style, capture test", { Auth::authorized, true, Style::alert }, std::nullopt, std::nullopt,
          TestKind::capture, TestStatus::of(TestStatus::Kind::sent) },
        { "scheduling fails", { Auth::authorized, true, Style::banner }, std::nullopt, "the bus is gone",
          TestKind::capture, TestStatus::failed("The desktop could not schedule this test: the bus is gone") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelfTestFixture f;
        f.machine.userNotifications.settings = c.settings;
        f.machine.userNotifications.authorizationError = c.requestError;
        f.driver->error = c.scheduleError;
        f.start(c.kind);
        EXPECT_EQ(f.service.status.get(), c.expected) << f.service.status->detail();
        // Filled by a failed prompt. Denied permission and a scheduling failure are told through
        // the status and leave it empty.
        EXPECT_EQ(f.service.authorizationRequestError.get(),
                  c.requestError ? std::optional("Couldn\u2019t request notification permission: " + *c.requestError)
                                 : std::nullopt);
        EXPECT_FALSE(f.service.isRequestingAuthorization.get());
        EXPECT_TRUE(f.service.authorization.get());
        if (!f.service.isRunning.get()) EXPECT_FALSE(f.service.attempt());
    }
    // Two callers share one prompt.
    SelfTestFixture f;
    f.machine.userNotifications.settings = { Auth::notDetermined, false, Style::none };
    // Both calls are made before the loop runs, so neither prompt has been answered when the
    // second arrives. The count must stay at 1, or the user would be asked twice, and the second
    // caller must still receive the full result.
    auto first = f.service.refreshAuthorization();
    auto second = f.service.refreshAuthorization();
    f.loop.runUntilIdle();
    EXPECT_EQ(f.machine.userNotifications.authorizationRequests(), 1);
    ASSERT_TRUE(second.result());
    EXPECT_EQ(second.result()->permission, MacNotificationAuthorization::Permission::authorized);
}

// An island sighting before the capture leaves the status at sent. A capture test ends at the
// island, but a banner test needs both the island and the cover, in either order. With capture,
// island, covered its status goes captured, reachedIsland, hidden, and the last of these ends it.
TEST(NotificationSelfTest, FollowsTheNotificationThroughCaptureIslandAndCover) {
    using Outcome = NotificationCaptureOutcome;
    using Event = NativeNotificationBannerAttemptEvent;
    enum class Step { capture, island, covered, coverFailed, historyOnly, revision, readerStops, otherCapture };
    struct Case {
        const char* name;
        TestKind kind;
        std::vector<Step> steps;
        TestStatus expected;
        bool stillRunning;
    } cases[] = {
        { "capture test reaches the island", TestKind::capture, { Step::capture, Step::island },
          TestStatus::of(TestStatus::Kind::reachedIsland), false },
        { "captured, waiting", TestKind::capture, { Step::capture }, TestStatus::of(TestStatus::Kind::captured), true },
        { "island before capture does not count", TestKind::capture, { Step::island },
          TestStatus::of(TestStatus::Kind::sent), true },
        { "another application's notification", TestKind::capture, { Step::otherCapture },
          TestStatus::of(TestStatus::Kind::sent), true },
        { "banner test, island first", TestKind::bannerHiding, { Step::capture, Step::island },
          TestStatus::of(TestStatus::Kind::reachedIsland), true },
        { "banner test, cover then island", TestKind::bannerHiding, { Step::capture, Step::covered, Step::island },
          TestStatus::of(TestStatus::Kind::hidden), false },
        { "banner test, island then cover", TestKind::bannerHiding, { Step::capture, Step::island, Step::covered },
          TestStatus::of(TestStatus::Kind::hidden), false },
        { "cover failed", TestKind::bannerHiding, { Step::capture, Step::coverFailed },
          TestStatus::failed("The test was captured, but its native banner was not hidden. "
                             + std::string(message(NativeNotificationBannerFailure::noMatchingBanner))),
          false },
        { "kept in history", TestKind::capture, { Step::historyOnly },
          TestStatus::historyOnly(NotificationHistoryOnlyReason::afterSleep), false },
        { "a revision", TestKind::capture, { Step::revision },
          TestStatus::failed("The native reader found a revision rather than a new test delivery."), false },
        { "reader stops", TestKind::capture, { Step::capture, Step::readerStops },
          TestStatus::failed("The notification reader stopped being ready during this test. Try again after desktop "
                             "notifications are ready."),
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelfTestFixture f;
        f.start(c.kind);
        ASSERT_TRUE(f.service.attempt());
        // Kept apart because an ended test drops its attempt, while the check on removed still
        // needs the identifier.
        const std::string identifier = f.service.attempt()->identifier;
        // Built once before the steps, since after the end capture() would say "none". The odd
        // capitals show that the bundle identifier is compared without regard to case.
        const AppNotificationState captured = f.capture("COM.Tarnwick.tarnwick");
        for (const Step step : c.steps) {
            switch (step) {
            case Step::capture: f.service.recordCapture(captured, Outcome::bannerEligible()); break;
            // Carries the right identifier under another application's bundle, so the identifier
            // alone is not enough to count.
            case Step::otherCapture: f.service.recordCapture(f.capture("org.example.Mail"), Outcome::bannerEligible()); break;
            case Step::island: f.service.observeCapture(captured); break;
            case Step::covered: f.service.handleBannerAttemptEvent(captured.id(), Event::covered()); break;
            case Step::coverFailed:
                f.service.handleBannerAttemptEvent(captured.id(), Event::failed(NativeNotificationBannerFailure::noMatchingBanner));
                break;
            case Step::historyOnly:
                f.service.recordCapture(captured, Outcome::historyOnly(NotificationHistoryOnlyReason::afterSleep));
                break;
            case Step::revision: f.service.recordCapture(captured, Outcome::revision()); break;
            // Checking is enough to end the test: the reader need not fail, it just has to stop
            // being ready.
            case Step::readerStops: f.service.updateSourceState(NotificationSourceReadiness::checking()); break;
            }
        }
        EXPECT_EQ(f.service.status.get(), c.expected) << f.service.status->detail();
        EXPECT_EQ(f.service.isRunning.get(), c.stillRunning);
        // An exact comparison: nothing is withdrawn while the test runs, and one removal, not two,
        // happens at its end.
        EXPECT_EQ(f.driver->removed, c.stillRunning ? std::vector<std::string> {} : std::vector { identifier })
            << "an ended test withdraws its request";
    }
    // Previews and the phone's notifications never count.
    SelfTestFixture f;
    f.start(TestKind::capture);
    // Both copies carry the running test's own identifier and bundle, so it must be the preview
    // flag and the origin that reject them.
    AppNotificationState preview = f.capture();
    preview.isPreview = true;
    AppNotificationState mirrored = f.capture();
    mirrored.origin = AppNotificationOrigin::iPhone;
    f.service.recordCapture(preview, Outcome::bannerEligible());
    f.service.recordCapture(mirrored, Outcome::bannerEligible());
    EXPECT_EQ(f.service.status.get(), TestStatus::of(TestStatus::Kind::sent));
}

// The final message depends on how far the test got in its 30 seconds: sent gives notCaptured,
// captured gives a failure to reach the island, reachedIsland gives a missing cover.
TEST(NotificationSelfTest, TimesOutOnTheClockThatCountsSleep) {
    {
        SelfTestFixture f;
        f.start(TestKind::capture);
        // 31 seconds pass with the machine asleep and none awake. A clock that stops during sleep
        // would still have 30 seconds left and leave the test running.
        f.loop.sleepMachine(31);
        f.loop.runUntilIdle();
        EXPECT_EQ(f.service.status.get(),
                  TestStatus::notCaptured("The desktop accepted the test, but the notification reader did not capture "
                                          "it within 30 seconds. Scheduling alone does not verify capture."));
    }
    {
        SelfTestFixture f;
        f.start(TestKind::capture);
        f.service.recordCapture(f.capture(), NotificationCaptureOutcome::bannerEligible());
        // 29.9 seconds is inside the limit and 29.9 + 0.2 = 30.1 is past it, so the pair brackets
        // 30 without landing on it exactly.
        f.loop.advance(29.9);
        EXPECT_TRUE(f.service.isRunning.get());
        f.loop.advance(0.2);
        EXPECT_EQ(f.service.status.get(), TestStatus::failed("The notification reader captured the test, but it did not "
                                                             "reach the Island within 30 seconds."));
    }
    {
        SelfTestFixture f;
        f.start(TestKind::bannerHiding);
        f.service.recordCapture(f.capture(), NotificationCaptureOutcome::bannerEligible());
        f.service.observeCapture(f.capture());
        f.loop.advance(30.1);
        EXPECT_EQ(f.service.status.get(),
                  TestStatus::failed("The test reached the Island, but no cover was verified for its matching native banner."));
    }
}

// The lookup is given a bundle, a title and a body but no identifier, so it has to compare the
// words with those of the running attempt.
TEST(NotificationSelfTest, RecognisesItsLiveBannerByItsWords) {
    SelfTestFixture f;
    EXPECT_FALSE(f.service.liveTestIdentifier(kOwnBundle, "x", "y")) << "no test running";
    f.start(TestKind::bannerHiding);
    const auto& attempt = *f.service.attempt();
    const auto [title, body] = MacNotificationTestService::testTexts(attempt.identifier, attempt.kind);
    std::string spread = body;
    // Turns the first space of the body into a space, a line break and two more spaces. Together
    // with the padded title this checks that a run of whitespace counts as one space and that
    // leading whitespace is dropped.
    spread.replace(spread.find(' '), 1, " \n  ");
    EXPECT_EQ(f.service.liveTestIdentifier("com.TARNWICK.tarnwick", "  " + title, spread), attempt.identifier);
    EXPECT_FALSE(f.service.liveTestIdentifier(kOwnBundle, title, body + "!"));
    EXPECT_FALSE(f.service.liveTestIdentifier("org.example.Mail", title, body));
    // The em space in front and the space at the end vanish; the no-break space with the space
    // after it becomes one space, and so do the two line breaks.
    EXPECT_EQ(MacNotificationTestService::collapsingWhitespace("\u2003a\u00a0 b\n\nc "), "a b c");
}

// A delegate of the application's own that answers with sounds only and counts its calls.
struct ApplicationsOwnDelegate final : platform::UserNotificationCenterDelegate {
    std::atomic<int> presented { 0 };
    std::atomic<int> responses { 0 };
    void willPresent(const platform::NotificationRequest&,
                     std::function<void(platform::NotificationPresentationOptions)> completion) override {
        ++presented;
        // Sound alone cannot be confused with the banner and list options the driver gives its own
        // test, so an answer shows who gave it.
        completion({ .sound = true });
    }
    void didReceive(const platform::NotificationResponse&, std::function<void()> completion) override {
        ++responses;
        completion();
    }
};

// While a test is scheduled the driver stands in front of the application's delegate: it answers
// for the test's identifier itself, passes others on, and puts the old delegate back when the test
// is removed.
TEST(NotificationSelfTest, TheSystemDriverShowsTheTestInFrontAndForwardsTheRestFromAnyThread) {
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    auto& center = machine.userNotifications;
    const auto appDelegate = std::make_shared<ApplicationsOwnDelegate>();
    center.setDelegate(appDelegate);
    SystemMacNotificationTestDriver driver([&]() -> platform::UserNotifications& { return center; });

    auto scheduling = driver.schedule("tarnwick.notification-test.A", "Test A", "Body");
    loop.runUntilIdle();
    // Two layers: the outer value says the task has finished, the inner one would hold an error
    // and must be empty.
    ASSERT_TRUE(scheduling.result());
    EXPECT_FALSE(*scheduling.result());
    EXPECT_EQ(center.delegate(), driver.foregroundDelegate());
    EXPECT_EQ(center.pendingIdentifiers(), std::vector<std::string> { "tarnwick.notification-test.A" });

    // Written by the second thread and read after the join, which orders the accesses, so plain
    // variables suffice.
    std::optional<platform::NotificationPresentationOptions> ours, theirs;
    bool answered = false;
    std::thread elsewhere([&] {
        center.presentInForeground({ "tarnwick.notification-test.A", "Test A", "Body" }, [&](auto o) { ours = o; });
        center.presentInForeground({ "other", "Other", "" }, [&](auto o) { theirs = o; });
        center.respond({ "other", "open" }, [&] { answered = true; });
    });
    // The loop is not run between the join and the checks, so the answers must arrive without a
    // turn of the main loop.
    elsewhere.join();
    EXPECT_EQ(ours, (platform::NotificationPresentationOptions { .banner = true, .list = true }));
    EXPECT_EQ(theirs, (platform::NotificationPresentationOptions { .sound = true }));
    EXPECT_EQ(appDelegate->presented.load(), 1);
    EXPECT_EQ(appDelegate->responses.load(), 1);
    EXPECT_TRUE(answered);

    driver.remove("another identifier");
    EXPECT_EQ(center.delegate(), driver.foregroundDelegate()) << "only the test's own identifier withdraws";
    driver.remove("tarnwick.notification-test.A");
    EXPECT_EQ(center.delegate(), appDelegate) << "the application's delegate is back";
    EXPECT_TRUE(center.pendingIdentifiers().empty());
    EXPECT_FALSE(driver.foregroundDelegate()->identifier());
    // Virtual time has not been advanced since the request was scheduled. 1.1 seconds is past the
    // one-second delay, so a request left behind would show up in delivered.
    loop.advance(1.1);
    EXPECT_TRUE(center.delivered().empty()) << "withdrawn before its second";
}

}
}
