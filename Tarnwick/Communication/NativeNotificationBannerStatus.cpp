/*
 * Puts the states and failures of banner hiding into words, keeps one open record per armed
 * notification, and names and formats scan failures for the log. A record is opened by begin,
 * takes the latest failure from recordFailure as often as one comes, and is closed by
 * recordCovered or finish, which hand back its outcome. Tokens without a record are passed over,
 * so a closed attempt gives no second outcome. The stage names and the Stage enum depend on each
 * other's order.
 */
#include "Tarnwick/Communication/NativeNotificationBannerStatus.hpp"

#include <array>

namespace tarnwick {

std::string_view message(NativeNotificationBannerUnavailableReason reason) {
    using R = NativeNotificationBannerUnavailableReason;
    // There is no default case, so that a compiler that checks switches can point here when an
    // enumerator is added. The empty text after it is for values outside the enum.
    switch (reason) {
    case R::notificationSource: return "App notifications are not ready.";
    case R::islandHidden: return "The Island is hidden; native banners remain visible.";
    case R::popupDisplay: return "No Island display is available for notifications.";
    case R::accessibility: return "Accessibility access is needed to locate native banners.";
    case R::screenRecording: return "Screen Recording access is needed to hide native banners.";
    case R::accessibilityAndScreenRecording: return "Accessibility and Screen Recording access are needed.";
    }
    return {};
}

std::string_view message(NativeNotificationBannerFailure failure) {
    using F = NativeNotificationBannerFailure;
    switch (failure) {
    case F::notificationCenterUnavailable: return "Notification Center is unavailable.";
    case F::accessibilityUnavailable: return "Could not read the native banner.";
    case F::noVisibleBanner: return "No ordinary native banner was visible.";
    case F::noMatchingBanner: return "No matching native banner was found.";
    case F::ambiguousBanner: return "The native banner could not be identified safely.";
    case F::protectedNotification: return "An alert was visible; native banners were left available.";
    case F::invalidBannerFrame: return "The native banner's position was unavailable.";
    case F::bannerChanged: return "The native banner changed before it could be hidden.";
    case F::timedOut: return "The native banner could not be hidden in time.";
    case F::captureFailed: return "The native banner cover could not be created.";
    case F::interrupted: return "The Island notification ended before its native banner was hidden.";
    }
    return {};
}

std::string NativeNotificationBannerStatus::message() const {
    switch (kind) {
    // The namespace is spelled out because the member `message` hides the free functions of that
    // name.
    case Kind::unavailable: return std::string(tarnwick::message(reason));
    case Kind::failed: return "Last attempt: " + std::string(tarnwick::message(failure));
    case Kind::off: return "Native banner hiding is off.";
    case Kind::waiting: return "Waiting for an Island notification.";
    case Kind::matching: return "Looking for a matching native banner\u2026";
    case Kind::hidden: return "A matching native banner is covered.";
    }
    return {};
}

bool NativeNotificationBannerStatus::operator==(const NativeNotificationBannerStatus& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::unavailable) return reason == other.reason;
    if (kind == Kind::failed) return failure == other.failure;
    return true;
}

// A notification armed again gets a new token, so its older record is found by stateID and
// dropped. The old token then yields nothing, neither from recordCovered nor from finish.
void NativeNotificationBannerAttemptTracker::begin(const std::string& token, const std::string& stateID) {
    std::erase_if(m_attempts, [&](const auto& entry) { return entry.second.stateID == stateID; });
    m_attempts[token] = Attempt { stateID, std::nullopt };
}

// Nothing is reported yet. A later failure overwrites an earlier one, and a late one for a closed
// attempt finds no record and is ignored.
void NativeNotificationBannerAttemptTracker::recordFailure(NativeNotificationBannerFailure failure,
                                                           const std::vector<std::string>& tokens) {
    for (const auto& token : tokens)
        if (auto it = m_attempts.find(token); it != m_attempts.end()) it->second.failure = failure;
}

