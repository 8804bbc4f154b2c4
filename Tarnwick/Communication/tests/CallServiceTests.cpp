#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Foundation/CompletionAwaiter.hpp"
#include "Tarnwick/Communication/CallService.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using Element = platform::AccessibilityElementRef;
using SnapshotPhase = CallSnapshot::Phase;

Element callFakeElement() { return std::make_shared<platform::AccessibilityElement>(); }

// The driver's operations as a script: what the banner, the windows and the menus show, how presses answer,
// and a hold that keeps a read in flight. Reads run on background threads, so all of it is locked.
class ScriptedCallDriver final : public CallAXOperations {
public:
    std::optional<CallBannerScan> scanBanner(const CancellationToken* cancel) override {
        std::unique_lock lock(m_lock);
        if (cancel) {
            ++m_reads;
            m_released.wait(lock, [&] { return !m_held; });
            if (cancel->isCancelled()) ++m_cancelledReads;
        } else {
            m_calls.push_back("scanBanner");
        }
        return cancel ? banner : (actionBanner ? actionBanner : banner);
    }
    void scanApp(const std::string& bundleID, bool isFaceTime, CallAXObservation& o, const CancellationToken*) override {
        std::lock_guard lock(m_lock);
        if (!isFaceTime) return;
        (void)bundleID;
        o.inAppRinging = app.inAppRinging;
        o.overlayActive = o.overlayActive || app.overlayActive;
        o.inCallWindow = app.inCallWindow;
        if (app.activeCaller) o.activeCaller = app.activeCaller;
        if (app.activeSubtitle) o.activeSubtitle = app.activeSubtitle;
        if (app.activeMuted) o.activeMuted = app.activeMuted;
        if (app.activeSource) o.activeSource = app.activeSource;
        o.activeIsVideo = o.activeIsVideo || app.activeIsVideo;
        if (app.activeHostBundleID) o.activeHostBundleID = app.activeHostBundleID;
        o.degraded = o.degraded || app.degraded;
    }
    CallMuteMenuState muteMenuState(const std::string& bundleID, const CancellationToken*) override {
        std::lock_guard lock(m_lock);
        m_menuAsks.push_back(bundleID);
        return menu;
    }
    void resetCaches() override {
        std::lock_guard lock(m_lock);
        ++m_resets;
    }
    void forgetProcess(const std::string& bundleID) override {
        std::lock_guard lock(m_lock);
        m_forgotten.push_back(bundleID);
    }
    bool pressAnswerOrDecline(bool accept) override { return record(accept ? "answer" : "decline", answerResult); }
    bool pressElement(const Element& e) override {
        std::lock_guard lock(m_lock);
        m_calls.push_back(e == failingElement ? "press failing" : "press");
        return e != failingElement;
    }
    std::int32_t performPress(const Element&) override {
        record("performPress", true);
        return menuPressCode;
    }
    Element findWindowMute(const std::string& b, bool requireCall) override {
        record("findWindowMute " + b + (requireCall ? " call" : ""), true);
        return b == kFaceTimeBundleID ? windowMute : nullptr;
    }
    Element findWindowControl(const std::string& b, bool, CallWindowControl c) override {
        record(std::string("findWindowControl ") + (c == CallWindowControl::end ? "end " : "mute ") + b, true);
        return nullptr;
    }
    Element findMenuItem(const std::string& b, const std::set<std::string>& words) override {
        record("findMenuItem " + b + (words.count("end") ? " end" : " mute"), true);
        return b == kPhoneBundleID ? menuItem : nullptr;
    }
    bool pressInAppControl(CallWindowControl) override { return record("pressInAppControl", false); }
    bool revealEndOnBanner() override { return record("revealEndOnBanner", false); }
    bool closeCallWindow() override { return record("closeCallWindow", closeResult); }

    template <class F> auto locked(F&& fn) {
        std::lock_guard lock(m_lock);
        return fn();
    }
    // Scripting, from the test's thread between reads.
    template <class F> void change(F&& fn) {
        std::lock_guard lock(m_lock);
        fn(*this);
    }
    void hold() { change([](auto& d) { d.m_held = true; }); }
    void release() {
        change([](auto& d) { d.m_held = false; });
        m_released.notify_all();
    }
    int reads() { return locked([&] { return m_reads; }); }
    int cancelledReads() { return locked([&] { return m_cancelledReads; }); }
    int resets() { return locked([&] { return m_resets; }); }
    std::vector<std::string> calls() { return locked([&] { return m_calls; }); }
    std::vector<std::string> menuAsks() { return locked([&] { return m_menuAsks; }); }
    std::vector<std::string> forgotten() { return locked([&] { return m_forgotten; }); }

