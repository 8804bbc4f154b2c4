/*
 * Runs the occluder against a simulated machine and checks which picture it captures, where its
 * panel lands and when that panel goes away. A request passes through argument and permission
 * checks, the choice of a display, the capture and a last check by the caller before a cover
 * exists. The fixture's virtual loop drives these asynchronous steps, so a test has to run or
 * advance it before it reads a result. Rectangles passed in have y down, panel frames have y up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimPanels.hpp"
#include "Platform/Sim/SimPermissions.hpp"
#include "Platform/Sim/SimScreenCapture.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerOccluder.hpp"

namespace tarnwick {
namespace {

using Occluder = NativeNotificationBannerOccluder;
using CoverResult = std::optional<Occluder::CoverID>;
constexpr std::int32_t kOccluderCenterPID = 412;

// A free coroutine holds its own copy of `answer`. The lambda in `cover` just calls it; were the
// lambda itself the coroutine, its capture would live in the closure and could be gone when the
// task resumes.
Task<bool> answerCheck(bool answer) { co_return answer; }

// Two 1920 × 1080 displays side by side; the notification process and this one own windows on them.
struct OccluderFixture {
    // The order of the members matters: the machine refers to the loop and the occluder to the
    // machine, so they are built in this order and destroyed in reverse.
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    Occluder occluder { { machine.panels, machine.screens, machine.screenCapture, machine.permissions,
                          machine.workspace } };

    OccluderFixture() {
        machine.screens.setDisplays({ { .displayID = 1, .origin = Point { 0, 0 } },
                                      { .displayID = 2, .origin = Point { 1920, 0 }, .scale = 2 } });
        machine.permissions.setScreenCapture(true);
        // The third application belongs to neither side and shows later that no more than the two
        // intended processes are left out of the picture.
        machine.screenCapture.setContent(platform::ShareableContent {
            { { 1, Rect(0, 0, 1920, 1080) }, { 2, Rect(1920, 0, 1920, 1080) } },
            { { kOccluderCenterPID, "com.apple.notificationcenterui" },
              { std::int32_t(getpid()), "com.tarnwick.Tarnwick" },
              { 77, "org.example.Editor" } } });
        machine.screenCapture.setEveryCapture(platform::Bitmap::filled(4, 4, platform::Color { 0.2, 0.3, 0.4, 1 }));
    }
    Task<CoverResult> cover(Rect frame, double lifetime = 8, double margin = 10, bool check = true) {
        return occluder.cover(kOccluderCenterPID, [check] { return answerCheck(check); }, frame, lifetime, margin);
    }
    CoverResult coverNow(Rect frame, double lifetime = 8, double margin = 10) {
        auto task = cover(frame, lifetime, margin);
        loop.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        // The outer optional tells whether the task has finished, the inner one whether it made a
        // cover. Both empty cases become nullopt here, which is why the line above checks for the
        // finish separately.
        return task.result().value_or(std::nullopt);
    }
};

TEST(BannerOccluder, RefusesUnusableRequestsWithoutCapturing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::tuple<const char*, Rect, double, double>> cases {
        { "too narrow", Rect(100, 10, 0.5, 40), 8, 10 },
        { "too low", Rect(100, 10, 40, 0.9), 8, 10 },
        { "NaN coordinate", Rect(nan, 10, 300, 80), 8, 10 },
        { "infinite width", Rect(100, 10, inf, 80), 8, 10 },
        { "no lifetime", Rect(100, 10, 300, 80), 0, 10 },
        { "endless lifetime", Rect(100, 10, 300, 80), inf, 10 },
        { "NaN margin", Rect(100, 10, 300, 80), 8, nan },
    };
    for (const auto& [name, frame, lifetime, margin] : cases) {
        // A new fixture for each case starts the request counter at zero, so one refusal cannot
        // hide behind another.
        OccluderFixture f;
        EXPECT_FALSE(f.coverNow(frame, lifetime, margin)) << name;
        EXPECT_EQ(f.machine.screenCapture.contentRequests(), 0) << name;
        EXPECT_EQ(f.occluder.pendingCount(), 0u) << name;
    }
    OccluderFixture f;
    // The rectangle is usable here, so the missing permission is the sole reason to refuse, again
    // before any content is requested.
    f.machine.permissions.setScreenCapture(false);
    EXPECT_FALSE(f.coverNow(Rect(100, 10, 300, 80)));
    EXPECT_EQ(f.machine.screenCapture.contentRequests(), 0);
}

TEST(BannerOccluder, GrowsByTheMarginAndCapturesOnTheDisplayWithTheLargerShare) {
    OccluderFixture f;
    const auto id = f.coverNow(Rect(1800, 10, 300, 80));
    ASSERT_TRUE(id);
    // Grown to (1790, 0, 320, 100): 130 points on the first display, 190 on the second, which wins.
    EXPECT_EQ(f.occluder.coveredFrame(*id), Rect(1920, 0, 190, 100));
    ASSERT_EQ(f.machine.screenCapture.captures().size(), 1u);
    const auto& configuration = f.machine.screenCapture.captures()[0];
    // The source rectangle is relative to its display: x is 1920 - 1920 = 0. The display's scale
    // of 2 then turns 190 × 100 points into 380 × 200 pixels.
    EXPECT_EQ(configuration.sourceRect, Rect(0, 0, 190, 100));
    EXPECT_EQ(configuration.width, 380);
    EXPECT_EQ(configuration.height, 200);
    EXPECT_FALSE(configuration.showsCursor);
    const auto& filter = f.machine.screenCapture.captureFilters()[0];
    EXPECT_EQ(filter.display.displayID, 2u);
    std::vector<std::int32_t> excluded;
    for (const auto& app : filter.excludedApplications) excluded.push_back(app.processID);
    // With the notification process in the picture, the cover would show the very banner it hides;
    // this process is left out so that its own panels do not appear in it.
    EXPECT_EQ(excluded, (std::vector<std::int32_t> { kOccluderCenterPID, std::int32_t(getpid()) }));

    // Screen space has y up: the rectangle's top edge at the display's top.
    const auto panel = f.occluder.panel(*id);
    ASSERT_TRUE(panel);
    // The flip uses the display's height: 1080 - 0 - 100 = 980.
    EXPECT_EQ(panel->frame(), Rect(1920, 980, 190, 100));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->level(), platform::WindowLevel::shielding - 1);
    EXPECT_EQ(panel->collectionBehavior(), 337u);
    EXPECT_FALSE(panel->canBecomeKeyWindow());
    EXPECT_FALSE(panel->ignoresMouseEvents());
    // The point lies inside the panel, which spans x 1920 to 2110 and y 980 to 1080. The cover
    // takes the mouse itself instead of letting clicks through.
    EXPECT_TRUE(panel->takesMouseAt({ 2000, 1000 }));
    EXPECT_TRUE(panel->content()->hitTest({ 1, 1 }));

    OccluderFixture g;
    // A negative margin counts as none; it must not shrink the cover below the banner's own frame.
    const auto plain = g.coverNow(Rect(100, 100, 300, 80), 8, -5);
    ASSERT_TRUE(plain);
    EXPECT_EQ(g.occluder.coveredFrame(*plain), Rect(100, 100, 300, 80));
}

TEST(BannerOccluder, EndsWithoutACoverWhenTheCaptureCannotBeMade) {
    // Each script breaks one step of an otherwise working fixture. In "off every display" the only
    // capturable display starts at x = 5000, far from the requested frame; in the last case the
    // capture offers displays 1 and 2, but the screens know just number 9.
    const std::vector<std::pair<const char*, std::function<void(OccluderFixture&)>>> cases {
        { "no content", [](OccluderFixture& f) { f.machine.screenCapture.setContent(std::nullopt); } },
        { "no filter", [](OccluderFixture& f) { f.machine.screenCapture.setFiltersFail(true); } },
        { "no picture", [](OccluderFixture& f) { f.machine.screenCapture.setEveryCapture(std::nullopt); } },
        { "notification process not capturable",
          [](OccluderFixture& f) {
              f.machine.screenCapture.setContent(platform::ShareableContent { { { 1, Rect(0, 0, 1920, 1080) } }, {} });
          } },
        { "off every display", [](OccluderFixture& f) { f.machine.screenCapture.setContent(platform::ShareableContent {
                                   { { 1, Rect(5000, 0, 100, 100) } }, { { kOccluderCenterPID, "" } } }); } },
        { "no screen with the number", [](OccluderFixture& f) { f.machine.screens.setDisplays({ { .displayID = 9 } }); } },
    };
    for (const auto& [name, script] : cases) {
        OccluderFixture f;
        script(f);
        EXPECT_FALSE(f.coverNow(Rect(100, 10, 300, 80))) << name;
        EXPECT_EQ(f.occluder.pendingCount(), 0u) << name;
        // Not even a hidden panel may be left behind when a request ends before its picture
        // exists.
        EXPECT_TRUE(f.machine.panels.windows().empty()) << name;
    }
    OccluderFixture f;
    // Everything up to the caller's own check succeeds here, so its answer of false alone prevents
    // the cover.
    auto refused = f.cover(Rect(100, 10, 300, 80), 8, 10, false);
    f.loop.runUntilIdle();
    ASSERT_TRUE(refused.isFinished());
    // The star opens the outer optional; without it the line would test whether the task has
    // finished.
    EXPECT_FALSE(*refused.result());
    EXPECT_EQ(f.occluder.pendingCount(), 0u);
    EXPECT_EQ(f.occluder.coverCount(), 0u);
}

TEST(BannerOccluder, ANewerRequestOrRemoveAllEndsARequestInFlight) {
    OccluderFixture f;
    // The delay keeps a request waiting for its picture, so that the next call meets it halfway.
    // The loop must run before that call, or the first request would not have got that far.
    f.machine.screenCapture.captureDelay = 0.5;
    auto first = f.cover(Rect(100, 10, 300, 80));
    f.loop.runUntilIdle();
    auto second = f.cover(Rect(104, 12, 300, 80));
    f.loop.advance(1);
    ASSERT_TRUE(first.isFinished() && second.isFinished());
    EXPECT_FALSE(*first.result());
    EXPECT_TRUE(*second.result());
    EXPECT_EQ(f.occluder.coverCount(), 1u);

    // This frame is far from the second cover, so overlap plays no part: `removeAll` has to end
    // the waiting request as well as the cover already shown.
    auto third = f.cover(Rect(900, 300, 300, 80));
    f.loop.runUntilIdle();
    f.occluder.removeAll();
    f.loop.advance(1);
    ASSERT_TRUE(third.isFinished());
    EXPECT_FALSE(*third.result());
    EXPECT_EQ(f.occluder.coverCount(), 0u);
    for (const auto& window : f.machine.panels.windows()) EXPECT_FALSE(window->isVisible());
}

TEST(BannerOccluder, ACoverOverTheSameSpotReplacesTheOldOne) {
    // Shifted by 35, the squares share 65 × 100 = 6500 of 10000. The limit itself still counts as
    // the same spot; a shift of 36 leaves 0.64 and does not.
    EXPECT_DOUBLE_EQ(Occluder::overlapRatio(Rect(0, 0, 100, 100), Rect(35, 0, 100, 100)), 0.65);
    EXPECT_TRUE(Occluder::isSameSpot(Rect(0, 0, 100, 100), Rect(35, 0, 100, 100)));
    EXPECT_FALSE(Occluder::isSameSpot(Rect(0, 0, 100, 100), Rect(36, 0, 100, 100)));
    EXPECT_TRUE(Occluder::isSameSpot(Rect(0, 0, 100, 100), Rect(10, 10, 20, 20)));  // of the smaller one
    EXPECT_FALSE(Occluder::isSameSpot(Rect(0, 0, 100, 100), Rect(100, 0, 100, 100)));
    // Empty rectangles have no area to divide by and are never the same spot, even when equal.
    EXPECT_FALSE(Occluder::isSameSpot(Rect(0, 0, 0, 100), Rect(0, 0, 0, 100)));

    OccluderFixture f;
    const auto a = f.coverNow(Rect(110, 110, 80, 80), 8, 10);  // covers (100, 100, 100, 100)
    const auto b = f.coverNow(Rect(145, 110, 80, 80), 8, 10);  // 65 % over a
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(f.occluder.coveredFrame(*a));
    // Grown by its margin, b starts at x = 135 and c at 185, so they share 50 of 100 points in
    // width and both remain.
    const auto c = f.coverNow(Rect(195, 110, 80, 80), 8, 10);  // 50 % over b
    ASSERT_TRUE(c);
    EXPECT_TRUE(f.occluder.coveredFrame(*b));
    EXPECT_EQ(f.occluder.coverCount(), 2u);
}

TEST(BannerOccluder, ACoverEndsAfterItsLifetimeCountingSleep) {
    OccluderFixture f;
    const auto id = f.coverNow(Rect(100, 10, 300, 80), 8);
    ASSERT_TRUE(id);
    // The panel is fetched while the cover exists, since the occluder gives up the cover at its
    // end and the test still wants to see the panel hidden.
    const auto panel = f.occluder.panel(*id);
    f.loop.advance(7.9);
    EXPECT_TRUE(panel->isVisible());
    f.loop.advance(0.2);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(f.occluder.coverCount(), 0u);
    // Removing a cover that has already ended must be harmless, as the caller may still hold its
    // number.
    f.occluder.removeCover(*id);

    const auto slept = f.coverNow(Rect(100, 10, 300, 80), 8);
    const auto sleptPanel = f.occluder.panel(*slept);
    f.loop.advance(3);
    // Only about 3 s pass awake, but with 10 s of sleep the lifetime of 8 s is over. The short
    // advance afterwards gives the loop a turn to act on it.
    f.loop.sleepMachine(10);
    f.loop.advance(0.01);
    EXPECT_FALSE(sleptPanel->isVisible());
    EXPECT_EQ(f.occluder.coverCount(), 0u);

    const auto removed = f.coverNow(Rect(100, 10, 300, 80), 8);
    f.occluder.removeCover(*removed);
    EXPECT_EQ(f.occluder.coverCount(), 0u);
    f.loop.advance(10);  // the cancelled dismissal does nothing
}

}
}
