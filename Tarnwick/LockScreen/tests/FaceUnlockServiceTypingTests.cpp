#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimKeychain.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using TypistResult = LockScreenTypist::Result;
using Kind = FaceUnlockOutcome::Kind;

// A service whose typist writes down what it types; the key and lock answers are the bench's.
struct FaceTypingBench : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    std::shared_ptr<platform::sim::SimKeychain> keychain = std::make_shared<platform::sim::SimKeychain>();
    std::atomic<bool> locked { true }, onConsole { true }, accessibility { true }, returnWorks { true };
    std::mutex mutex;
    std::vector<std::string> keys;
    // Seconds since the last key: the answers in turn, the last one repeating.
    std::vector<double> idle { 5.0 };
    std::size_t idleAsked = 0;
    double uptime = 100;
    std::unique_ptr<FaceUnlockService> service;

    FaceTypingBench() {
        loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
        FaceUnlockService::Dependencies d;
        d.defaults = UserDefaults::suite("test.faceUnlockTyping");
        d.keychain = keychain;
        d.typist = [this] {
            LockScreenTypist t;
            t.effects.isLocked = [this] { return locked.load(); };
            t.effects.isOnConsole = [this] { return onConsole.load(); };
            t.effects.hasAccessibility = [this] { return accessibility.load(); };
            t.effects.wakeDisplay = [] {};
            t.effects.reveal = [] { return true; };
            t.effects.type = [this](const std::string& s) {
                std::lock_guard lock(mutex);
                keys.push_back(s);
                return true;
            };
            t.effects.pressReturn = [this] {
                std::lock_guard lock(mutex);
                keys.push_back("<return>");
                return returnWorks.load();
            };
            t.effects.sleep = [](double) {};
            t.effects.now = [] { return 0.0; };
            return t;
        };
        d.secondsSinceLastKeyDown = [this] { return idle[std::min(idleAsked++, idle.size() - 1)]; };
        d.uptime = [this] { return uptime; };
        d.screenIsLocked = [this] { return locked.load(); };
        service = std::make_unique<FaceUnlockService>(std::move(d));
        FaceUnlockSecrets(keychain).storeCredential("pw", 1, nullptr, Date::now());
    }
    std::string typed() {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& k : keys) all += k;
        return all;
    }
    // A match after a scan began: prepared, then typed; waits until typing has ended.
    void match(FaceUnlockTrigger trigger) {
        service->prepareTyping(trigger);
        service->startTyping(trigger);
        ASSERT_TRUE(loop.runUntil([&] { return service->phase.get() != FaceUnlockPhase::typing(); }, 20));
    }
    std::optional<Kind> outcome() const {
        return service->lastOutcome.get() ? std::optional(service->lastOutcome.get()->kind) : std::nullopt;
    }
};

