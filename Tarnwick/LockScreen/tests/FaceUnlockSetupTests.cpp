#include <gtest/gtest.h>

#include <deque>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Sim/SimFaceVision.hpp"
#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockEnrollStep.hpp"
#include "Tarnwick/LockScreen/FaceUnlockKeychain.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/Passwords/OwnerPasswordPrompt.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using Step = FaceUnlockSetupFlowModel::Step;
using platform::BgraImage;

// The owner's sheet as a script: each request is answered with the next scripted answer (the owner's
// password unless a test queues a cancel), or held until the test answers.
struct SetupScriptedPrompt final : OwnerPasswordPrompt {
    std::deque<std::optional<std::string>> answers;
    std::vector<Request> asked;
    bool holding { false };
    std::function<void(std::optional<std::string>)> held;
    void ask(const Request& request, std::function<void(std::optional<std::string>)> answer) override {
        asked.push_back(request);
        if (holding) {
            held = std::move(answer);
            return;
        }
        std::optional<std::string> next = std::string("owner password");
        if (!answers.empty()) {
            next = answers.front();
            answers.pop_front();
        }
        answer(next);
    }
};

FacePrint setupPrint(float a, float b) { return FacePrint { "vision.featureprint.1.gray", { a, b } }; }

struct FaceSetupBench : platform::test::SimFixture {
    test::TemporaryHome home;
    std::shared_ptr<platform::sim::SimFaceVision> vision = std::make_shared<platform::sim::SimFaceVision>();
    std::shared_ptr<SetupScriptedPrompt> prompt = std::make_shared<SetupScriptedPrompt>();
    std::unique_ptr<FaceUnlockService> service;
    std::optional<Status> result;

    FaceSetupBench() {
        loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
        sim.permissions.setCamera(platform::CameraAuthorizationStatus::authorized);
        sim.camera.setDevice(true);
        FaceUnlockService::Dependencies d;
        d.defaults = UserDefaults::suite("test.faceUnlockSetup");
        d.keychain = sim.services().keychain;
        d.vision = vision;
        d.ownerAuthentication = sim.services().ownerAuthentication;
        d.ownerPrompt = prompt;
        d.screenIsLocked = [] { return false; };
        d.camera = FaceUnlockCamera::Configuration { &sim.camera, &sim.permissions, [this] { return loop.uptime(); },
                                                     [](std::function<bool()>) {} };
        service = std::make_unique<FaceUnlockService>(std::move(d));
    }
    ~FaceSetupBench() override {
        service->endEnrollment();
        EXPECT_TRUE(service->camera().drainQueue());
        EXPECT_TRUE(service->camera().drainAnalysisQueue());
        EXPECT_TRUE(service->drainModelQueue());
        loop.runUntilIdle();
    }
    FaceUnlockService::Done keep() {
        result.reset();
        return [this](Status s) { result = std::move(s); };
    }
    // Waits for the operation's answer: the worker's store and the stored state's reading included.
    void settle() { ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); })); }
    bool stored() { return FaceUnlockKeychain::exists(*sim.services().keychain, FaceUnlockKeychain::Item::credential); }
    void storeCredential() {
        service->storePassword("owner password", keep());
        settle();
        ASSERT_TRUE(*result);
    }
    // The running enrolment with these prints collected so far.
    std::shared_ptr<FaceEnrollmentSession> enrollingWith(std::size_t prints) {
        auto session = service->startEnrollment();
        session->boxes().collector.with([&](FaceEnrollmentCollector& c) {
            for (std::size_t i = 0; i < prints; ++i) c.prints.push_back(setupPrint(3 + float(i) * 0.01f, 4));
        });
        return session;
    }
};

TEST_F(FaceSetupBench, StoringThePasswordChecksItSealsItAndGrantsTheEnrolmentWithoutASecondPrompt) {
    service->needsPasswordRefresh = true;
    service->storePassword("owner password", keep());
    EXPECT_FALSE(result) << "the check answers on a later turn";
    settle();
    ASSERT_TRUE(*result);
    EXPECT_TRUE(prompt->asked.empty()) << "the password PAM accepted is the confirmation";
    EXPECT_TRUE(service->hasCredential.get());
    EXPECT_TRUE(service->authorizedUntil.get());
    EXPECT_FALSE(service->needsPasswordRefresh.get());
    EXPECT_EQ(service->enrollmentAuthorization.grantedAt, Date::now());
    EXPECT_EQ(service->authenticationRequestCount.get(), 0);
}

