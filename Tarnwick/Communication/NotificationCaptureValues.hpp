#pragma once
#include <string>
#include <variant>

namespace tarnwick {

// Why a captured notification was kept in the history without a card.
enum class NotificationHistoryOnlyReason { startupHistory, macOSSuppressed, afterSleep, tooOld, revision };

// The readiness of one notification source; `message` holds for `failed` only.
struct NotificationSourceReadiness {
    enum class Kind { failed, disabled, checking, ready, unavailable, needsFullDiskAccess };
    Kind kind { Kind::disabled };
    std::string message;

    static NotificationSourceReadiness failed(std::string message) { return { Kind::failed, std::move(message) }; }
    static NotificationSourceReadiness disabled() { return { Kind::disabled }; }
    static NotificationSourceReadiness checking() { return { Kind::checking }; }
    static NotificationSourceReadiness ready() { return { Kind::ready }; }
    static NotificationSourceReadiness unavailable() { return { Kind::unavailable }; }
    static NotificationSourceReadiness needsFullDiskAccess() { return { Kind::needsFullDiskAccess }; }

    bool isReady() const { return kind == Kind::ready; }
    bool operator==(const NotificationSourceReadiness& other) const {
        return kind == other.kind && (kind != Kind::failed || message == other.message);
    }
};

// What the capture decided for one notification; `reason` holds for `historyOnly` only.
struct NotificationCaptureOutcome {
    enum class Kind { historyOnly, bannerEligible, revision };
    Kind kind { Kind::bannerEligible };
    NotificationHistoryOnlyReason reason { NotificationHistoryOnlyReason::startupHistory };

    static NotificationCaptureOutcome historyOnly(NotificationHistoryOnlyReason r) { return { Kind::historyOnly, r }; }
    static NotificationCaptureOutcome bannerEligible() { return { Kind::bannerEligible }; }
    static NotificationCaptureOutcome revision() { return { Kind::revision }; }

    bool operator==(const NotificationCaptureOutcome& other) const {
        return kind == other.kind && (kind != Kind::historyOnly || reason == other.reason);
    }
};

}
