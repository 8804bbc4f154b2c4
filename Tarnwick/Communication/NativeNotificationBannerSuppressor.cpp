/*
 * Looks for the system banner that repeats a notification armed here and lays a cover over it.
 * Arming stores the texts to look for, refreshScanning decides whether the timer runs, and a tick
 * sends a scan of the notification process's accessibility tree to be run elsewhere. A match
 * starts an install, which scans once more before the panel goes up; later ticks check that the
 * covered banner is still the same. Raising m_generation voids the scans and installs under way,
 * so each compares its own number before it changes state. Outcomes leave through onAttemptEvent.
 */
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"

#include <algorithm>

#include "Foundation/Logger.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

namespace {

namespace BannerDriver = NativeNotificationBannerAXDriver;
using Retry = NativeBannerScanRetryReason;
using Failure = NativeNotificationBannerFailure;
using Reason = NativeNotificationBannerUnavailableReason;

const Logger& suppressorLog() {
    static const Logger log("HV.Tarnwick", "NativeNotificationBannerSuppressor");
    return log;
}

// A cancelled scan says nothing about the banner, so it leaves no failure behind. Both ambiguous
// results share one failure.
std::optional<Failure> failureRecordedFor(Retry reason) {
    switch (reason) {
    case Retry::cancelled: return std::nullopt;
    case Retry::notificationCenterUnavailable: return Failure::notificationCenterUnavailable;
    case Retry::snapshotUnavailable: return Failure::accessibilityUnavailable;
    case Retry::zeroVisibleBanners: return Failure::noVisibleBanner;
    case Retry::multipleVisibleBanners: return Failure::ambiguousBanner;
    case Retry::protectedSurfaceVisible: return Failure::protectedNotification;
    case Retry::invalidBannerFrame: return Failure::invalidBannerFrame;
    case Retry::noSemanticMatch: return Failure::noMatchingBanner;
    case Retry::ambiguousMatch: return Failure::ambiguousBanner;
    case Retry::bannerChanged: return Failure::bannerChanged;
    case Retry::armExpired: return Failure::timedOut;
    case Retry::coverUnavailable: return Failure::captureFailed;
    }
    return std::nullopt;
}

// What a validation scan's retry does to the cover in place.
enum class CoverRetryReaction { kept, removedAtOnce, streakKeepingArm, streakDroppingArm };

// The cover stays when the scan learned nothing about the banner, so a failed read does not
// uncover it. A protected surface takes it off at once. Other findings count up to a limit first.
// With no banner visible any more the arm is then dropped along with the cover; in the remaining
// cases it is put back, so that the search goes on.
CoverRetryReaction coverReactionTo(Retry reason) {
    switch (reason) {
    case Retry::cancelled:
    case Retry::notificationCenterUnavailable:
    case Retry::snapshotUnavailable:
    case Retry::coverUnavailable: return CoverRetryReaction::kept;
    case Retry::protectedSurfaceVisible: return CoverRetryReaction::removedAtOnce;
    case Retry::zeroVisibleBanners: return CoverRetryReaction::streakDroppingArm;
    default: return CoverRetryReaction::streakKeepingArm;
    }
}

NativeNotificationAXSnapshotFailure scanDeadlineFailure() {
    return { .stage = NativeNotificationAXSnapshotFailure::Stage::deadline };
}

bool isCallBundle(const std::string& bundleIdentifier) {
    const std::string lower = text::lowercased(bundleIdentifier);
    return lower == "com.apple.mobilephone" || lower.find("facetime") != std::string::npos;
}

// One scan, run wherever the suppressor dispatches it; reads the window list taken before it left.
struct BannerScanJob {
    platform::Accessibility* accessibility;
    std::optional<std::vector<platform::WindowInfo>> windows;
    std::int32_t pid;
    std::vector<ArmedNativeNotification> arms;

    NativeBannerScanResult operator()(const CancellationToken& token) {
        if (!accessibility) return { Retry::notificationCenterUnavailable };
        // The window lambda points at this job, so the environment must not outlast the call. Each
        // request for the window list gets the same stored one, while time and cancellation are
        // read live.
        const NativeNotificationBannerAXEnvironment env {
            *accessibility,
            [this] { return windows; },
            [] { return Date::now(); },
            [token] { return token.isCancelled(); },
        };
        return NativeNotificationBannerSuppressor::performBannerScan(env, pid, arms);
    }
};

}

NativeNotificationBannerSuppressor& NativeNotificationBannerSuppressor::shared() {
    // Allocated once and not deleted, so no destructor runs at exit, when what it relies on may
    // already be gone.
    static auto* suppressor = new NativeNotificationBannerSuppressor;
    return *suppressor;
}

