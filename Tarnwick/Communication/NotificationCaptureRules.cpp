#include "Tarnwick/Communication/NotificationCaptureRules.hpp"

#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/NotificationApplicationNames.hpp"

namespace tarnwick::NotificationCaptureRules {

bool isOwnApplication(const std::string& bundleIdentifier, const std::string& ownBundleIdentifier) {
    const std::string bare = withoutSystemCenterPrefix(bundleIdentifier);
    if (text::localizedCaseInsensitiveCompare(bare, defaultOwnBundleIdentifier) == 0) return true;
    return !ownBundleIdentifier.empty() && text::localizedCaseInsensitiveCompare(bare, ownBundleIdentifier) == 0;
}

bool isMessagesApplication(const std::string& bundleIdentifier) {
    const std::string lower = text::lowercased(withoutSystemCenterPrefix(bundleIdentifier));
    return lower == "com.apple.mobilesms" || lower == "com.apple.messages";
}

bool isSystemCenterEntry(const std::string& bundleIdentifier) {
    return bundleIdentifier.rfind(kSystemCenterPrefix, 0) == 0;
}

AppNotificationState makeNotificationState(const NotificationDatabaseRecord& record, Date ingestedAt,
                                           const platform::Workspace* workspace) {
    AppNotificationState state;
    state.rowID = record.rowID;
    state.identifier = record.identifier;
    state.bundleIdentifier = withoutSystemCenterPrefix(record.bundleIdentifier);
    state.appName = applicationDisplayName(workspace, state.bundleIdentifier);
    state.title = record.title;
    state.body = record.body;
    // Calls name their caller in the body under a generic title.
    if (isCallApplicationIdentifier(state.bundleIdentifier) && record.title == "New notification" && !record.body.empty()) {
        state.title = record.body;
        state.body.clear();
    }
    state.deliveredAt = record.deliveredAt;
    state.ingestedAt = ingestedAt;
    return state;
}

AppNotificationState makeMirroredNotificationState(const RemoteNotificationArchiveRecord& record, Date ingestedAt,
                                                   const platform::Workspace* workspace) {
    AppNotificationState state;
    state.rowID = record.rowID();
    state.identifier = record.identifier;
    state.bundleIdentifier = withoutSystemCenterPrefix(record.bundleIdentifier);
    state.appName = applicationDisplayName(workspace, state.bundleIdentifier);
    state.title = record.title;
    state.body = record.body;
    state.deliveredAt = record.deliveredAt;
    state.ingestedAt = ingestedAt;
    state.origin = AppNotificationOrigin::iPhone;
    return state;
}

NotificationCaptureOutcome classifyMacRecord(const NotificationDatabaseRecord& record,
                                             const NotificationBacklogBoundary& backlog, Date now) {
    using Reason = NotificationHistoryOnlyReason;
    if (!record.shouldPresentAlert) return NotificationCaptureOutcome::historyOnly(Reason::macOSSuppressed);
    if (backlog.throughRowID && record.rowID <= *backlog.throughRowID)
        return NotificationCaptureOutcome::historyOnly(Reason::afterSleep);
    if (record.deliveredAt < now.addingTimeInterval(-macAgeLimit)) return NotificationCaptureOutcome::historyOnly(Reason::tooOld);
    return NotificationCaptureOutcome::bannerEligible();
}

NotificationCaptureOutcome classifyMirroredDelivery(const RemoteNotificationArchiveRecord& record, bool gap, Date now) {
    using Reason = NotificationHistoryOnlyReason;
    if (!record.shouldPresentAlert) return NotificationCaptureOutcome::historyOnly(Reason::macOSSuppressed);
    if (gap) return NotificationCaptureOutcome::historyOnly(Reason::afterSleep);
    if (record.deliveredAt < now.addingTimeInterval(-mirroredAgeLimit)) return NotificationCaptureOutcome::historyOnly(Reason::tooOld);
    return NotificationCaptureOutcome::bannerEligible();
}

}