TEST_F(FaceSetupBench, AFailedStoreLeavesNothingStoredTheGrantAloneAndTheCounterBack) {
    const Date earlier = Date::fromTimeIntervalSince1970(1'799'999'000);
    struct Case {
        const char* name;
        std::string password;
        std::function<void()> arrange;
        std::string domain;
        long code;
    };
    const std::vector<Case> cases {
        { "wrong password", "not it", [] {}, kFaceUnlockSecretsErrorDomain, long(FaceUnlockSecretsFailure::wrongPassword) },
        { "no directory", "owner password", [&] { sim.ownerAuthentication.setError(-7); }, kFaceUnlockSecretsErrorDomain,
          long(FaceUnlockSecretsFailure::directoryUnavailable) },
        { "keyring refuses", "owner password",
          [&] {
              sim.ownerAuthentication.setError(std::nullopt);
              for (auto store : { platform::KeychainStore::dataProtection, platform::KeychainStore::fileBased })
                  sim.keychain.setStatus(store, platform::sim::SimKeychain::Call::add, -25299);
          },
          kFaceUnlockKeychainErrorDomain, -25299 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->enrollmentAuthorization.grantedAt = earlier;
        c.arrange();
        service->storePassword(c.password, keep());
        settle();
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().domain, c.domain);
        EXPECT_EQ(result->error().code, c.code);
        EXPECT_FALSE(stored());
        EXPECT_FALSE(service->hasCredential.get());
        EXPECT_EQ(service->enrollmentAuthorization.grantedAt, earlier);
        EXPECT_EQ(service->authenticationRequestCount.get(), 0);
        EXPECT_TRUE(prompt->asked.empty());
    }
}

TEST_F(FaceSetupBench, AStoreCancelledDuringTheCheckStoresNothing) {
    CancellationToken cancel;
    sim.ownerAuthentication.setHolding(true);
    service->storePassword("owner password", keep(), cancel);
    loop.runUntilIdle();
    cancel.cancel();
    sim.ownerAuthentication.release();
    settle();
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().domain, kFaceUnlockCancelledDomain);
    EXPECT_FALSE(stored());
    EXPECT_EQ(service->authenticationRequestCount.get(), 0);
}

TEST_F(FaceSetupBench, TheEnrolmentGrantLastsUnderThreeHundredSecondsAndNeverFromTheFuture) {
    struct Case {
        double age;
        bool prompts;
    };
    for (const Case c : { Case { 0, false }, Case { 299, false }, Case { 300, true }, Case { 301, true }, Case { -1, true } }) {
        SCOPED_TRACE(c.age);
        prompt->asked.clear();
        service->enrollmentAuthorization.grantedAt = Date::fromTimeIntervalSince1970(Date::now().secondsSince1970 - c.age);
        service->authorizeEnrollment(keep());
        settle();
        ASSERT_TRUE(*result);
        EXPECT_EQ(prompt->asked.size(), c.prompts ? 1u : 0u);
        if (c.prompts) {
            EXPECT_EQ(prompt->asked[0].reason, "change the face that unlocks this computer");
            EXPECT_EQ(service->enrollmentAuthorization.grantedAt, Date::now());
        }
        EXPECT_EQ(service->authenticationRequestCount.get(), 0);
    }
}

TEST_F(FaceSetupBench, TheOwnerPromptRaisesTheCounterWhileItShowsAndRefusalsLowerItAgain) {
    prompt->holding = true;
    service->authorizeEnrollment(keep());
    EXPECT_EQ(service->authenticationRequestCount.get(), 1);
    prompt->held(std::nullopt);
    settle();
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().code, long(FaceUnlockSecretsFailure::notAuthorized));
    EXPECT_EQ(result->error().localizedDescription(), "Your password is needed first.");
    EXPECT_FALSE(service->enrollmentAuthorization.grantedAt);
    EXPECT_EQ(service->authenticationRequestCount.get(), 0);
    prompt->holding = false;

    struct Case {
        const char* name;
        std::optional<std::string> typed;
        std::optional<long> checkError;
        std::string domain;
        long code;
    };
    namespace e = platform::ownerAuthenticationError;
    for (const Case& c : { Case { "wrong password", "guess", std::nullopt, e::domain, e::failed },
                           Case { "system cancel", "owner password", e::systemCancel, kFaceUnlockSecretsErrorDomain,
                                  long(FaceUnlockSecretsFailure::notAuthorized) },
                           Case { "app cancel", "owner password", e::appCancel, kFaceUnlockSecretsErrorDomain,
                                  long(FaceUnlockSecretsFailure::notAuthorized) },
                           Case { "other error", "owner password", -7, e::domain, -7 } }) {
        SCOPED_TRACE(c.name);
        prompt->answers = { c.typed };
        sim.ownerAuthentication.setError(c.checkError);
        service->renewAuthorization(keep());
        settle();
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().domain, c.domain);
        EXPECT_EQ(result->error().code, c.code);
        EXPECT_EQ(service->authenticationRequestCount.get(), 0);
    }
}

