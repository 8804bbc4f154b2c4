#include <unistd.h>

#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"

namespace tarnwick {

std::optional<Tile> RecentAppsService::currentAppTile() const {
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return std::nullopt;
    const auto& workspace = *platform::Services::current().workspace;
    const auto tileOf = [](const platform::RunningApplication& app) -> std::optional<Tile> {
        const auto bundleID = app.bundleIdentifier();
        if (!bundleID) return std::nullopt;
        Tile tile;
        tile.id = stableTileID(*bundleID);
        tile.label = app.localizedName();
        tile.systemImage = "app.fill";
        tile.action = TileAction::openApp(*bundleID);
        tile.dynamicRole = TileDynamicRole::app;
        return tile;
    };
    const auto self = std::int32_t(::getpid());
    if (const auto front = workspace.frontmostApplication())
        if (front->processIdentifier() != self && front->activationPolicy() == platform::ActivationPolicy::regular)
            if (auto tile = tileOf(*front)) return tile;
    for (const auto& bundleID : recentBundleIDs.get())
        for (const auto& app : workspace.runningApplications(bundleID))
            if (app && app->processIdentifier() != self)
                if (auto tile = tileOf(*app)) return tile;
    return std::nullopt;
}

}
