#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Sim/SimFaceVision.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using platform::BgraImage;
using platform::FaceObservations;
using platform::ImageFeaturePrint;
using Kind = FaceUnlockOutcome::Kind;
using Trigger = FaceUnlockTrigger;

constexpr std::uint64_t kShiftFlag = 0x20000;

// The enrolled face: three prints of (3, 4) in the feature-print family the Sim vision answers.
FaceUnlockProfile lockCycleProfile(std::size_t prints = 3) {
    FaceUnlockProfile p;
    p.kind = "vision.featureprint.1.gray";
    p.selfSimilarity = 0.9;
    for (std::size_t i = 0; i < prints; ++i) p.prints.push_back(FacePrint { p.kind, { 3.0f, 4.0f } });
    return p;
}

// The Sim vision, whose model lookup (the first step of an analyzer load) waits while the test holds it
// closed: a load then stays under way until the test lets it go.
class FaceGatedVision final : public platform::FaceVision {
public:
    explicit FaceGatedVision(std::shared_ptr<platform::sim::SimFaceVision> inner) : m_inner(std::move(inner)) {}
    Result<FaceObservations> detectFaces(const BgraImage& frame, bool wantsQuality) override {
        return m_inner->detectFaces(frame, wantsQuality);
    }
    int featurePrintRevision() const override { return m_inner->featurePrintRevision(); }
    Result<std::vector<ImageFeaturePrint>> featurePrints(const BgraImage& image) override { return m_inner->featurePrints(image); }
    std::optional<std::string> modelResource(std::string_view name, std::string_view extension) const override {
        std::unique_lock lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
        return m_inner->modelResource(name, extension);
    }
    std::shared_ptr<platform::FaceEmbeddingModel> loadModel(const std::string& location) override {
        return m_inner->loadModel(location);
    }
    void setOpen(bool open) {
        std::lock_guard lock(m_mutex);
        m_open = open;
        m_opened.notify_all();
    }

private:
    std::shared_ptr<platform::sim::SimFaceVision> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_opened;
    bool m_open { true };
};

// A whole machine in the Sim: session, workspace, camera, raw keys and keyring; the vision answers each
// frame with the face the test scripts, and the typist writes down what it would type.
struct FaceLockCycleBench : platform::test::SimFixture {
    test::TemporaryHome home;
    std::shared_ptr<platform::sim::SimFaceVision> vision = std::make_shared<platform::sim::SimFaceVision>();
    std::shared_ptr<FaceGatedVision> gate = std::make_shared<FaceGatedVision>(vision);
    std::atomic<double> cameraClock { 0 };
    std::mutex mutex;
    std::vector<float> printValues { 3, 4 };
    std::string typed;
    BgraImage frame = BgraImage::filled(100, 100, 40, 90, 200);
    double frameTime = 0;
    std::unique_ptr<FaceUnlockService> service;