NativeNotificationBannerSuppressor::NativeNotificationBannerSuppressor(Environment environment)
    : m_env(std::move(environment)) {
    // Hooks left empty get the real services, defaults and dispatcher; one that the caller
    // supplies is kept.
    if (!m_env.services) m_env.services = []() -> platform::Services& { return platform::services(); };
    if (!m_env.defaults) m_env.defaults = []() -> UserDefaults& { return UserDefaults::standard(); };
    if (!m_env.dispatchScan) m_env.dispatchScan = [](std::function<void()> job) { detail::runDetached(std::move(job)); };
    // Loaded before onDidSet is connected below, so reading the setting neither writes it back nor
    // starts a refresh. With nothing stored, the declared default stands.
    if (m_env.defaults().object(settingKey)) isEnabled = m_env.defaults().boolForKey(settingKey);
    if (platform::Services::isInstalled() && services().permissions) {
        screenRecordingAuthorized = services().permissions->preflightScreenCaptureAccess();
        accessibilityAuthorized = services().permissions->isProcessTrusted();
    }
    isEnabled.onDidSet([this](const bool&) { handleEnabledChange(); });
    updateStatus();
}

// Cancelling does not keep a suspended coroutine from resuming later; the m_alive test in each of
// them covers that case.
NativeNotificationBannerSuppressor::~NativeNotificationBannerSuppressor() {
    m_timer.invalidate();
    m_scanTask.cancel();
    m_coverInstallTask.cancel();
    removeObservers();
}

NativeNotificationBannerOccluder& NativeNotificationBannerSuppressor::occluder() {
    auto& s = services();
    // An occluder with covers or pending requests is kept even if the services have changed,
    // because replacing it would take its covers down. An idle one is rebuilt for the new
    // services.
    const bool idle = !m_occluder || (m_occluder->coverCount() == 0 && m_occluder->pendingCount() == 0);
    if (!m_occluder || (idle && m_occluderServices != &s)) {
        m_occluder = std::make_unique<NativeNotificationBannerOccluder>(NativeNotificationBannerOccluder::Services {
            *s.panels, *s.screens, *s.screenCapture, *s.permissions, *s.workspace });
        m_occluderServices = &s;
    }
    return *m_occluder;
}

void NativeNotificationBannerSuppressor::removeAllCovers() {
    if (m_occluder) m_occluder->removeAll();
}

// MARK: Inputs

void NativeNotificationBannerSuppressor::start() {
    // May be called again: observers go in once, while permissions and scanning are looked at anew
    // each time.
    refreshPermissions();
    if (!started) {
        started = true;
        installObservers();
    }
    refreshScanning();
}

void NativeNotificationBannerSuppressor::shutdown() {
    // The flags fall before stop, so that the status it computes at its end already sees them.
    // integrationReady has to be reported again after a new start.
    started = false;
    integrationReady = false;
    stop({ .clearArmedNotifications = true, .forgetNotificationCenter = true });
    removeObservers();
}

void NativeNotificationBannerSuppressor::setIntegrationReady(bool ready) {
    // Setting the same value again must do nothing, since a refresh can start a scan at once or
    // drop all arms.
    if (integrationReady == ready) return;
    integrationReady = ready;
    refreshScanning();
}

void NativeNotificationBannerSuppressor::setIslandVisible(bool visible) {
    if (islandVisible == visible) return;
    islandVisible = visible;
    refreshScanning();
}

void NativeNotificationBannerSuppressor::setPopupPresentationAvailable(bool available) {
    if (popupPresentationAvailable == available) return;
    popupPresentationAvailable = available;
    refreshScanning();
}

void NativeNotificationBannerSuppressor::handleEnabledChange() {
    m_env.defaults().set(settingKey, PlistValue(isEnabled.get()));
    // Otherwise an old failure would show up again when the setting is turned back on.
    if (!isEnabled.get()) diagnostics = {};
    refreshScanning();
}

void NativeNotificationBannerSuppressor::refreshPermissions() {
    if (!platform::Services::isInstalled() || !services().permissions) return;
    const auto& permissions = *services().permissions;
    const bool screen = permissions.preflightScreenCaptureAccess();
    const bool trusted = permissions.isProcessTrusted();
    bool changed = false;
    if (screenRecordingAuthorized.get() != screen) {
        screenRecordingAuthorized = screen;
        changed = true;
    }
    if (accessibilityAuthorized.get() != trusted) {
        accessibilityAuthorized = trusted;
        changed = true;
    }
    // A permission withdrawn while the app runs also arrives here as a change; refreshScanning
    // then stops and drops the arms.
    if (changed) refreshScanning();
    else updateStatus();
}

void NativeNotificationBannerSuppressor::requestScreenRecordingAccess() {
    const auto permissions = services().permissions;
    if (!permissions->preflightScreenCaptureAccess()) {
        // Called before the system's prompt is raised, and given the check that tells when access
        // is there. The lambda holds the permissions object, not this suppressor.
        SystemPromptYield::yield([permissions] { return permissions->preflightScreenCaptureAccess(); });
        permissions->requestScreenCaptureAccess();
    }
    refreshPermissions();
    // The request can return without access being granted, so the state is read again and the
    // settings pane opened if it is still missing.
    if (!screenRecordingAuthorized.get()) permissions->openSettingsPane(screenRecordingPane);
}

