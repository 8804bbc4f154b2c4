#pragma once
#include <optional>

namespace tarnwick {

struct IslandSurfaceSettings {
    bool glassEffectEnabled { true };
    double backgroundOpacity { 0.5 };
    bool adaptiveOpacityEnabled { true };
    bool usesNativeGlass { false };
    bool operator==(const IslandSurfaceSettings&) const = default;
};

// The surface look, shared by both appearances or kept apart for light and dark.
struct IslandSurfacePreferences {
    bool separatesModes { false };
    IslandSurfaceSettings shared;
    std::optional<IslandSurfaceSettings> light;
    std::optional<IslandSurfaceSettings> dark;

    const IslandSurfaceSettings& settingsForMode(bool isDark) const {
        const auto& own = isDark ? dark : light;
        return separatesModes && own ? *own : shared;
    }
    bool operator==(const IslandSurfacePreferences&) const = default;
};

}
