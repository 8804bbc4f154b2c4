#pragma once

namespace tarnwick {

// Where the notification capture and the call detection stand; each starts disabled. They join with the
// capture and call work.
enum class NotificationIntegrationStatus { disabled, checking, ready };
enum class CallIntegrationStatus { disabled, checking, ready };

}