void NativeNotificationBannerSuppressor::requestAccessibilityAccess() {
    const auto permissions = services().permissions;
    if (!permissions->isProcessTrusted()) {
        SystemPromptYield::yield([permissions] { return permissions->isProcessTrusted(); });
        permissions->isProcessTrustedWithOptions(true);
    }
    refreshPermissions();
    if (!accessibilityAuthorized.get()) permissions->openSettingsPane(accessibilityPane);
}

// MARK: Readiness and status

bool NativeNotificationBannerSuppressor::canSuppress() const {
    return started && islandVisible && popupPresentationAvailable && isEnabled.get() && accessibilityAuthorized.get()
        && screenRecordingAuthorized.get();
}

// canSuppress leaves integrationReady out, so a notification can be armed before the source is
// ready, and work already taken on continues when the source drops out.
bool NativeNotificationBannerSuppressor::shouldScan() const { return canSuppress() && (integrationReady || hasWork()); }

void NativeNotificationBannerSuppressor::updateStatus() {
    using Status = NativeNotificationBannerStatus;
    // The order is the priority: the first condition that holds is the one shown. The switch comes
    // before the source, permissions before visibility, and work in progress before an old
    // failure.
    const Status next = [&] {
        if (!isEnabled.get()) return Status::off();
        if (!started || (!integrationReady && !hasWork())) return Status::unavailable(Reason::notificationSource);
        if (!accessibilityAuthorized.get())
            return Status::unavailable(screenRecordingAuthorized.get() ? Reason::accessibility
                                                                       : Reason::accessibilityAndScreenRecording);
        if (!screenRecordingAuthorized.get()) return Status::unavailable(Reason::screenRecording);
        if (!islandVisible) return Status::unavailable(Reason::islandHidden);
        if (!popupPresentationAvailable) return Status::unavailable(Reason::popupDisplay);
        if (m_activeCover) return Status::hidden();
        if (!m_armed.empty() || !m_coverInstallTask.isEmpty()) return Status::matching();
        if (diagnostics.lastAttemptFailure) return Status::failed(*diagnostics.lastAttemptFailure);
        return Status::waiting();
    }();
    // This runs after every handled scan, so the value is written only when it differs.
    if (!(status.get() == next)) status = next;
    if (lastAttemptFailure.get() != diagnostics.lastAttemptFailure) lastAttemptFailure = diagnostics.lastAttemptFailure;
}

// MARK: Arming

void NativeNotificationBannerSuppressor::arm(const AppNotificationState& notification) {
    ++m_armRequests;
    m_lastArmRequest = notification.id();
    // canSuppress goes by the stored permission values, so they are read afresh first.
    refreshPermissions();
    if (!canSuppress()) return;
    if (notification.isPreview || isCallBundle(notification.bundleIdentifier)) return;
    std::string appName = text::trimmingWhitespaceAndNewlines(notification.appName);
    std::string title = text::trimmingWhitespaceAndNewlines(notification.title);
    std::string body = text::trimmingWhitespaceAndNewlines(notification.body);
    // Without an app name, or with neither title nor body, there is too little text to tell one
    // banner from another.
    if (appName.empty() || (title.empty() && body.empty())) return;
    const std::string stateID = notification.id();
    const bool fromIPhone = notification.origin == AppNotificationOrigin::iPhone;

    const Date at = now();
    const auto isSame = [&](const ArmedNativeNotification& a) {
        return a.stateID == stateID && a.appName == appName && a.title == title && a.body == body
            && a.isFromIPhone == fromIPhone && a.expiresAt > at;
    };
    // The same notification handed in again, unchanged and unexpired, must not tear down its cover
    // or restart its search. A changed text or an expired arm goes on as a new one.
    if (std::any_of(m_armed.begin(), m_armed.end(), isSame) || (m_activeCover && isSame(m_activeCover->arm))) return;

    // A new arm starts from a blank state. Even a cover that belongs to another notification goes,
    // since m_activeCover holds just one; the arms of other notifications stay.
    diagnostics = {};
    cancelInFlightWork();
    removeAllCovers();
    m_activeCover.reset();
    m_activeFailureStreak = 0;
    m_activeCoverValidationTick = 0;
    // The replaced arm gets no outcome, as begin below discards its record for the same stateID.
    std::erase_if(m_armed, [&](const ArmedNativeNotification& a) { return a.stateID == stateID; });
    ArmedNativeNotification fresh { .token = Uuid::random().uuidString(),
                                    .stateID = stateID,
                                    .appName = std::move(appName),
                                    .title = std::move(title),
                                    .body = std::move(body),
                                    .isFromIPhone = fromIPhone,
                                    .expiresAt = at.addingTimeInterval(armLifetime) };
    // Has to come before the move, which may leave the token empty.
    m_attemptTracker.begin(fresh.token, stateID);
    m_armed.push_back(std::move(fresh));
    m_loggedRetryReasons.clear();
    // Lifts the pause set after a failed capture, so the new arm can be covered at once.
    m_coverRetryNotBefore = Date::distantPast();
    refreshScanning();
}

