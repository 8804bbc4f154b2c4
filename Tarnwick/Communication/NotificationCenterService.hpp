#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/CommunicationIntegrationStatus.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"
#include "Tarnwick/Communication/NativeNotificationDeliveryLedger.hpp"
#include "Tarnwick/Communication/NativeNotificationLiveObserver.hpp"
#include "Tarnwick/Communication/NotificationDatabaseReader.hpp"
#include "Tarnwick/Communication/NotificationSourceDiagnostics.hpp"
#include "Tarnwick/Communication/RemoteNotificationArchive.hpp"

namespace tarnwick::platform {
class NotificationDatabase;
class Workspace;
}

namespace tarnwick {

class NativeNotificationBannerSuppressor;

// Other applications' notifications, and a mirrored phone's, handed to the island: the notification
// database read on a timer (or on each announced write), the banners read live where the system's can be
// read, and the phone's archive. Decides for each one whether it raises a card or goes to the history,
// reports its readiness, and starts and stops the banner cover with itself. Main thread; the reads run in
// the background, one of each kind at a time, and a result of an earlier start is dropped.
class NotificationCenterService {
public:
    static constexpr double pollInterval = 0.5;
    static constexpr double pollTolerance = 0.05;
    static constexpr double asleepPollInterval = 5.0;
    static constexpr double asleepPollTolerance = 0.5;
    static constexpr int inaccessiblePollsBeforeAsking = 8;
    static constexpr int deniedTickCadence = 6;
    static constexpr double gapSeconds = 60;

    using DatabaseRead = std::function<NotificationDatabasePoll(const std::optional<NotificationDatabaseCursor>&,
                                                                const std::optional<std::filesystem::path>&)>;
    using ArchiveRead = std::function<RemoteNotificationArchivePoll(const std::optional<RemoteNotificationArchiveCursor>&,
                                                                    Date, const std::optional<std::filesystem::path>&)>;
    struct Configuration {
        // None: the platform database's file.
        std::optional<std::filesystem::path> databasePath;
        // None: the mirrored phone's folder in the home folder.
        std::optional<std::filesystem::path> remoteRootURL;
        // None: the platform's live observer where it shows banners that can be read, else no live source.
        std::shared_ptr<NativeNotificationLiveObserving> liveObserver;
        bool makesLiveObserver { true };
        // None: the installed one.
        std::shared_ptr<platform::NotificationDatabase> database;
        // None: the shared cover.
        NativeNotificationBannerSuppressor* suppressor { nullptr };
        // None: the installed services' workspace.
        platform::Workspace* workspace { nullptr };
        bool warmsUpContacts { true };
        // The readers; empty: the real ones.
        DatabaseRead readDatabase;
        ArchiveRead readArchive;
    };

    explicit NotificationCenterService(MacNotificationTestService& selfTest);
    NotificationCenterService(MacNotificationTestService& selfTest, Configuration configuration);
    ~NotificationCenterService();
    NotificationCenterService(const NotificationCenterService&) = delete;
    NotificationCenterService& operator=(const NotificationCenterService&) = delete;

    std::function<void(const NotificationIntegrationStatus&)> onStatusChange;
    std::function<void(const AppNotificationState&)> onNotification;
    std::function<void(const AppNotificationState&, bool alert)> onNotificationRevision;
    std::function<void(const AppNotificationState&)> onLiveNotificationReconciled;
    std::function<void(const std::vector<AppNotificationState>&)> onHistoryBackfill;
    std::function<void(const NotificationSourcesDiagnostics&)> onSourceDiagnosticsChange;
    bool suppressMessagesNotifications { false };

    void start();
    void stop();

    MacNotificationTestService& selfTest;

    bool isStarted() const { return m_started; }
    bool hasTimer() const { return m_timer.isValid(); }
    double currentPollInterval() const { return m_timer.isValid() ? m_timer.interval() : 0; }
    bool isPollInFlight() const { return m_pollInFlight; }
    bool isArchivePollInFlight() const { return m_remotePollInFlight; }
    bool hasLiveObserver() const { return static_cast<bool>(m_liveObserver); }
    const NotificationSourcesDiagnostics& sourceDiagnostics() const { return m_sourceDiagnostics; }
    const NotificationBacklogBoundary& backlogBoundary() const { return m_backlogBoundary; }
    const std::set<std::string>& knownNativeApplications() const { return m_knownNativeApplications; }
    const std::optional<NotificationIntegrationStatus>& lastStatus() const { return m_lastStatus; }
    // The applications a live banner may be attributed to, now.
    std::vector<NativeNotificationLiveApplication> liveApplicationCatalog() const;

private:
    platform::Workspace* workspace() const;
    NativeNotificationBannerSuppressor& suppressor() const;
    std::string ownBundleIdentifier() const;
    bool usesWriteNotices() const;
    void scheduleTimer();
    void handleTimerTick(bool madeAsleep);
    void handleDisplaySleepChange(bool asleep);
    void requestDatabasePoll();
    void applyDatabasePoll(const NotificationDatabasePoll& result, std::uint64_t generation);
    bool passesRecordFilters(const NotificationDatabaseRecord& record, Date now) const;
    bool isAfterGap(Date now) const;
    void requestArchivePoll();
    void applyArchivePoll(const RemoteNotificationArchivePoll& result, std::uint64_t generation);
    bool skipsMirrored(const RemoteNotificationArchiveRecord& record) const;
    void handleLiveCandidate(const NativeNotificationLiveCandidate& candidate);
    void noteKnownApplications(const std::vector<NotificationDatabaseRecord>& records);
    void refreshLiveApplications();
    void setStatus(const NotificationIntegrationStatus& status);
    void publishSourceDiagnostics();
    void markAppliedRead(Date now);

    Configuration m_config;
    std::shared_ptr<platform::NotificationDatabase> m_database;
    bool m_started { false };
    Timer m_timer;
    bool m_isDisplayAsleep { false };
    std::vector<Cancellable> m_displaySleepObservers;
    Cancellable m_writeObserver;
    std::optional<NotificationDatabaseCursor> m_baseline;
    bool m_pollInFlight { false };
    // A write announced while a read ran: read again when it returns.
    bool m_pollAgain { false };
    std::optional<RemoteNotificationArchiveCursor> m_remoteCursor;
    bool m_remotePollInFlight { false };
    int m_remotePollTick { 0 };
    std::uint64_t m_generation { 0 };
    int m_consecutiveInaccessiblePolls { 0 };
    int m_consecutiveRemoteInaccessiblePolls { 0 };
    NotificationBacklogBoundary m_backlogBoundary;
    NotificationSourcesDiagnostics m_sourceDiagnostics;
    std::optional<NotificationSourcesDiagnostics> m_lastSourceDiagnostics;
    int m_deniedTickCounter { 0 };
    std::optional<Date> m_lastPollReturnedAt;
    // Seconds the machine slept (continuous minus uptime) at the last applied read: the notice path's gap.
    std::optional<double> m_sleptAtLastPoll;
    std::optional<Date> m_lastRemotePollReturnedAt;
    std::optional<NotificationIntegrationStatus> m_lastStatus;
    std::shared_ptr<NativeNotificationLiveObserving> m_liveObserver;
    NativeNotificationDeliveryLedger m_liveDeliveries;
    std::set<std::string> m_knownNativeApplications;
    Cancellable m_applicationLaunchObserver;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