    std::optional<CallBannerScan> banner;
    std::optional<CallBannerScan> actionBanner;
    CallAXObservation app;
    CallMuteMenuState menu;
    bool answerResult { true };
    bool closeResult { false };
    std::int32_t menuPressCode { 0 };
    Element windowMute;
    Element menuItem;
    Element failingElement;

private:
    bool record(std::string call, bool result) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
        return result;
    }
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_held { false };
    int m_reads { 0 };
    int m_cancelledReads { 0 };
    int m_resets { 0 };
    std::vector<std::string> m_calls;
    std::vector<std::string> m_menuAsks;
    std::vector<std::string> m_forgotten;
};

CallBannerScan ringingBanner(std::vector<std::string> texts, CallSource source = CallSource::unknown) {
    CallBannerScan scan;
    scan.callBanner = callFakeElement();
    scan.callBannerFrame = Rect(1000, 40, 360, 120);
    scan.answer = callFakeElement();
    scan.decline = callFakeElement();
    scan.texts = std::move(texts);
    scan.source = source;
    return scan;
}

// One pending banner recognition, answered by the test.
struct PendingRecognition {
    Rect frame;
    std::function<void(std::optional<CallBannerOCRResult>)> answer;
};

class CallServiceFixture : public platform::test::SimFixture {
protected:
    CallServiceFixture() {
        loop.setWallDate(Date::fromTimeIntervalSinceReferenceDate(800000000.4));
        service.onStatusChange = [this](CallIntegrationStatus s) { statuses.push_back(s); };
        service.onCallChange = [this](const std::optional<CallSnapshot>& s) { snapshots.push_back(s); };
        service.onActionResult = [this](CallActionKind k, bool ok) { results.emplace_back(k, ok); };
    }
    ~CallServiceFixture() override {
        driver->release();
        service.stop();
        actions.drain();
    }

    CallService::Configuration configuration() {
        CallService::Configuration c;
        c.driver = driver;
        c.isTrusted = [this] { return trusted; };
        c.screenCaptureAllowed = [this] { return captureAllowed; };
        c.recognizeBanner = [this](Rect frame) -> Task<std::optional<CallBannerOCRResult>> {
            CompletionAwaiter<std::optional<CallBannerOCRResult>> waiting(
                [this, frame](std::function<void(std::optional<CallBannerOCRResult>)> done) {
                    recognitions.push_back({ frame, std::move(done) });
                });
            auto result = co_await waiting;
            co_return result;
        };
        c.displayAsleep = &asleep;
        c.workspace = &sim.workspace;
        c.telephony = &sim.telephony;
        c.actionQueue = &actions;
        return c;
    }

    void launchFaceTime() {
        faceTime = sim.workspace.launch(platform::sim::AppSpec::named("FaceTime", std::string(kFaceTimeBundleID)));
        loop.runUntilIdle();
    }
    // Waits for the read that is in flight, if any, to be applied.
    void settle() {
        loop.runUntil([&] { return !service.isReading(); });
        loop.runUntilIdle();
    }
    void startService() {
        service.start();
        settle();
    }
    // One poll period of the clock, and the read it starts.
    void tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            loop.advance(CallService::pollInterval);
            settle();
        }
    }
    std::optional<CallSnapshot> shown() const { return service.lastSnapshot(); }

    std::shared_ptr<ScriptedCallDriver> driver = std::make_shared<ScriptedCallDriver>();
    SerialQueue actions { "test.call.actions" };
    Published<bool> asleep { false };
    bool trusted { true };
    bool captureAllowed { true };
    std::vector<PendingRecognition> recognitions;
    std::shared_ptr<platform::sim::SimRunningApplication> faceTime;
    CallService service { configuration() };
    std::vector<CallIntegrationStatus> statuses;
    std::vector<std::optional<CallSnapshot>> snapshots;
    std::vector<std::pair<CallActionKind, bool>> results;
};

