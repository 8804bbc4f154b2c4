#include "Tarnwick/Communication/NotificationApplicationNames.hpp"
#include "Tarnwick/Communication/NotificationCaptureRules.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"

namespace tarnwick {

std::vector<NativeNotificationLiveApplication> NotificationCenterService::liveApplicationCatalog() const {
    return tarnwick::liveApplicationCatalog(workspace(), m_knownNativeApplications, ownBundleIdentifier());
}

void NotificationCenterService::noteKnownApplications(const std::vector<NotificationDatabaseRecord>& records) {
    bool grew = false;
    for (const auto& record : records) grew |= m_knownNativeApplications.insert(record.bundleIdentifier).second;
    if (grew && m_liveObserver) m_liveObserver->setApplications(liveApplicationCatalog());
}

void NotificationCenterService::refreshLiveApplications() {
    if (m_liveObserver) m_liveObserver->setApplications(liveApplicationCatalog());
}

void NotificationCenterService::handleLiveCandidate(const NativeNotificationLiveCandidate& candidate) {
    using namespace NotificationCaptureRules;
    if (!m_sourceDiagnostics.mac.state.isReady()) return;
    if (isSystemCenterEntry(candidate.bundleIdentifier)) return;
    const std::string bare = withoutSystemCenterPrefix(candidate.bundleIdentifier);
    if (isCallApplicationIdentifier(bare)) return;
    if (suppressMessagesNotifications && isMessagesApplication(bare)) return;
    std::string identifier;
    if (isOwnApplication(candidate.bundleIdentifier, ownBundleIdentifier())) {
        auto test = selfTest.liveTestIdentifier(bare, candidate.title, candidate.body);
        if (!test) return;
        identifier = std::move(*test);
    } else {
        identifier = "tarnwick.live." + candidate.appearanceID;
    }
    AppNotificationState state;
    state.rowID = -1;
    state.identifier = std::move(identifier);
    state.bundleIdentifier = candidate.bundleIdentifier;
    state.appName = candidate.appName;
    state.title = candidate.title;
    state.body = candidate.body;
    state.deliveredAt = candidate.observedAt;
    state.ingestedAt = candidate.observedAt;
    state.liveDeliveryID = candidate.appearanceID;
    const Date now = Date::now();
    if (m_liveDeliveries.isAlreadyDelivered(state, now)) return;
    m_liveDeliveries.recordLive(state, now);
    m_sourceDiagnostics.mac.lastCapture =
        NotificationCaptureDiagnostic { now, candidate.observedAt, NotificationCaptureOutcome::bannerEligible() };
    selfTest.recordCapture(state, NotificationCaptureOutcome::bannerEligible());
    publishSourceDiagnostics();
    if (onNotification) onNotification(state);
}

}
