#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/BootClockTimer.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Platform/UserNotifications.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerStatus.hpp"
#include "Tarnwick/Communication/NotificationCaptureValues.hpp"

namespace tarnwick {

enum class MacNotificationTestKind { capture, bannerHiding };

// This application's notification settings, as the self-test reads them.
struct MacNotificationAuthorization {
    enum class Permission { notDetermined, denied, authorized };
    Permission permission { Permission::notDetermined };
    bool alertsEnabled { false };
    bool ordinaryBanners { false };
    bool operator==(const MacNotificationAuthorization&) const = default;
};

// The running test.
struct MacNotificationTestAttempt {
    std::string identifier;
    std::string bundleIdentifier;
    MacNotificationTestKind kind { MacNotificationTestKind::capture };
    Date expiresAt;
    std::optional<std::string> capturedStateID;
    bool reachedIsland { false };
    bool bannerCovered { false };
};

// How far the test got. `reason` holds for `historyOnly`, `text` for the three cases with a sentence.
struct MacNotificationTestStatus {
    enum class Kind { historyOnly, needsAccess, notCaptured, failed, idle, preparing, sent, captured, reachedIsland, hidden };
    Kind kind { Kind::idle };
    NotificationHistoryOnlyReason reason { NotificationHistoryOnlyReason::startupHistory };
    std::string text;

    static MacNotificationTestStatus historyOnly(NotificationHistoryOnlyReason r) { return { Kind::historyOnly, r, {} }; }
    static MacNotificationTestStatus needsAccess(std::string t) { return { Kind::needsAccess, {}, std::move(t) }; }
    static MacNotificationTestStatus notCaptured(std::string t) { return { Kind::notCaptured, {}, std::move(t) }; }
    static MacNotificationTestStatus failed(std::string t) { return { Kind::failed, {}, std::move(t) }; }
    static MacNotificationTestStatus of(Kind k) { return { k, {}, {} }; }

    std::string title() const;
    std::string detail() const;
    bool operator==(const MacNotificationTestStatus& other) const;
};

// How the self-test reaches the system: schedules its notification and withdraws it.
class MacNotificationTestDriver {
public:
    virtual ~MacNotificationTestDriver() = default;
    // Nothing on success, else the failure's description.
    virtual Task<std::optional<std::string>> schedule(std::string identifier, std::string title, std::string body) = 0;
    virtual void remove(const std::string& identifier) = 0;
};

// Shows the test's notification even while this application is frontmost and hands everything else to the
// delegate that was there before. Called on any thread; what it holds is read and written under its lock.
class MacNotificationForegroundDelegate final : public platform::UserNotificationCenterDelegate {
public:
    void willPresent(const platform::NotificationRequest& request,
                     std::function<void(platform::NotificationPresentationOptions)> completion) override;
    void didReceive(const platform::NotificationResponse& response, std::function<void()> completion) override;
    void setTest(std::optional<std::string> identifier, std::shared_ptr<platform::UserNotificationCenterDelegate> previous);
    std::optional<std::string> identifier() const;

private:
    mutable std::mutex m_lock;
    std::optional<std::string> m_identifier;
    std::shared_ptr<platform::UserNotificationCenterDelegate> m_previous;
};

// The driver over the system's notification centre of this application.
class SystemMacNotificationTestDriver final : public MacNotificationTestDriver {
public:
    // Empty: the installed services' centre.
    explicit SystemMacNotificationTestDriver(std::function<platform::UserNotifications&()> center = {});
    Task<std::optional<std::string>> schedule(std::string identifier, std::string title, std::string body) override;
    void remove(const std::string& identifier) override;
    const std::shared_ptr<MacNotificationForegroundDelegate>& foregroundDelegate() const { return m_foregroundDelegate; }

private:
    std::function<platform::UserNotifications&()> m_center;
    std::optional<std::string> m_currentIdentifier;
    // Held, not watched: the centre lets go of a delegate it no longer has, and this one is to come back.
    std::shared_ptr<platform::UserNotificationCenterDelegate> m_previousDelegate;
    std::shared_ptr<MacNotificationForegroundDelegate> m_foregroundDelegate { std::make_shared<MacNotificationForegroundDelegate>() };
};

// Posts a real notification of this application and follows it through capture, the island and, for the
// banner test, the banner cover; says in sentences how far it got. Main thread; one test at a time.
class MacNotificationTestService : public ObservableObject {
public:
    static constexpr const char* identifierPrefix = "tarnwick.notification-test.";

