#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The visible texts of one system banner, trimmed but not normalised, and the pure functions that decide
// whether it shows a given armed notification.
struct NativeNotificationBannerContent {
    std::string rootDescription;
    std::vector<std::string> applicationLabels;
    std::vector<std::string> staticTexts;
    std::vector<std::string> actionLabels;

    bool operator==(const NativeNotificationBannerContent&) const = default;

    static const std::set<std::string>& genericBannerTexts();

    // White space runs become one space, then case and diacritics fold away under the POSIX locale.
    static std::string normalize(std::string_view text);
    // Only the alphanumeric scalars (letters, marks, digits of every script), in order.
    static std::string matchKey(std::string_view text);
    static bool isTimestampText(std::string_view normalized);
    static bool keyMatches(std::string_view text, const std::set<std::string>& genericTexts,
                           const std::vector<std::string>& keys);

    // Every text, unnormalised, for the protected-surface test; never for matching.
    std::vector<std::string> allTexts() const;
    bool matches(std::string_view appName, std::string_view title, std::string_view body, bool isFromIPhone) const;
};

}
