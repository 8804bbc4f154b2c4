#include <gtest/gtest.h>

#include <algorithm>

#include <condition_variable>
#include <mutex>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Communication/NativeNotificationLiveObserver.hpp"

namespace tarnwick {
namespace {

using Observer = NativeNotificationLiveObserver;
using LiveSnap = NativeNotificationLiveSnapshot;

LiveSnap notesBanner(std::string title) {
    return LiveSnap::complete(NativeNotificationLiveBanner { "Notes", {}, { std::move(title), "Body" } });
}

// The scan answers what the test puts on screen; it can be held to keep a scan in flight.
struct ScriptedScreen {
    std::mutex lock;
    std::condition_variable released;
    LiveSnap showing = LiveSnap::complete(std::nullopt);
    bool held { false };
    int scans { 0 };
    int returned { 0 };
    bool sawCancel { false };

    LiveSnap scan(std::function<bool()> isCancelled) {
        std::unique_lock guard(lock);
        ++scans;
        released.wait(guard, [&] { return !held || isCancelled(); });
        ++returned;
        if (isCancelled()) {
            sawCancel = true;
            return LiveSnap::failed({ NativeNotificationAXSnapshotFailure::Stage::cancelled });
        }
        return showing;
    }
    void show(LiveSnap s) {
        std::lock_guard guard(lock);
        showing = std::move(s);
    }
    void hold(bool h) {
        {
            std::lock_guard guard(lock);
            held = h;
        }
        released.notify_all();
    }
    int count() {
        std::lock_guard guard(lock);
        return scans;
    }
    int back() {
        std::lock_guard guard(lock);
        return returned;
    }
};

class LiveObserverTest : public ::testing::Test {
protected:
    Observer::Environment environment() {
        Observer::Environment env;
        env.isTrusted = [this] {
            ++trustChecks;
            return trusted;
        };
        env.findNotificationCenter = [this]() -> std::optional<std::int32_t> {
            ++lookups;
            return centerPID;
        };
        env.processExists = [this](std::int32_t pid) { return centerPID && pid == *centerPID; };
        env.windowList = [] { return std::optional(std::vector<platform::WindowInfo> {}); };
        env.scan = [this](std::int32_t, std::optional<std::vector<platform::WindowInfo>>, std::function<bool()> cancelled) {
            return screen.scan(std::move(cancelled));
        };
        env.workspace = &workspace;
        env.log = [this](const std::string& line) { logs.push_back(line); };
        env.now = [this] { return loop.wallDate(); };
        return env;
    }
    void start() {
        observer.start({ { "com.apple.Notes", "Notes" } }, [this](const NativeNotificationLiveCandidate& c) { seen.push_back(c.title); });
        settle();
    }
    void settle() {
        loop.runUntilIdle();
        ASSERT_TRUE(loop.runUntil([&] { return !observer.isScanInFlight() || screen.held; }));
        loop.runUntilIdle();
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            loop.advance(Observer::tickInterval);
            settle();
        }
    }

    VirtualRunLoop loop;
    platform::sim::SimWorkspace workspace { loop };
    ScriptedScreen screen;
    bool trusted { true };
    int trustChecks { 0 };
    int lookups { 0 };
    std::optional<std::int32_t> centerPID { 77 };
    std::vector<std::string> logs;
    std::vector<std::string> seen;
    Observer observer { environment() };
};

TEST_F(LiveObserverTest, TheBannerAtTheStartIsBaselineAndTheNextOneIsDelivered) {
    screen.show(notesBanner("Old"));
    start();
    tick(2);
    EXPECT_TRUE(seen.empty());
    screen.show(LiveSnap::complete(std::nullopt));
    tick();
    screen.show(notesBanner("New"));
    tick(3);
    EXPECT_EQ(seen, std::vector<std::string> { "New" });
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "[Tarnwick] Native live notification captured"), 1);
}

TEST_F(LiveObserverTest, StartingTwiceKeepsOneTimerAndSixObservers) {
    start();
    start();
    EXPECT_TRUE(observer.hasTimer());
    EXPECT_EQ(observer.workspaceObserverCount(), 6u);
    const int before = screen.count();
    tick();
    EXPECT_EQ(screen.count(), before + 1);
    observer.stop();
    EXPECT_FALSE(observer.hasTimer());
    EXPECT_EQ(observer.workspaceObserverCount(), 0u);
    tick(3);
    EXPECT_EQ(screen.count(), before + 1);
}