TEST_F(FaceSetupBench, RenewingTheAuthorizationMovesItsEnd) {
    service->reauthorizeDays = 1;
    storeCredential();
    const auto first = service->authorizedUntil.get();
    ASSERT_TRUE(first);
    loop.advance(3600);
    service->reauthorizeDays = 2;
    service->renewAuthorization(keep());
    settle();
    ASSERT_TRUE(*result);
    ASSERT_TRUE(service->authorizedUntil.get());
    EXPECT_GT(service->authorizedUntil.get()->secondsSince1970, first->secondsSince1970 + 86400);
    EXPECT_EQ(prompt->asked.back().reason, "keep Face Unlock authorized");
    EXPECT_EQ(service->authenticationRequestCount.get(), 0);

    service->removeEverything();
    service->renewAuthorization(keep());
    settle();
    EXPECT_FALSE(*result) << "nothing stored to renew";
    EXPECT_EQ(service->authenticationRequestCount.get(), 0);
}

TEST_F(FaceSetupBench, BeginningTheSetupChoosesTheStepAfterTheCaveats) {
    struct Case {
        std::optional<Step> asked;
        bool credential;
        Step after;
    };
    for (const Case c : { Case { std::nullopt, false, Step::password }, Case { std::nullopt, true, Step::enroll },
                          Case { Step::password, true, Step::password }, Case { Step::enroll, false, Step::enroll } }) {
        SCOPED_TRACE(int(c.after));
        service->hasCredential = c.credential;
        FaceUnlockSetupFlowModel flow;
        flow.stepAfterIntro = Step::done;
        service->beginSetup(flow, c.asked);
        EXPECT_EQ(flow.step.get(), Step::intro);
        EXPECT_EQ(flow.stepAfterIntro, c.after);
    }
}

TEST_F(FaceSetupBench, BeginningAgainGivesANewRunAndCancelsAnotherAttachedFlow) {
    FaceUnlockSetupFlowModel first;
    FaceUnlockSetupFlowModel second;
    service->beginSetup(first);
    const Uuid run = first.sessionID.get();
    first.step = Step::enroll;
    first.error = std::string("old");
    service->enrollmentAuthorization.grantedAt = Date::now();
    service->beginSetup(first);
    EXPECT_NE(first.sessionID.get(), run);
    EXPECT_EQ(first.step.get(), Step::intro);
    EXPECT_FALSE(first.error.get());
    EXPECT_FALSE(service->enrollmentAuthorization.grantedAt) << "the reset cancelled the open run";

    service->beginSetup(second);
    EXPECT_EQ(first.step.get(), Step::closed);
    EXPECT_EQ(second.step.get(), Step::intro);
    EXPECT_EQ(service->setupFlow(), &second);
    {
        FaceUnlockSetupFlowModel gone;
        service->beginSetup(gone);
    }
    EXPECT_EQ(service->setupFlow(), nullptr) << "held weakly";
}

TEST_F(FaceSetupBench, StartingTheEnrolmentTwiceGivesTheSameSessionAndHandsItTheAnalyzer) {
    auto session = service->startEnrollment();
    ASSERT_TRUE(session);
    EXPECT_EQ(service->enrollment.get(), session);
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(service->wantsAnalyzer());
    EXPECT_EQ(service->startEnrollment(), session);
    ASSERT_TRUE(service->drainModelQueue());
    loop.runUntilIdle();
    EXPECT_TRUE(service->hasAnalyzer());
    EXPECT_TRUE(session->hasAnalyzer()) << "the analyzer that loaded went to the enrolment";
    service->endEnrollment(nullptr);
    EXPECT_FALSE(service->enrollment.get());
    EXPECT_FALSE(session->isRunning());
    EXPECT_FALSE(session->hasAnalyzer());
    EXPECT_FALSE(service->hasAnalyzer()) << "released once nothing needs it";
}