    FaceLockCycleBench() {
        loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
        sim.permissions.setCamera(platform::CameraAuthorizationStatus::authorized);
        sim.camera.setDevice(true);
        vision->answerFeaturePrints([this](const BgraImage&) -> Result<std::vector<ImageFeaturePrint>> {
            std::lock_guard lock(mutex);
            Bytes data(printValues.size() * sizeof(float));
            std::memcpy(data.data(), printValues.data(), data.size());
            return std::vector<ImageFeaturePrint> { { ImageFeaturePrint::ElementType::float32, int(printValues.size()), data } };
        });
        showFace(0.6);
        auto keychain = sim.services().keychain;
        FaceUnlockSecrets secrets(keychain);
        EXPECT_TRUE(secrets.storeCredential("pw", 1, nullptr, Date::now()).ok());
        EXPECT_TRUE(secrets.saveProfile(lockCycleProfile()).ok());

        FaceUnlockService::Dependencies d;
        d.defaults = UserDefaults::suite("test.faceUnlockLockCycle");
        d.keychain = keychain;
        d.vision = gate;
        d.typist = [this] {
            LockScreenTypist t;
            t.effects.isLocked = [this] { return sim.session.sessionScreenIsLocked(); };
            t.effects.isOnConsole = [] { return true; };
            t.effects.hasAccessibility = [] { return true; };
            t.effects.wakeDisplay = [] {};
            t.effects.reveal = [] { return true; };
            t.effects.type = [this](const std::string& s) {
                std::lock_guard lock(mutex);
                typed += s;
                return true;
            };
            t.effects.pressReturn = [this] {
                std::lock_guard lock(mutex);
                typed += "<return>";
                return true;
            };
            t.effects.sleep = [](double) {};
            t.effects.now = [] { return 0.0; };
            return t;
        };
        d.secondsSinceLastKeyDown = [] { return 30.0; };
        d.uptime = [this] { return loop.uptime(); };
        d.camera = FaceUnlockCamera::Configuration { &sim.camera, &sim.permissions, [this] { return cameraClock.load(); },
                                                     [](std::function<bool()>) {} };
        service = std::make_unique<FaceUnlockService>(std::move(d));
        service->isEnabled = true;
        service->livenessEnabled = false;
    }
    // The camera's queued work touches the Sim camera: it finishes before the machine goes.
    ~FaceLockCycleBench() override {
        gate->setOpen(true);
        service->cancelScan("quit");
        EXPECT_TRUE(service->camera().drainQueue());
        EXPECT_TRUE(service->camera().drainAnalysisQueue());
        EXPECT_TRUE(service->drainModelQueue());
    }

    // Started, with the stored state applied.
    void start() {
        service->start();
        ASSERT_TRUE(loop.runUntil([&] { return service->hasLoadedStoredState(); }));
    }
    // The face of every following frame: a box of this height, or none.
    void showFace(std::optional<double> height) {
        FaceObservations o;
        if (height) o.landmarks = { { Rect(0.2, 0.1, *height, *height), 0.0, 0.0, std::nullopt } };
        vision->script(o);
    }
    void showPrint(std::vector<float> values) {
        std::lock_guard lock(mutex);
        printValues = std::move(values);
    }
    // One frame through the camera and the analyzer; its answer reaches the main loop.
    void deliverFrame() {
        ASSERT_TRUE(service->camera().drainQueue());
        cameraClock = cameraClock + 0.5;
        frameTime += 0.5;
        sim.camera.deliverFrame(frame, frameTime);
        ASSERT_TRUE(service->camera().drainQueue());
        ASSERT_TRUE(service->camera().drainAnalysisQueue());
        loop.runUntilIdle();
    }
    void lock() {
        sim.session.lock();
        loop.runUntilIdle();
    }
    // Locked with no lock scan of its own, and the analyzer loaded: a scan begun now runs at once.
    void lockWithAnalyzer() {
        service->scansOnLock = false;
        lock();
        advance(0);
        ASSERT_TRUE(service->hasAnalyzer());
    }
    void unlock() {
        sim.session.unlock();
        loop.runUntilIdle();
    }
    // Moves the clock on and lets what came due (an analyzer load included) finish.
    void advance(double seconds) {
        loop.advance(seconds);
        ASSERT_TRUE(service->drainModelQueue());
        loop.runUntilIdle();
    }
    bool scanning(int attempt = 1) const { return service->phase.get() == FaceUnlockPhase::scanning(attempt); }
    std::optional<Kind> outcome() const {
        return service->lastOutcome.get() ? std::optional(service->lastOutcome.get()->kind) : std::nullopt;
    }
    std::string typedText() {
        std::lock_guard lock(mutex);
        return typed;
    }
    void pressKey(std::uint16_t code, bool repeat = false, std::uint64_t flags = 0) {
        sim.rawKeys.press({ code, repeat, flags });
    }
};

