#include <gtest/gtest.h>

#include <mutex>

#include "Platform/Sim/SimAccessibility.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerAXDriver.hpp"

namespace tarnwick {
namespace {

using platform::sim::SimAccessibility;
using platform::sim::SimAccessibilityElement;
using LiveNode = std::shared_ptr<SimAccessibilityElement>;
using LiveStage = NativeNotificationAXSnapshotFailure::Stage;
constexpr std::int32_t kLivePID = 518;
const Rect kLiveFrame(1040, 10, 340, 80);

// A notification process with one window over the top right corner, on a clock of the test's.
struct LiveAXFixture {
    SimAccessibility ax;
    std::mutex clockLock;
    double elapsed { 0 };
    std::vector<platform::WindowInfo> windows { { .ownerPID = kLivePID, .bounds = Rect(1000, 0, 400, 300) } };
    NativeNotificationBannerAXEnvironment env {
        ax,
        [this]() -> std::optional<std::vector<platform::WindowInfo>> { return windows; },
        [this] {
            std::lock_guard lock(clockLock);
            return Date::fromTimeIntervalSinceReferenceDate(800000000 + elapsed);
        },
    };
    LiveNode app = ax.application(kLivePID);
    LiveNode window = app->child("AXWindows");

    LiveAXFixture() { window->text("AXRole", "AXWindow"); }
    static LiveNode banner(const LiveNode& parent, Rect frame, std::vector<std::string> texts,
                           const char* subrole = "AXNotificationCenterBanner") {
        LiveNode b = parent->child();
        b->text("AXSubrole", subrole).text("AXRole", "AXGroup").flag("AXHidden", false);
        b->set("AXPosition", { frame.origin }).set("AXSize", { frame.size }).text("AXDescription", "Notes");
        for (auto& t : texts) b->child()->text("AXRole", "AXStaticText").text("AXValue", std::move(t));
        return b;
    }
    NativeNotificationLiveSnapshot snap() { return NativeNotificationBannerAXDriver::liveSnapshot(env, kLivePID); }
};

TEST(LiveBannerSnapshot, OneBannerReadTwiceGivesItsTexts) {
    LiveAXFixture f;
    LiveNode b = LiveAXFixture::banner(f.window, kLiveFrame, { "Title" });
    LiveNode image = b->child();
    image->text("AXRole", "AXImage").text("AXTitle", std::string(201, 'x')).text("AXDescription", "Notes icon");
    b->child()->text("AXRole", "AXStaticText").text("AXValue", "").text("AXTitle", "From the title");
    LiveNode button = b->child();
    button->text("AXRole", "AXButton").text("AXTitle", "Reply");
    button->child()->text("AXRole", "AXStaticText").text("AXValue", "inside the button");
    // The same banner reached a second time is the same banner.
    f.window->adopt(b);
    const auto result = f.snap();
    ASSERT_EQ(result.kind, NativeNotificationLiveSnapshot::Kind::complete) << result.failure.logDescription();
    ASSERT_TRUE(result.banner);
    EXPECT_EQ(result.banner->rootDescription, "Notes");
    EXPECT_EQ(result.banner->applicationLabels, std::vector<std::string> { "Notes icon" });
    EXPECT_EQ(result.banner->staticTexts, (std::vector<std::string> { "Title", "From the title" }));
}

TEST(LiveBannerSnapshot, WhatTheScreenShowsDecidesTheOutcome) {
    {
        LiveAXFixture f;
        f.app->set("AXWindows", { std::vector<platform::AccessibilityElementRef> {} });
        const auto r = f.snap();
        EXPECT_EQ(r.kind, NativeNotificationLiveSnapshot::Kind::complete);
        EXPECT_FALSE(r.banner);
    }
    {
        LiveAXFixture f;
        LiveAXFixture::banner(f.window, kLiveFrame, { "One" });
        LiveAXFixture::banner(f.window, kLiveFrame, { "Two" });
        EXPECT_EQ(f.snap().failure.stage, LiveStage::ambiguousBanners);
    }
    {
        // A visible alert stops the read, a hidden one and one mostly off the windows do not.
        LiveAXFixture f;
        LiveAXFixture::banner(f.window, kLiveFrame, { "One" });
        LiveAXFixture::banner(f.window, kLiveFrame, { "Alert" }, "AXNotificationCenterAlert")->flag("AXHidden", true);
        LiveAXFixture::banner(f.window, Rect(1300, 200, 300, 200), { "Alert" }, "AXNotificationCenterAlert");
        EXPECT_EQ(f.snap().kind, NativeNotificationLiveSnapshot::Kind::complete);
        LiveAXFixture::banner(f.window, kLiveFrame, { "Alert" }, "AXNotificationCenterAlert");
        EXPECT_EQ(f.snap().failure.stage, LiveStage::protectedSurface);
    }
    {
        LiveAXFixture f;
        LiveNode b = LiveAXFixture::banner(f.window, kLiveFrame, {});
        b->child()->text("AXRole", "AXImage").text("AXTitle", "Notes");
        EXPECT_EQ(f.snap().failure.stage, LiveStage::bannerContent);
    }
    {
        LiveAXFixture f;
        LiveAXFixture::banner(f.window, kLiveFrame, { "Incoming call", "Answer", "Decline" });
        EXPECT_EQ(f.snap().failure.stage, LiveStage::protectedSurface);
    }
    {
        LiveAXFixture f;
        f.app->failing("AXWindows", platform::AccessibilityError::cannotComplete);
        const auto r = f.snap();
        EXPECT_EQ(r.failure.stage, LiveStage::windows);
        EXPECT_EQ(r.failure.axError, platform::AccessibilityError::cannotComplete);
        EXPECT_FALSE(r.failure.windows);
    }
}

TEST(LiveBannerSnapshot, ABannerThatMovesBeforeTheSecondReadFails) {
    LiveAXFixture f;
    LiveNode b = LiveAXFixture::banner(f.window, kLiveFrame, {});
    b->child()->text("AXRole", "AXStaticText").text("AXValue", "Title").taking("AXValue", 0.001);
    // The first read of its text moves the banner 5 points down.
    int charged = 0;
    f.ax.chargeReadTimeTo([&](double s) {
        if (++charged == 1) b->set("AXPosition", { Point(1040, 15) });
        std::lock_guard lock(f.clockLock);
        f.elapsed += s;
    });
    EXPECT_EQ(f.snap().failure.stage, LiveStage::revalidation);
    // Within 3 points it is the same banner.
    charged = 0;
    b->set("AXPosition", { kLiveFrame.origin });
    f.ax.chargeReadTimeTo([&](double s) {
        if (++charged == 1) b->set("AXPosition", { Point(1040, 12) });
        std::lock_guard lock(f.clockLock);
        f.elapsed += s;
    });
    EXPECT_EQ(f.snap().kind, NativeNotificationLiveSnapshot::Kind::complete);
}

}
}
