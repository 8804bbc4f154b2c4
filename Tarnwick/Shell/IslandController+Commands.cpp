// Stand-ins for the island commands the model's actions call: each runs the target island's own command.
// Preparing the target and the shortcut dispatch join with the island commands.
#include "Tarnwick/Shell/IslandController.hpp"

#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

void IslandController::openCrownSlot(EarSlot slot, std::shared_ptr<IslandPresentation> in) {
    const auto target = in ? in : targetPresentation();
    if (target && target->activeCrownSlot.get() != slot) target->toggleCrownSlot(slot);
}

void IslandController::openNotifications() {
    if (const auto target = targetPresentation()) target->openNotificationCenter();
}

void IslandController::openWindows() {
    const auto target = targetPresentation();
    if (!target) return;
    const auto front = platform::Services::current().workspace->frontmostApplication();
    const auto bundleID = front ? front->bundleIdentifier() : std::nullopt;
    if (!bundleID) return;
    const auto tiles = RecentAppsService::tiles({ *bundleID }, { true, false, false });
    if (tiles.empty()) return;
    target->openWindowShelf(tiles.front());
    target->updatePointerHover(false);
}

void IslandController::openPasswords() {
    if (const auto target = targetPresentation()) target->openPasswords();
}

}