TEST_F(CallServiceFixture, AFirstStartReportsDisabledCheckingReadyAndNoSnapshot) {
    launchFaceTime();
    startService();
    EXPECT_EQ(statuses, (std::vector { CallIntegrationStatus::disabled, CallIntegrationStatus::checking,
                                       CallIntegrationStatus::ready }));
    EXPECT_TRUE(snapshots.empty());
    EXPECT_EQ(driver->resets(), 1);
    EXPECT_TRUE(service.isPolling());

    // Without accessibility trust the call is forgotten on every poll.
    trusted = false;
    tick();
    EXPECT_EQ(statuses.back(), CallIntegrationStatus::needsAccessibility);
    trusted = true;
    tick();
    EXPECT_EQ(statuses.back(), CallIntegrationStatus::ready);
    service.stop();
    EXPECT_EQ(statuses.back(), CallIntegrationStatus::disabled);
    EXPECT_FALSE(service.isPolling());
}

TEST_F(CallServiceFixture, ARingKeepsItsIdentifierAndAReturningRingIsANewCall) {
    launchFaceTime();
    driver->change([](auto& d) { d.banner = ringingBanner({ "Ada Lovelace", "FaceTime Audio" }); });
    startService();
    ASSERT_TRUE(shown());
    const std::string first = shown()->callID;
    EXPECT_EQ(first, "call.1." + std::to_string(long(Date::fromTimeIntervalSinceReferenceDate(800000000.4).secondsSince1970)));
    EXPECT_EQ(shown()->phase, SnapshotPhase::ringing);
    EXPECT_EQ(shown()->caller, "Ada Lovelace");
    EXPECT_EQ(shown()->subtitle, "FaceTime Audio");
    tick();
    EXPECT_EQ(shown()->callID, first);

    // One read without the ring keeps the card; the ring coming back is a new call.
    driver->change([](auto& d) { d.banner.reset(); });
    tick();
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->callID, first);
    driver->change([](auto& d) { d.banner = ringingBanner({ "Grace Hopper, FaceTime Video" }); });
    tick();
    EXPECT_EQ(shown()->callID.rfind("call.2.", 0), 0u);
    EXPECT_EQ(shown()->caller, "Grace Hopper");
    EXPECT_TRUE(shown()->isVideo);
}

TEST_F(CallServiceFixture, ALostRingIsDroppedOnlyAfter275Seconds) {
    launchFaceTime();
    driver->change([](auto& d) { d.banner = ringingBanner({ "Ada Lovelace" }); });
    startService();
    driver->change([](auto& d) { d.banner.reset(); });
    tick();  // the first miss
    tick(4);  // 2.4 s later
    ASSERT_TRUE(shown());
    tick();  // 3.0 s later
    EXPECT_FALSE(shown());
    EXPECT_FALSE(snapshots.back());
}

TEST_F(CallServiceFixture, AnActiveCallSurvivesFourMissesAndIsTakenUpAgainWithinSixSeconds) {
    launchFaceTime();
    driver->change([](auto& d) {
        d.app.inCallWindow = true;
        d.app.activeCaller = "Grace Hopper";
        d.app.activeSource = CallSource::faceTime;
    });
    startService();
    ASSERT_TRUE(shown());
    const auto call = *shown();
    EXPECT_EQ(call.phase, SnapshotPhase::active);
    EXPECT_EQ(call.subtitle, "FaceTime call");
    driver->change([](auto& d) { d.app = {}; });
    tick(4);
    EXPECT_EQ(shown(), call);
    tick();
    EXPECT_FALSE(shown());

    // Seen again 3 s later: the same call; lost again and seen after more than 6 s: a new one.
    tick(4);
    driver->change([](auto& d) { d.app.inCallWindow = true; });
    tick();
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->callID, call.callID);
    EXPECT_EQ(shown()->caller, "Grace Hopper");
    driver->change([](auto& d) { d.app = {}; });
    tick(5);
    EXPECT_FALSE(shown());
    tick(11);
    driver->change([](auto& d) { d.app.inCallWindow = true; });
    tick();
    ASSERT_TRUE(shown());
    EXPECT_NE(shown()->callID, call.callID);
    EXPECT_EQ(shown()->caller, "Unknown caller");
}