void NativeNotificationBannerSuppressor::disarm(const std::string& stateID) {
    ++m_disarmRequests;
    m_lastDisarmRequest = stateID;
    std::vector<ArmedNativeNotification> collected;
    // An arm with a coverDeadline has been covered before and was put back to be covered again. It
    // stays until that deadline, even though its notification is being disarmed.
    for (const auto& a : m_armed)
        if (a.stateID == stateID && !a.coverDeadline) collected.push_back(a);
    // For the same reason an install is left running if it works for such an arm.
    const bool cancelsInstall = m_installingStateID == stateID
        && std::none_of(m_armed.begin(), m_armed.end(),
                        [&](const ArmedNativeNotification& a) { return a.stateID == stateID && a.coverDeadline; });
    // With nothing to drop, the scans for other notifications are not disturbed.
    if (collected.empty() && !cancelsInstall) return;
    std::erase_if(m_armed, [&](const ArmedNativeNotification& a) { return a.stateID == stateID && !a.coverDeadline; });
    // A scan under way may have the dropped arms among its candidates, so it is voided; the
    // refresh below starts another if arms remain.
    cancelInFlightWork();
    if (cancelsInstall) {
        removeAllCovers();
        m_activeCover.reset();
    }
    // Events go out after the arms and the cover are settled, because a handler may call back into
    // this object.
    finishAttempts(collected, Failure::interrupted);
    refreshScanning();
}

void NativeNotificationBannerSuppressor::cancelInFlightWork() {
    // A cancelled task may still resume, and its old number then tells it to leave the state
    // alone. The handles are emptied as well, since scanTick takes a filled install task for one
    // still running.
    ++m_generation;
    m_scanTask.cancel();
    m_scanTask = {};
    m_scanInFlight = false;
    m_coverInstallTask.cancel();
    m_coverInstallTask = {};
    m_installingStateID.reset();
}

void NativeNotificationBannerSuppressor::finishAttempts(const std::vector<ArmedNativeNotification>& arms,
                                                        Failure failure) {
    std::vector<std::string> tokens;
    for (const auto& a : arms) tokens.push_back(a.token);
    // The tracker has no record for an arm that was covered and later put back, so a notification
    // reported as covered is not reported as failed afterwards.
    for (const auto& observation : m_attemptTracker.finish(tokens, failure))
        if (onAttemptEvent) onAttemptEvent(observation.stateID, observation.event);
}

void NativeNotificationBannerSuppressor::expireArms(Date at) {
    std::vector<ArmedNativeNotification> expired;
    const bool hadArms = !m_armed.empty();
    std::erase_if(m_armed, [&](const ArmedNativeNotification& a) {
        // An arm whose time is exactly `at` has expired.
        if (a.expiresAt > at) return false;
        expired.push_back(a);
        return true;
    });
    // Shown only when the last arm has run out without a cover, and not over a more telling
    // failure already noted.
    if (hadArms && m_armed.empty() && !m_activeCover && !diagnostics.lastAttemptFailure)
        diagnostics.lastAttemptFailure = Failure::timedOut;
    // The occluder's own timer takes down just the panel; the record of the cover has to be
    // cleared here.
    if (m_activeCover && m_activeCover->hardExpiresAt <= at) removeCoverNow();
    finishAttempts(expired, Failure::timedOut);
}

// MARK: Scanning lifecycle

void NativeNotificationBannerSuppressor::stop(StopOptions options) {
    m_timer.invalidate();
    cancelInFlightWork();
    removeAllCovers();
    m_activeCover.reset();
    m_activeFailureStreak = 0;
    m_activeCoverValidationTick = 0;
    // The exchange empties m_armed before any event goes out, so a handler does not find arms that
    // are already finished.
    if (options.clearArmedNotifications) finishAttempts(std::exchange(m_armed, {}), Failure::interrupted);
    if (options.forgetNotificationCenter) m_notificationCenterPID.reset();
    m_loggedRetryReasons.clear();
    m_coverRetryNotBefore = Date::distantPast();
    updateStatus();
}

void NativeNotificationBannerSuppressor::refreshScanning() {
    ++m_refreshes;
    // Expiry comes first because it can take away the last piece of work that the checks below ask
    // about.
    expireArms(now());
    if (shouldScan()) {
        // Ready but with nothing to look for: the timer rests, while the known process and the
        // last failure are kept, unlike in a full stop.
        if (!hasWork()) {
            m_timer.invalidate();
            cancelInFlightWork();
            m_loggedRetryReasons.clear();
            updateStatus();
            return;
        }
        const auto running = services().workspace->runningApplications(notificationCenterBundleIdentifier);
        ensureScanning(running.empty() ? nullptr : running.front());
    } else {
        stop({ .clearArmedNotifications = true, .forgetNotificationCenter = true });
    }
    updateStatus();
}

