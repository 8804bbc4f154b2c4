#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/BootClockTimer.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Permissions.hpp"
#include "Tarnwick/LockScreen/FaceEmbedders.hpp"
#include "Tarnwick/LockScreen/FacePrint.hpp"
#include "Tarnwick/LockScreen/FaceUnlockAnalyzer.hpp"
#include "Tarnwick/LockScreen/FaceUnlockCamera.hpp"
#include "Tarnwick/LockScreen/FaceUnlockScanEvaluator.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSpacebarMonitor.hpp"
#include "Tarnwick/LockScreen/LockScreenTypist.hpp"

namespace tarnwick {

class FaceEnrollmentSession;
class FaceUnlockSecrets;
class OwnerPasswordPrompt;
class SerialQueue;
class UserDefaults;
namespace platform {
class AuthenticationContext;
class FaceVision;
class Keychain;
class OwnerAuthentication;
class RawKeyMonitor;
class Session;
class Workspace;
struct RawKeyDown;
}

// What asked for a scan.
enum class FaceUnlockTrigger { lock, wake, spacebar, manual };
std::string_view rawValue(FaceUnlockTrigger trigger);
std::optional<FaceUnlockTrigger> faceUnlockTrigger(std::string_view raw);

// Where the scan machinery is.
struct FaceUnlockPhase {
    enum class Kind { scanning, idle, typing, verifying };
    Kind kind { Kind::idle };
    // 1 or 2 while scanning.
    int attempt { 0 };
    static FaceUnlockPhase scanning(int attempt) { return { Kind::scanning, attempt }; }
    static FaceUnlockPhase idle() { return {}; }
    static FaceUnlockPhase typing() { return { Kind::typing, 0 }; }
    static FaceUnlockPhase verifying() { return { Kind::verifying, 0 }; }
    bool operator==(const FaceUnlockPhase&) const = default;
};

// The result of the last scan or typing attempt.
struct FaceUnlockOutcome {
    enum class Kind {
        recognised, notRecognised, notLive, cameraFailed, noFace, tooFar, unlocked, stillLockedAfterTyping,
        authorisationLapsed, notLocked, accessibilityDenied, userTyping
    };
    Kind kind { Kind::noFace };
    // recognised, notLive: the similarity; notRecognised: the best one.
    double similarity { 0 };
    double threshold { 0 };
    // cameraFailed: the sentence for the user.
    std::string message;
    bool operator==(const FaceUnlockOutcome&) const = default;

    static FaceUnlockOutcome of(Kind kind) { return { kind, 0, 0, {} }; }
    static FaceUnlockOutcome recognised(double s) { return { Kind::recognised, s, 0, {} }; }
    static FaceUnlockOutcome notRecognised(double best, double threshold) { return { Kind::notRecognised, best, threshold, {} }; }
    static FaceUnlockOutcome notLive(double s) { return { Kind::notLive, s, 0, {} }; }
    static FaceUnlockOutcome cameraFailed(std::string message) { return { Kind::cameraFailed, 0, 0, std::move(message) }; }
};

// A value behind its own lock, each access taken alone; for values read off the main thread.
template <class Value> class FaceUnlockLocked {
public:
    explicit FaceUnlockLocked(Value value) : m_value(std::move(value)) {}
    Value get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(Value value) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    // Runs `fn` on the value under the lock; `fn` calls out to nothing that takes another lock.
    template <class Fn> auto with(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        return fn(m_value);
    }

private:
    mutable std::mutex m_mutex;
    Value m_value;
};

// One scan attempt: its evaluator and whether an ending (match, timeout, camera failure, cancellation) has
// claimed it, behind one lock shared by the analysis queue and the main thread.
struct FaceUnlockScanSession {
    struct State {
        FaceUnlockScanEvaluator evaluator;
        bool finished { false };
    };
    FaceUnlockScanSession(int attempt, FaceUnlockTrigger trigger, FaceUnlockScanEvaluator evaluator)
        : id(Uuid::random()), attempt(attempt), trigger(trigger), state(State { std::move(evaluator), false }) {}
    const Uuid id;
    const int attempt;
    const FaceUnlockTrigger trigger;
    FaceUnlockLocked<State> state;

