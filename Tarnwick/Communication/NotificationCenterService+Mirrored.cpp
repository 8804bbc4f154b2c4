#include "Foundation/Task.hpp"
#include "Tarnwick/Communication/NotificationApplicationNames.hpp"
#include "Tarnwick/Communication/NotificationCaptureRules.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"

namespace tarnwick {

namespace {

Task<> runNotificationArchiveRead(std::weak_ptr<int> alive, NotificationCenterService::ArchiveRead read,
                                  std::optional<RemoteNotificationArchiveCursor> cursor, std::optional<std::filesystem::path> root,
                                  std::function<void(RemoteNotificationArchivePoll)> apply) {
    const Date now = Date::now();
    auto reading = background([read, cursor, root, now] { return read(cursor, now, root); });
    RemoteNotificationArchivePoll result = co_await reading;
    if (alive.expired()) co_return;
    apply(std::move(result));
}

}

void NotificationCenterService::requestArchivePoll() {
    if (m_remotePollInFlight) return;
    m_remotePollInFlight = true;
    const std::uint64_t generation = m_generation;
    runNotificationArchiveRead(m_alive, m_config.readArchive, m_remoteCursor, m_config.remoteRootURL,
                               [this, generation](RemoteNotificationArchivePoll result) { applyArchivePoll(result, generation); });
}

bool NotificationCenterService::skipsMirrored(const RemoteNotificationArchiveRecord& record) const {
    if (NotificationCaptureRules::isOwnApplication(record.bundleIdentifier, ownBundleIdentifier())) return true;
    return suppressMessagesNotifications && NotificationCaptureRules::isMessagesApplication(record.bundleIdentifier);
}

void NotificationCenterService::applyArchivePoll(const RemoteNotificationArchivePoll& result, std::uint64_t generation) {
    using Kind = RemoteNotificationArchivePoll::Kind;
    using namespace NotificationCaptureRules;
    if (generation != m_generation) return;
    m_remotePollInFlight = false;
    const std::weak_ptr<int> alive = m_alive;
    auto changed = [&] { return alive.expired() || generation != m_generation; };
    auto finish = [&] {
        if (alive.expired()) return;
        m_lastRemotePollReturnedAt = Date::now();
        publishSourceDiagnostics();
    };
    switch (result.kind) {
    case Kind::baseline: {
        m_remoteCursor = result.cursor;
        m_consecutiveRemoteInaccessiblePolls = 0;
        m_sourceDiagnostics.iPhone.state = NotificationSourceReadiness::ready();
        const Date now = Date::now();
        const Date earliest = now.addingTimeInterval(-mirroredBaselineWindow);
        std::vector<AppNotificationState> history;
        for (const auto& record : result.records) {
            if (changed()) return finish();
            if (skipsMirrored(record) || record.deliveredAt < earliest || record.deliveredAt > now) continue;
            history.push_back(makeMirroredNotificationState(record, record.deliveredAt, workspace()));
        }
        if (onHistoryBackfill) onHistoryBackfill(history);
        break;
    }
    case Kind::notifications: {
        m_remoteCursor = result.cursor;
        m_consecutiveRemoteInaccessiblePolls = 0;
        m_sourceDiagnostics.iPhone.state = NotificationSourceReadiness::ready();
        Date now = Date::now();
        const bool gap = !m_lastRemotePollReturnedAt || now.timeIntervalSince(*m_lastRemotePollReturnedAt) > gapSeconds;
        const Date ageLimit = now.addingTimeInterval(-mirroredAgeLimit);
        std::vector<AppNotificationState> history;
        for (const auto& change : result.changes) {
            const auto& record = change.record;
            if (skipsMirrored(record)) continue;
            if (changed()) return finish();
            if (change.kind == RemoteNotificationArchiveChangeKind::revision) {
                const auto state = makeMirroredNotificationState(record, record.deliveredAt, workspace());
                m_sourceDiagnostics.iPhone.lastCapture = NotificationCaptureDiagnostic { now, record.deliveredAt,
                                                                                          NotificationCaptureOutcome::revision() };
                const bool alert = record.shouldPresentAlert && !gap && !(record.deliveredAt < ageLimit);
                if (onNotificationRevision) onNotificationRevision(state, alert);
                continue;
            }
            const auto outcome = classifyMirroredDelivery(record, gap, now);
            m_sourceDiagnostics.iPhone.lastCapture = NotificationCaptureDiagnostic { now, record.deliveredAt, outcome };
            if (outcome.kind == NotificationCaptureOutcome::Kind::bannerEligible) {
                if (onNotification) onNotification(makeMirroredNotificationState(record, now, workspace()));
            } else {
                history.push_back(makeMirroredNotificationState(record, record.deliveredAt, workspace()));
            }
        }
        if (changed()) return finish();
        if (!history.empty() && onHistoryBackfill) onHistoryBackfill(history);
        break;
    }
    case Kind::unavailable:
        m_consecutiveRemoteInaccessiblePolls = 0;
        m_sourceDiagnostics.iPhone.state = NotificationSourceReadiness::unavailable();
        break;
    case Kind::inaccessible:
        ++m_consecutiveRemoteInaccessiblePolls;
        if (m_consecutiveRemoteInaccessiblePolls >= inaccessiblePollsBeforeAsking)
            m_sourceDiagnostics.iPhone.state = NotificationSourceReadiness::needsFullDiskAccess();
        break;
    case Kind::failed:
        m_consecutiveRemoteInaccessiblePolls = 0;
        m_sourceDiagnostics.iPhone.state = NotificationSourceReadiness::failed(result.message);
        break;
    }
    finish();
}

}