// Without a vision given, the bundle's maker serves: one vision, never loaded, tells the family, and each
// analyzer load makes its own, which goes with the analyzer at the unlock.
TEST_F(FaceLockCycleBench, EachAnalyzerLoadMakesItsOwnVisionFromTheBundleAndReleasesItWithTheAnalyzer) {
    std::mutex madeMutex;
    std::vector<std::weak_ptr<platform::FaceVision>> made;
    sim.services().makeFaceVision = [&]() -> std::shared_ptr<platform::FaceVision> {
        auto v = std::make_shared<FaceGatedVision>(vision);
        std::lock_guard lock(madeMutex);
        made.push_back(v);
        return v;
    };
    const auto count = [&] {
        std::lock_guard lock(madeMutex);
        return made.size();
    };
    service->cancelScan("quit");
    ASSERT_TRUE(service->drainModelQueue());
    FaceUnlockService::Dependencies d;
    d.defaults = UserDefaults::suite("test.faceUnlockLockCycle");
    d.keychain = sim.services().keychain;
    d.secondsSinceLastKeyDown = [] { return 30.0; };
    d.uptime = [this] { return loop.uptime(); };
    d.camera = FaceUnlockCamera::Configuration { &sim.camera, &sim.permissions, [this] { return cameraClock.load(); },
                                                 [](std::function<bool()>) {} };
    service = std::make_unique<FaceUnlockService>(std::move(d));
    service->isEnabled = true;
    EXPECT_EQ(count(), 1u) << "one vision tells the family";
    start();
    lockWithAnalyzer();
    ASSERT_EQ(count(), 2u) << "the load made its own";
    EXPECT_FALSE(made[1].expired());
    unlock();
    advance(0);
    EXPECT_FALSE(service->hasAnalyzer());
    EXPECT_TRUE(made[1].expired()) << "the load's vision went with its analyzer";
    EXPECT_FALSE(made[0].expired());
    sim.services().makeFaceVision = nullptr;
}

TEST_F(FaceLockCycleBench, StartingWhileLockedStampsTheCycleSchedulesNothingAndIgnoresThatLocksSignal) {
    sim.session.lock();
    start();
    EXPECT_TRUE(service->lockCycleStartedAt.get());
    loop.runUntilIdle();  // the session's own lock signal
    advance(2);
    EXPECT_FALSE(service->hasCurrentScan());
    EXPECT_EQ(sim.camera.starts(), 0);

    unlock();
    EXPECT_FALSE(service->lockCycleStartedAt.get());
    lock();
    EXPECT_TRUE(service->lockCycleStartedAt.get());
    advance(0.55);
    EXPECT_FALSE(service->hasCurrentScan()) << "the lock settles 0.6 s first";
    advance(0.1);
    EXPECT_TRUE(scanning());
}

TEST_F(FaceLockCycleBench, RepeatedLockOrUnlockSignalsAreIgnored) {
    start();
    lock();
    const auto began = service->lockCycleStartedAt.get();
    advance(0.3);
    sim.session.lock();  // a second report of the same lock restarts nothing
    loop.runUntilIdle();
    EXPECT_EQ(service->lockCycleStartedAt.get(), began);
    advance(0.35);
    EXPECT_TRUE(scanning()) << "the first lock's delay still ran out on time";
    unlock();
    LogCapture logs;
    unlock();
    EXPECT_FALSE(logs.contains("lock cycle ends"));
    EXPECT_FALSE(logs.contains("scan cancelled"));
}

TEST_F(FaceLockCycleBench, TriggersWaitTheirSettleDelayAndALaterOneReplacesAPendingOne) {
    service->scansOnLock = false;
    service->scansOnSpacebar = true;
    start();
    lock();
    advance(2);
    EXPECT_FALSE(service->hasCurrentScan()) << "no lock scan with the option off";

    // Two wakes in quick succession: one scan, 0.35 s after the second.
    sim.workspace.wakeScreens();
    loop.runUntilIdle();
    advance(0.2);
    sim.workspace.wake();
    loop.runUntilIdle();
    advance(0.3);
    EXPECT_FALSE(service->hasCurrentScan());
    advance(0.1);
    EXPECT_TRUE(scanning());
    ASSERT_TRUE(service->camera().drainQueue());
    EXPECT_EQ(sim.camera.starts(), 1);
    service->cancelScan("test");

    // Space pressed during a wake's delay replaces it with its own 0.1 s.
    sim.workspace.wake();
    loop.runUntilIdle();
    ASSERT_TRUE(service->spacebarIsArmed());
    LogCapture logs;
    pressKey(49);
    EXPECT_TRUE(logs.contains("spacebar received at lock screen"));
    advance(0.11);
    EXPECT_TRUE(scanning());
    // A press while a scan runs schedules nothing.
    logs.clear();
    pressKey(49);
    advance(0.2);
    EXPECT_TRUE(scanning());
    EXPECT_FALSE(logs.contains("begins"));
}

