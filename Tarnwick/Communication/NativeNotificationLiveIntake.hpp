#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerStatus.hpp"

namespace tarnwick {

// An application a banner can be attributed to.
struct NativeNotificationLiveApplication {
    std::string bundleIdentifier;
    std::string name;
    bool operator==(const NativeNotificationLiveApplication&) const = default;
};

// The texts one scan read from the visible banner.
struct NativeNotificationLiveBanner {
    std::string rootDescription;
    std::vector<std::string> applicationLabels;
    std::vector<std::string> staticTexts;
    bool operator==(const NativeNotificationLiveBanner&) const = default;
};

// One scan's result: where it stopped, the banner on screen (none when the screen is free), or no reading.
struct NativeNotificationLiveSnapshot {
    enum class Kind { failed, complete, unavailable };
    Kind kind { Kind::unavailable };
    NativeNotificationAXSnapshotFailure failure;
    std::optional<NativeNotificationLiveBanner> banner;

    static NativeNotificationLiveSnapshot failed(NativeNotificationAXSnapshotFailure f) { return { Kind::failed, f, {} }; }
    static NativeNotificationLiveSnapshot complete(std::optional<NativeNotificationLiveBanner> b) {
        return { Kind::complete, {}, std::move(b) };
    }
    static NativeNotificationLiveSnapshot unavailable() { return { Kind::unavailable, {}, {} }; }
    bool operator==(const NativeNotificationLiveSnapshot&) const = default;
};

// A banner taken in as a new notification.
struct NativeNotificationLiveCandidate {
    std::string appearanceID;
    std::string bundleIdentifier;
    std::string appName;
    std::string title;
    std::string body;
    Date observedAt;
    bool operator==(const NativeNotificationLiveCandidate&) const = default;
};

enum class NativeNotificationLiveRejection {
    unknownApplication,
    ambiguousApplication,
    insufficientText,
    ambiguousTextLayout,
    redactedContent,
    protectedApplication,
    mirroredOrigin,
    appearanceLimit,
};
std::string_view rawValue(NativeNotificationLiveRejection rejection);

// Decides, snapshot by snapshot, whether the banner on screen is a notification not yet seen, which known
// application sent it and which texts are its title and body. A plain value: all it needs comes as arguments.
struct NativeNotificationLiveIntake {
    static constexpr std::size_t appearanceLimit = 64;

    struct RejectedIdentity {
        std::uint64_t catalogRevision { 0 };
        Date observedAt;
        bool operator==(const RejectedIdentity&) const = default;
    };

    bool needsBaseline { true };
    std::set<std::string> seenContent;
    std::vector<NativeNotificationLiveApplication> applicationCatalog;
    std::uint64_t catalogRevision { 0 };
    std::map<std::string, RejectedIdentity> rejectedIdentities;
    std::optional<NativeNotificationLiveRejection> lastRejection;

    std::optional<NativeNotificationLiveCandidate> evaluate(const NativeNotificationLiveSnapshot& snapshot,
                                                            const std::vector<NativeNotificationLiveApplication>& applications,
                                                            Date now);

    // Collapsed white space, case and diacritics folded in the POSIX locale.
    static std::string keyText(std::string_view text);
    // "now", "just now", "today", "yesterday" or a count of seconds, minutes, hours or days, on a key text.
    static bool isTimeLabel(const std::string& key);
    bool operator==(const NativeNotificationLiveIntake&) const = default;
};

}
