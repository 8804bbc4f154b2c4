#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "Foundation/Logger.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"

namespace tarnwick {

namespace {

const Logger& faceTypingLog() {
    static const Logger log("com.tarnwick.faceunlock", "service");
    return log;
}

// A space press leaves the field to the user once any later key went down more than this after it.
constexpr double kSpacebarTypingGrace = 0.05;

// Runs `fn` on the main loop and waits for its answer; false when the loop does not answer in time.
bool faceTypingAskMain(const RunLoop* loop, std::function<bool()> fn) {
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    if (!RunLoop::postIfAlive(loop, [fn = std::move(fn), answer] { answer->set_value(fn()); })) return false;
    if (future.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return false;
    return future.get();
}

}  // namespace

// The reveal preparation of one attempt, on a thread of its own; the typing thread waits for its value.
struct FaceUnlockService::RevealTask {
    std::mutex mutex;
    std::condition_variable done;
    bool finished { false };
    std::optional<LockScreenTypist::PreparedReveal> prepared;

    std::optional<LockScreenTypist::PreparedReveal> wait() {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return finished; });
        return prepared;
    }
    void finish(std::optional<LockScreenTypist::PreparedReveal> value) {
        std::lock_guard lock(mutex);
        prepared = std::move(value);
        finished = true;
        done.notify_all();
    }
};

bool FaceUnlockService::isCurrentTypingGeneration(const Uuid& generation) const {
    const auto current = m_typingGeneration->get();
    return current && *current == generation;
}

bool FaceUnlockService::keyPressTestPasses(FaceUnlockTrigger trigger) const {
    const double since = m_secondsSinceLastKeyDown ? m_secondsSinceLastKeyDown() : keyPressThreshold;
    if (trigger == FaceUnlockTrigger::spacebar && m_spacebarPressedAt && m_uptime) {
        // The space bar itself is a recent key; any key after it means the user goes on typing.
        const double lastKeyDown = m_uptime() - since;
        return lastKeyDown <= *m_spacebarPressedAt + kSpacebarTypingGrace;
    }
    return since >= keyPressThreshold;
}

void FaceUnlockService::cancelTyping() {
    m_typingGeneration->set(std::nullopt);
    m_revealTask.reset();
    m_typingRunning = false;
}

void FaceUnlockService::cancelVerify() {
    if (m_verify) RunLoop::main().cancelScheduled(std::exchange(m_verify, 0));
}

void FaceUnlockService::prepareTyping(FaceUnlockTrigger trigger) {
    cancelTyping();
    if (trigger == FaceUnlockTrigger::manual) return;
    const Uuid generation = Uuid::random();
    m_typingGeneration->set(generation);
    auto task = std::make_shared<RevealTask>();
    m_revealTask = task;
    // The key test is asked here, on the main thread, where the events answer.
    if (!keyPressTestPasses(trigger)) {
        task->finish(std::nullopt);
        return;
    }
    std::thread([task, typist = m_makeTypist(), box = m_typingGeneration, generation] {
        task->finish(typist.prepareReveal([box, generation] {
            const auto current = box->get();
            return current && *current == generation;
        }));
    }).detach();
}

