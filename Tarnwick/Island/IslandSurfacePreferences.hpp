#pragma once
#include <optional>
#include <string_view>

namespace tarnwick {

class UserDefaults;

enum class IslandAppearanceMode { light, dark };
inline constexpr IslandAppearanceMode allIslandAppearanceModes[] = { IslandAppearanceMode::light, IslandAppearanceMode::dark };
std::string_view toRaw(IslandAppearanceMode mode);
std::optional<IslandAppearanceMode> islandAppearanceModeFromRaw(std::string_view raw);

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
    // Turning separation on copies the shared set into a missing per-mode entry; turning it off makes the
    // settings in force for `isDark` the shared ones, leaving the per-mode entries stored but unread.
    void setSeparatesModes(bool on, bool isDark);

    IslandSurfaceSettings settingsForMode(IslandAppearanceMode mode) const { return settingsForMode(mode == IslandAppearanceMode::dark); }
    void updateSettings(IslandSurfaceSettings settings, IslandAppearanceMode mode) { updateSettings(settings, mode == IslandAppearanceMode::dark); }
    void setSeparatesModes(bool on, IslandAppearanceMode mode) { setSeparatesModes(on, mode == IslandAppearanceMode::dark); }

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