TEST_F(FaceLockCycleBench, OnlyAPlainFirstSpacePressWhileLockedStartsAScan) {
    service->scansOnLock = false;
    service->scansOnWake = false;
    service->scansOnSpacebar = true;
    start();
    EXPECT_FALSE(service->spacebarIsArmed()) << "unlocked: the listener reads nothing";
    EXPECT_FALSE(service->spacebarRefreshRuns());
    lock();
    ASSERT_TRUE(service->spacebarIsArmed());
    EXPECT_TRUE(service->spacebarRefreshRuns());
    struct Case {
        const char* name;
        std::uint16_t code;
        bool repeat;
        std::uint64_t flags;
        bool scans;
    };
    const Case cases[] = {
        { "shift held", 49, false, kShiftFlag, false },
        { "auto-repeat", 49, true, 0, false },
        { "another key", 0, false, 0, false },
        { "caps lock does not matter", 49, false, 0x10000, true },
        { "plain space", 49, false, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pressKey(c.code, c.repeat, c.flags);
        advance(0.11);
        EXPECT_EQ(scanning(), c.scans);
        service->cancelScan("test");
    }
    unlock();
    EXPECT_FALSE(sim.rawKeys.press({ 49, false, 0 })) << "the listener is off once unlocked";
    EXPECT_FALSE(service->spacebarRefreshRuns());
}

TEST_F(FaceLockCycleBench, TheSpaceBarListenersTroublesShowAndTheLockedRefreshRetriesThem) {
    using S = FaceUnlockSpacebarMonitor::Status;
    service->scansOnLock = false;
    service->scansOnSpacebar = true;
    sim.rawKeys.setCanListen(false);
    LogCapture logs;
    start();
    EXPECT_EQ(service->spacebarStatus.get(), S::needsPermission);
    EXPECT_TRUE(logs.contains("spacebar listener needs keyboard listening permission"));
    EXPECT_EQ(service->spacebarStatusText(), "Needs access");

    // Allowed while unlocked: nothing polls, so the status holds until the lock looks again.
    sim.rawKeys.setCanListen(true);
    sim.rawKeys.setInstallFails(true);
    advance(5);
    EXPECT_EQ(service->spacebarStatus.get(), S::needsPermission);
    lock();
    EXPECT_EQ(service->spacebarStatus.get(), S::unavailable);
    EXPECT_TRUE(logs.contains("spacebar listener could not be installed"));
    EXPECT_FALSE(service->spacebarIsArmed());

    // While locked the 2 s refresh retries the listener.
    sim.rawKeys.setInstallFails(false);
    advance(2.05);
    EXPECT_EQ(service->spacebarStatus.get(), S::ready);
    EXPECT_TRUE(service->spacebarIsArmed());
    EXPECT_EQ(service->spacebarStatusText(), std::nullopt);

    // Switched off: the listener goes and the refresh stops.
    service->scansOnSpacebar = false;
    EXPECT_EQ(service->spacebarStatus.get(), S::disabled);
    EXPECT_FALSE(sim.rawKeys.isInstalled());
    EXPECT_FALSE(service->spacebarRefreshRuns());
}

TEST_F(FaceLockCycleBench, AMatchHandsOverToTypingAndTheUnlockRecordsIt) {
    start();
    lock();
    advance(0.6);
    ASSERT_TRUE(scanning());
    deliverFrame();
    deliverFrame();
    ASSERT_TRUE(loop.runUntil([&] { return service->phase.get() == FaceUnlockPhase::verifying(); }, 20));
    EXPECT_EQ(typedText(), "pw<return>");
    ASSERT_TRUE(service->camera().drainQueue()) << "the stop runs on the camera's own queue";
    EXPECT_FALSE(sim.camera.anyRunning()) << "the camera stops at the match";
    LogCapture logs;
    unlock();
    EXPECT_EQ(outcome(), Kind::unlocked);
    EXPECT_TRUE(logs.contains("unlocked by face"));
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
    EXPECT_FALSE(service->hasAnalyzer()) << "released once the lock cycle ends";

    // Unlocking by hand while idle records nothing new.
    service->lastOutcome = std::nullopt;
    lock();
    unlock();
    EXPECT_EQ(outcome(), std::nullopt);
}

TEST_F(FaceLockCycleBench, ATimeoutRecordsItsLastStatusAndOnlySomeGetASecondAttempt) {
    struct Case {
        const char* name;
        std::optional<double> faceHeight;
        std::vector<float> print;
        bool liveness;
        Kind outcome;
        bool secondAttempt;
    };
    const std::vector<Case> cases {
        { "never saw a face", std::nullopt, { 3, 4 }, false, Kind::noFace, false },
        { "too far", 0.1, { 3, 4 }, false, Kind::tooFar, true },
        { "someone else", 0.6, { 4, -3 }, false, Kind::notRecognised, true },
        { "recognised without liveness", 0.6, { 3, 4 }, true, Kind::notLive, true },
    };
    start();
    lockWithAnalyzer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showFace(c.faceHeight);
        showPrint(c.print);
        service->livenessEnabled = c.liveness;
        service->beginScan(Trigger::lock);
        ASSERT_TRUE(scanning());
        deliverFrame();
        deliverFrame();
        LogCapture logs;
        advance(5.9);
        EXPECT_TRUE(scanning()) << "an attempt runs 6 s";
        advance(0.2);
        EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
        EXPECT_EQ(outcome(), c.outcome);
        EXPECT_TRUE(logs.contains("scan 1 timed out: " + FaceUnlockService::outcomeText(*service->lastOutcome.get())));
        advance(0.85);
        EXPECT_EQ(scanning(2), c.secondAttempt);
        if (c.secondAttempt) EXPECT_TRUE(logs.contains("scan 2 begins (lock, threshold "));
        service->cancelScan("test");
    }
    EXPECT_TRUE(typedText().empty());
}

