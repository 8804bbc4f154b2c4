#pragma once
#include <array>
#include <optional>

#include "Tarnwick/Lessons/IslandLearningTopic.hpp"

namespace tarnwick {

class UserDefaults;

// The first-run setup steps. The raw value is what the defaults store, so the numbers are fixed and are not
// positions in the flow; no step is 3.
enum class IslandSetupStep : int {
    welcome = 0,
    appearance = 1,
    tour = 2,
    connections = 4,
    faceUnlock = 5,
    tryIt = 6,
    widgets = 7,
    files = 8,
    passwords = 9,
    apps = 10,
    lockScreen = 11,
    notifications = 12,
    glass = 14,
    edgeDock = 15,
};

// The steps in the order they run (and the order of the progress dots).
inline constexpr std::array<IslandSetupStep, 14> setupFlow {
    IslandSetupStep::welcome,   IslandSetupStep::tour,          IslandSetupStep::appearance, IslandSetupStep::glass,
    IslandSetupStep::connections, IslandSetupStep::widgets,     IslandSetupStep::notifications, IslandSetupStep::files,
    IslandSetupStep::passwords, IslandSetupStep::apps,          IslandSetupStep::edgeDock,   IslandSetupStep::lockScreen,
    IslandSetupStep::faceUnlock, IslandSetupStep::tryIt,
};

// The 1-based place of a step in the flow.
int setupStepNumber(IslandSetupStep step);
std::optional<IslandSetupStep> nextSetupStep(IslandSetupStep step);
std::optional<IslandSetupStep> previousSetupStep(IslandSetupStep step);
// The lesson a step teaches: only the six lesson steps have one.
std::optional<IslandLearningTopic> setupStepTopic(IslandSetupStep step);
// The step of a stored raw value; none for a value that names no step.
std::optional<IslandSetupStep> setupStepFromRaw(long long raw);

namespace setupKeys {
inline constexpr const char* resumeStep = "tarnwick.setup.resumeStep.v1";
inline constexpr const char* deferred = "tarnwick.setup.deferred.v1";
inline constexpr const char* completed = "tarnwick.setup.completed.v1";
inline constexpr const char* tiles = "tarnwick.tiles.v1";
}

// The step an interrupted setup resumes at: none without a stored step or for a value that names no step;
// a stored 3, a step that no longer exists, resumes at widgets.
std::optional<IslandSetupStep> storedResumeStep(const UserDefaults& defaults);
// Whether setup should show: never while deferred or once completed; on a fresh installation (no tiles yet)
// it should; an existing installation without a completed setup is marked completed and does not show it.
bool shouldShowSetup(UserDefaults& defaults);

// The application's own login item (its autostart entry): added or removed; a failure is only logged.
void setOpensAtLogin(bool on);
// Whether the login item is in place now.
bool opensAtLoginEnabled();

// One-time migration: an existing installation keeps the earlier island tint and scale.
void pinAppearanceDefaults(UserDefaults& defaults, bool existingInstallation);

}