    // One evaluator step over a frame's faces; none once finished. An accepted verdict finishes the session.
    std::optional<FaceUnlockScanEvaluator::Verdict> evaluate(const std::vector<FaceUnlockFace>& faces, double time);
    // Claims the ending; false when another ending already has.
    bool finish();
};

// The owner's recent permission to change the enrolled face; in memory only.
struct FaceEnrollmentAuthorization {
    static constexpr double lifetime = 300;
    std::optional<Date> grantedAt;
    // Granted at most `lifetime` seconds ago and not in the future.
    bool isFresh(Date now) const;
};

// The error an operation ends with when its caller cancelled it.
inline constexpr const char* kFaceUnlockCancelledDomain = "tarnwick.faceunlock.cancelled";

// One reading of the keyring items taken together.
struct FaceUnlockStoredState {
    std::optional<FaceUnlockProfile> profile;
    bool hasCredential { false };
    std::optional<Date> authorizedUntil;
    bool operator==(const FaceUnlockStoredState&) const = default;
};

// Face Unlock at run time: the user's settings, the published state the settings, the setup and the
// lock-screen widgets observe, and the mirror of what the keyring holds. Main thread only.
class FaceUnlockService : public ObservableObject {
public:
    struct Dependencies {
        // The standard defaults unless given.
        std::shared_ptr<UserDefaults> defaults;
        // The installed keyring unless given.
        std::shared_ptr<platform::Keychain> keychain;
        // Tells which embedder a profile must match before an analyzer has loaded; none: none matches.
        std::shared_ptr<platform::FaceVision> vision;
        // The typist for each attempt; the live one unless given.
        std::function<LockScreenTypist()> typist;
        // Seconds since the last key went down anywhere (asked on the main thread), and the monotonic
        // clock that a space press is stamped with; the installed events and the system's uptime unless given.
        std::function<double()> secondsSinceLastKeyDown;
        std::function<double()> uptime;
        // Whether the session's screen is locked; the installed session unless given.
        std::function<bool()> screenIsLocked;
        // The session whose lock cycle is followed, the workspace whose wakes start scans, the raw key
        // listener of the space-bar trigger, the password check of the paused password and the camera's
        // set-up; the installed ones unless given.
        std::shared_ptr<platform::Session> session;
        std::shared_ptr<platform::Workspace> workspace;
        std::shared_ptr<platform::RawKeyMonitor> rawKeys;
        std::shared_ptr<platform::OwnerAuthentication> ownerAuthentication;
        std::optional<FaceUnlockCamera::Configuration> camera;
        // Where the setup's owner confirmations ask for the password; the island's sheet unless given.
        std::shared_ptr<OwnerPasswordPrompt> ownerPrompt;
    };

    struct LockScreenStatus {
        enum class Tone { neutral, working, success, attention };
        std::string title;
        std::string detail;
        std::string symbol;
        Tone tone { Tone::neutral };
        bool isScanning { false };
        bool operator==(const LockScreenStatus&) const = default;
    };

    static FaceUnlockService& shared();
    explicit FaceUnlockService(Dependencies dependencies);
    ~FaceUnlockService() override;

    // The twelve settings: every assignment writes its key at once.
    Published<bool> isEnabled { this, false };
    Published<double> strictness { this, 0.5 };
    Published<double> detectionDistance { this, 0.3 };
    Published<bool> livenessEnabled { this, true };
    Published<FaceLivenessMode> livenessMode { this, FaceLivenessMode::light };
    Published<bool> scansOnWake { this, true };
    Published<bool> scansOnLock { this, true };
    Published<bool> scansOnSpacebar { this, false };
    Published<bool> triesTwice { this, true };
    Published<bool> hapticOnUnlock { this, true };
    Published<std::int64_t> reauthorizeDays { this, 7 };
    Published<bool> hasAcknowledgedCaveats { this, false };

