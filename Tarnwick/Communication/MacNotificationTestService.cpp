#include "Tarnwick/Communication/MacNotificationTestService.hpp"

#include <cmath>

#include "Foundation/CompletionAwaiter.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationDatabaseReader.hpp"

namespace tarnwick {

namespace {

using TestKind = MacNotificationTestStatus::Kind;
using Permission = MacNotificationAuthorization::Permission;

platform::UserNotifications& installedUserNotifications() { return *platform::services().userNotifications; }

bool sameBundle(std::string_view a, std::string_view b) { return text::lowercased(a) == text::lowercased(b); }

MacNotificationAuthorization authorizationFrom(const platform::NotificationSettings& settings) {
    using S = platform::NotificationAuthorizationStatus;
    MacNotificationAuthorization a;
    a.permission = settings.authorizationStatus == S::notDetermined ? Permission::notDetermined
        : settings.authorizationStatus == S::denied                 ? Permission::denied
                                                                    : Permission::authorized;
    a.alertsEnabled = settings.alertsEnabled;
    a.ordinaryBanners = settings.alertStyle == platform::NotificationAlertStyle::banner;
    return a;
}

}

// MARK: Status

std::string MacNotificationTestStatus::title() const {
    switch (kind) {
    case TestKind::historyOnly: return "History only";
    case TestKind::needsAccess: return "Access needed";
    case TestKind::notCaptured: return "Not captured";
    case TestKind::failed: return "Test incomplete";
    case TestKind::idle: return "";
    case TestKind::preparing: return "Preparing\u2026";
    case TestKind::sent: return "Sent\u2026";
    case TestKind::captured: return "Captured";
    case TestKind::reachedIsland: return "Reached Island";
    case TestKind::hidden: return "Hidden";
    }
    return "";
}

std::string MacNotificationTestStatus::detail() const {
    switch (kind) {
    case TestKind::historyOnly:
        switch (reason) {
        case NotificationHistoryOnlyReason::startupHistory:
            return "The test was found during startup history; live capture was not verified.";
        case NotificationHistoryOnlyReason::macOSSuppressed:
            return "The test reached the notification server, but the desktop did not mark it for a banner. Check "
                   "do-not-disturb and tarnwick\u2019s notification settings, then retry. The Island kept this test in "
                   "history.";
        case NotificationHistoryOnlyReason::afterSleep:
            return "The notification reader captured this test as a wake backlog item, so it stayed in history.";
        case NotificationHistoryOnlyReason::tooOld:
            return "The notification reader captured this test too late for a banner, so it stayed in history.";
        case NotificationHistoryOnlyReason::revision: return "The test was read as an existing notification revision.";
        }
        return "";
    case TestKind::needsAccess:
    case TestKind::notCaptured:
    case TestKind::failed: return text;
    case TestKind::idle: return "Sends a real desktop notification through the notification reader.";
    case TestKind::preparing: return "Checking the notification reader and notification permission\u2026";
    case TestKind::sent: return "Test submitted to the desktop; waiting for the notification reader to capture it.";
    case TestKind::captured: return "The notification reader captured this test; waiting for it to reach the Island.";
    case TestKind::reachedIsland: return "The notification reader captured this test and sent it to the Island.";
    case TestKind::hidden: return "This test reached the Island and its matching native banner was covered.";
    }
    return "";
}

bool MacNotificationTestStatus::operator==(const MacNotificationTestStatus& other) const {
    if (kind != other.kind) return false;
    if (kind == TestKind::historyOnly) return reason == other.reason;
    if (kind == TestKind::needsAccess || kind == TestKind::notCaptured || kind == TestKind::failed) return text == other.text;
    return true;
}

// MARK: Foreground delegate

void MacNotificationForegroundDelegate::willPresent(const platform::NotificationRequest& request,
                                                    std::function<void(platform::NotificationPresentationOptions)> completion) {
    std::optional<std::string> identifier;
    std::shared_ptr<platform::UserNotificationCenterDelegate> previous;
    {
        std::lock_guard lock(m_lock);
        identifier = m_identifier;
        previous = m_previous;
    }
    if (identifier && *identifier == request.identifier) completion({ .banner = true, .list = true });
    else if (previous) previous->willPresent(request, std::move(completion));
    else completion({});
}

void MacNotificationForegroundDelegate::didReceive(const platform::NotificationResponse& response,
                                                   std::function<void()> completion) {
    std::shared_ptr<platform::UserNotificationCenterDelegate> previous;
    {
        std::lock_guard lock(m_lock);
        previous = m_previous;
    }
    if (previous) previous->didReceive(response, std::move(completion));
    else completion();
}

void MacNotificationForegroundDelegate::setTest(std::optional<std::string> identifier,
                                                std::shared_ptr<platform::UserNotificationCenterDelegate> previous) {
    std::lock_guard lock(m_lock);
    m_identifier = std::move(identifier);
    m_previous = std::move(previous);
}

std::optional<std::string> MacNotificationForegroundDelegate::identifier() const {
    std::lock_guard lock(m_lock);
    return m_identifier;
}

// MARK: System driver

SystemMacNotificationTestDriver::SystemMacNotificationTestDriver(std::function<platform::UserNotifications&()> center)
    : m_center(center ? std::move(center) : std::function<platform::UserNotifications&()>(installedUserNotifications)) {}

Task<std::optional<std::string>> SystemMacNotificationTestDriver::schedule(std::string identifier, std::string title,
                                                                          std::string body) {
    m_currentIdentifier = identifier;
    platform::UserNotifications& center = m_center();
    const auto current = center.delegate();
    if (current != m_foregroundDelegate) {
        m_previousDelegate = current;
        m_foregroundDelegate->setTest(identifier, current);
        center.setDelegate(m_foregroundDelegate);
    }
    const platform::NotificationRequest request { identifier, std::move(title), std::move(body) };
    CompletionAwaiter<std::optional<std::string>> adding(
        [&center, request](std::function<void(std::optional<std::string>)> done) { center.add(request, std::move(done)); });
    std::optional<std::string> error = co_await adding;
    co_return error;
}

void SystemMacNotificationTestDriver::remove(const std::string& identifier) {
    if (m_currentIdentifier != identifier) return;
    platform::UserNotifications& center = m_center();
    center.removePendingRequests({ identifier });
    if (center.delegate() == m_foregroundDelegate) center.setDelegate(m_previousDelegate);
    m_foregroundDelegate->setTest(std::nullopt, nullptr);
    m_currentIdentifier.reset();
    m_previousDelegate.reset();
}

// MARK: Service

MacNotificationTestService& MacNotificationTestService::shared() {
    static auto* service = [] {
        const auto self = platform::Services::isInstalled() && platform::services().workspace
            ? platform::services().workspace->currentApplication()
            : nullptr;
        auto* made = new MacNotificationTestService(Configuration {
            .driver = std::make_shared<SystemMacNotificationTestDriver>(),
            .ownBundleIdentifier = self ? self->bundleIdentifier().value_or("") : "",
            .timeout = 30,
            .bannerStatus = [] { return NativeNotificationBannerSuppressor::shared().status.get(); },
        });
        NativeNotificationBannerSuppressor::shared().onAttemptEvent =
            [alive = std::weak_ptr<int>(made->m_alive), made](const std::string& stateID,
                                                                const NativeNotificationBannerAttemptEvent& event) {
                if (!alive.expired()) made->handleBannerAttemptEvent(stateID, event);
            };
        return made;
    }();
    return *service;
}

MacNotificationTestService::MacNotificationTestService(Configuration configuration) : m_config(std::move(configuration)) {
    if (!m_config.center) m_config.center = installedUserNotifications;
    if (!m_config.driver) m_config.driver = std::make_shared<SystemMacNotificationTestDriver>(m_config.center);
    if (!m_config.bannerStatus) m_config.bannerStatus = [] { return NativeNotificationBannerStatus::off(); };
}

MacNotificationTestService::~MacNotificationTestService() { m_timeout.cancel(); }

std::string MacNotificationTestService::collapsingWhitespace(std::string_view input) {
    return collapseWhitespace(input);
}

std::pair<std::string, std::string> MacNotificationTestService::testTexts(const std::string& identifier,
                                                                          MacNotificationTestKind kind) {
    const std::string suffix = identifier.size() >= 12 ? identifier.substr(identifier.size() - 12) : identifier;
    const char* what = kind == MacNotificationTestKind::bannerHiding ? "Native banner hiding" : "Desktop notification";
    return { "Test " + suffix + " \u2014 " + what, "Test " + suffix + " \u2014 Sent by the desktop." };
}

Task<> MacNotificationTestService::run(MacNotificationTestKind kind) {
    if (isRunning.get()) return {};
    lastKind = kind;
    if (!m_sourceState.isReady()) {
        status = MacNotificationTestStatus::needsAccess(
            m_sourceState.kind == NotificationSourceReadiness::Kind::needsFullDiskAccess
                ? "Allow access to the notification database and wait for the notification reader to be ready before "
                  "sending a test."
                : "Enable App notifications and wait for the notification reader to be ready before sending a test.");
        return {};
    }
    if (kind == MacNotificationTestKind::bannerHiding) {
        const auto banner = m_config.bannerStatus();
        if (banner.kind == NativeNotificationBannerStatus::Kind::unavailable) {
            status = MacNotificationTestStatus::needsAccess(std::string(message(banner.reason)));
            return {};
        }
        if (banner.kind == NativeNotificationBannerStatus::Kind::off) {
            status = MacNotificationTestStatus::failed("Turn on native banner hiding before testing it.");
            return {};
        }
    }
    isRunning = true;
    status = MacNotificationTestStatus::of(TestKind::preparing);
    const std::string identifier = std::string(identifierPrefix) + Uuid::random().uuidString();
    m_attempt = MacNotificationTestAttempt { .identifier = identifier,
                                             .bundleIdentifier = m_config.ownBundleIdentifier,
                                             .kind = kind,
                                             .expiresAt = Date::now().addingTimeInterval(m_config.timeout) };
    return proceed(identifier, kind);
}

Task<> MacNotificationTestService::proceed(std::string identifier, MacNotificationTestKind kind) {
    const std::weak_ptr<int> alive = m_alive;
    auto reading = currentAuthorization();
    MacNotificationAuthorization current = co_await reading;
    if (alive.expired() || !isCurrent(identifier)) co_return;
    authorization = current;
    if (current.permission == Permission::notDetermined) {
        auto requesting = requestAuthorization();
        const AuthorizationRequestOutcome outcome = co_await requesting;
        if (alive.expired() || !isCurrent(identifier)) co_return;
        if (outcome.error) {
            endTest(MacNotificationTestStatus::failed(*outcome.error));
            co_return;
        }
        current = outcome.authorization;
    }
    if (current.permission != Permission::authorized) {
        endTest(MacNotificationTestStatus::needsAccess(
            "Notifications for tarnwick are disabled in the desktop\u2019s notification settings."));
        co_return;
    }
    if (kind == MacNotificationTestKind::bannerHiding && !(current.alertsEnabled && current.ordinaryBanners)) {
        endTest(MacNotificationTestStatus::needsAccess(
            "Set tarnwick notifications to Banners in the desktop\u2019s notification settings. List-only and "
            "alert-style notifications cannot verify ordinary banner hiding."));
        co_return;
    }
    m_attempt = MacNotificationTestAttempt { .identifier = identifier,
                                             .bundleIdentifier = m_config.ownBundleIdentifier,
                                             .kind = kind,
                                             .expiresAt = Date::now().addingTimeInterval(m_config.timeout) };
    std::pair<std::string, std::string> texts = testTexts(identifier, kind);
    auto scheduling = m_config.driver->schedule(identifier, std::move(texts.first), std::move(texts.second));
    const std::optional<std::string> error = co_await scheduling;
    if (alive.expired() || !isCurrent(identifier)) co_return;
    if (error) {
        endTest(MacNotificationTestStatus::failed("The desktop could not schedule this test: " + *error));
        co_return;
    }
    if (!m_attempt->capturedStateID) status = MacNotificationTestStatus::of(TestKind::sent);
    m_timeout.start(m_config.timeout, [this, alive, identifier] {
        if (!alive.expired()) handleTimeout(identifier);
    });
}

Task<MacNotificationAuthorization> MacNotificationTestService::currentAuthorization() {
    platform::UserNotifications& c = center();
    CompletionAwaiter<platform::NotificationSettings> reading(
        [&c](std::function<void(platform::NotificationSettings)> done) { c.notificationSettings(std::move(done)); });
    const platform::NotificationSettings settings = co_await reading;
    co_return authorizationFrom(settings);
}

Task<MacNotificationAuthorization> MacNotificationTestService::refreshAuthorization() {
    const std::weak_ptr<int> alive = m_alive;
    auto reading = currentAuthorization();
    const MacNotificationAuthorization current = co_await reading;
    if (alive.expired()) co_return current;
    authorization = current;
    if (current.permission != Permission::notDetermined) {
        authorizationRequestError = std::nullopt;
        co_return current;
    }
    auto requesting = requestAuthorization();
    const AuthorizationRequestOutcome outcome = co_await requesting;
    co_return outcome.authorization;
}

Task<MacNotificationTestService::AuthorizationRequestOutcome> MacNotificationTestService::requestAuthorization() {
    if (!m_authorizationTask) {
        isRequestingAuthorization = true;
        authorizationRequestError = std::nullopt;
        m_authorizationTask = performAuthorizationRequest();
    }
    // One prompt serves every caller.
    const Task<AuthorizationRequestOutcome> shared = *m_authorizationTask;
    const AuthorizationRequestOutcome outcome = co_await shared;
    co_return outcome;
}

Task<MacNotificationTestService::AuthorizationRequestOutcome> MacNotificationTestService::performAuthorizationRequest() {
    const std::weak_ptr<int> alive = m_alive;
    platform::UserNotifications& c = center();
    using Answer = std::pair<bool, std::optional<std::string>>;
    CompletionAwaiter<Answer> asking([&c](std::function<void(Answer)> done) {
        c.requestAuthorization([done = std::move(done)](bool granted, std::optional<std::string> error) {
            done({ granted, std::move(error) });
        });
    });
    const Answer answer = co_await asking;
    std::optional<std::string> error;
    if (answer.second) error = "Couldn\u2019t request notification permission: " + *answer.second;
    auto reading = currentAuthorization();
    const MacNotificationAuthorization current = co_await reading;
    if (!alive.expired()) {
        authorization = current;
        authorizationRequestError = error;
        isRequestingAuthorization = false;
        m_authorizationTask.reset();
    }
    co_return AuthorizationRequestOutcome { current, error };
}

void MacNotificationTestService::updateSourceState(const NotificationSourceReadiness& readiness) {
    m_sourceState = readiness;
    if (isRunning.get() && !readiness.isReady())
        endTest(MacNotificationTestStatus::failed("The notification reader stopped being ready during this test. Try "
                                                  "again after desktop notifications are ready."));
}

void MacNotificationTestService::recordCapture(const AppNotificationState& notification,
                                               const NotificationCaptureOutcome& outcome) {
    if (notification.isPreview || notification.origin) return;
    if (!m_attempt || !(Date::now() < m_attempt->expiresAt) || notification.identifier != m_attempt->identifier
        || !sameBundle(notification.bundleIdentifier, m_attempt->bundleIdentifier))
        return;
    m_attempt->capturedStateID = notification.id();
    switch (outcome.kind) {
    case NotificationCaptureOutcome::Kind::revision:
        endTest(MacNotificationTestStatus::failed("The native reader found a revision rather than a new test delivery."));
        break;
    case NotificationCaptureOutcome::Kind::bannerEligible: status = MacNotificationTestStatus::of(TestKind::captured); break;
    case NotificationCaptureOutcome::Kind::historyOnly: endTest(MacNotificationTestStatus::historyOnly(outcome.reason)); break;
    }
}

std::optional<std::string> MacNotificationTestService::liveTestIdentifier(std::string_view bundleIdentifier,
                                                                          std::string_view title,
                                                                          std::string_view body) const {
    if (!m_attempt || !(Date::now() < m_attempt->expiresAt) || !sameBundle(bundleIdentifier, m_attempt->bundleIdentifier))
        return std::nullopt;
    const auto [expectedTitle, expectedBody] = testTexts(m_attempt->identifier, m_attempt->kind);
    if (collapsingWhitespace(title) != expectedTitle || collapsingWhitespace(body) != expectedBody) return std::nullopt;
    return m_attempt->identifier;
}

void MacNotificationTestService::observeCapture(const AppNotificationState& notification) {
    ++m_observed;
    m_lastObserved = notification.id();
    if (!m_attempt || !m_attempt->capturedStateID || notification.id() != *m_attempt->capturedStateID) return;
    if (!(Date::now() < m_attempt->expiresAt) || notification.identifier != m_attempt->identifier
        || !sameBundle(notification.bundleIdentifier, m_attempt->bundleIdentifier))
        return;
    m_attempt->reachedIsland = true;
    if (m_attempt->kind == MacNotificationTestKind::capture) endTest(MacNotificationTestStatus::of(TestKind::reachedIsland));
    else if (m_attempt->bannerCovered) endTest(MacNotificationTestStatus::of(TestKind::hidden));
    else status = MacNotificationTestStatus::of(TestKind::reachedIsland);
}

void MacNotificationTestService::handleBannerAttemptEvent(const std::string& stateID,
                                                          const NativeNotificationBannerAttemptEvent& event) {
    if (!m_attempt || m_attempt->kind != MacNotificationTestKind::bannerHiding || !m_attempt->capturedStateID
        || stateID != *m_attempt->capturedStateID || !(Date::now() < m_attempt->expiresAt))
        return;
    if (event.kind == NativeNotificationBannerAttemptEvent::Kind::failed) {
        endTest(MacNotificationTestStatus::failed("The test was captured, but its native banner was not hidden. "
                                                  + std::string(message(event.failure))));
        return;
    }
    m_attempt->bannerCovered = true;
    if (m_attempt->reachedIsland) endTest(MacNotificationTestStatus::of(TestKind::hidden));
}

void MacNotificationTestService::handleTimeout(const std::string& identifier) {
    if (!isCurrent(identifier)) return;
    const std::string seconds = std::to_string(static_cast<long long>(std::trunc(m_config.timeout)));
    if (!m_attempt->capturedStateID)
        endTest(MacNotificationTestStatus::notCaptured("The desktop accepted the test, but the notification reader did "
                                                       "not capture it within " + seconds
                                                       + " seconds. Scheduling alone does not verify capture."));
    else if (m_attempt->reachedIsland)
        endTest(MacNotificationTestStatus::failed(
            "The test reached the Island, but no cover was verified for its matching native banner."));
    else
        endTest(MacNotificationTestStatus::failed("The notification reader captured the test, but it did not reach the "
                                                  "Island within " + seconds + " seconds."));
}

void MacNotificationTestService::endTest(MacNotificationTestStatus next) {
    m_timeout.cancel();
    if (m_attempt) m_config.driver->remove(m_attempt->identifier);
    m_attempt.reset();
    isRunning = false;
    status = std::move(next);
}

}