// Being covered outranks failures noted on the way; they are dropped with the record.
std::optional<NativeNotificationBannerAttemptObservation>
NativeNotificationBannerAttemptTracker::recordCovered(const std::string& token) {
    const auto it = m_attempts.find(token);
    if (it == m_attempts.end()) return std::nullopt;
    // Copied before the erase, which invalidates the iterator.
    NativeNotificationBannerAttemptObservation observation { it->second.stateID,
                                                             NativeNotificationBannerAttemptEvent::covered() };
    m_attempts.erase(it);
    return observation;
}

// The failure noted last wins over the argument, which is just the fallback. An attempt with
// noMatchingBanner on record that is finished with timedOut reports noMatchingBanner; with nothing
// on record it reports timedOut.
std::vector<NativeNotificationBannerAttemptObservation>
NativeNotificationBannerAttemptTracker::finish(const std::vector<std::string>& tokens,
                                               NativeNotificationBannerFailure failure) {
    std::vector<NativeNotificationBannerAttemptObservation> observations;
    for (const auto& token : tokens) {
        const auto it = m_attempts.find(token);
        if (it == m_attempts.end()) continue;
        observations.push_back({ it->second.stateID,
                                 NativeNotificationBannerAttemptEvent::failed(it->second.failure.value_or(failure)) });
        // Erasing at once also means that a token listed twice is reported once.
        m_attempts.erase(it);
    }
    return observations;
}

namespace {
// Indexed by the value of Stage, so the order must be the enum's: Stage::deadline is 7 and so is
// its name here. A new stage needs its name at the same place and a larger array size; a list that
// is too short compiles and leaves empty names at the end.
constexpr std::array<std::string_view, 18> kSnapshotStageNames {
    "cancelled", "windows", "windowBounds", "subrole", "children", "depthLimit", "nodeLimit", "deadline",
    "bannerFrame", "bannerContent", "hidden", "bannerRole", "bannerText", "bannerLabel", "bannerChildren",
    "protectedSurface", "ambiguousBanners", "revalidation",
};
}

std::string_view NativeNotificationAXSnapshotFailure::rawValue(Stage stage) {
    return kSnapshotStageNames[static_cast<std::size_t>(stage)];
}

// The reverse of rawValue: an exact, case-sensitive search whose position is the enum value.
// Unknown text gives nullopt.
std::optional<NativeNotificationAXSnapshotFailure::Stage>
NativeNotificationAXSnapshotFailure::stageFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kSnapshotStageNames.size(); ++i)
        if (kSnapshotStageNames[i] == raw) return static_cast<Stage>(i);
    return std::nullopt;
}

// A failure with just the deadline stage set reads "stage=deadline axError=none visited=0 depth=0
// windows=unknown".
std::string NativeNotificationAXSnapshotFailure::logDescription() const {
    std::string line = "stage=" + std::string(rawValue(stage));
    line += " axError=" + (axError ? std::to_string(*axError) : std::string("none"));
    line += " visited=" + std::to_string(visited);
    line += " depth=" + std::to_string(depth);
    line += " windows=" + (windows ? std::to_string(*windows) : std::string("unknown"));
    return line;
}

// A refused call leaves the stored time alone. A line that comes every second therefore passes at
// 0, 5 and 10 seconds instead of staying silent for as long as it repeats.
bool NativeNotificationDiagnosticRateLimiter::shouldLog(const std::string& key, Date now) {
    if (const auto it = lastLogged.find(key); it != lastLogged.end() && now.timeIntervalSince(it->second) < 5)
        return false;
    // Keeps the map from growing with every key ever seen. An entry stops holding lines back after
    // 5 seconds, so dropping it at 60 changes no answer.
    std::erase_if(lastLogged, [&](const auto& entry) { return now.timeIntervalSince(entry.second) >= 60; });
    lastLogged[key] = now;
    return true;
}

}
