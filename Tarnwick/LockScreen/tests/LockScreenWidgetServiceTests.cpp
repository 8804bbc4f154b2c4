#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Sim/SimLockScreenSpaces.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/LockScreenPanel.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

struct LockScreenWidgetServiceBench : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    platform::sim::SimLockScreenSpaces& server = sim.lockScreenSpaces();
    LogCapture log;
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    FaceUnlockService faceUnlock { FaceUnlockService::Dependencies { UserDefaults::suite("test.lockScreenWidgets") } };
    std::unique_ptr<LockScreenWidgetService> service;

    LockScreenWidgetServiceBench() {
        loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
        server.available = true;
    }
    ~LockScreenWidgetServiceBench() override {
        if (service) service->tearDown();
    }
    LockScreenWidgetService& started() {
        service = std::make_unique<LockScreenWidgetService>();
        service->faceUnlock = &faceUnlock;
        service->start(model);
        loop.runUntilIdle();
        return *service;
    }
    void lock() {
        sim.session.lock();
        loop.runUntilIdle();
    }
    double alpha() const { return service->panel() ? service->panel()->window()->alphaValue() : -1; }
    int count(std::string_view line) const {
        int n = 0;
        for (const auto& m : log.messages()) n += m.find(line) != std::string::npos;
        return n;
    }
};

TEST_F(LockScreenWidgetServiceBench, ALockShowsTheLayerAtFullAlphaAndStartsTheWatchdog) {
    auto& s = started();
    ASSERT_NE(s.panel(), nullptr);
    EXPECT_EQ(alpha(), 0);
    EXPECT_TRUE(log.contains("lock screen layer built (hidden)"));
    EXPECT_TRUE(s.space().space());
    EXPECT_FALSE(s.isWatchdogRunning());
    lock();
    EXPECT_EQ(alpha(), 1);
    EXPECT_TRUE(s.isWatchdogRunning());
    EXPECT_EQ(s.presentedAt(), Date::now());
    // The row replaced the 1 × 1 stand-in, and the panel took its size.
    EXPECT_GT(s.panel()->window()->frame().size.width, 300);
    // A second lock finds the layer shown and leaves it be.
    const int shown = count("lock screen layer shown");
    lock();
    EXPECT_EQ(count("lock screen layer shown"), shown);
}

TEST_F(LockScreenWidgetServiceBench, AnUnlockHidesTheLayerButKeepsThePanelAndTheSpace) {
    auto& s = started();
    lock();
    const auto space = s.space().space();
    sim.session.unlock();
    loop.runUntilIdle();
    ASSERT_NE(s.panel(), nullptr);
    EXPECT_EQ(alpha(), 0);
    EXPECT_EQ(s.space().space(), space);
    EXPECT_FALSE(s.isWatchdogRunning());
    EXPECT_EQ(count("lock screen layer hidden"), 1);
    s.setLayerVisible(false);
    EXPECT_EQ(count("lock screen layer hidden"), 1);
}

TEST_F(LockScreenWidgetServiceBench, TheWatchdogHidesAMissedUnlockOnlyOnceTheSessionReadsUnlockedPastThreeSeconds) {
    auto& s = started();
    lock();
    sim.session.setLockedSilently(false);
    loop.advance(2.05);
    EXPECT_EQ(alpha(), 1) << "2 s after showing is inside the grace";
    loop.advance(2.0);
    EXPECT_EQ(alpha(), 0);
    EXPECT_TRUE(log.contains("watchdog hiding the lock screen layer"));
    EXPECT_FALSE(s.believesLocked());
    EXPECT_FALSE(s.isWatchdogRunning());
}

TEST_F(LockScreenWidgetServiceBench, TheWatchdogLeavesALayerUpWhileTheSessionStaysLocked) {
    started();
    lock();
    loop.advance(10.1);
    EXPECT_EQ(alpha(), 1);
}

TEST_F(LockScreenWidgetServiceBench, SwitchingTheLayerOffWhileLockedTearsItDownAndOnBuildsAndShowsIt) {
    auto& s = started();
    lock();
    s.isEnabled = false;
    EXPECT_EQ(s.panel(), nullptr);
    EXPECT_FALSE(s.space().space());
    EXPECT_TRUE(log.contains("lock screen layer idle — enabled: false, supported: true, locked: true"));
    EXPECT_EQ(UserDefaults::standard().object(LockScreenWidgetService::enabledKey), PlistValue(false));
    s.isEnabled = true;
    ASSERT_NE(s.panel(), nullptr);
    EXPECT_EQ(alpha(), 1);
    EXPECT_TRUE(s.space().space());
}

