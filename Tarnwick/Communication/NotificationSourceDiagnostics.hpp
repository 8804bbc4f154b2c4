#pragma once
#include <cstdint>
#include <optional>

#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/NotificationCaptureValues.hpp"

namespace tarnwick {

struct NotificationCaptureDiagnostic {
    Date capturedAt;
    Date deliveredAt;
    NotificationCaptureOutcome outcome;
    bool operator==(const NotificationCaptureDiagnostic&) const = default;
};

struct NotificationSourceDiagnostic {
    NotificationSourceReadiness state { NotificationSourceReadiness::disabled() };
    std::optional<NotificationCaptureDiagnostic> lastCapture;
    bool operator==(const NotificationSourceDiagnostic&) const = default;
};

// The readiness and last capture of this computer's notifications and of a mirrored phone's.
struct NotificationSourcesDiagnostics {
    NotificationSourceDiagnostic mac;
    NotificationSourceDiagnostic iPhone;
    bool operator==(const NotificationSourcesDiagnostics&) const = default;
};

// Database rows up to this one count as backlog after a gap.
struct NotificationBacklogBoundary {
    std::optional<std::int64_t> throughRowID;
    bool operator==(const NotificationBacklogBoundary&) const = default;
};

}