TEST_F(CallServiceFixture, TheEvidenceTableDecidesBetweenRingActiveAndNothing) {
    launchFaceTime();
    // An enabled mute menu alone never starts a call.
    driver->change([](auto& d) { d.menu = { true, false }; });
    startService();
    tick();
    EXPECT_TRUE(snapshots.empty());
    EXPECT_TRUE(driver->menuAsks().empty()) << "no sign of a call: no menu is asked";

    // Active with window evidence hides a ringing party.
    driver->change([](auto& d) {
        d.app.overlayActive = true;
        d.app.activeHostBundleID = std::string(kFaceTimeBundleID);
    });
    tick();
    const std::string id = shown()->callID;
    EXPECT_EQ(shown()->phase, SnapshotPhase::active);
    EXPECT_EQ(shown()->isMuted, false) << "the menu's state fills an unknown microphone";
    driver->change([](auto& d) { d.banner = ringingBanner({ "Ada Lovelace" }); });
    tick();
    EXPECT_EQ(shown()->phase, SnapshotPhase::active);

    // With only the menu as evidence, a ringing party turns it back into a ringing call, same identifier.
    driver->change([](auto& d) { d.app = {}; });
    tick();
    EXPECT_EQ(shown()->phase, SnapshotPhase::ringing);
    EXPECT_EQ(shown()->callID, id);

    // The menu neither promotes nor keeps alive a ringing call.
    driver->change([](auto& d) { d.banner.reset(); });
    tick(6);
    EXPECT_FALSE(shown());
    EXPECT_EQ(driver->menuAsks().front(), kFaceTimeBundleID);
}

TEST_F(CallServiceFixture, DegradedReadsNeverEndACall) {
    launchFaceTime();
    driver->change([](auto& d) { d.app.inCallWindow = true; });
    startService();
    const auto call = *shown();
    driver->change([](auto& d) {
        d.app = {};
        d.app.degraded = true;
    });
    tick(8);
    EXPECT_EQ(shown(), call);
    // A degraded read still takes a ringing party.
    driver->change([](auto& d) { d.banner = ringingBanner({ "Ada Lovelace" }); });
    tick();
    EXPECT_EQ(shown()->phase, SnapshotPhase::ringing);
    EXPECT_EQ(shown()->callID, call.callID);
}

TEST_F(CallServiceFixture, StockTextsNeverShowAsCallerOrSubtitle) {
    launchFaceTime();
    driver->change([](auto& d) { d.banner = ringingBanner({ "Mute" }, CallSource::phone); });
    captureAllowed = false;
    startService();
    EXPECT_EQ(shown()->caller, "Unknown caller");
    EXPECT_EQ(shown()->subtitle, "Phone call");

    // An active video call with a stock subtitle shows "FaceTime Video"; a specific one stays.
    driver->change([](auto& d) {
        d.banner.reset();
        d.app.inCallWindow = true;
        d.app.activeIsVideo = true;
        d.app.activeSubtitle = "Incoming call";
    });
    tick();
    EXPECT_EQ(shown()->phase, SnapshotPhase::active);
    EXPECT_EQ(shown()->subtitle, "FaceTime Video");
    EXPECT_TRUE(shown()->isVideo);
    driver->change([](auto& d) { d.app.activeSubtitle = "FaceTime Audio"; });
    tick();
    EXPECT_EQ(shown()->subtitle, "FaceTime Audio");
}