void NativeNotificationBannerSuppressor::ensureScanning(const platform::RunningApplicationRef& application) {
    // Tested here too, since the launch observer calls this method without going through
    // refreshScanning.
    if (!shouldScan() || !hasWork()) {
        m_timer.invalidate();
        cancelInFlightWork();
        m_loggedRetryReasons.clear();
        return;
    }
    const std::optional<std::int32_t> pid =
        application ? std::optional(application->processIdentifier()) : std::nullopt;
    // A different process, or none, means that the elements and the cover belong to one that is
    // gone. The arms are kept and searched for in the new one.
    if (pid != m_notificationCenterPID) {
        cancelInFlightWork();
        removeAllCovers();
        m_activeCover.reset();
        m_timer.invalidate();
        m_notificationCenterPID = pid;
    }
    // A timer that is running is left alone, so repeated refreshes do not push its next tick back.
    if (!m_timer.isValid()) {
        const std::weak_ptr<int> alive = m_alive;
        m_timer = Timer::scheduled(
            scanInterval, true, scanTolerance,
            [this, alive] {
                if (!alive.expired()) scanTick();
            },
            RunLoopMode::common);
    }
    // Without a process the timer still runs and expires arms, but scanTick starts no scan until a
    // launch supplies a pid. With one, the first scan starts right away instead of an interval
    // later.
    if (!m_notificationCenterPID) recordRetry(Retry::notificationCenterUnavailable, m_armed, std::nullopt);
    else scanTick();
}

void NativeNotificationBannerSuppressor::installObservers() {
    if (hasObservers()) return;
    auto& workspace = *services().workspace;
    m_workspaceObservers.push_back(workspace.didLaunchApplication.connect([this](const platform::RunningApplicationRef& app) {
        // Catches a restart of the notification process while arms are waiting.
        if (app && app->bundleIdentifier() == std::string(notificationCenterBundleIdentifier)) ensureScanning(app);
    }));
    m_workspaceObservers.push_back(workspace.didTerminateApplication.connect([this](const platform::RunningApplicationRef& app) {
        if (app && m_notificationCenterPID == app->processIdentifier())
            stop({ .clearArmedNotifications = true, .forgetNotificationCenter = true });
    }));
    m_workspaceObservers.push_back(workspace.activeSpaceDidChange.connect([this] { restartAfterDisplayChange(); }));
    // Sleeping screens and a session handed to another user end everything, arms included, whereas
    // a change of space or display keeps them.
    m_workspaceObservers.push_back(workspace.screensDidSleep.connect(
        [this] { stop({ .clearArmedNotifications = true, .forgetNotificationCenter = true }); }));
    m_workspaceObservers.push_back(workspace.sessionDidResignActive.connect(
        [this] { stop({ .clearArmedNotifications = true, .forgetNotificationCenter = true }); }));
    if (services().screens)
        m_applicationObservers.push_back(
            services().screens->didChangeScreenParameters.connect([this] { restartAfterDisplayChange(); }));
    // Permissions are granted outside the app, in the system's settings, so they are read again
    // when the user comes back.
    m_applicationObservers.push_back(workspace.applicationDidBecomeActive.connect([this] { refreshPermissions(); }));
}

void NativeNotificationBannerSuppressor::removeObservers() {
    m_workspaceObservers.clear();
    m_applicationObservers.clear();
}

void NativeNotificationBannerSuppressor::restartAfterDisplayChange() {
    // The cover's picture and place no longer fit, so stop removes it. Its arm goes back first, or
    // the banner could not be found again; it is left out if an arm for the same notification is
    // already waiting.
    if (m_activeCover && m_activeCover->arm.expiresAt > now()
        && std::none_of(m_armed.begin(), m_armed.end(),
                        [&](const ArmedNativeNotification& a) { return a.stateID == m_activeCover->arm.stateID; }))
        m_armed.push_back(m_activeCover->arm);
    stop({ .clearArmedNotifications = false, .forgetNotificationCenter = true });
    const std::weak_ptr<int> alive = m_alive;
    // Posted, so that the refresh runs after the handlers of this change have returned. The
    // suppressor can be gone by then, hence the weak pointer.
    RunLoop::main().post([this, alive] {
        if (!alive.expired()) refreshScanning();
    });
}

// MARK: The scan loop