TEST_F(FaceTypingBench, EachTypistResultSetsPhaseOutcomeAndTheLockCycleFlag) {
    struct Case {
        const char* name;
        std::function<void(FaceTypingBench&)> arrange;
        FaceUnlockPhase phase;
        std::optional<Kind> outcome;
        bool typedThisLockCycle;
        std::string log;
        std::string typed;
    };
    const std::vector<Case> cases {
        { "submitted", [](auto&) {}, FaceUnlockPhase::verifying(), std::nullopt, true, "password submitted; verifying", "pw<return>" },
        { "not locked", [](auto& b) { b.locked = false; }, FaceUnlockPhase::idle(), Kind::notLocked, false, "", "" },
        { "not on console", [](auto& b) { b.onConsole = false; }, FaceUnlockPhase::idle(), std::nullopt, true,
          "not the console session; nothing typed", "" },
        { "no accessibility", [](auto& b) { b.accessibility = false; }, FaceUnlockPhase::idle(), Kind::accessibilityDenied, true, "", "" },
        { "no keyboard events", [](auto& b) { b.returnWorks = false; }, FaceUnlockPhase::idle(), std::nullopt, true,
          "could not create keyboard events", "pw<return>" },
        // The key test passes as the scan begins and as typing starts, then a key goes down.
        { "key pressed", [](auto& b) { b.idle = { 5.0, 5.0, 0.2 }; }, FaceUnlockPhase::idle(), Kind::userTyping, true,
          "key pressed during preparation; left the field to the user", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaceTypingBench& b = *this;
        locked = true, onConsole = true, accessibility = true, returnWorks = true;
        idle = { 5.0 };
        idleAsked = 0;
        keys.clear();
        service->lastOutcome = std::nullopt;
        service->phase = FaceUnlockPhase::idle();
        service->setTypedThisLockCycle(false);
        c.arrange(b);
        LogCapture logs;
        match(FaceUnlockTrigger::lock);
        EXPECT_EQ(service->phase.get(), c.phase);
        EXPECT_EQ(outcome(), c.outcome);
        EXPECT_EQ(service->typedThisLockCycle(), c.typedThisLockCycle);
        if (!c.log.empty()) EXPECT_TRUE(logs.contains(c.log));
        EXPECT_EQ(typed(), c.typed);
        service->cancelTyping();
    }
}

TEST_F(FaceTypingBench, StillLockedAfterTheVerifyWindowDisarmsAndAnUnlockInTimeDoesNot) {
    match(FaceUnlockTrigger::wake);
    ASSERT_EQ(service->phase.get(), FaceUnlockPhase::verifying());
    loop.advance(3.9);
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::verifying());
    loop.advance(0.2);
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
    EXPECT_TRUE(service->needsPasswordRefresh.get());
    EXPECT_EQ(outcome(), Kind::stillLockedAfterTyping);
    EXPECT_FALSE(service->isReady());

    // Once typed in a lock cycle, the password is not typed again in it.
    keys.clear();
    service->prepareTyping(FaceUnlockTrigger::wake);
    service->startTyping(FaceUnlockTrigger::wake);
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
    EXPECT_EQ(typed(), "");

    // Unlocked before the window ends (the notice not yet in): the window only returns to idle.
    service->needsPasswordRefresh = false;
    service->setTypedThisLockCycle(false);
    service->lastOutcome = std::nullopt;
    match(FaceUnlockTrigger::lock);
    locked = false;
    loop.advance(4.1);
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
    EXPECT_FALSE(service->needsPasswordRefresh.get());
    EXPECT_EQ(outcome(), std::nullopt);
}

TEST_F(FaceTypingBench, ASpacebarScanTypesUnlessAKeyWentDownAfterTheSpace) {
    service->noteSpacebarPress(100.0);
    uptime = 100.3;
    idle = { 0.3 };  // the last key is the space itself
    match(FaceUnlockTrigger::spacebar);
    EXPECT_EQ(typed(), "pw<return>");
    service->cancelTyping();

    // The user went on typing 0.1 s after the space: the field stays theirs.
    keys.clear();
    service->setTypedThisLockCycle(false);
    service->phase = FaceUnlockPhase::idle();
    idle = { 0.2 };
    idleAsked = 0;
    LogCapture logs;
    service->prepareTyping(FaceUnlockTrigger::spacebar);
    service->startTyping(FaceUnlockTrigger::spacebar);
    EXPECT_EQ(outcome(), Kind::userTyping);
    EXPECT_TRUE(logs.contains("key pressed 0.20s ago; left the field to the user"));
    EXPECT_FALSE(service->typedThisLockCycle()) << "a later scan of this lock cycle may still type";

    // A lock scan with a key 0.5 s before the match types nothing either.
    idle = { 0.5 };
    idleAsked = 0;
    service->prepareTyping(FaceUnlockTrigger::lock);
    service->startTyping(FaceUnlockTrigger::lock);
    EXPECT_EQ(typed(), "");
}

TEST_F(FaceTypingBench, WithoutAnOpenablePasswordNothingIsTyped) {
    FaceUnlockSecrets(keychain).storeCredential("pw", 1, nullptr, Date::now().addingTimeInterval(-2 * 86'400.0));
    match(FaceUnlockTrigger::lock);
    EXPECT_EQ(outcome(), Kind::authorisationLapsed);
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
    EXPECT_FALSE(service->typedThisLockCycle());
    ASSERT_TRUE(loop.runUntil([&] { return service->hasLoadedStoredState(); }, 20));
    EXPECT_TRUE(service->authorizationLapsed());
    EXPECT_EQ(typed(), "");

    // A manual scan never prepares a generation, so it never types.
    service->prepareTyping(FaceUnlockTrigger::manual);
    service->startTyping(FaceUnlockTrigger::manual);
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::idle());
}

}  // namespace
}  // namespace tarnwick
