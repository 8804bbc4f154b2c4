/*
 * Loads, saves and edits the island's surface settings, held as one shared set plus optional light
 * and dark sets. Loading prefers the single JSON value and falls back to four separate keys;
 * saving writes the JSON and, while the modes are shared, those keys as well. Reads and edits by
 * mode go through the separation switch and bring the opacity into range.
 */
#include "Tarnwick/Island/IslandSurfacePreferences.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/UnreadableValue.hpp"

namespace tarnwick {

namespace {
constexpr const char* opacityKey = "tarnwick.islandTint.v1";
constexpr const char* glassKey = "tarnwick.glassEffectEnabled.v1";
constexpr const char* adaptiveKey = "tarnwick.adaptiveOpacityEnabled.v1";
constexpr const char* nativeGlassKey = "tarnwick.usesDockStyleIslandGlass.v1";

// A value of another type counts as missing and gives the fallback.
bool storedBoolean(const UserDefaults& defaults, const char* key, bool fallback) {
    const auto value = defaults.object(key);
    const bool* b = value ? value->boolean() : nullptr;
    return b ? *b : fallback;
}
}

std::string_view toRaw(IslandAppearanceMode mode) { return mode == IslandAppearanceMode::dark ? "dark" : "light"; }

std::optional<IslandAppearanceMode> islandAppearanceModeFromRaw(std::string_view raw) {
    if (raw == "light") return IslandAppearanceMode::light;
    if (raw == "dark") return IslandAppearanceMode::dark;
    return std::nullopt;
}

// Infinity gives 0.95 like NaN, rather than being clamped to 1.
double sanitizedSurfaceOpacity(double opacity) {
    return std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.95;
}

IslandSurfacePreferences IslandSurfacePreferences::load(UserDefaults& defaults) {
    if (defaults.object(defaultsKey)) {
        if (const auto data = defaults.data(defaultsKey))
            if (auto decoded = decodeJson<IslandSurfacePreferences>(stringOf(*data))) return std::move(decoded).value();
        keepUnreadableValueAside(defaults, defaultsKey);
    }
    // A value found here is one that failed to decode, since a readable one has already returned.
    // With nothing stored, the settings are built from the separate keys and not written back.
    const bool replacesUnreadable = defaults.object(defaultsKey).has_value();
    IslandSurfacePreferences preferences;
    // Presence is checked apart from the value, so a stored 0 stays fully transparent while a
    // missing one becomes 0.95.
    const bool hasOpacity = defaults.object(opacityKey).has_value();
    preferences.shared.backgroundOpacity = sanitizedSurfaceOpacity(hasOpacity ? defaults.doubleForKey(opacityKey) : 0.95);
    preferences.shared.glassEffectEnabled = storedBoolean(defaults, glassKey, true);
    preferences.shared.adaptiveOpacityEnabled = storedBoolean(defaults, adaptiveKey, false);
    const auto native = defaults.object(nativeGlassKey);
    const auto nativeBool = native ? native->bridgedBoolean() : std::nullopt;
    preferences.shared.usesNativeGlass = nativeBool.value_or(true);
    // Once the bytes are aside, the fallback is stored, so the next launch reads it instead of copying again.
    if (replacesUnreadable)
        if (const auto json = encodeJson(preferences)) defaults.set(defaultsKey, bytesOf(*json));
    return preferences;
}

void IslandSurfacePreferences::save(UserDefaults& defaults) const {
    const auto json = encodeJson(*this);
    // A failed encoding leaves the stored values as they were, the separate keys included.
    if (!json) return;
    defaults.set(defaultsKey, bytesOf(*json));
    // The separate keys hold one set only, so while the modes differ they keep what was last saved
    // as shared.
    if (separatesModes) return;
    defaults.set(opacityKey, shared.backgroundOpacity);
    defaults.set(glassKey, shared.glassEffectEnabled);
    defaults.set(adaptiveKey, shared.adaptiveOpacityEnabled);
    defaults.set(nativeGlassKey, shared.usesNativeGlass);
}

IslandSurfaceSettings IslandSurfacePreferences::settingsForMode(bool isDark) const {
    const auto& own = isDark ? dark : light;
    // A mode without a set of its own shows the shared one, even when the modes are separated.
    IslandSurfaceSettings settings = separatesModes && own ? *own : shared;
    settings.backgroundOpacity = sanitizedSurfaceOpacity(settings.backgroundOpacity);
    return settings;
}

// While the modes are shared, isDark has no effect; once separated, only the named mode changes
// and the shared set stays.
void IslandSurfacePreferences::updateSettings(IslandSurfaceSettings settings, bool isDark) {
    settings.backgroundOpacity = sanitizedSurfaceOpacity(settings.backgroundOpacity);
    if (!separatesModes) shared = settings;
    else (isDark ? dark : light) = settings;
}

}

namespace tarnwick {

void IslandSurfacePreferences::setSeparatesModes(bool on, bool isDark) {
    if (on == separatesModes) return;
    if (on) {
        // Only missing sets are filled. Turning separation off does not clear them, so turning it
        // on again brings back each mode's earlier settings.
        if (!light) light = shared;
        if (!dark) dark = shared;
        separatesModes = true;
        return;
    }
    const auto& own = isDark ? dark : light;
    // The set of the mode now in use becomes the shared one: with light at 0.5 and dark at 0.8,
    // switching off in dark mode gives 0.8 to both.
    shared = own ? *own : shared;
    shared.backgroundOpacity = sanitizedSurfaceOpacity(shared.backgroundOpacity);
    separatesModes = false;
}

}