void NativeNotificationBannerSuppressor::scanTick() {
    expireArms(now());
    // Leaves the teardown to refreshScanning, which tells having no work from not being able to
    // hide at all.
    if (!shouldScan() || !hasWork()) {
        refreshScanning();
        return;
    }
    // Without a cover every tick may scan; with one, only each validationCadence-th does. Were the
    // cadence 4, ticks 1 to 3 would return here and the fourth would scan.
    if (!m_activeCover) m_activeCoverValidationTick = 0;
    else if (++m_activeCoverValidationTick % validationCadence != 0) return;
    // One scan or install at a time; the next tick tries again.
    if (m_scanInFlight || !m_coverInstallTask.isEmpty() || !m_notificationCenterPID) return;
    // A covered banner is checked against its own arm alone, and the other arms wait until the
    // cover is gone.
    std::vector<ArmedNativeNotification> candidates = m_activeCover ? std::vector { m_activeCover->arm } : m_armed;
    if (candidates.empty()) return;
    m_scanInFlight = true;
    m_scanTask = scanAndHandle(m_generation, *m_notificationCenterPID, std::move(candidates));
}

Task<NativeBannerScanResult> NativeNotificationBannerSuppressor::runScan(std::int32_t pid,
                                                                        std::vector<ArmedNativeNotification> arms) {
    auto& s = services();
    std::optional<std::vector<platform::WindowInfo>> windows =
        m_env.windowList ? m_env.windowList() : std::optional(s.panels->windowList());
    // The job owns its window list and arms, so m_armed may change freely while it runs elsewhere.
    auto scanning = tarnwick::detail::WorkAwaiter<BannerScanJob>(
        m_env.dispatchScan, BannerScanJob { s.accessibility.get(), std::move(windows), pid, std::move(arms) });
    NativeBannerScanResult result = co_await scanning;
    co_return result;
}

Task<> NativeNotificationBannerSuppressor::scanAndHandle(std::uint64_t g, std::int32_t pid,
                                                         std::vector<ArmedNativeNotification> candidates) {
    const std::weak_ptr<int> alive = m_alive;
    auto scan = runScan(pid, candidates);
    const NativeBannerScanResult result = co_await scan;
    // An outdated scan must not even reset m_scanInFlight: cancelInFlightWork has done so, and a
    // newer scan may have set it again.
    if (alive.expired() || g != m_generation) co_return;
    handleScanResult(result, pid, candidates);
}

NativeBannerScanResult NativeNotificationBannerSuppressor::performBannerScan(
    const NativeNotificationBannerAXEnvironment& env, std::int32_t pid, const std::vector<ArmedNativeNotification>& arms) {
    if (env.isCancelled()) return { Retry::cancelled };
    // One deadline spans the snapshot and the second read below, not each of them.
    const Date deadline = env.now().addingTimeInterval(scanDeadline);
    const auto snapshot = BannerDriver::snapshot(env, pid, deadline);
    if (const auto* failure = std::get_if<NativeNotificationAXSnapshotFailure>(&snapshot)) return { *failure };
    const auto& taken = std::get<BannerDriver::Snapshot>(snapshot);
    const auto evaluation = BannerDriver::evaluate(env, taken, arms);
    if (const auto reason = evaluation.retry()) return { *reason };
    const auto* matched = evaluation.matched();
    if (env.isCancelled()) return { Retry::cancelled };
    // The banner may have changed since the snapshot, so the matched element is read again. Frame,
    // texts and the protected-surface test must all hold for this second reading.
    const auto second = BannerDriver::revalidate(env, matched->banner.element, pid, deadline);
    const auto& arm = matched->arm;
    const bool confirmed = second && BannerDriver::framesMatch(second->frame, matched->banner.frame)
        && !BannerDriver::isProtectedSurface(second->content.allTexts())
        && second->content.matches(arm.appName, arm.title, arm.body, arm.isFromIPhone);
    const Date at = env.now();
    // Judged before `confirmed`, since a second read that ran out of time would otherwise pass for
    // a changed banner.
    if (at >= deadline) return { scanDeadlineFailure() };
    if (!confirmed) return { Retry::bannerChanged };
    // Hands on the frame from the second read, the more recent of the two.
    if (arm.expiresAt > at) return { VisibleNativeBannerMatch { arm.token, second->frame } };
    return { Retry::armExpired };
}

void NativeNotificationBannerSuppressor::handleScanResult(const NativeBannerScanResult& result, std::int32_t pid,
                                                          const std::vector<ArmedNativeNotification>& candidates) {
    // Reset before the result is handled, because the handlers can reach scanTick again, which
    // refuses to scan while the flag is set.
    m_scanTask = {};
    m_scanInFlight = false;
    if (const auto* match = result.matched()) {
        handleMatch(*match, pid);
    } else if (const auto* reason = result.retry()) {
        recordRetry(*reason, candidates, std::nullopt);
        if (m_activeCover) {
            switch (coverReactionTo(*reason)) {
            case CoverRetryReaction::kept: break;
            case CoverRetryReaction::removedAtOnce: removeCoverNow(); break;
            case CoverRetryReaction::streakKeepingArm:
            case CoverRetryReaction::streakDroppingArm:
                // handleMatch sets the streak back to 0 on a good validation. Were the limit 3,
                // two failures would leave the cover up and the third would drop it.
                if (++m_activeFailureStreak < failedValidationsToDrop) break;
                // Has to come before removeCoverNow, which clears the m_activeCover that the arm
                // is taken from.
                if (coverReactionTo(*reason) == CoverRetryReaction::streakKeepingArm) putCoverArmBack();
                removeCoverNow();
                break;
            }
        }
    } else if (const auto* failure = result.snapshotUnavailable()) {
        recordRetry(Retry::snapshotUnavailable, candidates, *failure);
    }
    updateStatus();
}

