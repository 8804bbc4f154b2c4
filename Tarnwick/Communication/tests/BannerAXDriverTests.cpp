#include <gtest/gtest.h>

#include <mutex>

#include "Platform/Sim/SimAccessibility.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerAXDriver.hpp"

namespace tarnwick {
namespace {

namespace Driver = NativeNotificationBannerAXDriver;
using platform::sim::SimAccessibility;
using platform::sim::SimAccessibilityElement;
using Node = std::shared_ptr<SimAccessibilityElement>;
using Stage = NativeNotificationAXSnapshotFailure::Stage;
using Retry = NativeBannerScanRetryReason;

constexpr std::int32_t kCenterPID = 412;
const Date kDriverT0 = Date::fromTimeIntervalSinceReferenceDate(800000000);

// A notification process with one window over the top right corner; reads charge a clock of the test's.
struct AXDriverFixture {
    SimAccessibility ax;
    std::mutex clockLock;
    double elapsed { 0 };
    std::vector<platform::WindowInfo> windows { { .ownerPID = kCenterPID, .bounds = Rect(1000, 0, 400, 300) } };
    bool windowsReadable { true };
    NativeNotificationBannerAXEnvironment env {
        ax,
        [this]() -> std::optional<std::vector<platform::WindowInfo>> {
            if (!windowsReadable) return std::nullopt;
            return windows;
        },
        [this] {
            std::lock_guard lock(clockLock);
            return kDriverT0.addingTimeInterval(elapsed);
        },
    };
    Node app = ax.application(kCenterPID);

