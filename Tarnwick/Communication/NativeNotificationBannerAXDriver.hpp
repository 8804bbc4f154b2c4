#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerContent.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerStatus.hpp"
#include "Tarnwick/Communication/NativeNotificationLiveIntake.hpp"

namespace tarnwick {

// One island notification waiting for its system banner to be covered.
struct ArmedNativeNotification {
    std::string token;
    std::string stateID;
    std::string appName;
    std::string title;
    std::string body;
    bool isFromIPhone { false };
    Date expiresAt;
    std::optional<Date> coverDeadline;
    bool operator==(const ArmedNativeNotification&) const = default;
};

// Why a scan ends without a banner to cover.
enum class NativeBannerScanRetryReason {
    cancelled,
    notificationCenterUnavailable,
    snapshotUnavailable,
    zeroVisibleBanners,
    multipleVisibleBanners,
    protectedSurfaceVisible,
    invalidBannerFrame,
    noSemanticMatch,
    ambiguousMatch,
    bannerChanged,
    armExpired,
    coverUnavailable,
};
std::string_view rawValue(NativeBannerScanRetryReason reason);
std::optional<NativeBannerScanRetryReason> scanRetryReasonFromRawValue(std::string_view raw);

struct VisibleNativeBannerMatch {
    std::string token;
    Rect frame;
    bool operator==(const VisibleNativeBannerMatch&) const = default;
};

// What a scan reads through: the accessibility service, the window server's list (none when unreadable),
// the clock its deadlines are on and the task's cancellation.
struct NativeNotificationBannerAXEnvironment {
    platform::Accessibility& accessibility;
    std::function<std::optional<std::vector<platform::WindowInfo>>()> windowList;
    std::function<Date()> now = [] { return Date::now(); };
    std::function<bool()> isCancelled = [] { return false; };
};

// Reads the notification process's tree to find the one banner that shows an armed notification. Keeps
// nothing between calls; every read is bounded by the caller's deadline and fixed limits.
namespace NativeNotificationBannerAXDriver {

using Element = platform::AccessibilityElementRef;

inline constexpr int nodeLimit = 900;
inline constexpr int contentNodeLimit = 220;
inline constexpr int depthLimit = 13;
inline constexpr std::size_t textLimit = 4096;
inline constexpr double callTimeout = 0.12;

struct ObservedBanner {
    Element element;
    Rect frame;
    NativeNotificationBannerContent content;
};

struct Snapshot {
    std::vector<ObservedBanner> banners;
    bool hasVisibleAlert { false };
    bool hasExplicitlyVisibleInvalidBanner { false };
};

struct MatchEvaluation {
    struct Matched {
        ArmedNativeNotification arm;
        ObservedBanner banner;
    };
    std::variant<Matched, NativeBannerScanRetryReason> result;
    const Matched* matched() const { return std::get_if<Matched>(&result); }
    std::optional<NativeBannerScanRetryReason> retry() const {
        const auto* r = std::get_if<NativeBannerScanRetryReason>(&result);
        return r ? std::optional(*r) : std::nullopt;
    }
};

struct ElementsRead {
    std::optional<std::vector<Element>> elements;
    std::optional<std::int32_t> error;
};
// A failed string or Boolean read carries `failed` with its code, if any.
struct StringRead {
    std::string text;
    bool failed { false };
    std::optional<std::int32_t> error;
};
struct BoolRead {
    std::optional<bool> value;
    bool failed { false };
    std::optional<std::int32_t> error;
};

// A snapshot, or where it stopped.
using SnapshotResult = std::variant<Snapshot, NativeNotificationAXSnapshotFailure>;

SnapshotResult snapshot(const NativeNotificationBannerAXEnvironment& env, std::int32_t processIdentifier, Date deadline);
MatchEvaluation evaluate(const NativeNotificationBannerAXEnvironment& env, const Snapshot& snapshot,
                         const std::vector<ArmedNativeNotification>& armed);
std::optional<ObservedBanner> revalidate(const NativeNotificationBannerAXEnvironment& env, const Element& element,
                                         std::int32_t processIdentifier, Date deadline);
bool framesMatch(const Rect& a, const Rect& b);
bool isProtectedSurface(const std::vector<std::string>& texts);
std::optional<NativeNotificationBannerContent> readContent(const NativeNotificationBannerAXEnvironment& env,
                                                           const Element& element, Date deadline);
std::optional<std::vector<Rect>> windowFrames(const NativeNotificationBannerAXEnvironment& env,
                                              std::int32_t processIdentifier);
bool isVisible(const Rect& frame, const std::vector<Rect>& windows);

ElementsRead copyElements(const NativeNotificationBannerAXEnvironment& env, const std::string& attribute,
                          const Element& element, bool missingAsEmpty, std::optional<Date> deadline);
StringRead copyString(const NativeNotificationBannerAXEnvironment& env, const std::string& attribute,
                      const Element& element, std::optional<Date> deadline);
BoolRead copyBool(const NativeNotificationBannerAXEnvironment& env, const std::string& attribute,
                  const Element& element, std::optional<Date> deadline);
std::optional<Rect> copyFrame(const NativeNotificationBannerAXEnvironment& env, const Element& element,
                              std::optional<std::int32_t>& error, std::optional<Date> deadline);
std::optional<Rect> validFrame(const NativeNotificationBannerAXEnvironment& env, const Element& element,
                               std::optional<std::int32_t>& error, std::optional<Date> deadline);
std::optional<Rect> validFrame(const NativeNotificationBannerAXEnvironment& env, const Element& element,
                               std::optional<Date> deadline);
// The one ordinary banner on screen for the live observer, none, or why the screen cannot be read safely;
// 0.45 s at most, every read without a deadline of its own.
NativeNotificationLiveSnapshot liveSnapshot(const NativeNotificationBannerAXEnvironment& env, std::int32_t processIdentifier);
using LiveContentResult = std::variant<NativeNotificationLiveBanner, NativeNotificationAXSnapshotFailure>;
LiveContentResult readLiveContent(const NativeNotificationBannerAXEnvironment& env, const Element& banner, Date deadline,
                                  int windows);
inline constexpr double liveSnapshotDeadline = 0.45;
inline constexpr std::size_t liveLabelLimit = 200;

// The messaging timeout a read gets: the time left, between 0.001 s and 0.12 s; 0.12 s without a deadline.
double clampedTimeout(const NativeNotificationBannerAXEnvironment& env, std::optional<Date> deadline);

}

}
