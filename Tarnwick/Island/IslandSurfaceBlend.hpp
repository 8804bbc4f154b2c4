#pragma once
#include <optional>
#include <vector>

#include "Tarnwick/Island/IslandSurfacePreferences.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The two opacity profiles the shell's background gradient is built from, for how far the background has
// gone from transparent to its full fill.
struct IslandSurfaceBlend {
    double progress { 0 };  // 0...1, clamped by the callers

    struct ProfileStop {
        double location { 0 };
        double opacity { 0 };
        bool operator==(const ProfileStop&) const = default;
    };
    static std::vector<ProfileStop> firstProfileStops(double progress);
    static std::vector<ProfileStop> secondProfileStops(double progress);
    std::vector<platform::GradientStop> gradientStops(const ui::Color& color, bool usesFirstProfile) const;
};

// The island's effective surface settings, for every view of its content; none outside an island tree.
struct IslandSurfaceSettingsKey {
    using Value = std::optional<IslandSurfaceSettings>;
    static Value defaultValue() { return std::nullopt; }
};
// Sets the settings and the glass switch for `content` and everything inside it.
ui::View islandSurfaceSettings(ui::View content, const IslandSurfaceSettings& settings);

}