void FaceUnlockService::startTyping(FaceUnlockTrigger trigger) {
    if (m_typedThisLockCycle) return cancelTyping();
    const auto generation = m_typingGeneration->get();
    if (!generation) return cancelTyping();
    if (!keyPressTestPasses(trigger)) {
        recordOutcome(FaceUnlockOutcome::of(FaceUnlockOutcome::Kind::userTyping));
        const double since = m_secondsSinceLastKeyDown ? m_secondsSinceLastKeyDown() : 0;
        faceTypingLog().notice("key pressed {:.2f}s ago; left the field to the user", since);
        return cancelTyping();
    }
    m_typedThisLockCycle = true;
    phase = FaceUnlockPhase::typing();
    m_typingRunning = true;
    const RunLoop* loop = &RunLoop::main();
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    // The key test runs on the main thread: the typing thread asks there.
    auto mayType = [loop, alive, trigger] {
        return faceTypingAskMain(loop, [alive, trigger] {
            auto self = alive.lock();
            return self && (*self)->keyPressTestPasses(trigger);
        });
    };
    // The keyring is read on the typing thread, never on the main one.
    std::thread([reveal = m_revealTask, typist = m_makeTypist(), secrets = m_secrets, now = Date::now(),
                 box = m_typingGeneration, id = *generation, mayType, loop, alive]() mutable {
        auto password = secrets->unsealPassword(now);
        if (!password) {
            RunLoop::postIfAlive(loop, [alive, id] {
                if (auto self = alive.lock()) (*self)->passwordUnavailable(id);
            });
            return;
        }
        const auto isCurrent = [box, id] {
            const auto current = box->get();
            return current && *current == id;
        };
        std::optional<LockScreenTypist::PreparedReveal> prepared;
        if (reveal) prepared = reveal->wait();
        const auto result = typist.submit(*password, prepared, isCurrent, mayType);
        platform::wipeText(*password);
        RunLoop::postIfAlive(loop, [alive, result, id] {
            if (auto self = alive.lock()) (*self)->finishTyping(result, id);
        });
    }).detach();
}

void FaceUnlockService::passwordUnavailable(const Uuid& generation) {
    if (!isCurrentTypingGeneration(generation)) return;
    // Nothing was typed: the lock cycle may still type once the password opens again.
    m_typedThisLockCycle = false;
    phase = FaceUnlockPhase::idle();
    recordOutcome(FaceUnlockOutcome::of(FaceUnlockOutcome::Kind::authorisationLapsed));
    cancelTyping();
    // So that the published credential state catches up.
    loadStoredState();
}

void FaceUnlockService::finishTyping(LockScreenTypist::Result result, const Uuid& generation) {
    using R = LockScreenTypist::Result;
    using K = FaceUnlockOutcome::Kind;
    if (!isCurrentTypingGeneration(generation)) return;
    m_revealTask.reset();
    m_typingRunning = false;
    if (result == R::submitted) {
        phase = FaceUnlockPhase::verifying();
        faceTypingLog().notice("password submitted; verifying");
        cancelVerify();
        std::weak_ptr<FaceUnlockService*> alive = m_alive;
        RunLoop& loop = RunLoop::main();
        m_verify = loop.scheduleAt(loop.uptime() + verifyWindow, 0, RunLoopMode::common, [alive, generation] {
            if (auto self = alive.lock()) {
                (*self)->m_verify = 0;
                (*self)->verifyUnlock(generation);
            }
        });
        return;
    }
    cancelTyping();
    phase = FaceUnlockPhase::idle();
    switch (result) {
    case R::sessionNotLocked:
        m_typedThisLockCycle = false;
        recordOutcome(FaceUnlockOutcome::of(K::notLocked));
        break;
    case R::notOnConsole: faceTypingLog().notice("not the console session; nothing typed"); break;
    case R::noAccessibility: recordOutcome(FaceUnlockOutcome::of(K::accessibilityDenied)); break;
    case R::noKeyboardEvents: faceTypingLog().error("could not create keyboard events"); break;
    case R::keyPressed:
        recordOutcome(FaceUnlockOutcome::of(K::userTyping));
        faceTypingLog().notice("key pressed during preparation; left the field to the user");
        break;
    case R::superseded:
    case R::submitted: break;
    }
}

void FaceUnlockService::verifyUnlock(const Uuid& generation) {
    if (phase.get() != FaceUnlockPhase::verifying() || !isCurrentTypingGeneration(generation)) return;
    cancelTyping();
    phase = FaceUnlockPhase::idle();
    if (!m_screenIsLocked || !m_screenIsLocked()) return;
    needsPasswordRefresh = true;
    m_hasRecheckedPausedPassword = false;
    recordOutcome(FaceUnlockOutcome::of(FaceUnlockOutcome::Kind::stillLockedAfterTyping));
    faceTypingLog().error("still locked after typing — disarmed until the password is entered again");
}

}
