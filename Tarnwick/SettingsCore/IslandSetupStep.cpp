/*
 * Answers where a setup step stands in the flow, whether setup should appear and where it resumes,
 * and applies the login item and appearance defaults. Navigation rests on the 1-based number from
 * setupStepNumber, while stored values are matched against the flow by raw value. The decisions
 * live in the UserDefaults passed in; the login functions go through the installed platform
 * services instead.
 */
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"

#include <algorithm>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

// A step missing from the flow gets the size plus one, 15 for 14 steps, which both neighbour
// functions turn into no step.
int setupStepNumber(IslandSetupStep step) {
    const auto it = std::find(setupFlow.begin(), setupFlow.end(), step);
    return int(it - setupFlow.begin()) + 1;
}

std::optional<IslandSetupStep> nextSetupStep(IslandSetupStep step) {
    const int n = setupStepNumber(step);
    if (n >= int(setupFlow.size())) return std::nullopt;
    // The 1-based number of a step is also the 0-based index of its successor: tour is 2, and
    // index 2 holds appearance.
    return setupFlow[std::size_t(n)];
}

std::optional<IslandSetupStep> previousSetupStep(IslandSetupStep step) {
    const int n = setupStepNumber(step);
    if (n <= 1 || n > int(setupFlow.size())) return std::nullopt;
    // Two less, one for the 1-based number and one for the step back: tour is 2, so index 0 gives
    // welcome.
    return setupFlow[std::size_t(n - 2)];
}

std::optional<IslandLearningTopic> setupStepTopic(IslandSetupStep step) {
    switch (step) {
    case IslandSetupStep::widgets: return IslandLearningTopic::widgets;
    case IslandSetupStep::notifications: return IslandLearningTopic::notifications;
    case IslandSetupStep::files: return IslandLearningTopic::files;
    case IslandSetupStep::passwords: return IslandLearningTopic::passwords;
    case IslandSetupStep::apps: return IslandLearningTopic::apps;
    case IslandSetupStep::lockScreen: return IslandLearningTopic::lockScreen;
    default: return std::nullopt;
    }
}

std::optional<IslandSetupStep> setupStepFromRaw(long long raw) {
    // Searching the flow instead of casting keeps values such as 3 or 13 from becoming an enum
    // value without a name.
    for (const auto step : setupFlow)
        if (int(step) == raw) return step;
    return std::nullopt;
}

std::optional<IslandSetupStep> storedResumeStep(const UserDefaults& defaults) {
    // Tested first because 0 is a valid stored value, welcome, and must not be confused with an
    // absent key.
    if (!defaults.object(setupKeys::resumeStep)) return std::nullopt;
    const auto raw = defaults.integer(setupKeys::resumeStep);
    return setupStepFromRaw(raw == 3 ? 7 : raw);
}

bool shouldShowSetup(UserDefaults& defaults) {
    // Checked before the write below, so an installation that deferred setup is not marked
    // completed by this query.
    if (defaults.boolForKey(setupKeys::deferred)) return false;
    if (defaults.boolForKey(setupKeys::completed)) return false;
    if (!defaults.object(setupKeys::tiles)) return true;
    defaults.set(setupKeys::completed, true);
    return false;
}

void setOpensAtLogin(bool on) {
    // Without installed services or a permissions service, the request is dropped without a log
    // entry.
    if (!platform::Services::isInstalled() || !platform::Services::current().permissions) return;
    auto& permissions = *platform::Services::current().permissions;
    const auto service = platform::AppService::mainApp();
    const Status done = on ? permissions.registerService(service) : permissions.unregisterService(service);
    if (!done) {
        static const Logger log("com.tarnwick.setup", "login");
        log.error("tarnwick: open at login {} failed: {}", publicValue(on ? "on" : "off"),
                  publicValue(done.error().localizedDescription()));
        return;
    }
    // Registration can succeed and still wait for the user's approval, so the system's login item
    // settings are opened for that.
    if (on && permissions.status(service) == platform::AppServiceStatus::requiresApproval) permissions.openLoginItemsSettings();
}

bool opensAtLoginEnabled() {
    if (!platform::Services::isInstalled() || !platform::Services::current().permissions) return false;
    // An item still waiting for approval counts as not enabled.
    return platform::Services::current().permissions->status(platform::AppService::mainApp())
        == platform::AppServiceStatus::enabled;
}

void pinAppearanceDefaults(UserDefaults& defaults, bool existingInstallation) {
    constexpr const char* guard = "tarnwick.appearanceDefaultsPinned.2026-09-28.v1";
    if (defaults.boolForKey(guard)) return;
    if (existingInstallation) {
        // Values already stored are kept; the pinned ones fill in absent keys.
        if (!defaults.object("tarnwick.islandTint.v1")) defaults.set("tarnwick.islandTint.v1", 0.5);
        if (!defaults.object("tarnwick.islandScale.v1")) defaults.set("tarnwick.islandScale.v1", 1.0);
    }
    // Set for new installations too, so a later call that passes true for `existingInstallation`
    // changes nothing.
    defaults.set(guard, true);
}

}
