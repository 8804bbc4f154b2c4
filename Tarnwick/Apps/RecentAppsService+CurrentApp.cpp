/*
 * Finds the one running application that best stands for what the user is doing and turns it into
 * a tile. It gathers the eligible running applications, then tries three choices in order: the
 * frontmost one, the newest in the recent list, the first gathered. Each later choice applies only
 * while `chosen` is empty.
 */
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"

namespace tarnwick {

std::optional<Tile> RecentAppsService::currentAppTile(TileAppearance appearance) const {
    std::vector<platform::RunningApplicationRef> candidates;
    platform::RunningApplicationRef front;
    if (platform::Services::isInstalled() && platform::Services::current().workspace) {
        const auto& workspace = *platform::Services::current().workspace;
        for (auto& app : workspace.runningApplications()) {
            if (!app || app->isTerminated() || app->activationPolicy() != platform::ActivationPolicy::regular) continue;
            const auto id = app->bundleIdentifier();
            if (!id || !isRecordable(*id) || *id == launcherBundleIdentifier) continue;
            candidates.push_back(app);
        }
        front = workspace.frontmostApplication();
    }
    platform::RunningApplicationRef chosen;
    // Matching against the candidates by process identifier passes over a frontmost application
    // that the filter above dropped, such as this application itself.
    if (front)
        for (auto& app : candidates)
            if (app->processIdentifier() == front->processIdentifier()) {
                chosen = app;
                break;
            }
    for (const auto& id : recentBundleIDs.get()) {
        if (chosen) break;
        for (auto& app : candidates)
            if (app->bundleIdentifier() == id) {
                chosen = app;
                break;
            }
    }
    if (!chosen && !candidates.empty()) chosen = candidates.front();
    // No application in use: none. This desktop has no always-running file manager whose windows the
    // callers could show in its place.
    if (!chosen) return std::nullopt;
    // The identifier can be dereferenced because the filter kept no candidate without one.
    return makeAppTile(*chosen->bundleIdentifier(), chosen->localizedName(), appearance);
}

}