TEST_F(FaceLockCycleBench, ANotLiveOutcomeCarriesTheBestSimilarity) {
    service->livenessEnabled = true;
    service->triesTwice = false;
    start();
    lockWithAnalyzer();
    service->beginScan(Trigger::lock);
    deliverFrame();
    advance(6.1);
    ASSERT_EQ(outcome(), Kind::notLive);
    EXPECT_NEAR(service->lastOutcome.get()->similarity, 1.0, 1e-6);
    advance(1);
    EXPECT_FALSE(service->hasCurrentScan()) << "no second try with the option off";
}

TEST_F(FaceLockCycleBench, CameraFailuresEndTheScanWithTheirText) {
    start();
    lockWithAnalyzer();
    sim.camera.setDevice(true, platform::CameraSetupFailure::inUse);
    LogCapture logs;
    service->beginScan(Trigger::lock);
    ASSERT_TRUE(service->camera().drainQueue());
    ASSERT_TRUE(loop.runUntil([&] { return outcome().has_value(); }));
    EXPECT_EQ(*service->lastOutcome.get(), FaceUnlockOutcome::cameraFailed("The camera is in use by another app."));
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
    EXPECT_TRUE(logs.contains("camera failed: The camera is in use by another app."));
    advance(7);
    EXPECT_FALSE(service->hasCurrentScan()) << "not retried";

    sim.permissions.setCamera(platform::CameraAuthorizationStatus::denied);
    const int startsBefore = sim.camera.starts();
    service->beginScan(Trigger::lock);
    EXPECT_EQ(*service->lastOutcome.get(), FaceUnlockOutcome::cameraFailed("Tarnwick doesn’t have camera access."));
    EXPECT_EQ(sim.camera.starts(), startsBefore);
}

