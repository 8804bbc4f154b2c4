#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

#include <chrono>
#include <cmath>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Events.hpp"
#include "Platform/FaceVision.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"

namespace tarnwick {

namespace {

namespace faceStatus = platform::keychainStatus;

// Where no keyring is installed, every call answers the missing store: nothing is stored, nothing read.
class FaceUnlockAbsentKeychain final : public platform::Keychain {
public:
    platform::KeychainCopyResult copyData(platform::KeychainStore, const std::string&, const std::string&) override {
        return { faceStatus::missingEntitlement, std::nullopt };
    }
    std::int32_t probe(platform::KeychainStore, const std::string&, const std::string&) override {
        return faceStatus::missingEntitlement;
    }
    std::int32_t update(platform::KeychainStore, const std::string&, const std::string&, const Bytes&, bool) override {
        return faceStatus::missingEntitlement;
    }
    std::int32_t add(platform::KeychainStore, const std::string&, const std::string&, const Bytes&, bool,
                     const std::string&) override {
        return faceStatus::missingEntitlement;
    }
    std::int32_t remove(platform::KeychainStore, const std::string&, const std::string&) override {
        return faceStatus::missingEntitlement;
    }
    bool canRequireUserPresence() const override { return false; }
    bool itemsReadableByOtherPrograms() const override { return true; }
};

constexpr std::string_view kFaceServiceCoreMLPrefix = "coreml.FaceEmbedding.";

}  // namespace

std::string_view rawValue(FaceUnlockTrigger trigger) {
    switch (trigger) {
    case FaceUnlockTrigger::lock: return "lock";
    case FaceUnlockTrigger::wake: return "wake";
    case FaceUnlockTrigger::spacebar: return "spacebar";
    case FaceUnlockTrigger::manual: return "manual";
    }
    return {};
}

std::optional<FaceUnlockTrigger> faceUnlockTrigger(std::string_view raw) {
    for (auto t : { FaceUnlockTrigger::lock, FaceUnlockTrigger::wake, FaceUnlockTrigger::spacebar, FaceUnlockTrigger::manual })
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

FaceUnlockService& FaceUnlockService::shared() {
    static FaceUnlockService* service = [] {
        Dependencies d;
        d.defaults = std::shared_ptr<UserDefaults>(&UserDefaults::standard(), [](UserDefaults*) {});
        if (platform::Services::isInstalled()) d.keychain = platform::services().keychain;
        return new FaceUnlockService(std::move(d));
    }();
    return *service;
}

FaceUnlockService::FaceUnlockService(Dependencies dependencies)
    : m_defaults(std::move(dependencies.defaults)), m_vision(std::move(dependencies.vision)),
      m_storedStateQueue(std::make_unique<SerialQueue>("tarnwick.faceunlock.storedState")),
      m_alive(std::make_shared<FaceUnlockService*>(this)), m_makeTypist(std::move(dependencies.typist)),
      m_secondsSinceLastKeyDown(std::move(dependencies.secondsSinceLastKeyDown)), m_uptime(std::move(dependencies.uptime)),
      m_screenIsLocked(std::move(dependencies.screenIsLocked)), m_session(std::move(dependencies.session)),
      m_workspace(std::move(dependencies.workspace)), m_rawKeys(std::move(dependencies.rawKeys)),
      m_ownerAuthentication(std::move(dependencies.ownerAuthentication)), m_ownerPrompt(std::move(dependencies.ownerPrompt)),
      m_cameraConfiguration(std::move(dependencies.camera)) {
    if (!m_makeTypist) m_makeTypist = [] { return LockScreenTypist::live(); };
    if (!m_secondsSinceLastKeyDown)
        m_secondsSinceLastKeyDown = [] {
            if (!platform::Services::isInstalled() || !platform::services().events) return keyPressThreshold;
            return platform::services().events->secondsSinceLastEventType(platform::EventSourceFilter::keyDown);
        };
    if (!m_uptime)
        m_uptime = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    if (!m_screenIsLocked) {
        if (m_session) m_screenIsLocked = [session = m_session] { return session->sessionScreenIsLocked(); };
        else m_screenIsLocked = [] { return LockScreenTypist::sessionScreenIsLocked(); };
    }
    auto keychain = dependencies.keychain;
    if (!keychain) keychain = std::make_shared<FaceUnlockAbsentKeychain>();
    m_secrets = std::make_shared<FaceUnlockSecrets>(std::move(keychain));
    // Without one given, the installed bundle's: one vision, never loaded, tells the family; each analyzer
    // load makes its own.
    if (!m_vision && platform::Services::isInstalled() && platform::services().makeFaceVision) {
        m_makeVision = platform::services().makeFaceVision;
        m_vision = m_makeVision();
    }
    if (m_vision) m_embedderFamily = FaceEmbedders::preferredFamily(*m_vision);
    refreshCameraAuthorization();
    readSettings();
    persistSettings();
}

FaceUnlockService::~FaceUnlockService() {
    if (auto session = enrollment.get()) session->stop();
    cancelTyping();
    cancelVerify();
    m_pendingWork.cancel();
    m_hooks.reset();
    if (m_camera) m_camera->stop();
    m_alive.reset();
}

bool FaceUnlockService::hasUsableProfile() const { return profile.get() && profile->value().prints.size() > 2; }

bool FaceUnlockService::profileMatchesEmbedder() const {
    if (!profile.get()) return false;
    const std::string& kind = profile->value().kind;
    if (loadedEmbedderKind.get()) return kind == *loadedEmbedderKind.get();
    return m_vision && FaceEmbedders::canMatch(m_embedderFamily, kind, *m_vision);
}

bool FaceUnlockService::needsReenrollment() const { return profile.get() && !profileMatchesEmbedder(); }

bool FaceUnlockService::authorizationLapsed() const {
    if (!hasCredential.get()) return false;
    return !authorizedUntil.get() || !(*authorizedUntil.get() > Date::now());
}

bool FaceUnlockService::isReady() const {
    return hasUsableProfile() && profileMatchesEmbedder() && hasCredential.get() && !authorizationLapsed() &&
           !needsPasswordRefresh.get();
}

bool FaceUnlockService::usesCoreMLEmbedder() const {
    if (loadedEmbedderKind.get()) return loadedEmbedderKind.get()->starts_with(kFaceServiceCoreMLPrefix);
    return m_embedderFamily == FaceEmbedders::Family::coreML;
}

std::string FaceUnlockService::embedderKind() const {
    if (loadedEmbedderKind.get()) return *loadedEmbedderKind.get();
    if (m_embedderFamily == FaceEmbedders::Family::coreML) return std::string(kFaceServiceCoreMLPrefix) + "?";
    return "vision.featureprint." + std::to_string(m_vision ? m_vision->featurePrintRevision() : 0) + ".gray";
}

void FaceUnlockService::recordOutcome(FaceUnlockOutcome outcome) {
    lastOutcome = std::move(outcome);
    lastOutcomeDate = Date::now();
}

// ---- Texts

std::string FaceUnlockService::percentText(double x) {
    if (std::isnan(x) || x <= -1) return "—";
    return std::to_string(static_cast<long long>(std::round(std::max(x, 0.0) * 100))) + "%";
}

std::string FaceUnlockService::outcomeText(const FaceUnlockOutcome& o) {
    using K = FaceUnlockOutcome::Kind;
    switch (o.kind) {
    case K::recognised: return "Recognised · " + percentText(o.similarity);
    case K::notRecognised:
        return "Not recognised · best " + percentText(o.similarity) + ", needs " + percentText(o.threshold);
    case K::notLive: return "Recognised · " + percentText(o.similarity) + ", but no liveness";
    case K::cameraFailed: return o.message;
    case K::noFace: return "No face seen";
    case K::tooFar: return "Face too far away";
    case K::unlocked: return "Unlocked";
    case K::stillLockedAfterTyping: return "Typed, but the computer stayed locked";
    case K::authorisationLapsed: return "Needs re-authorizing";
    case K::notLocked: return "Skipped — not locked";
    case K::accessibilityDenied: return "Accessibility access is off";
    case K::userTyping: return "Skipped — you were typing";
    }
    return {};
}

std::optional<std::string> FaceUnlockService::spacebarStatusText() const {
    using S = FaceUnlockSpacebarMonitor::Status;
    if (!isEnabled.get() || !scansOnSpacebar.get()) return std::nullopt;
    switch (spacebarStatus.get()) {
    case S::needsPermission: return "Needs access";
    case S::secureInput: return "Blocked by the system";
    case S::unavailable: return "Listener unavailable";
    case S::disabled:
    case S::ready: break;
    }
    if (spacebarBlockedAtLastLock.get()) return "Blocked at lock screen";
    return std::nullopt;
}

std::optional<FaceUnlockService::LockScreenStatus> FaceUnlockService::lockScreenStatus(bool spaceReady) const {
    using Tone = LockScreenStatus::Tone;
    using K = FaceUnlockOutcome::Kind;
    if (!isEnabled.get()) return std::nullopt;
    const auto& p = phase.get();
    if (p.kind == FaceUnlockPhase::Kind::scanning) return LockScreenStatus { "Looking for you", "Face Unlock", "faceid", Tone::working, true };
    if (p.kind != FaceUnlockPhase::Kind::idle)
        return LockScreenStatus { "Recognised", "Unlocking…", "checkmark.circle.fill", Tone::success, false };
    const LockScreenStatus paused { "Type your password", "Face Unlock is paused", "key.fill", Tone::attention, false };
    const LockScreenStatus needsPassword { "Needs your password", "Re-authorize after you log in", "key.fill", Tone::attention, false };
    if (needsPasswordRefresh.get()) return paused;
    if (authorizationLapsed()) return needsPassword;
    if (!isReady()) return LockScreenStatus { "Face Unlock unavailable", "Check Settings after you log in", "faceid", Tone::attention, false };
    const std::string retry = spaceReady ? "Press space to try again" : "Type your password";
    const std::string ready = spaceReady ? "Press space to scan" : scansOnSpacebar.get() ? "Spacebar unavailable" : "Ready";
    std::optional<FaceUnlockOutcome> current;
    if (lastOutcome.get() && lastOutcomeDate.get() && lockCycleStartedAt.get() &&
        !(*lastOutcomeDate.get() < *lockCycleStartedAt.get()))
        current = lastOutcome.get();
    const auto attention = [](std::string title, std::string detail, std::string symbol = "faceid") {
        return LockScreenStatus { std::move(title), std::move(detail), std::move(symbol), Tone::attention, false };
    };
    if (current) switch (current->kind) {
        case K::notRecognised: return attention("Not recognised", retry);
        case K::notLive: return attention("Recognised, not confirmed", retry);
        case K::cameraFailed: return attention("Camera unavailable", current->message, "video.slash");
        case K::noFace: return attention("No face seen", retry);
        case K::tooFar: return attention("Move closer", retry);
        case K::stillLockedAfterTyping: return paused;
        case K::authorisationLapsed: return needsPassword;
        case K::accessibilityDenied:
            return attention("Can't type your password", "Accessibility access is off", "exclamationmark.triangle");
        case K::recognised:
        case K::unlocked:
        case K::notLocked:
        case K::userTyping: break;
        }
    return LockScreenStatus { "Face Unlock", ready, "faceid", Tone::neutral, false };
}

}