TEST_F(FaceSetupBench, EndingAnotherEnrolmentLeavesTheCurrentOne) {
    auto session = service->startEnrollment();
    FaceEnrollmentSession other(service->camera());
    service->endEnrollment(&other);
    EXPECT_EQ(service->enrollment.get(), session);
    service->endEnrollment(session.get());
    EXPECT_FALSE(service->enrollment.get());
}

TEST_F(FaceSetupBench, FinishingTheEnrolmentNeedsASessionAGrantAndThreePrints) {
    EXPECT_TRUE(service->finishEnrollment()) << "no session: nothing to do, even without a grant";

    auto session = enrollingWith(2);
    auto refused = service->finishEnrollment();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, long(FaceUnlockSecretsFailure::notAuthorized));
    EXPECT_TRUE(session->isRunning());

    service->enrollmentAuthorization.grantedAt = Date::now();
    auto tooFew = service->finishEnrollment();
    ASSERT_FALSE(tooFew);
    EXPECT_EQ(tooFew.error().code, long(FaceUnlockSecretsFailure::corrupt));
    EXPECT_EQ(tooFew.error().localizedDescription(), "The stored Face Unlock data couldn’t be read.");
    EXPECT_TRUE(session->isRunning());
    EXPECT_FALSE(service->secrets().loadProfile());

    session->boxes().collector.with([](FaceEnrollmentCollector& c) { c.prints.push_back(setupPrint(3, 4.1f)); });
    ASSERT_TRUE(service->finishEnrollment());
    ASSERT_TRUE(service->profile.get());
    EXPECT_EQ(service->profile.get()->prints.size(), 3u);
    EXPECT_EQ(service->profile.get()->kind, "vision.featureprint.1.gray");
    EXPECT_EQ(service->profile.get()->createdAt, Date::now());
    EXPECT_FALSE(service->enrollmentAuthorization.grantedAt);
    EXPECT_FALSE(service->enrollment.get());
    EXPECT_FALSE(session->isRunning());
    EXPECT_FALSE(service->isEnabled.get()) << "no password stored: Face Unlock stays off";
}

TEST_F(FaceSetupBench, FinishingWithAStoredPasswordSwitchesFaceUnlockOn) {
    storeCredential();
    enrollingWith(3);
    ASSERT_TRUE(service->finishEnrollment()) << "the store's grant covers the save";
    EXPECT_TRUE(service->isEnabled.get());
    EXPECT_TRUE(service->hasUsableProfile());
}

TEST_F(FaceSetupBench, ASaveTheKeyringRefusesKeepsTheSessionAndTheGrant) {
    auto session = enrollingWith(3);
    service->enrollmentAuthorization.grantedAt = Date::now();
    for (auto store : { platform::KeychainStore::dataProtection, platform::KeychainStore::fileBased })
        sim.keychain.setStatus(store, platform::sim::SimKeychain::Call::add, -25299);
    auto failed = service->finishEnrollment();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain, kFaceUnlockKeychainErrorDomain);
    EXPECT_TRUE(service->enrollmentAuthorization.grantedAt);
    EXPECT_EQ(service->enrollment.get(), session);
}

TEST_F(FaceSetupBench, RemovingEverythingStopsTheEnrolmentAndForgetsTheStoredItems) {
    storeCredential();
    service->isEnabled = true;
    auto session = service->startEnrollment();
    ASSERT_TRUE(sim.camera.anyRunning() || service->camera().drainQueue());
    service->removeEverything();
    EXPECT_FALSE(service->enrollment.get());
    EXPECT_FALSE(session->isRunning());
    ASSERT_TRUE(service->camera().drainQueue());
    EXPECT_FALSE(sim.camera.anyRunning());
    EXPECT_FALSE(service->isEnabled.get());
    EXPECT_FALSE(service->hasCredential.get());
    EXPECT_FALSE(service->authorizedUntil.get());
    EXPECT_FALSE(service->enrollmentAuthorization.grantedAt);
    EXPECT_FALSE(stored());
}

TEST_F(FaceSetupBench, ANewLockCycleClearsTheGrant) {
    service->enrollmentAuthorization.grantedAt = Date::now();
    auto d = FaceUnlockService::Dependencies {};
    service->start();
    loop.runUntilIdle();
    sim.session.lock();
    loop.runUntilIdle();
    EXPECT_FALSE(service->enrollmentAuthorization.grantedAt);
    sim.session.unlock();
    loop.runUntilIdle();
}

// ---- The flow model