TEST_F(LiveObserverTest, TrustIsAskedEveryTwoSecondsAndItsGrantStartsANewBaseline) {
    trusted = false;
    start();
    EXPECT_EQ(trustChecks, 1);
    tick(9);  // 1.8 s
    EXPECT_EQ(trustChecks, 1);
    EXPECT_EQ(screen.count(), 0);
    trusted = true;
    screen.show(notesBanner("Shown before trust"));
    tick();  // 2.0 s
    EXPECT_EQ(trustChecks, 2);
    EXPECT_EQ(screen.count(), 1);
    tick(2);
    EXPECT_TRUE(seen.empty());
}

TEST_F(LiveObserverTest, AnAPIDisabledFailureAsksForTrustAtTheNextTick) {
    start();
    const int checks = trustChecks;
    screen.show(LiveSnap::failed({ NativeNotificationAXSnapshotFailure::Stage::windows, platform::AccessibilityError::apiDisabled }));
    tick();
    tick();
    EXPECT_EQ(trustChecks, checks + 1);
}

TEST_F(LiveObserverTest, AGapOfMoreThanFiveSecondsOrARestartedProcessIsANewBaseline) {
    start();
    screen.show(LiveSnap::complete(std::nullopt));
    tick();
    const auto g = observer.generation();
    screen.show(notesBanner("During the gap"));
    // The next tick comes more than 5 s after the last one.
    loop.setWallDate(loop.wallDate().addingTimeInterval(6));
    tick();
    EXPECT_GT(observer.generation(), g);
    tick(2);
    EXPECT_TRUE(seen.empty());

    // A new notification process: what it shows first is baseline too.
    screen.show(LiveSnap::complete(std::nullopt));
    tick();
    centerPID = 78;
    screen.show(notesBanner("After restart"));
    tick(3);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(observer.processIdentifier(), 78);
}

TEST_F(LiveObserverTest, TheProcessIsLookedUpOnlyWhenTheCachedOneIsGoneOrTheScanSaysSo) {
    start();
    tick(3);
    EXPECT_EQ(lookups, 1);
    screen.show(LiveSnap::failed({ NativeNotificationAXSnapshotFailure::Stage::subrole, platform::AccessibilityError::cannotComplete }));
    tick(2);
    EXPECT_EQ(lookups, 1);
    screen.show(LiveSnap::failed({ NativeNotificationAXSnapshotFailure::Stage::windows, platform::AccessibilityError::invalidElement }));
    tick(2);
    EXPECT_EQ(lookups, 2);
}

TEST_F(LiveObserverTest, ARepeatedFailureIsLoggedOnceInFiveSeconds) {
    start();
    screen.show(LiveSnap::failed({ NativeNotificationAXSnapshotFailure::Stage::windows, platform::AccessibilityError::failure, 0, 0, 1 }));
    tick(20);  // 4 s
    auto failures = [&] {
        return std::count(logs.begin(), logs.end(),
                          "[Tarnwick] Native live notification scan unavailable: stage=windows axError=-25200 visited=0 depth=0 windows=1");
    };
    EXPECT_EQ(failures(), 1);
    tick(6);
    EXPECT_EQ(failures(), 2);
}

TEST_F(LiveObserverTest, AScanRunningAtStopNeverReachesTheCallbackAndHoldsTheNextStart) {
    start();
    screen.show(LiveSnap::complete(std::nullopt));
    tick();
    screen.show(notesBanner("Late"));
    screen.hold(true);
    const int before = screen.count();
    tick();
    ASSERT_TRUE(loop.runUntil([&] { return screen.count() == before + 1; }));
    observer.stop();
    observer.start({ { "com.apple.Notes", "Notes" } }, [this](const NativeNotificationLiveCandidate& c) { seen.push_back(c.title); });
    // The cancelled scan has not returned: no second scan starts.
    loop.advance(Observer::tickInterval);
    loop.runUntilIdle();
    EXPECT_EQ(screen.count(), before + 1);
    screen.hold(false);
    settle();
    EXPECT_TRUE(screen.sawCancel);
    EXPECT_TRUE(seen.empty());
    tick();
    EXPECT_EQ(screen.count(), before + 2);
}

TEST_F(LiveObserverTest, SleepSuspendsAndWakeBeginsANewBaseline) {
    start();
    screen.show(LiveSnap::complete(std::nullopt));
    tick();
    workspace.sleepScreens();
    loop.runUntilIdle();
    EXPECT_TRUE(observer.isSuspended());
    const int before = screen.count();
    tick(3);
    EXPECT_EQ(screen.count(), before);
    screen.show(notesBanner("On wake"));
    workspace.wakeScreens();
    settle();
    tick(2);
    EXPECT_FALSE(observer.isSuspended());
    EXPECT_TRUE(seen.empty());
}

}
}
