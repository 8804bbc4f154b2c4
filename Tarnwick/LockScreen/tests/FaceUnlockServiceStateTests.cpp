#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Foundation/PlistValue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimFaceVision.hpp"
#include "Platform/Sim/SimKeychain.hpp"
#include "Tarnwick/LockScreen/FaceUnlockKeychain.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using OutcomeOf = FaceUnlockOutcome;
using Card = FaceUnlockService::LockScreenStatus;
using Tone = Card::Tone;

FaceUnlockProfile enrolledProfile(std::size_t prints, std::string kind = "vision.featureprint.1.gray") {
    FaceUnlockProfile p;
    p.kind = kind;
    for (std::size_t i = 0; i < prints; ++i) p.prints.push_back(FacePrint { kind, { 1.0f, float(i) } });
    return p;
}

struct FaceUnlockServiceBench : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::suite("test.faceUnlockService");
    std::shared_ptr<platform::sim::SimKeychain> keychain = std::make_shared<platform::sim::SimKeychain>();
    std::shared_ptr<platform::sim::SimFaceVision> vision = std::make_shared<platform::sim::SimFaceVision>();
    std::unique_ptr<FaceUnlockService> service;

    FaceUnlockServiceBench() { loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000)); }
    FaceUnlockService& make() {
        service = std::make_unique<FaceUnlockService>(FaceUnlockService::Dependencies { defaults, keychain, vision });
        return *service;
    }
    // Enabled, enrolled, a credential authorised for a day: ready.
    FaceUnlockService& ready() {
        auto& s = make();
        s.isEnabled = true;
        s.applyStoredState({ enrolledProfile(3), true, Date::now().addingTimeInterval(86'400) });
        return s;
    }
};

TEST_F(FaceUnlockServiceBench, SettingsReadTheirDefaultsUnlessStoredWithTheRightType) {
    auto& fresh = make();
    EXPECT_FALSE(fresh.isEnabled.get());
    EXPECT_EQ(fresh.strictness.get(), 0.5);
    EXPECT_EQ(fresh.detectionDistance.get(), 0.3);
    EXPECT_TRUE(fresh.livenessEnabled.get());
    EXPECT_EQ(fresh.livenessMode.get(), FaceLivenessMode::light);
    EXPECT_TRUE(fresh.scansOnWake.get());
    EXPECT_TRUE(fresh.scansOnLock.get());
    EXPECT_FALSE(fresh.scansOnSpacebar.get());
    EXPECT_TRUE(fresh.triesTwice.get());
    EXPECT_TRUE(fresh.hapticOnUnlock.get());
    EXPECT_EQ(fresh.reauthorizeDays.get(), 7);
    EXPECT_FALSE(fresh.hasAcknowledgedCaveats.get());

    struct Case {
        const char* key;
        PlistValue stored;
        std::function<bool(const FaceUnlockService&)> reads;
    };
    const std::vector<Case> cases {
        { "tarnwick.faceUnlock.strictness.v1", PlistValue("0.9"), [](auto& s) { return s.strictness.get() == 0.5; } },
        { "tarnwick.faceUnlock.strictness.v1", PlistValue(2.5), [](auto& s) { return s.strictness.get() == 2.5; } },
        { "tarnwick.faceUnlock.distance.v1", PlistValue(1), [](auto& s) { return s.detectionDistance.get() == 1.0; } },
        { "tarnwick.faceUnlock.livenessMode.v1", PlistValue("medium"), [](auto& s) { return s.livenessMode.get() == FaceLivenessMode::light; } },
        { "tarnwick.faceUnlock.livenessMode.v1", PlistValue(2), [](auto& s) { return s.livenessMode.get() == FaceLivenessMode::light; } },
        { "tarnwick.faceUnlock.livenessMode.v1", PlistValue("strict"), [](auto& s) { return s.livenessMode.get() == FaceLivenessMode::strict; } },
        { "tarnwick.faceUnlock.livenessEnabled.v1", PlistValue("no"), [](auto& s) { return s.livenessEnabled.get(); } },
        { "tarnwick.faceUnlock.livenessEnabled.v1", PlistValue(false), [](auto& s) { return !s.livenessEnabled.get(); } },
        { "tarnwick.faceUnlock.scansOnLock.v1", PlistValue(0), [](auto& s) { return !s.scansOnLock.get(); } },
        { "tarnwick.faceUnlock.reauthorizeDays.v1", PlistValue(30), [](auto& s) { return s.reauthorizeDays.get() == 30; } },
        { "tarnwick.faceUnlock.reauthorizeDays.v1", PlistValue(2.5), [](auto& s) { return s.reauthorizeDays.get() == 7; } },
        { "tarnwick.faceUnlock.reauthorizeDays.v1", PlistValue("30"), [](auto& s) { return s.reauthorizeDays.get() == 7; } },
        { "tarnwick.faceUnlock.enabled.v1", PlistValue("YES"), [](auto& s) { return s.isEnabled.get(); } },
    };
    for (const auto& c : cases) {
        defaults->set(c.key, c.stored);
        EXPECT_TRUE(c.reads(make())) << c.key;
        defaults->removeObject(c.key);
    }
}

TEST_F(FaceUnlockServiceBench, EveryAssignmentWritesItsKeyUnclamped) {
    auto& s = make();
    s.strictness = 3.0;
    s.livenessMode = FaceLivenessMode::off;
    s.reauthorizeDays = 0;
    s.scansOnWake = true;  // equal to the value read: written all the same
    EXPECT_EQ(defaults->object("tarnwick.faceUnlock.strictness.v1"), PlistValue(3.0));
    EXPECT_EQ(defaults->object("tarnwick.faceUnlock.livenessMode.v1"), PlistValue("off"));
    EXPECT_EQ(defaults->object("tarnwick.faceUnlock.reauthorizeDays.v1"), PlistValue(0));
    EXPECT_EQ(defaults->object("tarnwick.faceUnlock.scansOnWake.v1"), PlistValue(true));
    EXPECT_EQ(make().livenessMode.get(), FaceLivenessMode::off);
}

TEST_F(FaceUnlockServiceBench, ReadinessNeedsAUsableMatchingProfileAndALiveAuthorisation) {
    auto& s = make();
    const Date now = Date::now();
    EXPECT_FALSE(s.authorizationLapsed()) << "without a credential nothing lapses";
    s.applyStoredState({ enrolledProfile(2), true, now.addingTimeInterval(60) });
    EXPECT_FALSE(s.hasUsableProfile());
    EXPECT_FALSE(s.isReady());
    s.applyStoredState({ enrolledProfile(3), true, now.addingTimeInterval(60) });
    EXPECT_TRUE(s.isReady()) << "switched off, but everything else holds";
    s.applyStoredState({ enrolledProfile(3), true, now });
    EXPECT_TRUE(s.authorizationLapsed()) << "an end equal to now has passed";
    s.applyStoredState({ enrolledProfile(3), true, std::nullopt });
    EXPECT_TRUE(s.authorizationLapsed());
    s.applyStoredState({ enrolledProfile(3), false, std::nullopt });
    EXPECT_FALSE(s.authorizationLapsed());

    s.applyStoredState({ enrolledProfile(3, "coreml.FaceEmbedding.v2"), true, now.addingTimeInterval(60) });
    EXPECT_TRUE(s.needsReenrollment());
    s.loadedEmbedderKind = std::string("coreml.FaceEmbedding.v2");
    EXPECT_FALSE(s.needsReenrollment());
    EXPECT_TRUE(s.usesCoreMLEmbedder());
    EXPECT_TRUE(s.isReady());
    s.needsPasswordRefresh = true;
    EXPECT_FALSE(s.isReady());
}

TEST_F(FaceUnlockServiceBench, AStaleStoredStateLoadIsDroppedAndAnEqualOneNotifiesNobody) {
    FaceUnlockSecrets writer(keychain);
    ASSERT_TRUE(writer.saveProfile(enrolledProfile(3)));
    ASSERT_TRUE(writer.storeCredential("pw", 2, nullptr, Date::now()));
    auto& s = make();
    bool firstDone = false, secondDone = false;
    s.loadStoredState([&] { firstDone = true; });
    s.storedItemsChanged();  // e.g. everything was removed meanwhile
    ASSERT_TRUE(loop.runUntil([&] { return firstDone; }));
    EXPECT_FALSE(s.hasLoadedStoredState());
    EXPECT_FALSE(s.profile.get());

    s.loadStoredState([&] { secondDone = true; });
    ASSERT_TRUE(loop.runUntil([&] { return secondDone; }));
    EXPECT_TRUE(s.hasLoadedStoredState());
    EXPECT_EQ(s.profile.get(), enrolledProfile(3));
    EXPECT_TRUE(s.hasCredential.get());
    EXPECT_EQ(s.authorizedUntil.get(), Date::now().addingTimeInterval(2 * 86'400.0));

    int changes = 0;
    auto watch = s.objectWillChange.connect([&] { ++changes; });
    s.applyStoredState({ s.profile.get(), s.hasCredential.get(), s.authorizedUntil.get() });
    EXPECT_EQ(changes, 0);
}

TEST_F(FaceUnlockServiceBench, OutcomeAndSpacebarTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<OutcomeOf, std::string>> cases {
        { OutcomeOf::notRecognised(0.612, 0.7249), "Not recognised · best 61%, needs 72%" },
        { OutcomeOf::recognised(0.995), "Recognised · 100%" },
        { OutcomeOf::recognised(0.875), "Recognised · 88%" },
        { OutcomeOf::recognised(-0.3), "Recognised · 0%" },
        { OutcomeOf::recognised(nan), "Recognised · —" },
        { OutcomeOf::recognised(-1), "Recognised · —" },
        { OutcomeOf::notLive(0.874), "Recognised · 87%, but no liveness" },
        { OutcomeOf::cameraFailed("The camera is in use by another app."), "The camera is in use by another app." },
        { OutcomeOf::of(OutcomeOf::Kind::stillLockedAfterTyping), "Typed, but the computer stayed locked" },
        { OutcomeOf::of(OutcomeOf::Kind::notLocked), "Skipped — not locked" },
    };
    for (const auto& [outcome, text] : cases) EXPECT_EQ(FaceUnlockService::outcomeText(outcome), text);

    using S = FaceUnlockSpacebarMonitor::Status;
    auto& s = make();
    s.spacebarStatus = S::needsPermission;
    EXPECT_EQ(s.spacebarStatusText(), std::nullopt) << "the option is off";
    s.isEnabled = true;
    s.scansOnSpacebar = true;
    // Each of those assignments re-evaluated the trigger; the monitor's report comes after them.
    s.spacebarStatus = S::needsPermission;
    EXPECT_EQ(s.spacebarStatusText(), "Needs access");
    s.spacebarStatus = S::unavailable;
    EXPECT_EQ(s.spacebarStatusText(), "Listener unavailable");
    s.spacebarStatus = S::ready;
    EXPECT_EQ(s.spacebarStatusText(), std::nullopt);
    s.spacebarBlockedAtLastLock = true;
    EXPECT_EQ(s.spacebarStatusText(), "Blocked at lock screen");
}

TEST_F(FaceUnlockServiceBench, TheLockScreenCardTakesTheFirstRuleThatApplies) {
    auto& s = ready();
    EXPECT_EQ(s.lockScreenStatus(false), (Card { "Face Unlock", "Ready", "faceid", Tone::neutral, false }));
    s.scansOnSpacebar = true;
    EXPECT_EQ(s.lockScreenStatus(false)->detail, "Spacebar unavailable");
    EXPECT_EQ(s.lockScreenStatus(true)->detail, "Press space to scan");

    // Outcomes count only from the current lock cycle's start on.
    const Date lockedAt = Date::now();
    s.lockCycleStartedAt = lockedAt;
    s.lastOutcome = OutcomeOf::of(OutcomeOf::Kind::noFace);
    s.lastOutcomeDate = lockedAt.addingTimeInterval(-1);
    EXPECT_EQ(s.lockScreenStatus(false)->title, "Face Unlock");
    s.lastOutcomeDate = lockedAt;
    EXPECT_EQ(s.lockScreenStatus(false), (Card { "No face seen", "Type your password", "faceid", Tone::attention, false }));
    EXPECT_EQ(s.lockScreenStatus(true)->detail, "Press space to try again");
    s.lastOutcome = OutcomeOf::cameraFailed("The camera is in use by another app.");
    EXPECT_EQ(s.lockScreenStatus(false), (Card { "Camera unavailable", "The camera is in use by another app.", "video.slash",
                                                   Tone::attention, false }));
    s.lastOutcome = OutcomeOf::of(OutcomeOf::Kind::userTyping);
    EXPECT_EQ(s.lockScreenStatus(false)->title, "Face Unlock");
    s.lockCycleStartedAt = std::nullopt;
    s.lastOutcome = OutcomeOf::of(OutcomeOf::Kind::noFace);
    EXPECT_EQ(s.lockScreenStatus(false)->title, "Face Unlock") << "no lock cycle: no current outcome";

    s.needsPasswordRefresh = true;
    EXPECT_EQ(s.lockScreenStatus(false), (Card { "Type your password", "Face Unlock is paused", "key.fill", Tone::attention, false }));
    s.phase = FaceUnlockPhase::scanning(2);
    EXPECT_EQ(s.lockScreenStatus(false), (Card { "Looking for you", "Face Unlock", "faceid", Tone::working, true }));
    s.phase = FaceUnlockPhase::verifying();
    EXPECT_EQ(s.lockScreenStatus(false)->detail, "Unlocking…");
    s.phase = FaceUnlockPhase::idle();
    s.needsPasswordRefresh = false;

    s.applyStoredState({ enrolledProfile(3), true, Date::now() });
    EXPECT_EQ(s.lockScreenStatus(false), (Card { "Needs your password", "Re-authorize after you log in", "key.fill",
                                                   Tone::attention, false }));
    s.applyStoredState({ enrolledProfile(2), true, Date::now().addingTimeInterval(60) });
    EXPECT_EQ(s.lockScreenStatus(false)->title, "Face Unlock unavailable");
    s.isEnabled = false;
    s.phase = FaceUnlockPhase::scanning(1);
    EXPECT_EQ(s.lockScreenStatus(false), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