TEST_F(CallServiceFixture, BannerRecognitionKeepsToItsBudgetAndDropsStaleResults) {
    launchFaceTime();
    driver->change([](auto& d) { d.banner = ringingBanner({ "Mute", "FaceTime Audio" }); });
    startService();
    ASSERT_EQ(recognitions.size(), 1u);
    EXPECT_EQ(recognitions[0].frame, Rect(1000, 40, 360, 120));
    tick(3);
    EXPECT_EQ(recognitions.size(), 1u) << "never two at once";
    recognitions[0].answer(std::nullopt);
    loop.runUntilIdle();
    tick();
    EXPECT_EQ(recognitions.size(), 2u);
    recognitions[1].answer(CallBannerOCRResult { "Ada Lovelace", "FaceTime Video", true, CallSource::faceTime });
    loop.runUntilIdle();
    EXPECT_EQ(shown()->caller, "Ada Lovelace");
    EXPECT_EQ(shown()->subtitle, "FaceTime Audio") << "a specific subtitle is kept";
    EXPECT_TRUE(shown()->isVideo);
    tick(3);
    EXPECT_EQ(recognitions.size(), 2u) << "nothing left to learn";

    // A new call with nothing known: at most once a second while answers come back empty, within 20 s.
    driver->change([](auto& d) { d.banner.reset(); });
    tick(6);
    ASSERT_FALSE(shown());
    driver->change([](auto& d) { d.banner = ringingBanner({ "Incoming call" }); });
    const std::size_t before = recognitions.size();
    for (int i = 0; i < 40; ++i) {
        tick();
        if (recognitions.size() > before && recognitions.back().answer) {
            auto answer = std::move(recognitions.back().answer);
            recognitions.back().answer = nullptr;
            answer(std::nullopt);
            loop.runUntilIdle();
        }
    }
    EXPECT_EQ(recognitions.size() - before, 16u) << "16 attempts within 20 s, each at least 1 s apart";

    // A result that arrives after the call changed is dropped.
    driver->change([](auto& d) { d.banner.reset(); });
    tick(6);
    driver->change([](auto& d) { d.banner = ringingBanner({ "Incoming call" }); });
    tick();
    auto late = std::move(recognitions.back().answer);
    driver->change([](auto& d) { d.banner.reset(); });
    tick(6);
    driver->change([](auto& d) { d.banner = ringingBanner({ "Incoming call" }); });
    tick();
    const auto current = shown();
    late(CallBannerOCRResult { "Grace Hopper", std::nullopt, false, std::nullopt });
    loop.runUntilIdle();
    EXPECT_EQ(shown(), current);
}

TEST_F(CallServiceFixture, AReadThatHangsIsAbandonedAfterFourSeconds) {
    launchFaceTime();
    startService();
    driver->hold();
    loop.advance(CallService::pollInterval);
    loop.runUntil([&] { return driver->reads() == 2; });
    for (int i = 0; i < 6; ++i) loop.advance(CallService::pollInterval);  // 3.6 s: still waited for
    loop.runUntilIdle();
    EXPECT_EQ(driver->reads(), 2);
    loop.advance(CallService::pollInterval);  // 4.2 s: given up, a fresh read starts
    loop.runUntil([&] { return driver->reads() == 3; });
    EXPECT_EQ(driver->reads(), 3);
    driver->change([](auto& d) { d.banner = ringingBanner({ "Ada Lovelace" }); });
    driver->release();
    settle();
    // The two reads wake together; the abandoned one may finish after the fresh one was applied.
    EXPECT_TRUE(loop.runUntil([&] { return driver->cancelledReads() == 1; }));
    loop.runUntilIdle();
    ASSERT_TRUE(shown());
    EXPECT_EQ(snapshots.size(), 1u) << "the abandoned read's result is dropped";
}

TEST_F(CallServiceFixture, PollingPausesWhileTheDisplaySleepsWithNothingShown) {
    launchFaceTime();
    startService();
    asleep.set(true);
    loop.runUntilIdle();
    tick();
    EXPECT_TRUE(service.isPausedForDisplaySleep());
    EXPECT_FALSE(service.isPolling());
    const int reads = driver->reads();
    tick(3);
    EXPECT_EQ(driver->reads(), reads);
    asleep.set(false);
    settle();
    EXPECT_TRUE(service.isPolling());
    EXPECT_EQ(driver->reads(), reads + 1) << "waking polls at once";

    // With a call shown the poll goes on while the display sleeps.
    driver->change([](auto& d) { d.app.inCallWindow = true; });
    tick();
    asleep.set(true);
    loop.runUntilIdle();
    tick(2);
    EXPECT_TRUE(service.isPolling());
    EXPECT_EQ(driver->reads(), reads + 4);
}