    Published<FaceUnlockPhase> phase { this, FaceUnlockPhase::idle() };
    Published<std::optional<FaceUnlockProfile>> profile { this, std::nullopt };
    Published<bool> hasCredential { this, false };
    Published<std::optional<Date>> authorizedUntil { this, std::nullopt };
    Published<std::optional<FaceUnlockOutcome>> lastOutcome { this, std::nullopt };
    Published<std::optional<Date>> lastOutcomeDate { this, std::nullopt };
    Published<FaceUnlockSpacebarMonitor::Status> spacebarStatus { this, FaceUnlockSpacebarMonitor::Status::disabled };
    Published<bool> spacebarBlockedAtLastLock { this, false };
    Published<bool> needsPasswordRefresh { this, false };
    // Face Unlock authentications in progress.
    Published<int> authenticationRequestCount { this, 0 };
    Published<std::optional<Date>> lockCycleStartedAt { this, std::nullopt };
    Published<std::optional<std::string>> loadedEmbedderKind { this, std::nullopt };
    Published<platform::CameraAuthorizationStatus> cameraAuthorization { this, platform::CameraAuthorizationStatus::notDetermined };

    // The running enrolment, if any.
    Published<std::shared_ptr<FaceEnrollmentSession>> enrollment { this, nullptr };
    FaceEnrollmentAuthorization enrollmentAuthorization;

    FaceEmbedders::Family embedderFamily() const { return m_embedderFamily; }

    // ---- Setup and credential operations (main thread; `done` runs on the main loop, once)
    using Done = std::function<void(Status)>;
    // Attaches the flow and opens it at its caveats; the step after them is `step`, else enrol when a
    // password is stored and the password page when not. Another attached flow is cancelled.
    void beginSetup(FaceUnlockSetupFlowModel& flow, std::optional<FaceUnlockSetupFlowModel::Step> step = std::nullopt);
    // The flow `beginSetup` attached last, while it lives.
    FaceUnlockSetupFlowModel* setupFlow() const;
    // Checks the login password, seals and stores it, and grants the enrolment that follows. The password
    // PAM has just accepted is the owner's confirmation: no second prompt.
    void storePassword(std::string password, Done done, CancellationToken cancel = {});
    // Asks the owner unless a fresh grant exists.
    void authorizeEnrollment(Done done);
    // Asks the owner and renews the stored password's authorisation.
    void renewAuthorization(Done done);
    // The running enrolment, made, published and started when there is none; a running scan is cancelled.
    std::shared_ptr<FaceEnrollmentSession> startEnrollment();
    // Saves the enrolment's prints as the profile; nothing happens without an enrolment.
    Status finishEnrollment();
    // Stops the given enrolment if it is the current one, or any with none given.
    void endEnrollment(const FaceEnrollmentSession* session = nullptr);
    // The stored password, key, key cache and profile, and the enrolment.
    void removeEverything();
    // Asks for camera access with the service's camera set-up; the answer on the main loop.
    void requestCameraAccess(std::function<void(bool)> done);
    // The profile as JSON in the keyring item "profile".
    Status saveProfile(const FaceUnlockProfile& profile);
    // Reasons the owner prompt shows.
    static constexpr const char* storePasswordReason = "store your login password for Face Unlock";
    static constexpr const char* authorizeEnrollmentReason = "change the face that unlocks this computer";
    static constexpr const char* renewAuthorizationReason = "keep Face Unlock authorized";

    bool hasUsableProfile() const;
    bool profileMatchesEmbedder() const;
    bool needsReenrollment() const;
    bool authorizationLapsed() const;
    bool isReady() const;
    bool usesCoreMLEmbedder() const;
    std::string embedderKind() const;

    void recordOutcome(FaceUnlockOutcome outcome);

    // Reads the keyring on a worker and applies the answer on the main loop, unless a newer load or a
    // local change came in between; `done` runs after that.
    void loadStoredState(std::function<void()> done = {});
    // For a reader that shows the stored state: starts the first read unless one has started or a state was
    // applied. While Face Unlock is off, start leaves the keyring alone until then.
    void needsStoredState();
    void applyStoredState(const FaceUnlockStoredState& state);
    // A local change of the stored items: reads under way are dropped.
    void storedItemsChanged() { ++m_storedStateGeneration; }
    bool hasLoadedStoredState() const { return m_hasLoadedStoredState; }
    FaceUnlockSecrets& secrets() const { return *m_secrets; }

