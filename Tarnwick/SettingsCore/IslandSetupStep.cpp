#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

std::optional<IslandSetupStep> storedResumeStep(const UserDefaults& defaults) {
    if (!defaults.object(setupKeys::resumeStep)) return std::nullopt;
    const auto raw = defaults.integer(setupKeys::resumeStep);
    const auto value = raw == 3 ? 7 : raw;
    if (value < 0 || value > static_cast<std::int64_t>(IslandSetupStep::tryIt)) return std::nullopt;
    return static_cast<IslandSetupStep>(value);
}

bool shouldShowSetup(UserDefaults& defaults) {
    if (defaults.boolForKey(setupKeys::deferred)) return false;
    if (defaults.boolForKey(setupKeys::completed)) return false;
    if (!defaults.object(setupKeys::tiles)) return true;
    defaults.set(setupKeys::completed, true);
    return false;
}

void pinAppearanceDefaults(UserDefaults& defaults, bool existingInstallation) {
    constexpr const char* guard = "tarnwick.appearanceDefaultsPinned.2026-09-28.v1";
    if (defaults.boolForKey(guard)) return;
    if (existingInstallation) {
        if (!defaults.object("tarnwick.islandTint.v1")) defaults.set("tarnwick.islandTint.v1", 0.5);
        if (!defaults.object("tarnwick.islandScale.v1")) defaults.set("tarnwick.islandScale.v1", 1.0);
    }
    defaults.set(guard, true);
}

}