TEST_F(CallServiceFixture, NoTimerRunsWhileNoCallApplicationRunsAndNoModemReportsACall) {
    startService();
    EXPECT_EQ(statuses.back(), CallIntegrationStatus::ready) << "the first poll still reports";
    EXPECT_FALSE(service.isPolling());
    EXPECT_EQ(driver->reads(), 1);
    tick(5);
    EXPECT_EQ(driver->reads(), 1);

    launchFaceTime();
    settle();
    EXPECT_TRUE(service.isPolling());
    EXPECT_EQ(driver->forgotten(), std::vector<std::string> { kFaceTimeBundleID });
    sim.workspace.quit(faceTime->processIdentifier());
    loop.runUntilIdle();
    tick();
    EXPECT_FALSE(service.isPolling());

    // A modem's call starts the poll; its end stops it once nothing is shown.
    sim.telephony.setModem(true);
    sim.telephony.setCalls({ { "/call/1", platform::VoiceCall::Direction::incoming, platform::VoiceCall::State::ringingIn,
                               "+15550100199" } });
    settle();
    EXPECT_TRUE(service.isPolling());
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->caller, "+15550100199");
    EXPECT_EQ(shown()->subtitle, "Phone call");
    EXPECT_FALSE(shown()->isVideo);
    sim.telephony.setCalls({ { "/call/1", platform::VoiceCall::Direction::incoming, platform::VoiceCall::State::active,
                               "+15550100199" } });
    tick();
    EXPECT_EQ(shown()->phase, SnapshotPhase::active);
    sim.telephony.setCalls({});
    tick(6);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(service.isPolling());
}

TEST_F(CallServiceFixture, ModemActionsAnswerThroughTheModemAndMuteFails) {
    sim.telephony.setModem(true);
    sim.telephony.setCalls({ { "/call/7", platform::VoiceCall::Direction::incoming, platform::VoiceCall::State::ringingIn, "" } });
    startService();
    EXPECT_EQ(shown()->caller, "Unknown caller");
    service.accept();
    loop.runUntil([&] { return results.size() == 1; });
    service.toggleMute();
    loop.runUntil([&] { return results.size() == 2; });
    sim.telephony.setCalls({ { "/call/7", platform::VoiceCall::Direction::incoming, platform::VoiceCall::State::active, "" } });
    sim.telephony.failNextAction();
    service.end();
    loop.runUntil([&] { return results.size() == 3; });
    EXPECT_EQ(results, (std::vector<std::pair<CallActionKind, bool>> {
                           { CallActionKind::accept, true }, { CallActionKind::mute, false }, { CallActionKind::end, false } }));
    EXPECT_EQ(sim.telephony.accepted, std::vector<std::string> { "/call/7" });
    EXPECT_EQ(sim.telephony.hungUp, std::vector<std::string> { "/call/7" });
    EXPECT_TRUE(driver->calls().empty()) << "a modem's calls are not pressed through accessibility";
}

TEST_F(CallServiceFixture, OneActionRunsAtATimeAndEachStrategyFallsBackInOrder) {
    driver->change([](auto& d) { d.windowMute = callFakeElement(); });
    service.toggleMute();
    service.toggleMute();
    loop.runUntil([&] { return results.size() == 1; });
    loop.runUntilIdle();
    actions.drain();
    loop.runUntilIdle();
    EXPECT_EQ(results, (std::vector<std::pair<CallActionKind, bool>> { { CallActionKind::mute, true } }));
    EXPECT_EQ(driver->calls(), (std::vector<std::string> { "scanBanner", "findWindowMute com.apple.FaceTime call", "press" }));

    // End tries the banner, the windows, the reveals, the menus and the close button, in that order.
    auto banner = ringingBanner({ "Ada" });
    banner.answer = banner.decline = nullptr;
    banner.end = driver->failingElement = callFakeElement();
    driver->change([&](auto& d) {
        d.actionBanner = banner;
        d.menuPressCode = platform::AccessibilityError::cannotComplete;
        d.menuItem = callFakeElement();
    });
    const auto before = driver->calls().size();
    service.end();
    loop.runUntil([&] { return results.size() == 2; });
    auto calls = driver->calls();
    calls.erase(calls.begin(), calls.begin() + std::ptrdiff_t(before));
    EXPECT_EQ(calls, (std::vector<std::string> {
                         "scanBanner", "press failing", "findWindowControl end com.apple.FaceTime",
                         "findWindowControl end com.apple.mobilephone", "revealEndOnBanner", "pressInAppControl",
                         "findMenuItem com.apple.FaceTime end", "findMenuItem com.apple.mobilephone end",
                         "performPress", "closeCallWindow" }));
    EXPECT_EQ(results.back(), std::make_pair(CallActionKind::end, false));
}

}
}
