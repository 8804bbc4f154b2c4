// The apps dock: the launcher, the pinned applications, the recent ones; pinning and quitting.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>

#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/Lessons/PracticeContent.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick {

namespace {

// The count includes the launcher, so a full compact dock has room for five applications.
constexpr std::size_t compactDockLimit = 6;
constexpr std::size_t recentListLimit = 24;
constexpr const char* musicBundleIdentifier = "com.apple.Music";

using platform::workspace;

}

// The launcher comes first, then the pins in their stored order, then the recents whose tile id is
// not among the pins. With pins A, B and recents B, C the result is launcher, A, B, C.
std::vector<Tile> IslandViewModel::appsDockTiles() const {
    std::vector<Tile> result { RecentAppsService::launcherTile({ true, false, false }) };
    std::vector<Tile> pinned;
    // A practice leaves the pins out. The duplicate test below uses this same empty list, so an
    // application that is both pinned and recent still shows then, as a recent.
    if (!isPracticing()) pinned = pinnedAppTiles.get();
    result.insert(result.end(), pinned.begin(), pinned.end());
    for (const auto& tile : recentAppTiles.get()) {
        // The launcher already stands at the front, so a recent tile that opens it would show it
        // twice.
        if (tile.action.opensApplication(launcherBundleIdentifier)) continue;
        if (std::any_of(pinned.begin(), pinned.end(), [&](const Tile& p) { return p.id == tile.id; })) continue;
        result.push_back(tile);
    }
    return result;
}

std::vector<Tile> IslandViewModel::compactAppsDockTiles() const {
    auto all = appsDockTiles();
    // The cut falls on the tail, so recents are lost before pins, and the launcher always stays.
    if (all.size() > compactDockLimit) all.resize(compactDockLimit);
    return all;
}

// These are the recents as stored: unlike appsDockTiles, neither the launcher nor pinned
// applications are filtered out.
std::vector<Tile> IslandViewModel::recentAppTilesForDock(bool expanded) const {
    auto tiles = recentAppTiles.get();
    if (tiles.size() > (expanded ? 10u : 5u)) tiles.resize(expanded ? 10 : 5);
    return tiles;
}

bool IslandViewModel::isRunning(const std::string& bundleID) const {
    // Practice applications answer from the practice's own set. Others still answer from the real
    // running set, even while a practice runs.
    if (isPracticing() && isPracticeApp(bundleID)) return practiceRunningBundleIDs().contains(bundleID);
    return runningBundleIDs->contains(bundleID);
}

void IslandViewModel::quitApp(const std::string& bundleID) {
    if (isPracticing()) return;
    auto* ws = workspace();
    if (!ws) return;
    // A polite request: an application that asks the user or refuses is left to do so.
    for (const auto& app : ws->runningApplications(bundleID)) app->terminate();
}

void IslandViewModel::savePinnedApps() {
    // The pinned list's own change handler writes it and rebuilds its tiles.
}

// A new pin goes to the end of the list. Asking for the state an application already has changes
// nothing, so pinning twice neither duplicates it nor moves it.
void IslandViewModel::setAppPinned(const std::string& bundleID, bool pinned) {
    if (bundleID == launcherBundleIdentifier) return;
    auto list = pinnedAppBundleIDs.get();
    const bool isPinned = std::find(list.begin(), list.end(), bundleID) != list.end();
    if (isPinned == pinned) return;
    if (pinned) list.push_back(bundleID);
    else std::erase(list, bundleID);
    pinnedAppBundleIDs = std::move(list);
    savePinnedApps();
}

// A position pins or moves the application; no position unpins it. Tiles that do not open an
// application are ignored, as is the launcher.
void IslandViewModel::setAppTilePinned(const Tile& tile, std::optional<int> position) {
    if (tile.action.kind != TileAction::Kind::openApp || tile.dynamicRole != TileDynamicRole::app) return;
    const std::string& bundleID = tile.action.payload;
    if (isPracticing() || bundleID == launcherBundleIdentifier) return;
    auto list = pinnedAppBundleIDs.get();
    std::erase(list, bundleID);
    if (position) {
        // The index counts places in the list after the application has been taken out: with A, B,
        // C, moving A to 2 gives B, C, A. A position of -3 becomes 0, and 9 becomes the end.
        const auto at = std::min<std::size_t>(std::size_t(std::max(*position, 0)), list.size());
        list.insert(list.begin() + std::ptrdiff_t(at), bundleID);
    }
    // A tile dropped back where it was gives an equal list, and assigning that would set off the
    // change handler for nothing.
    if (list == pinnedAppBundleIDs.get()) return;
    pinnedAppBundleIDs = std::move(list);
    savePinnedApps();
}

void IslandViewModel::openNowPlayingApp() {
    auto* ws = workspace();
    if (!ws) return;
    std::vector<std::string> candidates;
    if (const auto& track = nowPlaying.get(); track && !track->title.empty() && track->bundleIdentifier)
        candidates.push_back(*track->bundleIdentifier);
    candidates.push_back(musicBundleIdentifier);
    // The first candidate with an installed application wins, so Music opens when nothing is
    // playing or the track's application cannot be found.
    for (const auto& bundleID : candidates)
        if (const auto url = ws->urlForApplication(bundleID)) {
            ws->openApplication(*url, {});
            return;
        }
}

void IslandViewModel::noteAppLaunch(const std::string& bundleIdentifier) {
    auto& recents = RecentAppsService::shared();
    // The use is recorded before the list is read, so the fresh tiles can take this launch into
    // account.
    recents.recordUse(bundleIdentifier);
    auto fresh = recents.recentAppTiles(recentListLimit, { true, false, false });
    if (fresh == recentAppTiles.get()) return;
    // Published even while the recent row is held or a practice runs: the launch was the user's own.
    ui::withAnimation(ui::Animation::timingCurve(0.33, 1.0, 0.68, 1.0, 0.34), [&] { recentAppTiles = std::move(fresh); });
}

}