    static std::string outcomeText(const FaceUnlockOutcome& outcome);
    std::optional<std::string> spacebarStatusText() const;
    // `spaceReady`: whether a space-bar press may start a scan now (the monitor's `isArmed`).
    std::optional<LockScreenStatus> lockScreenStatus(bool spaceReady) const;

    // The similarity as the texts write it: "87%", or "—" for none.
    static std::string percentText(double similarity);

    // Typing the stored password once a scan matched, and the verify window after Return.
    double verifyWindow { 4.0 };
    static constexpr double keyPressThreshold = 1.0;
    // At every scan attempt: a new typing generation, and the password field revealed meanwhile.
    void prepareTyping(FaceUnlockTrigger trigger);
    // After a match of a scan that may type.
    void startTyping(FaceUnlockTrigger trigger);
    void cancelTyping();
    void finishTyping(LockScreenTypist::Result result, const Uuid& generation);
    // The space press that asked for the scan, on the `uptime` clock.
    void noteSpacebarPress(double uptime) { m_spacebarPressedAt = uptime; }
    bool typedThisLockCycle() const { return m_typedThisLockCycle; }
    void setTypedThisLockCycle(bool typed) { m_typedThisLockCycle = typed; }
    bool hasRecheckedPausedPassword() const { return m_hasRecheckedPausedPassword; }
    // Whether the typing generation is still `generation`; from any thread.
    bool isCurrentTypingGeneration(const Uuid& generation) const;
    // Whether the user left the keyboard alone long enough (main thread).
    bool keyPressTestPasses(FaceUnlockTrigger trigger) const;

    // Start, the lock cycle and its triggers.
    double scanDuration { 6.0 };
    double settleAfterLock { 0.6 };
    double settleAfterWake { 0.35 };
    double pauseBetweenAttempts { 0.8 };
    static constexpr double settleAfterSpacebar = 0.1;
    // Once: follows the session's lock and unlock and the wakes, loads the stored state on a later turn.
    void start();
    bool isStarted() const { return m_started; }
    // A scan with this trigger after `delay` seconds, replacing a delayed one that has not begun.
    void scheduleScan(FaceUnlockTrigger trigger, double delay);
    void cancelScan(std::string_view reason);
    void beginScan(FaceUnlockTrigger trigger);
    // Re-evaluates the space-bar trigger: its listener, its status, its 2 s refresh.
    void refreshSpacebarTap();
    void spacebarPressed();
    // The space-bar trigger is wanted, the screen locked, and the listener ready and enabled.
    bool spacebarIsArmed() const { return m_spacebarMonitor && m_spacebarMonitor->isArmed(); }
    bool spacebarRefreshRuns() const { return m_spacebarRefresh.isValid(); }
    void refreshCameraAuthorization();

