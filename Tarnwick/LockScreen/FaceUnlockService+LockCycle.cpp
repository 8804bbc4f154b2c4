#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

#include <chrono>
#include <thread>

#include "Foundation/Logger.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Platform/RawKeyMonitor.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"

namespace tarnwick {

namespace {

const Logger& faceCycleLog() {
    static const Logger log("com.tarnwick.faceunlock", "service");
    return log;
}

constexpr std::uint16_t kFaceSpaceKeyCode = 49;
// Shift, Control, Option, Command and Fn; caps lock does not matter.
constexpr std::uint64_t kFaceSpaceRefusedModifiers = 0x9E0000;
constexpr double kFaceSpacebarRefreshInterval = 2.0;

double faceCycleSeconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

// The subscriptions `start` makes, kept for the life of the service.
struct FaceUnlockService::LockCycleHooks {
    std::vector<Cancellable> observers;
};

bool FaceUnlockService::sessionIsOnConsole() const { return m_session && m_session->isOnConsole(); }

void FaceUnlockService::start() {
    if (m_started) return;
    m_started = true;
    if (platform::Services::isInstalled()) {
        auto& services = platform::services();
        if (!m_session) m_session = services.session;
        if (!m_workspace) m_workspace = services.workspace;
        if (!m_rawKeys) m_rawKeys = services.rawKeys;
        if (!m_ownerAuthentication) m_ownerAuthentication = services.ownerAuthentication;
    }
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    // After `start` has returned: the stored state, then the start-up line. While off, nothing at rest needs
    // the keyring (its client libraries cost megabytes), so the first reader reads it.
    RunLoop::main().post([alive] {
        auto self = alive.lock();
        if (!self) return;
        if (!(*self)->isEnabled.get()) {
            faceCycleLog().notice("started — enabled 0, stored state read when first needed, embedder {}",
                                  publicValue((*self)->embedderKind()));
            return;
        }
        (*self)->loadStoredState([alive] {
            auto self = alive.lock();
            if (!self) return;
            FaceUnlockService& s = **self;
            faceCycleLog().notice("started — enabled {:d}, enrolled {:d}, credential {:d}, embedder {}", s.isEnabled.get(),
                                  s.hasUsableProfile(), s.hasCredential.get(), publicValue(s.embedderKind()));
        });
    });
    const bool locked = m_screenIsLocked && m_screenIsLocked();
    if (locked) lockCycleStartedAt = Date::now();
    m_spacebarTapArmed = locked;
    m_hooks = std::make_shared<LockCycleHooks>();
    const auto bind = [alive](void (FaceUnlockService::*handler)()) {
        return [alive, handler] {
            if (auto self = alive.lock()) ((*self)->*handler)();
        };
    };
    // The wakes are handled on a later turn, as their own task.
    const auto later = [alive](void (FaceUnlockService::*handler)()) {
        return [alive, handler] {
            RunLoop::main().post([alive, handler] {
                if (auto self = alive.lock()) ((*self)->*handler)();
            });
        };
    };
    auto& observers = m_hooks->observers;
    if (m_session) {
        observers.push_back(m_session->screenIsLocked.connect(bind(&FaceUnlockService::handleScreenLocked)));
        observers.push_back(m_session->screenIsUnlocked.connect(bind(&FaceUnlockService::handleScreenUnlocked)));
    }
    if (m_workspace) {
        observers.push_back(m_workspace->screensDidWake.connect(later(&FaceUnlockService::handleWake)));
        observers.push_back(m_workspace->didWake.connect(later(&FaceUnlockService::handleWake)));
        observers.push_back(m_workspace->applicationDidBecomeActive.connect(bind(&FaceUnlockService::refreshSpacebarTap)));
    }
    refreshSpacebarTap();
}

void FaceUnlockService::handleScreenLocked() {
    if (m_spacebarTapArmed) return;
    cancelTyping();
    m_spacebarTapArmed = true;
    refreshSpacebarTap();
    cancelScan("new lock cycle");
    m_typedThisLockCycle = false;
    enrollmentAuthorization.grantedAt = std::nullopt;
    lockCycleStartedAt = Date::now();
    faceCycleLog().notice("screen locked; lock cycle begins");
    // Loaded and warmed up during the settle delay; released again at the unlock.
    prepareAnalyzer(false);
    if (isEnabled.get() && scansOnLock.get()) scheduleScan(FaceUnlockTrigger::lock, settleAfterLock);
}

void FaceUnlockService::handleScreenUnlocked() {
    if (!m_spacebarTapArmed) return;
    cancelTyping();
    m_spacebarTapArmed = false;
    refreshSpacebarTap();
    const auto k = phase.get().kind;
    const bool byFace = k == FaceUnlockPhase::Kind::typing || k == FaceUnlockPhase::Kind::verifying;
    lockCycleStartedAt = std::nullopt;
    faceCycleLog().notice("screen unlocked; lock cycle ends");
    recheckPausedPassword();
    m_pendingWork.cancel();
    cancelScan("unlocked");
    // A scan's cancel sets no phase when nothing scanned: typing and verifying end here.
    cancelVerify();
    if (phase.get() != FaceUnlockPhase::idle()) phase = FaceUnlockPhase::idle();
    if (byFace) {
        recordOutcome(FaceUnlockOutcome::of(FaceUnlockOutcome::Kind::unlocked));
        // The haptic is a no-op on this desktop.
        faceCycleLog().notice("unlocked by face");
    }
    releaseAnalyzerIfIdle();
}

void FaceUnlockService::handleWake() {
    refreshSpacebarTap();
    if (isEnabled.get() && scansOnWake.get()) scheduleScan(FaceUnlockTrigger::wake, settleAfterWake);
}

void FaceUnlockService::scheduleScan(FaceUnlockTrigger trigger, double delay) {
    if (phase.get() != FaceUnlockPhase::idle() || m_currentSession || m_pendingScanTrigger) return;
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    // Restarting the timer drops the delay of an earlier trigger that has not begun.
    m_pendingWork.start(delay, [alive, trigger] {
        if (auto self = alive.lock()) (*self)->beginScan(trigger);
    });
}

void FaceUnlockService::cancelScan(std::string_view reason) {
    m_pendingWork.cancel();
    cancelTyping();
    if (!m_currentSession && phase.get() == FaceUnlockPhase::idle() && !m_pendingScanTrigger) return;
    faceCycleLog().notice("scan cancelled: {}", publicValue(std::string(reason)));
    m_pendingScanTrigger.reset();
    if (m_currentSession) m_currentSession->finish();
    finishScan(false);
}

void FaceUnlockService::recheckPausedPassword() {
    if (!needsPasswordRefresh.get() || m_hasRecheckedPausedPassword) return;
    m_hasRecheckedPausedPassword = true;
    const RunLoop* loop = &RunLoop::main();
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    // The keyring is read off the main thread; the password goes straight to the check and is wiped.
    std::thread([secrets = m_secrets, check = m_ownerAuthentication, now = Date::now(), loop, alive] {
        auto password = secrets->unsealPassword(now);
        if (!password) return;
        if (!check) {
            platform::wipeText(*password);
            return;
        }
        RunLoop::postIfAlive(loop, [alive, check, password = std::move(*password)]() mutable {
            FaceUnlockSecrets::verifyLoginPassword(*check, std::move(password), [alive](auto answer) {
                auto self = alive.lock();
                if (!self) return;
                FaceUnlockService& s = **self;
                if (!s.needsPasswordRefresh.get()) return;
                if (answer) {
                    s.needsPasswordRefresh = false;
                    s.m_hasRecheckedPausedPassword = false;
                    faceCycleLog().notice("stored password still verifies; Face Unlock resumes");
                } else {
                    faceCycleLog().error("stored password no longer verifies; paused until it is updated in Settings");
                }
            });
        });
    }).detach();
}

// ---- The space-bar trigger

void FaceUnlockService::refreshSpacebarTap() {
    using S = FaceUnlockSpacebarMonitor::Status;
    const bool wanted = isEnabled.get() && scansOnSpacebar.get() && m_started;
    // The refresh follows permission and listener changes only while a press could start a scan.
    if (!wanted || !m_spacebarTapArmed) {
        m_spacebarRefresh.invalidate();
    } else if (!m_spacebarRefresh.isValid()) {
        std::weak_ptr<FaceUnlockService*> alive = m_alive;
        m_spacebarRefresh = Timer::scheduled(kFaceSpacebarRefreshInterval, true, 0, [alive] {
            if (auto self = alive.lock()) (*self)->refreshSpacebarTap();
        }, RunLoopMode::common);
    }
    if (!m_spacebarMonitor) {
        std::weak_ptr<FaceUnlockService*> alive = m_alive;
        FaceUnlockSpacebarMonitor::Effects e;
        e.canListen = [alive] {
            auto self = alive.lock();
            return self && (*self)->m_rawKeys && (*self)->m_rawKeys->canListen();
        };
        // This desktop has no secure keyboard entry.
        e.secureInput = [] { return false; };
        e.isInstalled = [alive] {
            auto self = alive.lock();
            return self && (*self)->m_rawKeys && (*self)->m_rawKeys->isInstalled();
        };
        e.install = [alive] {
            auto self = alive.lock();
            return self && (*self)->installSpacebarTap();
        };
        e.setEnabled = [alive](bool on) {
            if (auto self = alive.lock()) (*self)->setSpacebarTapEnabled(on);
        };
        e.remove = [alive] {
            if (auto self = alive.lock()) (*self)->removeSpacebarTap();
        };
        m_spacebarMonitor = std::make_unique<FaceUnlockSpacebarMonitor>(std::move(e));
    }
    const S status = m_spacebarMonitor->update(wanted, m_spacebarTapArmed, sessionIsOnConsole());
    if (status != spacebarStatus.get()) {
        spacebarStatus = status;
        switch (status) {
        case S::needsPermission: faceCycleLog().notice("spacebar listener needs keyboard listening permission"); break;
        case S::secureInput: faceCycleLog().notice("spacebar listener blocked by secure keyboard entry"); break;
        case S::unavailable: faceCycleLog().error("spacebar listener could not be installed"); break;
        case S::ready: faceCycleLog().notice("spacebar listener available; armed only while locked"); break;
        case S::disabled: break;
        }
    }
    if (m_spacebarMonitor->blockedAtLastLock() != spacebarBlockedAtLastLock.get())
        spacebarBlockedAtLastLock = m_spacebarMonitor->blockedAtLastLock();
}

bool FaceUnlockService::installSpacebarTap() {
    removeSpacebarTap();
    if (!m_rawKeys) return false;
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    return m_rawKeys->install([alive](const platform::RawKeyDown& key) {
        if (auto self = alive.lock()) (*self)->spacebarKeyDown(key);
    });
}

void FaceUnlockService::setSpacebarTapEnabled(bool enabled) {
    if (m_rawKeys && m_rawKeys->isInstalled() && m_rawKeys->isEnabled() != enabled) m_rawKeys->setEnabled(enabled);
}

void FaceUnlockService::removeSpacebarTap() {
    if (!m_rawKeys || !m_rawKeys->isInstalled()) return;
    m_rawKeys->setEnabled(false);
    m_rawKeys->remove();
}

void FaceUnlockService::spacebarKeyDown(const platform::RawKeyDown& key) {
    if (key.keyCode != kFaceSpaceKeyCode || key.isRepeat || (key.modifierFlags & kFaceSpaceRefusedModifiers)) return;
    if (!spacebarIsArmed()) return;
    noteSpacebarPress(m_uptime ? m_uptime() : 0);
    spacebarPressed();
}

void FaceUnlockService::spacebarPressed() {
    if (!isEnabled.get() || !scansOnSpacebar.get() || !(m_screenIsLocked && m_screenIsLocked()) || !sessionIsOnConsole() ||
        !spacebarIsArmed())
        return;
    faceCycleLog().notice("spacebar received at lock screen");
    scheduleScan(FaceUnlockTrigger::spacebar, settleAfterSpacebar);
}

// ---- The analyzer

// Held only through a lock cycle Face Unlock is on for, or while an enrolment or a scan runs or waits for it.
bool FaceUnlockService::wantsAnalyzer() const {
    return (isEnabled.get() && lockCycleStartedAt.get()) || enrollment.get() || m_currentSession || m_pendingScanTrigger;
}

void FaceUnlockService::prepareAnalyzer(bool urgent) {
    if (m_analyzer) return;
    const bool someoneWaits = urgent || m_pendingScanTrigger || enrollment.get();
    if (!someoneWaits && !wantsAnalyzer()) return;
    if (m_isLoadingAnalyzer) {
        // The running load is hurried: it skips its warm-up.
        if (someoneWaits) m_allowsAnalyzerWarmUp->set(false);
        return;
    }
    m_isLoadingAnalyzer = true;
    m_allowsAnalyzerWarmUp->set(!someoneWaits && wantsAnalyzer());
    loadAnalyzer();
}

void FaceUnlockService::loadAnalyzer() {
    if (!m_modelQueue) m_modelQueue = std::make_unique<SerialQueue>("tarnwick.faceunlock.model");
    const RunLoop* loop = &RunLoop::main();
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    m_modelQueue->async([vision = m_vision, make = m_makeVision, warmUp = m_allowsAnalyzerWarmUp, loop, alive]() mutable {
        const auto t0 = std::chrono::steady_clock::now();
        if (make) vision = make();
        std::shared_ptr<FaceUnlockAnalyzer> analyzer;
        // The analyzer holds its vision, so the models it loaded go when it does.
        if (vision)
            analyzer = std::shared_ptr<FaceUnlockAnalyzer>(new FaceUnlockAnalyzer(*vision, FaceEmbedders::makeEmbedder(*vision)),
                                                           [vision](FaceUnlockAnalyzer* a) { delete a; });
        const double loadMs = faceCycleSeconds(t0) * 1000;
        const auto t1 = std::chrono::steady_clock::now();
        if (analyzer && warmUp->get()) analyzer->warmUp();
        const double warmUpMs = faceCycleSeconds(t1) * 1000;
        RunLoop::postIfAlive(loop, [alive, analyzer, loadMs, warmUpMs, vision] {
            if (auto self = alive.lock()) (*self)->analyzerDidLoad(analyzer, loadMs, warmUpMs);
        });
    });
}

void FaceUnlockService::analyzerDidLoad(std::shared_ptr<FaceUnlockAnalyzer> analyzer, double loadMs, double warmUpMs) {
    m_isLoadingAnalyzer = false;
    if (!analyzer) {
        // No face vision on this machine: nothing to load, and nobody waits for it any more.
        faceCycleLog().error("analyzer unavailable: no face vision");
        m_pendingScanTrigger.reset();
        return;
    }
    const std::string kind = analyzer->embedder->kind();
    if (loadedEmbedderKind.get() != kind) loadedEmbedderKind = kind;
    faceCycleLog().notice("analyzer ready: {}, load {:.1f}ms, warm-up {:.1f}ms", publicValue(kind), loadMs, warmUpMs);
    if (!wantsAnalyzer()) return;
    m_analyzer = std::move(analyzer);
    if (auto session = enrollment.get()) session->setAnalyzer(m_analyzer);
    if (m_pendingScanTrigger && m_hasLoadedStoredState) {
        const auto trigger = *m_pendingScanTrigger;
        m_pendingScanTrigger.reset();
        beginScan(trigger);
        releaseAnalyzerIfIdle();
    }
}

void FaceUnlockService::releaseAnalyzerIfIdle() {
    if (wantsAnalyzer()) return;
    m_allowsAnalyzerWarmUp->set(false);
    if (!m_analyzer) return;
    m_analyzer.reset();
    faceCycleLog().notice("analyzer released");
}

bool FaceUnlockService::drainModelQueue(double seconds) { return !m_modelQueue || m_modelQueue->drain(seconds); }

}