void NativeNotificationBannerSuppressor::putCoverArmBack() {
    // The arm carries its first coverDeadline, so a second cover ends when the first would have
    // and covering is not prolonged. Past that time nothing is put back.
    if (!m_activeCover || !(m_activeCover->hardExpiresAt > now())) return;
    const std::string& token = m_activeCover->arm.token;
    if (std::none_of(m_armed.begin(), m_armed.end(), [&](const ArmedNativeNotification& a) { return a.token == token; }))
        m_armed.push_back(m_activeCover->arm);
}

void NativeNotificationBannerSuppressor::removeCoverNow() {
    if (m_activeCover && m_occluder) m_occluder->removeCover(m_activeCover->coverID);
    m_activeCover.reset();
    m_activeFailureStreak = 0;
}

std::optional<ArmedNativeNotification> NativeNotificationBannerSuppressor::armWithToken(const std::string& token) const {
    // Returned as a copy, which stays valid when the arm is erased from m_armed.
    for (const auto& a : m_armed)
        if (a.token == token) return a;
    return std::nullopt;
}

void NativeNotificationBannerSuppressor::recordRetry(NativeBannerScanRetryReason reason,
                                                     std::optional<std::vector<ArmedNativeNotification>> arms,
                                                     const std::optional<NativeNotificationAXSnapshotFailure>& failure) {
    if (const auto recorded = failureRecordedFor(reason)) {
        std::vector<std::string> tokens;
        // No list at all means every current arm; an empty list means none, for a result that no
        // longer belongs to an arm.
        for (const auto& a : arms ? *arms : m_armed) tokens.push_back(a.token);
        m_attemptTracker.recordFailure(*recorded, tokens);
        // While a cover is up, a failed validation is not shown as a failed attempt.
        if (!m_activeCover) {
            diagnostics.lastAttemptFailure = *recorded;
            updateStatus();
        }
    }
    // Reason, stage and error code together form the key, ending for example in "deadline:none".
    // Each distinct cause is logged once until a new arm, a new cover or a stop clears the set.
    std::string key(rawValue(reason));
    if (failure) {
        key += std::string(NativeNotificationAXSnapshotFailure::rawValue(failure->stage)) + ":"
            + (failure->axError ? std::to_string(*failure->axError) : std::string("none"));
    }
    if (!m_loggedRetryReasons.insert(key).second) return;
    const std::string raw(rawValue(reason));
    if (failure)
        suppressorLog().notice("[Tarnwick] Native banner cover retry: {} ({})", publicValue(raw),
                               publicValue(failure->logDescription()));
    else suppressorLog().notice("[Tarnwick] Native banner cover retry: {}", publicValue(raw));
}

void NativeNotificationBannerSuppressor::handleMatch(const VisibleNativeBannerMatch& match, std::int32_t pid) {
    // The match must come from the process now being watched, and hiding must still be wanted.
    if (!shouldScan() || m_notificationCenterPID != pid) return;
    const Date at = now();
    if (!m_activeCover) {
        const auto arm = armWithToken(match.token);
        // During the pause after a failed capture the match is passed over without a record, and a
        // later scan finds it again.
        if (at >= m_coverRetryNotBefore && arm && arm->expiresAt > at) beginCoverInstall(*arm, match, pid);
        else if (!arm) recordRetry(Retry::armExpired, std::vector<ArmedNativeNotification> {}, std::nullopt);
        return;
    }
    // The same arm, process and place: the cover has passed its check.
    if (match.token == m_activeCover->arm.token && pid == m_activeCover->notificationCenterPID
        && BannerDriver::framesMatch(match.frame, m_activeCover->frame)) {
        m_activeFailureStreak = 0;
        return;
    }
    // The banner moved or changed, so its cover is dropped and the search starts over, which
    // places the next cover at the new frame.
    putCoverArmBack();
    removeCoverNow();
    refreshScanning();
}

void NativeNotificationBannerSuppressor::beginCoverInstall(const ArmedNativeNotification& arm,
                                                           const VisibleNativeBannerMatch& match, std::int32_t pid) {
    // With too little time left for a capture and another scan, the arm is ended now instead of
    // starting an install that would run out.
    if (arm.expiresAt > now().addingTimeInterval(leastTimeToCover)) {
        // Set before the install starts, since installCover compares it with its own arm when it
        // finishes.
        m_installingStateID = arm.stateID;
        m_coverInstallTask = installCover(arm, match, pid, m_generation);
        return;
    }
    recordRetry(Retry::armExpired, std::vector { arm }, std::nullopt);
    std::erase_if(m_armed, [&](const ArmedNativeNotification& a) { return a.token == arm.token; });
    finishAttempts({ arm }, Failure::timedOut);
    refreshScanning();
}