    // The analyzer, loaded on "tarnwick.faceunlock.model" and held while Face Unlock needs it.
    bool wantsAnalyzer() const;
    void prepareAnalyzer(bool urgent);
    void releaseAnalyzerIfIdle();
    bool hasAnalyzer() const { return m_analyzer != nullptr; }
    bool isLoadingAnalyzer() const { return m_isLoadingAnalyzer; }
    // Tests: waits for the model queue's work so far.
    bool drainModelQueue(double seconds = 10.0);
    std::optional<FaceUnlockTrigger> pendingScanTrigger() const { return m_pendingScanTrigger; }
    bool hasCurrentScan() const { return m_currentSession != nullptr; }
    bool hasPendingWork() const { return m_pendingWork.isActive(); }
    // The scan's camera, made on first use.
    FaceUnlockCamera& camera();

private:
    struct RevealTask;
    struct LockCycleHooks;
    void handleScreenLocked();
    void handleScreenUnlocked();
    void handleWake();
    void recheckPausedPassword();
    bool installSpacebarTap();
    void setSpacebarTapEnabled(bool enabled);
    void removeSpacebarTap();
    void spacebarKeyDown(const platform::RawKeyDown& key);
    void loadAnalyzer();
    void analyzerDidLoad(std::shared_ptr<FaceUnlockAnalyzer> analyzer, double loadMs, double warmUpMs);
    void runScan(int attempt, std::shared_ptr<FaceUnlockAnalyzer> analyzer, const FaceUnlockScanPolicy& policy,
                 const FaceUnlockProfile& profile, FaceUnlockTrigger trigger);
    void scanMatched(const std::shared_ptr<FaceUnlockScanSession>& session, double similarity);
    void cameraDidFail(const std::shared_ptr<FaceUnlockScanSession>& session, FaceUnlockCamera::Failure failure);
    void scanTimedOut(const std::shared_ptr<FaceUnlockScanSession>& session, std::shared_ptr<FaceUnlockAnalyzer> analyzer,
                      const FaceUnlockScanPolicy& policy, const FaceUnlockProfile& profile);
    void finishScan(bool keepTyping);
    bool isCurrent(const std::shared_ptr<FaceUnlockScanSession>& session) const;
    bool sessionIsOnConsole() const;
    void verifyUnlock(const Uuid& generation);
    void passwordUnavailable(const Uuid& generation);
    void cancelVerify();
    void readSettings();
    void persistSettings();
    // Raises the counter, asks the owner and checks the answer; lowers it again on a refusal or error.
    void askOwner(const char* reason, std::function<void(Result<std::shared_ptr<const platform::AuthenticationContext>>)> done);
    platform::OwnerAuthentication* ownerCheck();
    // The stored state read at once on the main thread, as after a local change.
    void rereadStoredState();

    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<FaceUnlockSecrets> m_secrets;
    std::shared_ptr<platform::FaceVision> m_vision;
    // Makes the vision of each analyzer load; none: the loads share `m_vision`.
    std::function<std::shared_ptr<platform::FaceVision>()> m_makeVision;
    std::unique_ptr<SerialQueue> m_storedStateQueue;
    FaceEmbedders::Family m_embedderFamily { FaceEmbedders::Family::featurePrint };
    bool m_hasLoadedStoredState { false };
    bool m_hasRequestedStoredState { false };
    std::int64_t m_storedStateGeneration { 0 };
    std::shared_ptr<FaceUnlockService*> m_alive;

    std::function<LockScreenTypist()> m_makeTypist;
    std::function<double()> m_secondsSinceLastKeyDown;
    std::function<double()> m_uptime;
    std::function<bool()> m_screenIsLocked;
    std::shared_ptr<FaceUnlockLocked<std::optional<Uuid>>> m_typingGeneration =
        std::make_shared<FaceUnlockLocked<std::optional<Uuid>>>(std::nullopt);
    std::shared_ptr<RevealTask> m_revealTask;
    bool m_typingRunning { false };
    RunLoop::Id m_verify { 0 };
    bool m_typedThisLockCycle { false };
    bool m_hasRecheckedPausedPassword { false };
    std::optional<double> m_spacebarPressedAt;

    std::shared_ptr<platform::Session> m_session;
    std::shared_ptr<platform::Workspace> m_workspace;
    std::shared_ptr<platform::RawKeyMonitor> m_rawKeys;
    std::shared_ptr<platform::OwnerAuthentication> m_ownerAuthentication;
    std::shared_ptr<OwnerPasswordPrompt> m_ownerPrompt;
    FaceUnlockSetupFlowModel* m_setupFlow { nullptr };
    std::weak_ptr<const void> m_setupFlowAlive;
    std::optional<FaceUnlockCamera::Configuration> m_cameraConfiguration;
    std::unique_ptr<FaceUnlockCamera> m_camera;
    std::shared_ptr<LockCycleHooks> m_hooks;
    bool m_started { false };
    bool m_spacebarTapArmed { false };
    std::optional<FaceUnlockTrigger> m_pendingScanTrigger;
    std::shared_ptr<FaceUnlockScanSession> m_currentSession;
    // The delayed start of a scan, an attempt's timeout or the pause before attempt 2: one at a time.
    BootClockTimer m_pendingWork;
    std::unique_ptr<FaceUnlockSpacebarMonitor> m_spacebarMonitor;
    Timer m_spacebarRefresh;
    std::unique_ptr<SerialQueue> m_modelQueue;
    std::shared_ptr<FaceUnlockAnalyzer> m_analyzer;
    bool m_isLoadingAnalyzer { false };
    std::shared_ptr<FaceUnlockLocked<bool>> m_allowsAnalyzerWarmUp = std::make_shared<FaceUnlockLocked<bool>>(false);
};

}