    struct Configuration {
        std::shared_ptr<MacNotificationTestDriver> driver;
        std::string ownBundleIdentifier;
        double timeout { 30 };
        std::function<NativeNotificationBannerStatus()> bannerStatus;
        // Where the settings and the permission come from; empty: the installed services' centre.
        std::function<platform::UserNotifications&()> center;
    };

    // Built on first use over the system driver and the shared banner suppressor, whose attempt listener it
    // becomes.
    static MacNotificationTestService& shared();
    explicit MacNotificationTestService(Configuration configuration);
    ~MacNotificationTestService() override;
    MacNotificationTestService(const MacNotificationTestService&) = delete;
    MacNotificationTestService& operator=(const MacNotificationTestService&) = delete;

    Published<MacNotificationTestStatus> status { this, MacNotificationTestStatus::of(MacNotificationTestStatus::Kind::idle) };
    Published<bool> isRunning { this, false };
    Published<std::optional<MacNotificationTestKind>> lastKind { this, std::nullopt };
    Published<std::optional<MacNotificationAuthorization>> authorization { this, std::nullopt };
    Published<std::optional<std::string>> authorizationRequestError { this, std::nullopt };
    Published<bool> isRequestingAuthorization { this, false };

    const std::optional<MacNotificationTestAttempt>& attempt() const { return m_attempt; }
    const NotificationSourceReadiness& sourceState() const { return m_sourceState; }
    const std::string& ownBundleIdentifier() const { return m_config.ownBundleIdentifier; }

    // Starts a test unless one runs; the task ends when the test has been scheduled or has ended.
    Task<> run(MacNotificationTestKind kind);
    Task<MacNotificationAuthorization> refreshAuthorization();
    // This application's settings as the centre holds them now.
    Task<MacNotificationAuthorization> currentAuthorization();

    void updateSourceState(const NotificationSourceReadiness& readiness);
    void recordCapture(const AppNotificationState& notification, const NotificationCaptureOutcome& outcome);
    std::optional<std::string> liveTestIdentifier(std::string_view bundleIdentifier, std::string_view title,
                                                  std::string_view body) const;
    // The island shows this notification.
    void observeCapture(const AppNotificationState& notification);
    void handleBannerAttemptEvent(const std::string& stateID, const NativeNotificationBannerAttemptEvent& event);
    void handleTimeout(const std::string& identifier);

    // The test notification's title and body for an identifier.
    static std::pair<std::string, std::string> testTexts(const std::string& identifier, MacNotificationTestKind kind);
    static std::string collapsingWhitespace(std::string_view text);

    // For the island's tests: how often a shown notification was reported, and the last one's identifier.
    int observedCaptureCount() const { return m_observed; }
    const std::string& lastObservedCapture() const { return m_lastObserved; }

private:
    struct AuthorizationRequestOutcome {
        MacNotificationAuthorization authorization;
        std::optional<std::string> error;
    };
    Task<> proceed(std::string identifier, MacNotificationTestKind kind);
    Task<AuthorizationRequestOutcome> requestAuthorization();
    Task<AuthorizationRequestOutcome> performAuthorizationRequest();
    bool isCurrent(const std::string& identifier) const { return m_attempt && m_attempt->identifier == identifier; }
    void endTest(MacNotificationTestStatus next);
    platform::UserNotifications& center() const { return m_config.center(); }

    Configuration m_config;
    NotificationSourceReadiness m_sourceState { NotificationSourceReadiness::disabled() };
    std::optional<MacNotificationTestAttempt> m_attempt;
    BootClockTimer m_timeout;
    std::optional<Task<AuthorizationRequestOutcome>> m_authorizationTask;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
    int m_observed { 0 };
    std::string m_lastObserved;
};

}
