#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerStatus.hpp"
#include "Tarnwick/Communication/NativeNotificationLiveIntake.hpp"

namespace tarnwick::platform {
class Workspace;
}

namespace tarnwick {

// What the notification service asks of a live banner observer.
class NativeNotificationLiveObserving {
public:
    virtual ~NativeNotificationLiveObserving() = default;
    virtual void setApplications(std::vector<NativeNotificationLiveApplication> applications) = 0;
    virtual void start(std::vector<NativeNotificationLiveApplication> applications,
                       std::function<void(const NativeNotificationLiveCandidate&)> onNotification) = 0;
    virtual void stop() = 0;
};

struct NativeNotificationProcessCache {
    std::optional<std::int32_t> pid;
};

// Reads the banner the notification process shows, five times a second while this application is trusted
// for accessibility, and hands each new one, attributed to a known application, to its callback. Main thread;
// one scan at a time runs in the background, and a result of a scan begun before a reset is dropped.
class NativeNotificationLiveObserver final : public NativeNotificationLiveObserving {
public:
    static constexpr double tickInterval = 0.2;
    static constexpr double tickTolerance = 0.03;
    static constexpr double trustCheckInterval = 2;
    static constexpr double gapReset = 5;
    static constexpr const char* notificationCenterBundleIdentifier = "com.apple.notificationcenterui";

    struct Environment {
        std::function<bool()> isTrusted;
        std::function<std::optional<std::int32_t>()> findNotificationCenter;
        // Whether a process still exists (the null signal).
        std::function<bool(std::int32_t)> processExists;
        // The window server's list, read on the main thread when a scan starts; none when unreadable.
        std::function<std::optional<std::vector<platform::WindowInfo>>()> windowList;
        // One scan, on a background thread; it stops early when asked and then fails `cancelled`.
        std::function<NativeNotificationLiveSnapshot(std::int32_t pid, std::optional<std::vector<platform::WindowInfo>> windows,
                                                     std::function<bool()> isCancelled)>
            scan;
        // Sleep, wake and session changes; none: no such notices.
        platform::Workspace* workspace { nullptr };
        std::function<void(const std::string&)> log;
        std::function<Date()> now = [] { return Date::now(); };
    };
    // The installed services' accessibility, trust, workspace and process list.
    static Environment systemEnvironment();

    explicit NativeNotificationLiveObserver(Environment environment = systemEnvironment());
    ~NativeNotificationLiveObserver() override;
    NativeNotificationLiveObserver(const NativeNotificationLiveObserver&) = delete;
    NativeNotificationLiveObserver& operator=(const NativeNotificationLiveObserver&) = delete;

    void setApplications(std::vector<NativeNotificationLiveApplication> applications) override {
        m_applications = std::move(applications);
    }
    void start(std::vector<NativeNotificationLiveApplication> applications,
               std::function<void(const NativeNotificationLiveCandidate&)> onNotification) override;
    void stop() override;
    void tick();

    const std::vector<NativeNotificationLiveApplication>& applications() const { return m_applications; }
    bool isRunning() const { return static_cast<bool>(m_onNotification); }
    bool hasTimer() const { return m_timer.isValid(); }
    std::size_t workspaceObserverCount() const { return m_workspaceObservers.size(); }
    bool isScanInFlight() const { return m_scanInFlight; }
    bool isSuspended() const { return m_suspended; }
    std::int64_t generation() const { return m_generation; }
    const NativeNotificationLiveIntake& intake() const { return m_intake; }
    std::optional<std::int32_t> processIdentifier() const { return m_processIdentifier; }

private:
    void reset();
    void suspend();
    void resume();
    void handleScanResult(const std::string& scanID, std::int64_t generation, const NativeNotificationLiveSnapshot& result);
    void logLimited(const std::string& key, const std::string& line, Date now);

    Environment m_env;
    std::vector<NativeNotificationLiveApplication> m_applications;
    std::function<void(const NativeNotificationLiveCandidate&)> m_onNotification;
    Timer m_timer;
    std::vector<Cancellable> m_workspaceObservers;
    bool m_scanInFlight { false };
    std::shared_ptr<std::atomic<bool>> m_scanCancel;
    std::optional<std::string> m_activeScanID;
    NativeNotificationLiveIntake m_intake;
    std::optional<std::int32_t> m_processIdentifier;
    NativeNotificationProcessCache m_processCache;
    std::int64_t m_generation { 0 };
    bool m_wasAuthorized { false };
    std::optional<Date> m_lastTrustCheckAt;
    bool m_suspended { false };
    std::optional<Date> m_lastPollAt;
    NativeNotificationDiagnosticRateLimiter m_rateLimiter;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