Task<> NativeNotificationBannerSuppressor::installCover(ArmedNativeNotification arm, VisibleNativeBannerMatch match,
                                                        std::int32_t pid, std::uint64_t g) {
    const std::weak_ptr<int> alive = m_alive;
    // An arm that was covered before keeps its old deadline; a fresh one gets the full lifetime
    // from now.
    const Date hardExpiresAt = arm.coverDeadline.value_or(now().addingTimeInterval(coverLifetime));
    // Shared with the final check, which sets it after recording why the banner was turned down.
    // Such a refusal is then not recorded again as a failed capture and causes no pause.
    const auto rejected = std::make_shared<bool>(false);
    std::function<Task<bool>()> finalCheck = [this, arm, match, pid, g, hardExpiresAt, rejected] {
        return confirmBannerBeforeCover(arm, match, pid, g, hardExpiresAt, rejected);
    };
    auto covering = occluder().cover(pid, std::move(finalCheck), match.frame, hardExpiresAt.timeIntervalSince(now()),
                                     coverMargin);
    const std::optional<NativeNotificationBannerOccluder::CoverID> coverID = co_await covering;
    // Gone: the occluder went with it, and its covers with it.
    if (alive.expired()) co_return;
    // After a cancellation the install slot may already belong to a newer install, so it is
    // emptied only if it is still this one's.
    if (g == m_generation && m_installingStateID == arm.stateID) {
        m_coverInstallTask = {};
        m_installingStateID.reset();
    }
    // Everything is asked again, because arms, permissions and the process can change while the
    // capture and the scan run.
    if (g == m_generation && shouldScan() && m_notificationCenterPID == pid && armWithToken(arm.token)) {
        if (coverID) {
            // The arm leaves the waiting list and lives on in m_activeCover, now bounded by the
            // cover's deadline instead of its own shorter or longer search time.
            std::erase_if(m_armed, [&](const ArmedNativeNotification& a) { return a.token == arm.token; });
            ArmedNativeNotification covered = arm;
            covered.expiresAt = hardExpiresAt;
            covered.coverDeadline = hardExpiresAt;
            m_activeCover = ActiveCover { covered, pid, match.frame, *coverID, hardExpiresAt };
            m_activeFailureStreak = 0;
            m_loggedRetryReasons.clear();
            diagnostics = {};
            suppressorLog().notice("[Tarnwick] Native banner cover installed after final validation");
            if (const auto observation = m_attemptTracker.recordCovered(arm.token))
                if (onAttemptEvent) onAttemptEvent(observation->stateID, observation->event);
            scanTick();
        } else if (!*rejected) {
            // Reached when no cover came about and the check did not object. The pause keeps each
            // following tick from starting another capture.
            m_coverRetryNotBefore = now().addingTimeInterval(pauseAfterNoCover);
            recordRetry(Retry::coverUnavailable, std::vector { arm }, std::nullopt);
        }
    } else if (coverID && m_occluder) {
        // The cover went up for a request that no longer holds, so it is removed now and not left
        // to its timer.
        m_occluder->removeCover(*coverID);
    }
    updateStatus();
}

Task<bool> NativeNotificationBannerSuppressor::confirmBannerBeforeCover(ArmedNativeNotification arm,
                                                                        VisibleNativeBannerMatch match, std::int32_t pid,
                                                                        std::uint64_t g, Date hardExpiresAt,
                                                                        std::shared_ptr<bool> rejected) {
    const std::weak_ptr<int> alive = m_alive;
    // A complete scan for this arm alone, run by the occluder once the picture is taken.
    auto scan = runScan(pid, std::vector { arm });
    const NativeBannerScanResult result = co_await scan;
    // This return and the next leave `rejected` unset: the request itself is void, which says
    // nothing about the banner.
    if (alive.expired() || currentTaskIsCancelled()) co_return false;
    const Date at = now();
    if (g != m_generation || !shouldScan() || m_notificationCenterPID != pid || arm.expiresAt <= at
        || hardExpiresAt <= at)
        co_return false;
    const std::vector<ArmedNativeNotification> only { arm };
    if (const auto* m = result.matched()) {
        // The picture was taken for match.frame, so a banner that has moved since would not lie
        // under the cover.
        if (m->token == arm.token && BannerDriver::framesMatch(m->frame, match.frame)) co_return true;
        recordRetry(Retry::bannerChanged, only, std::nullopt);
    } else if (const auto* reason = result.retry()) {
        recordRetry(*reason, only, std::nullopt);
    } else if (const auto* failure = result.snapshotUnavailable()) {
        recordRetry(Retry::snapshotUnavailable, only, *failure);
    }
    *rejected = true;
    co_return false;
}

}
