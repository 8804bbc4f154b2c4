/*
 * Defines the plain values through which banner hiding reports on itself. A status describes the
 * present moment as a whole, while the attempt tracker follows each armed notification from its
 * token to one outcome, given as an observation. Both draw on the same failure enum, so an
 * attempt's failure can be shown as the status too. Where a payload belongs to certain kinds only,
 * factories set it and comparison ignores it for the others.
 */
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.hpp"

namespace tarnwick {

// Why hiding the system's banners cannot work at the moment.
enum class NativeNotificationBannerUnavailableReason {
    notificationSource,
    islandHidden,
    popupDisplay,
    accessibility,
    screenRecording,
    // Used when both permissions are missing, so that one message names the two instead of one
    // after the other.
    accessibilityAndScreenRecording,
};
std::string_view message(NativeNotificationBannerUnavailableReason reason);

// Why the last attempt to hide one banner failed.
enum class NativeNotificationBannerFailure {
    notificationCenterUnavailable,
    accessibilityUnavailable,
    noVisibleBanner,
    noMatchingBanner,
    // Recorded for two scan results, several visible banners and an ambiguous match.
    ambiguousBanner,
    protectedNotification,
    invalidBannerFrame,
    bannerChanged,
    // Also the outcome of an arm that runs out with no other failure on record.
    timedOut,
    captureFailed,
    // The fallback outcome for arms dropped by a disarm or a full stop.
    interrupted,
};
std::string_view message(NativeNotificationBannerFailure failure);

// The one current state of banner hiding. `reason` holds for `unavailable`, `failure` for `failed`.
struct NativeNotificationBannerStatus {
    enum class Kind { unavailable, failed, off, waiting, matching, hidden };
    Kind kind { Kind::off };
    NativeNotificationBannerUnavailableReason reason { NativeNotificationBannerUnavailableReason::notificationSource };
    NativeNotificationBannerFailure failure { NativeNotificationBannerFailure::notificationCenterUnavailable };

    static NativeNotificationBannerStatus unavailable(NativeNotificationBannerUnavailableReason r) {
        // The empty braces give the first enumerator, which is also the member's default; it
        // carries no meaning for this kind. The factories without a payload leave both fields to
        // their defaults.
        return { Kind::unavailable, r, {} };
    }
    static NativeNotificationBannerStatus failed(NativeNotificationBannerFailure f) { return { Kind::failed, {}, f }; }
    static NativeNotificationBannerStatus off() { return { Kind::off }; }
    static NativeNotificationBannerStatus waiting() { return { Kind::waiting }; }
    static NativeNotificationBannerStatus matching() { return { Kind::matching }; }
    static NativeNotificationBannerStatus hidden() { return { Kind::hidden }; }

    std::string message() const;
    // The payload counts only for the cases that carry one.
    bool operator==(const NativeNotificationBannerStatus& other) const;
};

// Held apart from the status so that a failure outlasts the states shown in its place: it appears
// once no arm, install or cover is left, and goes when a new arm is taken.
struct NativeNotificationBannerDiagnosticState {
    std::optional<NativeNotificationBannerFailure> lastAttemptFailure;
    bool operator==(const NativeNotificationBannerDiagnosticState&) const = default;
};

struct NativeNotificationBannerAttemptEvent {
    enum class Kind { failed, covered };
    Kind kind { Kind::covered };
    NativeNotificationBannerFailure failure { NativeNotificationBannerFailure::notificationCenterUnavailable };

    static NativeNotificationBannerAttemptEvent failed(NativeNotificationBannerFailure f) { return { Kind::failed, f }; }
    static NativeNotificationBannerAttemptEvent covered() { return { Kind::covered }; }
    // The failure is compared just for two failed events; two covered ones are equal whatever the
    // field holds.
    bool operator==(const NativeNotificationBannerAttemptEvent& other) const {
        return kind == other.kind && (kind != Kind::failed || failure == other.failure);
    }
};

struct NativeNotificationBannerAttemptObservation {
    // The notification's own id, not the arm token, so that a receiver can place the outcome
    // without knowing tokens.
    std::string stateID;
    NativeNotificationBannerAttemptEvent event;
    bool operator==(const NativeNotificationBannerAttemptObservation&) const = default;
};

// One outcome, covered or failed, per armed notification; keyed by the arm token.
class NativeNotificationBannerAttemptTracker {
public:
    void begin(const std::string& token, const std::string& stateID);
    void recordFailure(NativeNotificationBannerFailure failure, const std::vector<std::string>& tokens);
    std::optional<NativeNotificationBannerAttemptObservation> recordCovered(const std::string& token);
    std::vector<NativeNotificationBannerAttemptObservation> finish(const std::vector<std::string>& tokens,
                                                                   NativeNotificationBannerFailure failure);
    bool isEmpty() const { return m_attempts.empty(); }
    // True from begin until the attempt is closed or the same notification is armed again under
    // another token.
    bool tracks(const std::string& token) const { return m_attempts.count(token) != 0; }

private:
    struct Attempt {
        std::string stateID;
        // Empty until a failure is recorded for this attempt.
        std::optional<NativeNotificationBannerFailure> failure;
    };
    std::map<std::string, Attempt> m_attempts;
};

// Where a read of the notification process's accessibility tree stopped, for the log.
struct NativeNotificationAXSnapshotFailure {
    // The position of each enumerator is its index into the name table behind rawValue; change
    // both together.
    enum class Stage {
        cancelled, windows, windowBounds, subrole, children, depthLimit, nodeLimit, deadline, bannerFrame,
        bannerContent, hidden, bannerRole, bannerText, bannerLabel, bannerChildren, protectedSurface,
        ambiguousBanners, revalidation,
    };
    static std::string_view rawValue(Stage stage);
    static std::optional<Stage> stageFromRawValue(std::string_view raw);

    Stage stage { Stage::cancelled };
    // Empty when no error code belongs to the stop, as for a passed deadline; the log then says
    // "none".
    std::optional<std::int32_t> axError;
    int visited { 0 };
    int depth { 0 };
    // Empty means the count is not known, which the log tells apart from a known 0.
    std::optional<int> windows;

    std::string logDescription() const;
    bool operator==(const NativeNotificationAXSnapshotFailure&) const = default;
};

// Keeps repeated log lines of one kind to at most one per 5 seconds.
struct NativeNotificationDiagnosticRateLimiter {
    // The time of the last line let through for each key, not of the last one asked about.
    std::map<std::string, Date> lastLogged;
    bool shouldLog(const std::string& key, Date now);
};

}