TEST_F(FaceLockCycleBench, ATriggerBeforeTheStoredStateOrTheAnalyzerWaitsForItAndASecondIsDropped) {
    sim.session.lock();
    service->start();
    service->beginScan(Trigger::wake);
    EXPECT_EQ(service->pendingScanTrigger(), Trigger::wake);
    service->beginScan(Trigger::spacebar);
    EXPECT_EQ(service->pendingScanTrigger(), Trigger::wake) << "a pending trigger blocks the next";
    // The stored state arrives; the analyzer is not there yet, so the trigger waits on.
    ASSERT_TRUE(loop.runUntil([&] { return service->hasLoadedStoredState(); }));
    ASSERT_TRUE(service->drainModelQueue());
    ASSERT_TRUE(loop.runUntil([&] { return service->hasCurrentScan(); }));
    EXPECT_TRUE(scanning());
    EXPECT_FALSE(service->pendingScanTrigger());
}

TEST_F(FaceLockCycleBench, AnUrgentLoadDuringAnEarlyOneSkipsItsWarmUpAndLoadsOnce) {
    start();
    EXPECT_FALSE(service->hasAnalyzer()) << "nothing loads while unlocked";
    EXPECT_FALSE(service->isLoadingAnalyzer());
    service->scansOnLock = false;
    LogCapture logs;
    gate->setOpen(false);
    lock();
    EXPECT_TRUE(service->isLoadingAnalyzer()) << "the lock starts loading ahead of a scan";
    service->beginScan(Trigger::wake);  // waits for that load, which now skips its warm-up
    EXPECT_EQ(service->pendingScanTrigger(), Trigger::wake);
    gate->setOpen(true);
    advance(0);
    EXPECT_TRUE(scanning());
    int readyLines = 0;
    for (const auto& m : logs.messages()) readyLines += m.starts_with("analyzer ready: vision.featureprint.1.gray");
    EXPECT_EQ(readyLines, 1);
    EXPECT_EQ(vision->printImages().size(), 0u) << "no warm-up embedding ran";
}

TEST_F(FaceLockCycleBench, SwitchingOffDuringALoadDropsTheAnalyzerAndCancelsTheScan) {
    start();
    gate->setOpen(false);
    lock();
    EXPECT_TRUE(service->isLoadingAnalyzer());
    service->isEnabled = false;
    LogCapture logs;
    gate->setOpen(true);
    advance(1);
    EXPECT_TRUE(logs.contains("analyzer ready: "));
    EXPECT_FALSE(service->hasAnalyzer());
    EXPECT_FALSE(service->hasCurrentScan()) << "the lock scan is refused while off";
}

TEST_F(FaceLockCycleBench, WhileOffTheKeyringIsReadOnlyWhenAReaderAsksForTheStoredState) {
    service->isEnabled = false;
    const int callsBefore = sim.keychain.callCount();
    LogCapture logs;
    service->start();
    advance(1);
    EXPECT_EQ(sim.keychain.callCount(), callsBefore) << "nothing at rest reads the keyring while off";
    EXPECT_FALSE(service->hasLoadedStoredState());
    EXPECT_TRUE(logs.contains("started — enabled 0, stored state read when first needed"));
    service->needsStoredState();
    ASSERT_TRUE(loop.runUntil([&] { return service->hasLoadedStoredState(); }));
    EXPECT_GT(sim.keychain.callCount(), callsBefore);
    EXPECT_TRUE(service->hasCredential.get());
    EXPECT_TRUE(service->hasUsableProfile());
    const int callsAfter = sim.keychain.callCount();
    service->needsStoredState();
    advance(1);
    EXPECT_EQ(sim.keychain.callCount(), callsAfter) << "read once";
}