    AXDriverFixture() {
        ax.chargeReadTimeTo([this](double s) {
            std::lock_guard lock(clockLock);
            elapsed += s;
        });
    }
    Date in(double seconds) { return env.now().addingTimeInterval(seconds); }
    Node window() {
        Node w = app->child("AXWindows");
        w->text("AXRole", "AXWindow");
        return w;
    }
    static Node banner(const Node& parent, Rect frame, std::string description, std::vector<std::string> texts) {
        Node b = parent->child();
        b->text("AXSubrole", "AXNotificationCenterBanner").text("AXRole", "AXGroup").flag("AXHidden", false);
        b->set("AXPosition", { frame.origin }).set("AXSize", { frame.size }).text("AXDescription", std::move(description));
        for (auto& t : texts) b->child()->text("AXRole", "AXStaticText").text("AXValue", std::move(t));
        return b;
    }
    Driver::SnapshotResult snap(double deadline = 0.9) { return Driver::snapshot(env, kCenterPID, in(deadline)); }
};

ArmedNativeNotification armFor(std::string token, std::string app, std::string title, std::string body) {
    return { .token = std::move(token), .stateID = "state-" + title, .appName = std::move(app), .title = std::move(title),
             .body = std::move(body), .expiresAt = kDriverT0.addingTimeInterval(6) };
}

const Rect kBannerFrame(1040, 10, 340, 80);

TEST(BannerAXDriver, ANotificationProcessWithoutWindowsShowsNoBanner) {
    AXDriverFixture f;
    f.app->set("AXWindows", { std::vector<platform::AccessibilityElementRef> {} });
    const auto result = f.snap();
    const auto* snapshot = std::get_if<Driver::Snapshot>(&result);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->banners.empty());
    EXPECT_FALSE(snapshot->hasVisibleAlert || snapshot->hasExplicitlyVisibleInvalidBanner);
    EXPECT_EQ(Driver::evaluate(f.env, *snapshot, { armFor("t", "Messages", "Ana", "Lunch at noon?") }).retry(),
              Retry::zeroVisibleBanners);
}

TEST(BannerAXDriver, FailuresNameTheirStageAndCode) {
    {
        AXDriverFixture f;
        f.app->failing("AXWindows", platform::AccessibilityError::cannotComplete);
        EXPECT_EQ(std::get<NativeNotificationAXSnapshotFailure>(f.snap()).logDescription(),
                  "stage=windows axError=-25204 visited=0 depth=0 windows=unknown");
    }
    {
        AXDriverFixture f;
        f.window()->child()->failing("AXSubrole", platform::AccessibilityError::invalidElement);
        EXPECT_EQ(std::get<NativeNotificationAXSnapshotFailure>(f.snap()).logDescription(),
                  "stage=subrole axError=-25202 visited=2 depth=1 windows=1");
    }
    {
        AXDriverFixture f;
        f.window();
        f.windowsReadable = false;
        EXPECT_EQ(std::get<NativeNotificationAXSnapshotFailure>(f.snap()).stage, Stage::windowBounds);
    }
    {
        AXDriverFixture f;
        AXDriverFixture::banner(f.window(), kBannerFrame, "Messages", { "Ana" })->failing("AXHidden");
        EXPECT_EQ(std::get<NativeNotificationAXSnapshotFailure>(f.snap()).stage, Stage::hidden);
    }
    {
        // A deadline already past reads nothing.
        AXDriverFixture f;
        f.window();
        const auto failure = std::get<NativeNotificationAXSnapshotFailure>(f.snap(0));
        EXPECT_EQ(failure.stage, Stage::deadline);
        EXPECT_EQ(f.ax.reads(), 0);
    }
}

TEST(BannerAXDriver, TheWalkStopsAfterNineHundredElementsAndBelowDepthThirteen) {
    for (const int elements : { 900, 901 }) {
        AXDriverFixture f;
        Node w = f.window();
        for (int i = 1; i < elements; ++i) w->child();
        const auto result = f.snap();
        if (elements == 900) {
            EXPECT_TRUE(std::holds_alternative<Driver::Snapshot>(result));
        } else {
            const auto failure = std::get<NativeNotificationAXSnapshotFailure>(result);
            EXPECT_EQ(failure.stage, Stage::nodeLimit);
            EXPECT_EQ(failure.visited, 900);
        }
    }
    for (const bool deeper : { false, true }) {
        AXDriverFixture f;
        Node n = f.window();
        for (int depth = 1; depth <= 14; ++depth) n = n->child();
        if (deeper) n->child();
        const auto result = f.snap();
        if (!deeper) {
            EXPECT_TRUE(std::holds_alternative<Driver::Snapshot>(result));
        } else {
            const auto failure = std::get<NativeNotificationAXSnapshotFailure>(result);
            EXPECT_EQ(failure.stage, Stage::depthLimit);
            EXPECT_EQ(failure.depth, 14);
        }
    }
}

TEST(BannerAXDriver, ReadsRunOnTheClockAndStopAtTheDeadline) {
    AXDriverFixture f;
    f.ax.chargeReadTimeTo(
        [&](double s) {
            std::lock_guard lock(f.clockLock);
            f.elapsed += s;
        },
        0.05);
    Node w = f.window();
    for (int i = 0; i < 40; ++i) w->child();
    const auto failure = std::get<NativeNotificationAXSnapshotFailure>(f.snap(0.9));
    EXPECT_EQ(failure.stage, Stage::deadline);
    EXPECT_GE(f.elapsed, 0.9);
    EXPECT_LT(f.elapsed, 1.0);
    // Each read waits no longer than the time left, and never more than 0.12 s.
    const auto timeout = w->messagingTimeout();
    ASSERT_TRUE(timeout);
    EXPECT_LE(*timeout, 0.12);
    EXPECT_GE(*timeout, 0.001);
}

TEST(BannerAXDriver, ABannerMostlyOutsideTheWindowsIsNotOnScreen) {
    for (const auto& [window, visible] : std::vector<std::pair<Rect, bool>> {
             { Rect(1040, 10, 340, 64), true },     // 80 % of the banner
             { Rect(1040, 10, 340, 63), false },
             { Rect(1040, 10, 340, 80), true } }) {
        AXDriverFixture f;
        f.windows = { { .ownerPID = kCenterPID, .bounds = window },
                      { .ownerPID = 99, .bounds = Rect(0, 0, 3000, 3000) },
                      { .ownerPID = kCenterPID, .bounds = Rect(0, 0, 3000, 3000), .alpha = 0.01 } };
        AXDriverFixture::banner(f.window(), kBannerFrame, "Messages", { "Ana", "Lunch at noon?" });
        const auto snapshot = std::get<Driver::Snapshot>(f.snap());
        EXPECT_EQ(snapshot.banners.size(), visible ? 1u : 0u) << window.height();
    }
}

TEST(BannerAXDriver, ABannerReachedTwiceIsKeptOnceAndAlertsAndInvalidFramesAreFlagged) {
    AXDriverFixture f;
    Node first = f.window();
    Node b = AXDriverFixture::banner(first, kBannerFrame, "Messages", { "Ana", "Lunch at noon?" });
    f.window()->adopt(b);
    auto snapshot = std::get<Driver::Snapshot>(f.snap());
    ASSERT_EQ(snapshot.banners.size(), 1u);
    EXPECT_EQ(snapshot.banners[0].frame, kBannerFrame);
    EXPECT_EQ(snapshot.banners[0].content.staticTexts, (std::vector<std::string> { "Ana", "Lunch at noon?" }));
    EXPECT_EQ(Driver::evaluate(f.env, snapshot, { armFor("t1", "Messages", "Ana", "Lunch at noon?") }).matched()->arm.token,
              "t1");

    Node invalid = first->child();
    invalid->text("AXSubrole", "AXNotificationCenterBanner").flag("AXHidden", false);
    snapshot = std::get<Driver::Snapshot>(f.snap());
    EXPECT_TRUE(snapshot.hasExplicitlyVisibleInvalidBanner);
    snapshot.banners.clear();
    EXPECT_EQ(Driver::evaluate(f.env, snapshot, {}).retry(), Retry::invalidBannerFrame);

    Node alert = first->child();
    alert->text("AXSubrole", "AXNotificationCenterAlert").flag("AXHidden", false);
    snapshot = std::get<Driver::Snapshot>(f.snap());
    EXPECT_TRUE(snapshot.hasVisibleAlert);
    EXPECT_EQ(Driver::evaluate(f.env, snapshot, { armFor("t1", "Messages", "Ana", "Lunch at noon?") }).retry(),
              Retry::protectedSurfaceVisible);
}

TEST(BannerAXDriver, EvaluationPairsExactlyOneLiveArmWithOneBanner) {
    AXDriverFixture f;
    Node w = f.window();
    AXDriverFixture::banner(w, kBannerFrame, "Messages", { "Ana", "Lunch at noon?" });
    const auto snapshot = std::get<Driver::Snapshot>(f.snap());
    const auto lunch = armFor("a", "Messages", "Ana", "Lunch at noon?");
    auto expired = armFor("b", "Messages", "Ana", "Lunch at noon?");
    expired.expiresAt = f.env.now();
    EXPECT_TRUE(Driver::evaluate(f.env, snapshot, { expired, lunch }).matched());
    EXPECT_EQ(Driver::evaluate(f.env, snapshot, { lunch, armFor("c", "Messages", "Ana", "Lunch at noon?") }).retry(),
              Retry::ambiguousMatch);
    EXPECT_EQ(Driver::evaluate(f.env, snapshot, { armFor("d", "Mail", "Bo", "Invoice attached for May") }).retry(),
              Retry::noSemanticMatch);

    AXDriverFixture g;
    AXDriverFixture::banner(g.window(), kBannerFrame, "Phone", { "Incoming call", "Ana" });
    EXPECT_EQ(Driver::evaluate(g.env, std::get<Driver::Snapshot>(g.snap()), { armFor("e", "Phone", "Incoming call", "Ana") })
                  .retry(),
              Retry::noSemanticMatch);
}

TEST(BannerAXDriver, RevalidationReadsTheBannerAgain) {
    AXDriverFixture f;
    Node b = AXDriverFixture::banner(f.window(), kBannerFrame, "Messages", { "Ana", "Lunch at noon?" });
    auto again = Driver::revalidate(f.env, b, kCenterPID, f.in(0.9));
    ASSERT_TRUE(again);
    EXPECT_TRUE(Driver::framesMatch(again->frame, kBannerFrame));
    b->set("AXPosition", { Point { 1043, 13 } });
    EXPECT_TRUE(Driver::framesMatch(Driver::revalidate(f.env, b, kCenterPID, f.in(0.9))->frame, kBannerFrame));
    b->set("AXPosition", { Point { 1043.5, 10 } });
    EXPECT_FALSE(Driver::framesMatch(Driver::revalidate(f.env, b, kCenterPID, f.in(0.9))->frame, kBannerFrame));
    b->flag("AXHidden", true);
    EXPECT_FALSE(Driver::revalidate(f.env, b, kCenterPID, f.in(0.9)));
    b->flag("AXHidden", false);
    EXPECT_FALSE(Driver::revalidate(f.env, b, kCenterPID, f.in(0)));
    b->text("AXSubrole", "AXNotificationCenterAlert");
    EXPECT_FALSE(Driver::revalidate(f.env, b, kCenterPID, f.in(0.9)));
}

TEST(BannerAXDriver, ContentReadsTextsByRoleWithinItsLimits) {
    AXDriverFixture f;
    Node b = f.window()->child();
    b->text("AXRole", "AXGroup").text("AXDescription", "Messages").text("AXTitle", "Root title");
    b->child()->text("AXRole", "AXImage").text("AXDescription", "Messages");
    Node button = b->child();
    button->text("AXRole", "AXButton").text("AXTitle", "Reply").text("AXDescription", "Reply");
    button->child()->text("AXRole", "AXStaticText").text("AXValue", "inside a button");
    b->child()->text("AXRole", "AXGroup").text("AXTitle", "ignored");
    auto content = Driver::readContent(f.env, b, f.in(0.9));
    ASSERT_TRUE(content);
    // No static text: the root's texts stand in; a text twice in one element counts once.
    EXPECT_EQ(*content, (NativeNotificationBannerContent { "Messages", { "Messages" }, { "Root title" }, { "Reply" } }));

    b->child()->text("AXRole", "AXStaticText").text("AXValue", "  Lunch\n").text("AXTitle", std::string(4096, 'x'));
    content = Driver::readContent(f.env, b, f.in(0.9));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->staticTexts, (std::vector<std::string> { std::string(4096, 'x'), "Lunch" }));
    // Counted before trimming: 4095 letters with a space around them are too long.
    b->text("AXDescription", " " + std::string(4095, 'y') + " ");
    EXPECT_FALSE(Driver::readContent(f.env, b, f.in(0.9)));
}