struct FaceSetupFlowBench : FaceSetupBench {
    FaceUnlockSetupFlowModel flow;
    void openAtPassword() {
        service->beginSetup(flow, Step::password);
        flow.step = Step::password;
    }
};

TEST_F(FaceSetupFlowBench, CancellingAClosedRunChangesNothing) {
    service->beginSetup(flow);
    flow.cancel();
    service->enrollmentAuthorization.grantedAt = Date::now();
    auto session = service->startEnrollment();
    flow.cancel();
    EXPECT_TRUE(service->enrollmentAuthorization.grantedAt);
    EXPECT_EQ(service->enrollment.get(), session);
}

TEST_F(FaceSetupFlowBench, CancellingAnOpenRunEndsTheEnrolmentAndTheGrant) {
    service->beginSetup(flow, Step::enroll);
    flow.step = Step::enroll;
    service->enrollmentAuthorization.grantedAt = Date::now();
    flow.error = std::string("shown");
    auto session = service->startEnrollment();
    const Uuid run = flow.sessionID.get();
    flow.cancel();
    EXPECT_EQ(flow.step.get(), Step::closed);
    EXPECT_FALSE(flow.error.get());
    EXPECT_EQ(flow.sessionID.get(), run);
    EXPECT_FALSE(service->enrollment.get());
    EXPECT_FALSE(session->isRunning());
    EXPECT_FALSE(service->enrollmentAuthorization.grantedAt);
}

TEST_F(FaceSetupFlowBench, SubmittingStoresThePasswordAndMovesToTheEnrolment) {
    openAtPassword();
    flow.password = std::string("owner password");
    flow.submitPassword(*service);
    EXPECT_TRUE(flow.isBusy.get());
    EXPECT_TRUE(flow.password.get().empty()) << "the field empties at once";
    ASSERT_TRUE(loop.runUntil([&] { return flow.step.get() == Step::enroll; }));
    EXPECT_FALSE(flow.isBusy.get());
    EXPECT_FALSE(flow.hasPasswordTask());
    EXPECT_TRUE(service->hasCredential.get());
}

TEST_F(FaceSetupFlowBench, ARefusedPasswordStaysOnThePageWithTheErrorAndAnEmptyField) {
    openAtPassword();
    flow.password = std::string("not it");
    flow.submitPassword(*service);
    ASSERT_TRUE(loop.runUntil([&] { return !flow.isBusy.get(); }));
    EXPECT_EQ(flow.step.get(), Step::password);
    EXPECT_EQ(flow.error.get(), std::optional<std::string>("That isn’t this account’s login password."));
    EXPECT_TRUE(flow.password.get().empty());
}

TEST_F(FaceSetupFlowBench, SubmittingDoesNothingWhenEmptyOnAnotherStepOrBusy) {
    openAtPassword();
    flow.submitPassword(*service);
    EXPECT_FALSE(flow.isBusy.get()) << "empty";
    flow.password = std::string("owner password");
    flow.step = Step::enroll;
    flow.submitPassword(*service);
    EXPECT_FALSE(flow.isBusy.get()) << "another step";
    flow.step = Step::password;
    sim.ownerAuthentication.setHolding(true);
    flow.submitPassword(*service);
    ASSERT_TRUE(flow.isBusy.get());
    flow.password = std::string("second");
    flow.submitPassword(*service);
    EXPECT_EQ(flow.password.get(), "second") << "busy: left alone";
    EXPECT_EQ(sim.ownerAuthentication.checkCount(), 1);
    sim.ownerAuthentication.setHolding(false);
    sim.ownerAuthentication.release();
    ASSERT_TRUE(loop.runUntil([&] { return !flow.isBusy.get(); }));
}

TEST_F(FaceSetupFlowBench, LateResultsOfACancelledOrRestartedRunAreDropped) {
    openAtPassword();
    sim.ownerAuthentication.setHolding(true);
    flow.password = std::string("owner password");
    flow.submitPassword(*service);
    flow.cancel();
    EXPECT_FALSE(flow.isBusy.get());
    EXPECT_TRUE(flow.password.get().empty());
    EXPECT_EQ(flow.step.get(), Step::closed);
    sim.ownerAuthentication.release();
    loop.runUntilIdle();
    EXPECT_EQ(flow.step.get(), Step::closed);
    EXPECT_FALSE(flow.error.get());
    EXPECT_FALSE(stored()) << "the cancelled task stores nothing";

    openAtPassword();
    flow.password = std::string("not it");
    flow.submitPassword(*service);
    service->beginSetup(flow, Step::password);
    flow.step = Step::password;
    sim.ownerAuthentication.release();
    loop.runUntilIdle();
    EXPECT_FALSE(flow.error.get()) << "the old run's refusal does not show in the new one";
}

