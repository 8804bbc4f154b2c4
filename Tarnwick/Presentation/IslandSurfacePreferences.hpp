#pragma once
#include <optional>

namespace tarnwick {

class UserDefaults;

struct IslandSurfaceSettings {
    bool glassEffectEnabled { true };
    // The least opacity of the solid background: 0 is glass, 1 solid.
    double backgroundOpacity { 0.95 };
    bool adaptiveOpacityEnabled { false };
    bool usesNativeGlass { true };

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("glassEffectEnabled", self.glassEffectEnabled);
        field("backgroundOpacity", self.backgroundOpacity);
        field("adaptiveOpacityEnabled", self.adaptiveOpacityEnabled);
        field("usesNativeGlass", self.usesNativeGlass);
    }
    bool operator==(const IslandSurfaceSettings&) const = default;
};

// The surface look, shared by both appearances or kept apart for light and dark.
struct IslandSurfacePreferences {
    static constexpr const char* defaultsKey = "tarnwick.surfaceAppearanceProfiles.v1";

    bool separatesModes { false };
    IslandSurfaceSettings shared;
    std::optional<IslandSurfaceSettings> light;
    std::optional<IslandSurfaceSettings> dark;

    // Reads the stored profiles, else the older single-set keys. A stored value that does not decode is
    // kept aside first, since the next save replaces it.
    static IslandSurfacePreferences load(UserDefaults& defaults);
    // Writes the profiles, and the shared set into the older keys while the modes are not separated.
    void save(UserDefaults& defaults) const;

    // The settings in force for an appearance, with a finite opacity.
    IslandSurfaceSettings settingsForMode(bool isDark) const;
    void updateSettings(IslandSurfaceSettings settings, bool isDark);

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("separatesModes", self.separatesModes);
        field("shared", self.shared);
        field("light", self.light);
        field("dark", self.dark);
    }
    bool operator==(const IslandSurfacePreferences&) const = default;
};

double sanitizedSurfaceOpacity(double opacity);

}
