#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerAXDriver.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerOccluder.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerStatus.hpp"

namespace tarnwick {

class UserDefaults;

// How one scan of the notification process ended.
struct NativeBannerScanResult {
    std::variant<VisibleNativeBannerMatch, NativeBannerScanRetryReason, NativeNotificationAXSnapshotFailure> value;
    const VisibleNativeBannerMatch* matched() const { return std::get_if<VisibleNativeBannerMatch>(&value); }
    const NativeBannerScanRetryReason* retry() const { return std::get_if<NativeBannerScanRetryReason>(&value); }
    const NativeNotificationAXSnapshotFailure* snapshotUnavailable() const {
        return std::get_if<NativeNotificationAXSnapshotFailure>(&value);
    }
};

// Hides the system's own banner of the notification the island shows: finds exactly one visible banner
// whose texts match an armed notification, reads it twice, and has the occluder cover it. A banner it cannot
// identify safely stays visible. Main thread only; scans run on a background thread.
class NativeNotificationBannerSuppressor : public ObservableObject {
public:
    static constexpr const char* settingKey = "tarnwick.suppressNotificationBanners.v1";
    static constexpr const char* notificationCenterBundleIdentifier = "com.apple.notificationcenterui";
    static constexpr const char* screenRecordingPane =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
    static constexpr const char* accessibilityPane =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    static constexpr double armLifetime = 6;
    static constexpr double scanInterval = 0.1;
    static constexpr double scanTolerance = 0.02;
    static constexpr int validationCadence = 5;
    static constexpr double scanDeadline = 0.9;
    static constexpr double leastTimeToCover = 0.1;
    static constexpr double coverLifetime = 12;
    static constexpr double coverMargin = 10;
    static constexpr int failedValidationsToDrop = 2;
    static constexpr double pauseAfterNoCover = 0.75;

    // Where it reads and writes. Empty members take the installed services, the standard defaults, a
    // background thread for the scans and the panels' window list.
    struct Environment {
        std::function<platform::Services&()> services;
        std::function<UserDefaults&()> defaults;
        // Runs one scan elsewhere; tests may run it in place.
        std::function<void(std::function<void()>)> dispatchScan;
        std::function<std::optional<std::vector<platform::WindowInfo>>()> windowList;
    };

    static NativeNotificationBannerSuppressor& shared();
    explicit NativeNotificationBannerSuppressor(Environment environment = {});
    ~NativeNotificationBannerSuppressor() override;
    NativeNotificationBannerSuppressor(const NativeNotificationBannerSuppressor&) = delete;
    NativeNotificationBannerSuppressor& operator=(const NativeNotificationBannerSuppressor&) = delete;

    struct ActiveCover {
        ArmedNativeNotification arm;
        std::int32_t notificationCenterPID { 0 };
        Rect frame;
        NativeNotificationBannerOccluder::CoverID coverID;
        Date hardExpiresAt;
    };

    // The user's switch; assigning it stores the setting and re-evaluates.
    Published<bool> isEnabled { this, false };
    Published<bool> screenRecordingAuthorized { this, false };
    Published<bool> accessibilityAuthorized { this, false };
    Published<NativeNotificationBannerStatus> status { this, NativeNotificationBannerStatus::off() };
    Published<std::optional<NativeNotificationBannerFailure>> lastAttemptFailure { this, std::nullopt };
    NativeNotificationBannerDiagnosticState diagnostics;
    // The one listener of attempt outcomes: (state identifier, event).
    std::function<void(const std::string&, const NativeNotificationBannerAttemptEvent&)> onAttemptEvent;

    // Readiness inputs. The island window sets the last two directly and then calls refreshScanning.
    bool started { false };
    bool integrationReady { false };
    // False while the islands are taken off screen.
    bool islandVisible { true };
    bool popupPresentationAvailable { false };

    void start();
    void shutdown();
    void setIntegrationReady(bool ready);
    void setIslandVisible(bool visible);
    void setPopupPresentationAvailable(bool available);
    // The notification the island is presenting; previews and call banners are never covered.
    void arm(const AppNotificationState& notification);
    // The island no longer presents that notification; an installed cover stays until its own end.
    void disarm(const std::string& stateID);
    void requestScreenRecordingAccess();
    void requestAccessibilityAccess();
    void refreshPermissions();
    // Re-evaluates everything after an input changed.
    void refreshScanning();

    struct StopOptions {
        bool clearArmedNotifications { false };
        bool forgetNotificationCenter { false };
        bool operator==(const StopOptions&) const = default;
    };
    // Ends every cover, scan and the timer; what it clears besides is asked for.
    void stop(StopOptions options);
    void removeObservers();

    // One timer tick.
    void scanTick();