// ---- The enrolment session

struct FaceEnrollmentSessionBench : FaceSetupBench {
    FaceUnlockAnalyzer analyzer { *vision, FaceEmbedders::makeEmbedder(*vision) };
    FaceEnrollmentSession::Boxes boxes;
    BgraImage frame = BgraImage::filled(64, 48, 40, 90, 200);
    FaceEnrollmentSessionBench() {
        boxes.analyzer.set(std::shared_ptr<FaceUnlockAnalyzer>(&analyzer, [](FaceUnlockAnalyzer*) {}));
    }
    // The collector as a run that knows the neutral pose (or not), has filled `sectors` and kept `prints`.
    void seed(bool neutral, int sectors, int prints, int centre = 0) {
        boxes.collector.with([&](FaceEnrollmentCollector& c) {
            if (neutral) c.neutral = Point { 0, 0 };
            for (int i = 0; i < sectors; ++i) c.ring.filled.insert(i);
            c.ring.centreSamples = centre;
            for (int i = 0; i < prints; ++i) c.prints.push_back(setupPrint(3, 4 + float(i)));
        });
    }
    bool finishedAt(double t) { return FaceEnrollmentSession::processFrame(boxes, frame, t)->finished; }
};

TEST_F(FaceEnrollmentSessionBench, AnIdleHalfRingFinishesAfterFourSeconds) {
    seed(true, 30, 10);
    EXPECT_FALSE(finishedAt(100)) << "the idle stretch starts here";
    EXPECT_FALSE(finishedAt(103.999));
    EXPECT_TRUE(finishedAt(104));
}

TEST_F(FaceEnrollmentSessionBench, TheCompletionRulesEitherSideOfTheirLimits) {
    struct Case {
        const char* name;
        bool neutral;
        int sectors, prints, centre;
        double first;  // the first progress frame's time; the frame comes at 50
        bool finished;
    };
    for (const Case& c : {
             Case { "complete ring, two prints", true, 51, 2, 3, 50, false },
             Case { "complete ring, three prints", true, 51, 3, 3, 50, true },
             Case { "complete ring without a neutral pose", false, 51, 3, 3, 50, true },
             Case { "half ring with nine prints", true, 30, 9, 0, 45, false },
             Case { "29 sectors", true, 29, 10, 0, 45, false },
             Case { "no neutral pose, idle half ring", false, 30, 10, 0, 45, false },
             Case { "eight prints, 30 s", true, 5, 8, 0, 20, true },
             Case { "eight prints, 29.9 s", true, 5, 8, 0, 20.1, false },
             Case { "seven prints, 30 s", true, 5, 7, 0, 20, false },
             Case { "no neutral pose, eight prints", false, 5, 8, 0, 20, false },
         }) {
        SCOPED_TRACE(c.name);
        boxes.collector.set({});
        boxes.clock.set({ c.first, 45.0 });
        seed(c.neutral, c.sectors, c.prints, c.centre);
        EXPECT_EQ(finishedAt(50), c.finished);
    }
}

TEST_F(FaceEnrollmentSessionBench, AFrameReadsItsTallestFaceOrNone) {
    auto none = FaceEnrollmentSession::processFrame(boxes, frame, 1);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->reading);
    EXPECT_EQ(none->feedback, FaceEnrollmentCollector::Feedback::noFace);

    platform::FaceObservations o;
    o.landmarks = { { Rect(0.1, 0.1, 0.3, 0.3), 0.0, 0.2, std::nullopt }, { Rect(0.5, 0.2, 0.4, 0.4), 0.0, 0.1, std::nullopt } };
    vision->script(o);
    auto seen = FaceEnrollmentSession::processFrame(boxes, frame, 2);
    ASSERT_TRUE(seen && seen->reading);
    EXPECT_NEAR(seen->reading->faceHeight, 0.4, 1e-9);

    boxes.analyzer.set(nullptr);
    EXPECT_FALSE(FaceEnrollmentSession::processFrame(boxes, frame, 3)) << "no analyzer: dropped";
}

