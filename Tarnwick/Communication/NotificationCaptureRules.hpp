#pragma once
#include <string>

#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/NotificationCaptureValues.hpp"
#include "Tarnwick/Communication/NotificationDatabaseReader.hpp"
#include "Tarnwick/Communication/NotificationSourceDiagnostics.hpp"
#include "Tarnwick/Communication/RemoteNotificationArchive.hpp"

namespace tarnwick::platform {
class Workspace;
}

namespace tarnwick {

// What the capture decides about each notification, apart from the service's state.
namespace NotificationCaptureRules {

inline constexpr double macAgeLimit = 93600;       // 26 hours
inline constexpr double mirroredAgeLimit = 60;
inline constexpr double mirroredBaselineWindow = 86400;
inline constexpr const char* defaultOwnBundleIdentifier = "HV.Tarnwick";

// Whether the identifier, without "_system_center_:", names this application (case ignored).
bool isOwnApplication(const std::string& bundleIdentifier, const std::string& ownBundleIdentifier);
// Messages' notifications: "com.apple.mobilesms" or "com.apple.messages", without "_system_center_:".
bool isMessagesApplication(const std::string& bundleIdentifier);
bool isSystemCenterEntry(const std::string& bundleIdentifier);

AppNotificationState makeNotificationState(const NotificationDatabaseRecord& record, Date ingestedAt,
                                           const platform::Workspace* workspace);
AppNotificationState makeMirroredNotificationState(const RemoteNotificationArchiveRecord& record, Date ingestedAt,
                                                   const platform::Workspace* workspace);

NotificationCaptureOutcome classifyMacRecord(const NotificationDatabaseRecord& record,
                                             const NotificationBacklogBoundary& backlog, Date now);
NotificationCaptureOutcome classifyMirroredDelivery(const RemoteNotificationArchiveRecord& record, bool gap, Date now);

}

}