TEST_F(LockScreenWidgetServiceBench, SettingsReadStoredBooleansOnlyAndWriteEveryAssignment) {
    auto& defaults = UserDefaults::standard();
    defaults.set(LockScreenWidgetService::batteryKey, PlistValue(false));
    defaults.set(LockScreenWidgetService::faceUnlockKey, PlistValue(std::string("no")));
    defaults.set(LockScreenWidgetService::enabledKey, PlistValue(2));
    LockScreenWidgetService s;
    EXPECT_FALSE(s.showsBattery.get());
    EXPECT_TRUE(s.showsFaceUnlockStatus.get());
    EXPECT_TRUE(s.isEnabled.get());
    s.showsFaceUnlockStatus = false;
    EXPECT_EQ(defaults.object(LockScreenWidgetService::faceUnlockKey), PlistValue(false));
    s.tearDown();
}

TEST_F(LockScreenWidgetServiceBench, WithoutTheSpaceFunctionsALockBuildsNothingAndLogsTheIdleLine) {
    server.available = false;
    auto& s = started();
    lock();
    EXPECT_EQ(s.panel(), nullptr);
    EXPECT_TRUE(log.contains("lock screen layer idle — enabled: true, supported: false, locked: false"));
    EXPECT_TRUE(log.contains("lock screen layer idle — enabled: true, supported: false, locked: true"));
    EXPECT_EQ(count("window server symbol missing: CGSMainConnectionID"), 1);
    EXPECT_TRUE(sim.panels.windows().empty());
}

TEST_F(LockScreenWidgetServiceBench, AFailedRaiseLeavesNoPanelAndTheNextLockTriesAgain) {
    server.nextSpace = 0;
    auto& s = started();
    EXPECT_EQ(s.panel(), nullptr);
    EXPECT_TRUE(log.contains("lock screen space unavailable — not building the layer"));
    server.nextSpace = 5;
    lock();
    ASSERT_NE(s.panel(), nullptr);
    EXPECT_EQ(alpha(), 1);
}

TEST_F(LockScreenWidgetServiceBench, ThePanelIsClickThroughNeverKeyAtTheShieldingLevelCentredAt22Percent) {
    auto& s = started();
    lock();
    const auto& w = *s.panel()->window();
    EXPECT_TRUE(w.ignoresMouseEvents());
    EXPECT_FALSE(w.canBecomeKeyWindow());
    EXPECT_EQ(w.level(), platform::WindowLevel::shielding);
    EXPECT_EQ(w.collectionBehavior(), 336u);
    const Rect screen = sim.screens.screens().front().frame;
    const Rect f = w.frame();
    EXPECT_NEAR(f.midX(), screen.midX(), 1e-9);
    EXPECT_NEAR(f.minY(), screen.minY() + screen.height() * 0.22, 1e-9);
}

TEST_F(LockScreenWidgetServiceBench, WithoutAScreenAPanelKeepsItsSizeAndPlace) {
    server.available = false;
    auto& s = started();
    sim.screens.removeAll();
    loop.runUntilIdle();
    s.showPreview(6);
    ASSERT_NE(s.previewPanel(), nullptr);
    const Rect frame = s.previewPanel()->window()->frame();
    EXPECT_EQ(frame.origin, (Point { 0, 0 }));
    EXPECT_GT(frame.size.width, 300);
}

TEST_F(LockScreenWidgetServiceBench, ThePreviewIsAnOrdinaryWindowForSixSecondsAndASecondOneDoesNothing) {
    server.available = false;
    auto& s = started();
    s.showPreview(LockScreenWidgetService::settingsPreviewSeconds);
    ASSERT_NE(s.previewPanel(), nullptr);
    const auto* first = s.previewPanel();
    EXPECT_EQ(first->window()->alphaValue(), 1);
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_GT(first->window()->frame().size.width, 300);
    s.showPreview(6);
    EXPECT_EQ(s.previewPanel(), first);
    EXPECT_TRUE(server.calls.empty());
    loop.advance(5.9);
    EXPECT_NE(s.previewPanel(), nullptr);
    loop.advance(0.2);
    EXPECT_EQ(s.previewPanel(), nullptr);
}

TEST_F(LockScreenWidgetServiceBench, ThePracticePanelShowsTheSampleModelUntilHidden) {
    auto& s = started();
    s.showPracticePanel();
    ASSERT_NE(s.practicePanel(), nullptr);
    EXPECT_TRUE(s.practicePanel()->window()->isVisible());
    EXPECT_EQ(s.practicePanel()->window()->alphaValue(), 1);
    // The sample track and the sample phone battery give the music and battery cards beside the weather.
    EXPECT_GT(s.practicePanel()->window()->frame().size.width, 320 + 320 + 240);
    s.hidePracticePanel();
    EXPECT_EQ(s.practicePanel(), nullptr);
    EXPECT_FALSE(s.isPracticePanelShown());
}

TEST_F(LockScreenWidgetServiceBench, NothingIsBuiltOnceTheModelIsGone) {
    auto& s = started();
    s.tearDown();
    model.reset();
    lock();
    s.showPreview(6);
    EXPECT_EQ(s.panel(), nullptr);
    EXPECT_EQ(s.previewPanel(), nullptr);
}

}
}