TEST_F(FaceEnrollmentSessionBench, TheLiveSessionPublishesFinishesOnceAndStopsItsCamera) {
    auto session = std::make_shared<FaceEnrollmentSession>(service->camera());
    session->stop();
    EXPECT_FALSE(session->isRunning()) << "a session that never started only empties its box";
    session = std::make_shared<FaceEnrollmentSession>(service->camera());
    session->start();
    ASSERT_TRUE(service->camera().drainQueue());
    loop.runUntilIdle();
    EXPECT_FALSE(session->failure.get());
    const auto deliver = [&](double t) {
        ASSERT_TRUE(service->camera().drainQueue());
        sim.camera.deliverFrame(frame, t);
        ASSERT_TRUE(service->camera().drainQueue());
        ASSERT_TRUE(service->camera().drainAnalysisQueue());
        loop.runUntilIdle();
    };
    deliver(1);
    EXPECT_FALSE(session->isCameraRunning.get()) << "frames before the analyzer publish nothing";
    EXPECT_EQ(session->hint(), "Move slowly until each part of the ring fills in.");
    session->setAnalyzer(std::shared_ptr<FaceUnlockAnalyzer>(&analyzer, [](FaceUnlockAnalyzer*) {}));
    deliver(2);
    EXPECT_TRUE(session->isCameraRunning.get());
    EXPECT_FALSE(session->reading.get());
    EXPECT_EQ(session->hint(), "Centre your face in the circle.");
    session->boxes().collector.with([](FaceEnrollmentCollector& c) {
        c.neutral = Point { 0, 0 };
        for (int i = 0; i < 51; ++i) c.ring.filled.insert(i);
        c.ring.centreSamples = 3;
        for (int i = 0; i < 3; ++i) c.prints.push_back(setupPrint(3, 4 + float(i)));
    });
    deliver(3);
    EXPECT_TRUE(session->isComplete.get());
    EXPECT_EQ(session->instruction.get(), "That’s everything");
    EXPECT_EQ(session->printCount.get(), 3);
    EXPECT_EQ(session->hint(), "Saving your face…");
    EXPECT_TRUE(session->isRunning()) << "finished, still running until stopped";
    ASSERT_TRUE(service->camera().drainQueue());
    EXPECT_FALSE(sim.camera.anyRunning());
    session->stop();
    EXPECT_FALSE(session->isCameraRunning.get());
    EXPECT_FALSE(session->hasAnalyzer());
}

TEST_F(FaceEnrollmentSessionBench, CameraFailuresShowTheirSentence) {
    struct Case {
        std::function<void()> arrange;
        const char* text;
    };
    for (const Case& c : {
             Case { [&] { sim.permissions.setCamera(platform::CameraAuthorizationStatus::denied); }, "Tarnwick doesn’t have camera access." },
             Case { [&] { sim.camera.setDevice(false); }, "No camera is available." },
             Case { [&] { sim.camera.setDevice(true, platform::CameraSetupFailure::inUse); }, "The camera is in use by another app." },
             Case { [&] { sim.camera.setDevice(true, platform::CameraSetupFailure::cannotOpen); }, "Couldn’t open the camera." },
         }) {
        SCOPED_TRACE(c.text);
        sim.permissions.setCamera(platform::CameraAuthorizationStatus::authorized);
        sim.camera.setDevice(true);
        c.arrange();
        FaceUnlockCamera camera(FaceUnlockCamera::Configuration { &sim.camera, &sim.permissions, [this] { return loop.uptime(); },
                                                                  [](std::function<bool()>) {} });
        auto session = std::make_shared<FaceEnrollmentSession>(camera);
        session->start();
        ASSERT_TRUE(camera.drainQueue());
        loop.runUntilIdle();
        EXPECT_EQ(session->failure.get(), std::optional<std::string>(c.text));
        EXPECT_FALSE(session->isCameraRunning.get());
        session->stop();
        ASSERT_TRUE(camera.drainQueue());
    }
}


// ---- The enrol page's decisions

struct FaceEnrollStepBench : FaceSetupFlowBench {
    std::unique_ptr<FaceUnlockEnrollStep> page;
    void openAtEnrol() {
        service->beginSetup(flow, Step::enroll);
        flow.step = Step::enroll;
        page = std::make_unique<FaceUnlockEnrollStep>(flow, *service);
    }
    void drain() {
        loop.runUntilIdle();
        ASSERT_TRUE(service->camera().drainQueue());
        loop.runUntilIdle();
    }
};