TEST_F(FaceLockCycleBench, AManualScanRunsUnlockedAndOffRecordsTheMatchAndTypesNothing) {
    service->isEnabled = false;
    service->start();
    service->beginScan(Trigger::manual);  // reads the stored state first: nothing read it at start while off
    ASSERT_TRUE(loop.runUntil([&] { return service->hasLoadedStoredState(); }));
    ASSERT_TRUE(service->drainModelQueue());
    ASSERT_TRUE(loop.runUntil([&] { return service->hasCurrentScan(); }));
    ASSERT_TRUE(scanning());
    deliverFrame();
    deliverFrame();
    EXPECT_EQ(outcome(), Kind::recognised);
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
    advance(10);
    EXPECT_TRUE(typedText().empty());
    EXPECT_FALSE(service->hasAnalyzer()) << "released when the manual scan ends";

    // A manual scan that times out gets no second attempt.
    showFace(0.1);
    service->beginScan(Trigger::manual);
    advance(0);
    ASSERT_TRUE(scanning());
    deliverFrame();
    advance(6.1);
    EXPECT_EQ(outcome(), Kind::tooFar);
    advance(1);
    EXPECT_FALSE(service->hasCurrentScan());
}

TEST_F(FaceLockCycleBench, AProfileOfTwoPrintsNeverScansAndCancellingNothingLogsNothing) {
    start();
    service->applyStoredState({ lockCycleProfile(2), true, Date::now().addingTimeInterval(3600) });
    lock();
    advance(1);
    EXPECT_FALSE(service->hasCurrentScan());
    LogCapture logs;
    service->cancelScan("test");
    EXPECT_FALSE(logs.contains("scan cancelled"));
}

TEST_F(FaceLockCycleBench, APausedPasswordIsRecheckedOnceAtTheFirstUnlockOfThePause) {
    sim.ownerAuthentication.setAccountPassword("pw");
    start();
    service->needsPasswordRefresh = true;
    lock();
    LogCapture logs;
    unlock();
    ASSERT_TRUE(loop.runUntil([&] { return sim.ownerAuthentication.checkCount() == 1; }));
    ASSERT_TRUE(loop.runUntil([&] { return !service->needsPasswordRefresh.get(); }));
    EXPECT_TRUE(logs.contains("stored password still verifies; Face Unlock resumes"));

    // The password changed meanwhile: the pause stays, and the next unlock of it asks no more.
    sim.ownerAuthentication.setAccountPassword("new");
    service->needsPasswordRefresh = true;
    lock();
    unlock();
    ASSERT_TRUE(loop.runUntil([&] { return logs.contains("stored password no longer verifies"); }));
    EXPECT_TRUE(service->needsPasswordRefresh.get());
    lock();
    unlock();
    advance(1);
    EXPECT_EQ(sim.ownerAuthentication.checkCount(), 2);
}

TEST(FaceUnlockScanSessionTest, TheFirstEndingWinsAndAFinishedSessionDecidesNothingMore) {
    FaceUnlockScanPolicy policy;
    policy.thresholds = { 0.5, 0.1 };
    policy.minimumSpan = 0.3;
    FaceUnlockFace face;
    face.boundingBox = Rect(0.2, 0.2, 0.5, 0.5);
    face.print = FacePrint { "vision.featureprint.1.gray", { 3.0f, 4.0f } };
    const std::vector<FaceUnlockFace> faces { face };

    FaceUnlockScanSession matched(1, Trigger::lock, FaceUnlockScanEvaluator(policy, lockCycleProfile()));
    EXPECT_FALSE(matched.evaluate(faces, 0.0)->isAccepted());
    const auto verdict = matched.evaluate(faces, 0.4);
    ASSERT_TRUE(verdict && verdict->isAccepted());
    EXPECT_EQ(matched.evaluate(faces, 0.8), std::nullopt) << "one final decision per session";
    EXPECT_FALSE(matched.finish()) << "a timeout after the match owns nothing";

    // A timeout or a cancellation first: a match found later is not reported.
    FaceUnlockScanSession timedOut(1, Trigger::lock, FaceUnlockScanEvaluator(policy, lockCycleProfile()));
    EXPECT_TRUE(timedOut.finish());
    EXPECT_EQ(timedOut.evaluate(faces, 0.0), std::nullopt);
    EXPECT_EQ(timedOut.evaluate(faces, 0.4), std::nullopt);
    EXPECT_TRUE(timedOut.state.with([](FaceUnlockScanSession::State& st) { return st.evaluator.matches.empty(); }));
}

}  // namespace
}  // namespace tarnwick
