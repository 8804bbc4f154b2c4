#pragma once
#include <optional>

namespace tarnwick {

class UserDefaults;

// The first-run setup steps in their order. Only welcome's raw value (0) is fixed so far; the others take
// their places in the order until the setup flow itself settles them.
enum class IslandSetupStep : int {
    welcome = 0, tour, appearance, glass, connections, widgets, notifications, files, passwords, apps, edgeDock,
    lockScreen, faceUnlock, tryIt
};

namespace setupKeys {
inline constexpr const char* resumeStep = "tarnwick.setup.resumeStep.v1";
inline constexpr const char* deferred = "tarnwick.setup.deferred.v1";
inline constexpr const char* completed = "tarnwick.setup.completed.v1";
inline constexpr const char* tiles = "tarnwick.tiles.v1";
}

// The step an interrupted setup resumes at: none without a stored step or for an unknown value; a stored 3,
// a step that no longer exists, resumes at 7.
std::optional<IslandSetupStep> storedResumeStep(const UserDefaults& defaults);
// Whether setup should show: never while deferred or once completed; on a fresh installation (no tiles yet)
// it should; an existing installation without a completed setup is marked completed and does not show it.
bool shouldShowSetup(UserDefaults& defaults);

// One-time migration: an existing installation keeps the earlier island tint and scale.
void pinAppearanceDefaults(UserDefaults& defaults, bool existingInstallation);

}