TEST_F(FaceEnrollStepBench, AFreshGrantAndCameraAccessGoStraightToTheLiveSession) {
    openAtEnrol();
    service->enrollmentAuthorization.grantedAt = Date::fromTimeIntervalSince1970(Date::now().secondsSince1970 - 299);
    page->prepare();
    EXPECT_TRUE(prompt->asked.empty());
    ASSERT_TRUE(page->session.get());
    EXPECT_EQ(page->session.get(), service->enrollment.get());
    EXPECT_FALSE(page->ownerCheck.get());
    drain();
}

TEST_F(FaceEnrollStepBench, ALapsedGrantAsksTheOwnerFirstAndARefusalWaitsForTryAgain) {
    openAtEnrol();
    service->enrollmentAuthorization.grantedAt = Date::fromTimeIntervalSince1970(Date::now().secondsSince1970 - 300);
    prompt->holding = true;
    page->prepare();
    EXPECT_EQ(page->ownerCheck.get(), FaceUnlockEnrollStep::OwnerCheck::asking);
    prompt->held(std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(page->ownerCheck.get(), FaceUnlockEnrollStep::OwnerCheck::refused);
    EXPECT_EQ(flow.error.get(), std::optional<std::string>("Your password is needed first."));
    EXPECT_FALSE(page->session.get());

    prompt->holding = false;
    page->retry();
    EXPECT_EQ(page->attempt.get(), 1);
    loop.runUntilIdle();
    EXPECT_FALSE(flow.error.get()) << "cleared when the preparation runs again";
    EXPECT_FALSE(page->ownerCheck.get());
    EXPECT_TRUE(page->session.get());
    drain();
}

TEST_F(FaceEnrollStepBench, ARefusalAfterCancelShowsNothing) {
    openAtEnrol();
    prompt->holding = true;
    page->prepare();
    flow.cancel();
    prompt->held(std::nullopt);
    loop.runUntilIdle();
    EXPECT_FALSE(flow.error.get());
    EXPECT_EQ(flow.step.get(), Step::closed);
    EXPECT_FALSE(service->enrollment.get());
}

TEST_F(FaceEnrollStepBench, CameraAccessAskedAfterTheOwnerDecidesBetweenSessionAndPlaceholder) {
    for (const bool grants : { true, false }) {
        SCOPED_TRACE(grants);
        sim.permissions.setCamera(platform::CameraAuthorizationStatus::notDetermined);
        sim.permissions.answerCameraPrompt(grants);
        openAtEnrol();
        service->enrollmentAuthorization.grantedAt = Date::now();
        page->prepare();
        ASSERT_TRUE(loop.runUntil([&] { return page->session.get() || page->cameraDenied.get(); }));
        EXPECT_EQ(bool(page->session.get()), grants);
        EXPECT_EQ(page->cameraDenied.get(), !grants);
        page->disappear();
        EXPECT_FALSE(service->enrollment.get());
        drain();
    }
}

TEST_F(FaceEnrollStepBench, FinishingSavesTheFaceAndMovesToDone) {
    storeCredential();
    openAtEnrol();
    page->prepare();
    auto session = page->session.get();
    ASSERT_TRUE(session);
    session->boxes().collector.with([](FaceEnrollmentCollector& c) {
        for (int i = 0; i < 3; ++i) c.prints.push_back(setupPrint(3, 4 + float(i)));
    });
    page->finish();
    loop.runUntilIdle();
    EXPECT_EQ(flow.step.get(), Step::done);
    EXPECT_FALSE(page->session.get());
    EXPECT_TRUE(service->isEnabled.get());
    drain();
}

TEST_F(FaceEnrollStepBench, ARefusedSaveKeepsTheSessionAndSaysWhy) {
    openAtEnrol();
    service->enrollmentAuthorization.grantedAt = Date::now();
    page->prepare();
    auto session = page->session.get();
    ASSERT_TRUE(session);
    session->boxes().collector.with([](FaceEnrollmentCollector& c) { c.prints.push_back(setupPrint(3, 4)); });
    page->finish();
    loop.runUntilIdle();
    EXPECT_EQ(flow.step.get(), Step::enroll);
    EXPECT_EQ(flow.error.get(), std::optional<std::string>("Couldn’t save your face: The stored Face Unlock data couldn’t be read."));
    EXPECT_EQ(page->session.get(), session);

    service->enrollmentAuthorization.grantedAt = std::nullopt;
    prompt->answers = { std::nullopt };
    page->finish();
    loop.runUntilIdle();
    EXPECT_EQ(flow.error.get(), std::optional<std::string>("Couldn’t save your face: Your password is needed first."));
    flow.cancel();
    EXPECT_EQ(flow.step.get(), Step::closed);
    drain();
}

}
}