    // For the island's tests and diagnostics: how often a re-evaluation or an arm was asked for, and the
    // last state identifiers asked to arm and to disarm.
    int refreshCount() const { return m_refreshes; }
    int armRequestCount() const { return m_armRequests; }
    const std::string& lastArmRequest() const { return m_lastArmRequest; }
    int disarmRequestCount() const { return m_disarmRequests; }
    const std::string& lastDisarmRequest() const { return m_lastDisarmRequest; }

    const std::vector<ArmedNativeNotification>& armedNotifications() const { return m_armed; }
    const std::optional<ActiveCover>& activeCover() const { return m_activeCover; }
    std::optional<std::int32_t> notificationCenterPID() const { return m_notificationCenterPID; }
    bool hasScanTimer() const { return m_timer.isValid(); }
    bool isScanning() const { return m_scanInFlight; }
    bool isInstalling() const { return m_installingStateID.has_value(); }
    bool hasObservers() const { return !m_workspaceObservers.empty() || !m_applicationObservers.empty(); }
    int activeFailureStreak() const { return m_activeFailureStreak; }
    // The occluder, made on first use over the services in force.
    NativeNotificationBannerOccluder& occluder();

    // One scan of the notification process for these arms; runs on any thread and reads only its arguments.
    static NativeBannerScanResult performBannerScan(const NativeNotificationBannerAXEnvironment& env, std::int32_t pid,
                                                    const std::vector<ArmedNativeNotification>& arms);

private:
    platform::Services& services() const { return m_env.services(); }
    Date now() const { return Date::now(); }
    bool canSuppress() const;
    bool shouldScan() const;
    bool hasWork() const { return !m_armed.empty() || m_activeCover || !m_coverInstallTask.isEmpty(); }
    void updateStatus();
    void handleEnabledChange();
    void cancelInFlightWork();
    void finishAttempts(const std::vector<ArmedNativeNotification>& arms, NativeNotificationBannerFailure failure);
    void expireArms(Date at);
    void ensureScanning(const platform::RunningApplicationRef& application);
    void installObservers();
    void restartAfterDisplayChange();
    void removeCoverNow();
    void putCoverArmBack();
    void removeAllCovers();
    void recordRetry(NativeBannerScanRetryReason reason, std::optional<std::vector<ArmedNativeNotification>> arms,
                     const std::optional<NativeNotificationAXSnapshotFailure>& failure);
    Task<NativeBannerScanResult> runScan(std::int32_t pid, std::vector<ArmedNativeNotification> arms);
    Task<> scanAndHandle(std::uint64_t g, std::int32_t pid, std::vector<ArmedNativeNotification> candidates);
    void handleScanResult(const NativeBannerScanResult& result, std::int32_t pid,
                          const std::vector<ArmedNativeNotification>& candidates);
    void handleMatch(const VisibleNativeBannerMatch& match, std::int32_t pid);
    void beginCoverInstall(const ArmedNativeNotification& arm, const VisibleNativeBannerMatch& match, std::int32_t pid);
    Task<> installCover(ArmedNativeNotification arm, VisibleNativeBannerMatch match, std::int32_t pid, std::uint64_t g);
    Task<bool> confirmBannerBeforeCover(ArmedNativeNotification arm, VisibleNativeBannerMatch match, std::int32_t pid,
                                        std::uint64_t g, Date hardExpiresAt, std::shared_ptr<bool> rejected);
    NativeNotificationBannerAXEnvironment scanEnvironment() const;
    std::optional<ArmedNativeNotification> armWithToken(const std::string& token) const;

    Environment m_env;
    NativeNotificationBannerAttemptTracker m_attemptTracker;
    std::optional<std::int32_t> m_notificationCenterPID;
    std::vector<Cancellable> m_workspaceObservers;
    std::vector<Cancellable> m_applicationObservers;
    Timer m_timer;
    std::vector<ArmedNativeNotification> m_armed;
    std::optional<ActiveCover> m_activeCover;
    bool m_scanInFlight { false };
    Task<> m_scanTask;
    Task<> m_coverInstallTask;
    std::optional<std::string> m_installingStateID;
    int m_activeFailureStreak { 0 };
    int m_activeCoverValidationTick { 0 };
    std::set<std::string> m_loggedRetryReasons;
    Date m_coverRetryNotBefore { Date::distantPast() };
    std::uint64_t m_generation { 0 };

    std::unique_ptr<NativeNotificationBannerOccluder> m_occluder;
    const platform::Services* m_occluderServices { nullptr };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
    int m_refreshes { 0 };
    int m_armRequests { 0 };
    std::string m_lastArmRequest;
    int m_disarmRequests { 0 };
    std::string m_lastDisarmRequest;
};

}