TEST(BannerAXDriver, ProtectedSurfaceWords) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases {
        { { "FaceTime Notification" }, true },
        { { "Phone", "notification" }, true },
        { { "Incoming-call from Ana" }, true },
        { { "Answer as Audio" }, true },
        { { "Live Voicemail" }, true },
        { { "Decline", "Ana", "Answer" }, true },
        { { "End", "Microphone off" }, true },
        { { "CRITICAL ALERT" }, true },
        { { "Answer the survey" }, false },
        { { "call incoming" }, false },
        { { "facetimenotification" }, false },
        { { "Messages", "Lunch?" }, false },
    };
    for (const auto& [texts, protectedSurface] : cases)
        EXPECT_EQ(Driver::isProtectedSurface(texts), protectedSurface) << texts.front();
}

TEST(BannerAXDriver, RetryReasonsReadBackFromTheirTexts) {
    for (int i = 0; i <= static_cast<int>(Retry::coverUnavailable); ++i) {
        const auto reason = static_cast<Retry>(i);
        EXPECT_EQ(scanRetryReasonFromRawValue(rawValue(reason)), reason);
    }
    EXPECT_EQ(rawValue(Retry::coverUnavailable), "history-preserving banner cover unavailable");
    EXPECT_FALSE(scanRetryReasonFromRawValue("Scan cancelled"));
}

}
}
