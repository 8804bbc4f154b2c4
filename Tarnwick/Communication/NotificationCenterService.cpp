#include "Tarnwick/Communication/NotificationCenterService.hpp"

#include "Foundation/Task.hpp"
#include "Foundation/Text.hpp"
#include "Platform/NotificationDatabase.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationApplicationNames.hpp"
#include "Tarnwick/Communication/NotificationCaptureRules.hpp"

namespace tarnwick {

namespace {

NotificationSourceReadiness readinessOf(const NotificationIntegrationStatus& status) {
    using K = NotificationIntegrationStatus::Kind;
    switch (status.kind) {
    case K::disabled: return NotificationSourceReadiness::disabled();
    case K::checking: return NotificationSourceReadiness::checking();
    case K::needsFullDiskAccess: return NotificationSourceReadiness::needsFullDiskAccess();
    case K::ready: return NotificationSourceReadiness::ready();
    case K::failed: return NotificationSourceReadiness::failed(status.message);
    }
    return NotificationSourceReadiness::disabled();
}

double secondsSlept() {
    auto& loop = RunLoop::main();
    return loop.continuousTime() - loop.uptime();
}

Task<> runNotificationDatabaseRead(std::weak_ptr<int> alive, NotificationCenterService::DatabaseRead read,
                                   std::optional<NotificationDatabaseCursor> cursor, std::optional<std::filesystem::path> path,
                                   std::function<void(NotificationDatabasePoll)> apply) {
    auto reading = background([read, cursor, path] { return read(cursor, path); });
    NotificationDatabasePoll result = co_await reading;
    if (alive.expired()) co_return;
    apply(std::move(result));
}

}

NotificationCenterService::NotificationCenterService(MacNotificationTestService& selfTest)
    : NotificationCenterService(selfTest, Configuration {}) {}

NotificationCenterService::NotificationCenterService(MacNotificationTestService& selfTest, Configuration configuration)
    : selfTest(selfTest), m_config(std::move(configuration)) {
    m_database = m_config.database ? m_config.database : platform::NotificationDatabase::installed();
    if (!m_config.readDatabase) m_config.readDatabase = readNotificationDatabase;
    if (!m_config.readArchive)
        m_config.readArchive = [](const std::optional<RemoteNotificationArchiveCursor>& cursor, Date now,
                                  const std::optional<std::filesystem::path>& root) {
            return pollNotificationArchive(cursor, now, root);
        };
    if (!m_config.databasePath && m_database) m_config.databasePath = m_database->databasePath();
    m_liveObserver = m_config.liveObserver;
    // Only where the system's banners can be read is there a live source; elsewhere its timer never runs.
    if (!m_liveObserver && m_config.makesLiveObserver && m_database && m_database->showsReadableBanners())
        m_liveObserver = std::make_shared<NativeNotificationLiveObserver>();
}

NotificationCenterService::~NotificationCenterService() {
    m_timer.invalidate();
    if (!m_started) return;
    if (m_database) m_database->stop();
    if (m_liveObserver) m_liveObserver->stop();
}

platform::Workspace* NotificationCenterService::workspace() const {
    return m_config.workspace ? m_config.workspace : platform::workspace();
}

NativeNotificationBannerSuppressor& NotificationCenterService::suppressor() const {
    return m_config.suppressor ? *m_config.suppressor : NativeNotificationBannerSuppressor::shared();
}

std::string NotificationCenterService::ownBundleIdentifier() const {
    const std::string& own = selfTest.ownBundleIdentifier();
    return own.empty() ? std::string(NotificationCaptureRules::defaultOwnBundleIdentifier) : own;
}

bool NotificationCenterService::usesWriteNotices() const { return m_database && m_database->announcesWrites(); }

void NotificationCenterService::start() {
    stop();
    suppressor().start();
    const std::uint64_t generation = ++m_generation;
    m_started = true;
    m_sourceDiagnostics.iPhone.state = NotificationSourceReadiness::checking();
    setStatus(NotificationIntegrationStatus::checking);
    if (m_config.warmsUpContacts) ContactNameResolver::startWarmUp(ContactNameResolver::shared());
    const std::weak_ptr<int> alive = m_alive;
    auto current = [this, alive, generation] { return alive.lock() && generation == m_generation; };
    if (m_liveObserver) {
        m_liveObserver->start(liveApplicationCatalog(), [this, current](const NativeNotificationLiveCandidate& candidate) {
            if (current()) handleLiveCandidate(candidate);
        });
        if (auto* w = workspace())
            m_applicationLaunchObserver = w->didLaunchApplication.connect([this, current](const platform::RunningApplicationRef&) {
                if (current()) refreshLiveApplications();
            });
    }
    if (auto* w = workspace()) {
        m_displaySleepObservers.push_back(w->screensDidSleep.connect([this, current] {
            if (current()) handleDisplaySleepChange(true);
        }));
        m_displaySleepObservers.push_back(w->screensDidWake.connect([this, current] {
            if (current()) handleDisplaySleepChange(false);
        }));
    }
    if (m_database) m_database->start();
    if (usesWriteNotices()) {
        // Nothing else writes that file: a read follows each write, and nothing polls.
        m_writeObserver = m_database->didWrite.connect([this, current] {
            if (current()) requestDatabasePoll();
        });
    } else {
        scheduleTimer();
    }
    requestDatabasePoll();
    requestArchivePoll();
}

void NotificationCenterService::stop() {
    ++m_generation;
    m_timer.invalidate();
    m_timer = {};
    for (auto& observer : m_displaySleepObservers) observer.cancel();
    m_displaySleepObservers.clear();
    m_isDisplayAsleep = false;
    m_writeObserver.cancel();
    if (m_started && m_database) m_database->stop();
    m_started = false;
    if (m_liveObserver) m_liveObserver->stop();
    m_applicationLaunchObserver.cancel();
    m_liveDeliveries = {};
    m_knownNativeApplications.clear();
    m_baseline.reset();
    m_pollInFlight = false;
    m_pollAgain = false;
    m_remoteCursor.reset();
    m_remotePollInFlight = false;
    m_remotePollTick = 0;
    m_consecutiveInaccessiblePolls = 0;
    m_consecutiveRemoteInaccessiblePolls = 0;
    m_backlogBoundary.throughRowID.reset();
    m_sourceDiagnostics = {};
    m_deniedTickCounter = 0;
    m_lastPollReturnedAt.reset();
    m_sleptAtLastPoll.reset();
    m_lastRemotePollReturnedAt.reset();
    setStatus(NotificationIntegrationStatus::disabled);
    suppressor().shutdown();
}

void NotificationCenterService::scheduleTimer() {
    m_timer.invalidate();
    const bool asleep = m_isDisplayAsleep;
    const std::weak_ptr<int> alive = m_alive;
    m_timer = Timer::scheduled(asleep ? asleepPollInterval : pollInterval, true, asleep ? asleepPollTolerance : pollTolerance,
                               [this, alive, asleep] {
                                   if (alive.lock()) handleTimerTick(asleep);
                               },
                               RunLoopMode::common);
}

void NotificationCenterService::handleTimerTick(bool madeAsleep) {
    requestDatabasePoll();
    const bool archiveDue = madeAsleep || m_remotePollTick % 2 == 1;
    ++m_remotePollTick;
    if (archiveDue) requestArchivePoll();
}

void NotificationCenterService::handleDisplaySleepChange(bool asleep) {
    if (asleep == m_isDisplayAsleep) return;
    m_isDisplayAsleep = asleep;
    if (!m_timer.isValid()) return;
    scheduleTimer();
    if (!asleep) {
        requestDatabasePoll();
        requestArchivePoll();
    }
}

void NotificationCenterService::requestDatabasePoll() {
    if (m_pollInFlight) {
        // A write came while a read ran: that read may have missed it.
        if (usesWriteNotices()) m_pollAgain = true;
        return;
    }
    // Thinning is for the timer: an announced write is always read.
    if (!usesWriteNotices() && m_consecutiveInaccessiblePolls >= inaccessiblePollsBeforeAsking) {
        ++m_deniedTickCounter;
        if (m_deniedTickCounter % deniedTickCadence != 0) return;
    }
    m_pollInFlight = true;
    const std::uint64_t generation = m_generation;
    // An announced write is read whatever the file's stamp says: the stamp is for the timer's idle ticks.
    auto cursor = m_baseline;
    if (cursor && usesWriteNotices()) cursor->stamp.reset();
    auto read = m_config.readDatabase;
    if (!cursor && usesWriteNotices() && m_database->isRecording())
        // A recording database makes its file with its first write: until then it is empty, and reading it
        // needs no database engine.
        read = [read](const std::optional<NotificationDatabaseCursor>& from, const std::optional<std::filesystem::path>& path) {
            std::error_code ec;
            if (path && !std::filesystem::exists(*path, ec) && !ec) return NotificationDatabasePoll::baseline({}, {});
            return read(from, path);
        };
    runNotificationDatabaseRead(m_alive, std::move(read), cursor, m_config.databasePath,
                                [this, generation](NotificationDatabasePoll result) { applyDatabasePoll(result, generation); });
}

bool NotificationCenterService::isAfterGap(Date now) const {
    if (usesWriteNotices()) return !m_sleptAtLastPoll || secondsSlept() - *m_sleptAtLastPoll > gapSeconds;
    return !m_lastPollReturnedAt || now.timeIntervalSince(*m_lastPollReturnedAt) > gapSeconds;
}

void NotificationCenterService::markAppliedRead(Date now) {
    m_lastPollReturnedAt = now;
    m_sleptAtLastPoll = secondsSlept();
    publishSourceDiagnostics();
}

bool NotificationCenterService::passesRecordFilters(const NotificationDatabaseRecord& record, Date now) const {
    using namespace NotificationCaptureRules;
    if (isOwnApplication(record.bundleIdentifier, ownBundleIdentifier())) {
        const auto& attempt = selfTest.attempt();
        return attempt && now < attempt->expiresAt && record.identifier == attempt->identifier
            && text::localizedCaseInsensitiveCompare(attempt->bundleIdentifier, withoutSystemCenterPrefix(record.bundleIdentifier)) == 0;
    }
    if (isSystemCenterEntry(record.bundleIdentifier)) return false;
    if (suppressMessagesNotifications && isMessagesApplication(record.bundleIdentifier)) return false;
    return true;
}

void NotificationCenterService::applyDatabasePoll(const NotificationDatabasePoll& result, std::uint64_t generation) {
    using Kind = NotificationDatabasePoll::Kind;
    if (generation != m_generation) return;  // a stop or start came in between; it reset the flag
    m_pollInFlight = false;
    const std::weak_ptr<int> alive = m_alive;
    auto changed = [&] { return alive.expired() || generation != m_generation; };
    // Ends a loop that a callback interrupted with a stop or start.
    auto interrupted = [&](bool incremental) {
        if (alive.expired()) return;
        if (incremental && m_backlogBoundary.throughRowID && result.cursor.rowID >= *m_backlogBoundary.throughRowID)
            m_backlogBoundary.throughRowID.reset();
        markAppliedRead(Date::now());
    };
    switch (result.kind) {
    case Kind::failed:
        m_consecutiveInaccessiblePolls = 0;
        setStatus(NotificationIntegrationStatus::failed(result.message));
        break;
    case Kind::inaccessible:
        ++m_consecutiveInaccessiblePolls;
        if (m_consecutiveInaccessiblePolls >= inaccessiblePollsBeforeAsking)
            setStatus(NotificationIntegrationStatus::needsFullDiskAccess);
        break;
    case Kind::baseline: {
        m_consecutiveInaccessiblePolls = 0;
        m_baseline = result.cursor;
        m_backlogBoundary.throughRowID.reset();
        setStatus(NotificationIntegrationStatus::ready);
        noteKnownApplications(result.records);
        std::vector<AppNotificationState> history;
        for (const auto& record : result.records) {
            if (changed()) return interrupted(false);
            if (!passesRecordFilters(record, Date::now())) continue;
            auto state = NotificationCaptureRules::makeNotificationState(record, record.deliveredAt, workspace());
            selfTest.recordCapture(state, NotificationCaptureOutcome::historyOnly(NotificationHistoryOnlyReason::startupHistory));
            history.push_back(std::move(state));
        }
        if (changed()) return interrupted(false);
        if (onHistoryBackfill) onHistoryBackfill(history);
        if (changed()) return interrupted(false);
        break;
    }
    case Kind::notifications: {
        m_consecutiveInaccessiblePolls = 0;
        m_baseline = result.cursor;
        setStatus(NotificationIntegrationStatus::ready);
        noteKnownApplications(result.records);
        if (isAfterGap(Date::now()))
            m_backlogBoundary.throughRowID = std::max(m_backlogBoundary.throughRowID.value_or(result.cursor.observedMaximumRowID),
                                                      result.cursor.observedMaximumRowID);
        std::vector<AppNotificationState> history;
        for (const auto& record : result.records) {
            if (changed()) return interrupted(true);
            Date now = Date::now();
            const auto reconciled =
                m_liveDeliveries.reconcileDatabase(NotificationCaptureRules::makeNotificationState(record, now, workspace()), now);
            if (reconciled) {
                if (onLiveNotificationReconciled) onLiveNotificationReconciled(*reconciled);
                continue;
            }
            if (!passesRecordFilters(record, now)) continue;
            now = Date::now();
            auto state = NotificationCaptureRules::makeNotificationState(record, now, workspace());
            if (changed()) return interrupted(true);
            const auto outcome = NotificationCaptureRules::classifyMacRecord(record, m_backlogBoundary, now);
            m_sourceDiagnostics.mac.lastCapture = NotificationCaptureDiagnostic { now, record.deliveredAt, outcome };
            selfTest.recordCapture(state, outcome);
            if (outcome.kind == NotificationCaptureOutcome::Kind::bannerEligible) {
                m_liveDeliveries.recordCanonical(state, now);
                if (onNotification) onNotification(state);
            } else {
                history.push_back(std::move(state));
            }
        }
        if (changed()) return interrupted(true);
        if (!history.empty() && onHistoryBackfill) onHistoryBackfill(history);
        if (changed()) return interrupted(true);
        if (m_backlogBoundary.throughRowID && result.cursor.rowID >= *m_backlogBoundary.throughRowID)
            m_backlogBoundary.throughRowID.reset();
        break;
    }
    }
    markAppliedRead(Date::now());
    if (m_pollAgain) {
        m_pollAgain = false;
        requestDatabasePoll();
    }
}

void NotificationCenterService::setStatus(const NotificationIntegrationStatus& status) {
    const auto readiness = readinessOf(status);
    m_sourceDiagnostics.mac.state = readiness;
    selfTest.updateSourceState(readiness);
    publishSourceDiagnostics();
    suppressor().setIntegrationReady(status == NotificationIntegrationStatus(NotificationIntegrationStatus::ready));
    if (m_lastStatus && *m_lastStatus == status) return;
    m_lastStatus = status;
    if (onStatusChange) onStatusChange(status);
}

void NotificationCenterService::publishSourceDiagnostics() {
    if (m_lastSourceDiagnostics && *m_lastSourceDiagnostics == m_sourceDiagnostics) return;
    m_lastSourceDiagnostics = m_sourceDiagnostics;
    if (onSourceDiagnosticsChange) onSourceDiagnosticsChange(m_sourceDiagnostics);
}

}
