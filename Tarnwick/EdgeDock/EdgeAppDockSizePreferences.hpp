#pragma once
#include <optional>
#include <string>

namespace tarnwick {

class UserDefaults;

// The stored dock lengths: the bottom dock's (`horizontal`) and a side dock's (`vertical`), unscaled points.
struct EdgeAppDockSizePreferences {
    static constexpr const char* legacyHorizontalKey = "tarnwick.edgeAppDock.horizontalLength.v1";
    static constexpr const char* legacyVerticalKey = "tarnwick.edgeAppDock.verticalLength.v1";

    double horizontal { 360 };
    double vertical { 360 };

    // The earlier single lengths, then the edge's own where it stored one; each within 180...1440.
    static EdgeAppDockSizePreferences load(const UserDefaults& defaults, const std::optional<std::string>& edge);
    // "tarnwick.edgeAppDock.<edge>.length.v2", or without an edge the earlier key of the orientation.
    static std::string lengthKey(bool isVertical, const std::optional<std::string>& edge);
    static bool hasStoredLength(bool isVertical, const UserDefaults& defaults, const std::optional<std::string>& edge);
    // The one clamping rule of every dock length: within 180 (or less when the maximum is smaller) and
    // min(maximum, 1440); a length that is not finite counts as 360.
    static double clampedLength(double length, double maximum);

    bool operator==(const EdgeAppDockSizePreferences&) const = default;
};

// The apps-section length per orientation.
struct EdgeDockSplitPreferences {
    double horizontal { 360 };
    double vertical { 360 };

    static EdgeDockSplitPreferences load(const UserDefaults& defaults, const std::optional<std::string>& edge);
    bool operator==(const EdgeDockSplitPreferences&) const = default;
};

}
