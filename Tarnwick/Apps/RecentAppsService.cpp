#include "Tarnwick/Apps/RecentAppsService.hpp"

#include <algorithm>

#include "Foundation/Crypto.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"

namespace tarnwick {

RecentAppsService& RecentAppsService::shared() {
    static auto* service = new RecentAppsService;
    return *service;
}

std::vector<Tile> RecentAppsService::recentAppTiles(std::size_t limit, TileAppearance appearance) const {
    auto all = tiles(recentBundleIDs.get(), appearance);
    if (all.size() > limit) all.resize(limit);
    return all;
}

std::vector<Tile> RecentAppsService::tiles(const std::vector<std::string>& bundleIDs, TileAppearance appearance) {
    std::vector<Tile> out;
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return out;
    const auto& workspace = *platform::Services::current().workspace;
    for (const auto& bundleID : bundleIDs) {
        const auto url = workspace.urlForApplication(bundleID);
        if (!url) continue;
        Tile tile;
        tile.id = stableTileID(bundleID);
        tile.label = url->extension() == ".app" ? url->stem().string() : url->filename().string();
        tile.systemImage = "app";
        tile.tintHex = "#8E8E93";
        tile.action = TileAction::openApp(bundleID);
        tile.appearance = appearance;
        tile.dynamicRole = TileDynamicRole::app;
        out.push_back(std::move(tile));
    }
    return out;
}

Tile RecentAppsService::launcherTile(TileAppearance appearance) {
    Tile tile;
    tile.id = stableTileID(launcherBundleIdentifier);
    tile.label = "Apps";
    tile.systemImage = "square.grid.3x3.fill";
    // No launcher application lends its tint here.
    tile.tintHex = "#8E8E93";
    tile.action = TileAction::openApp(launcherBundleIdentifier);
    tile.appearance = appearance;
    tile.dynamicRole = TileDynamicRole::app;
    return tile;
}

Uuid RecentAppsService::stableTileID(const std::string& bundleID) {
    const Bytes digest = crypto::sha256(bundleID);
    std::array<std::uint8_t, 16> bytes {};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    return Uuid(bytes);
}

}
