// Which quick actions each tile's menu offers, by key; hiding one; the progress a timer tile shows.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/JsonEnum.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"

namespace tarnwick {

namespace {

constexpr const char* xcodeBundleIdentifier = "com.apple.dt.Xcode";

}

// Every answer holds "edit", even for a kind without a case; availableQuickActionKeys takes it out
// again for generated application tiles. The order of the keys is the order returned, so the
// pushes below must stay in sequence.
std::vector<std::string> IslandViewModel::quickActionKeys(const Tile& tile) const {
    using K = TileAction::Kind;
    switch (tile.action.kind) {
    case K::openApp: {
        const std::string& bundleID = tile.action.payload;
        const bool xcode = bundleID == xcodeBundleIdentifier;
        const bool running = isRunning(bundleID);
        const bool dynamic = tile.dynamicRole == TileDynamicRole::app;
        std::vector<std::string> keys { "open" };
        if (running && dynamic && !xcode) keys.push_back("windows");
        if (dynamic && !isPracticing() && bundleID != launcherBundleIdentifier) keys.push_back("pinApp");
        if (running) keys.push_back("quit");
        if (xcode) keys.insert(keys.end(), { "run", "build", "test", "stop", "upload" });
        keys.push_back("edit");
        if (!xcode) return keys;
        // Xcode's entries follow the enabled menu actions; "pinApp" goes with "open".
        std::erase_if(keys, [&](const std::string& key) {
            // "edit" stays whatever the set holds. A key that names no XcodeMenuAction is judged
            // as open. With only open and build enabled, an Xcode tile that is neither running nor
            // generated goes from open, run, build, test, stop, upload, edit to open, build, edit.
            if (key == "edit") return false;
            const auto action = fromRaw<XcodeMenuAction>(key).value_or(XcodeMenuAction::open);
            return !enabledXcodeMenuActions->contains(action);
        });
        return keys;
    }
    case K::openURL: return { "open", "copyLink", "edit" };
    case K::runShortcut: return { "run", "shortcuts", "edit" };
    case K::startTimer:
        // The test is whether there is a progress, not its size: a matching countdown that has
        // reached 0.0 still offers pause and cancel.
        if (timerProgress(tile.action.minutes)) return { "timerStart", "timerPause", "timerCancel", "edit" };
        return { "timerStart", "edit" };
    case K::toggleMute: return { "mute", "edit" };
    case K::togglePin: return { "pin", "edit" };
    case K::toggleMediaPlayPause: return { "prev", "playPause", "next", "edit" };
    case K::lockScreen: return { "lock", "sleep", "screenSaver", "edit" };
    case K::startScreenSaver: return { "start", "edit" };
    case K::toggleLowPowerMode: return { "toggle", "edit" };
    case K::openPasswords: return { "open", "menuBar", "edit" };
    case K::openLaunchpad:
    case K::openWiFiPanel:
    case K::openBluetoothPanel:
    case K::openNotificationCenter:
    case K::openWindowSwitcher:
    case K::openFiles: return { "open", "edit" };
    }
    // Reached only by a kind that has no case above.
    return { "edit" };
}

std::vector<std::string> IslandViewModel::availableQuickActionKeys(const Tile& tile) const {
    auto keys = quickActionKeys(tile);
    // Generated application tiles cannot be edited.
    if (tile.dynamicRole == TileDynamicRole::app) std::erase(keys, std::string("edit"));
    return keys;
}

int IslandViewModel::quickActionCount(const Tile& tile, bool includingHidden) const {
    const auto keys = availableQuickActionKeys(tile);
    if (includingHidden) return int(keys.size());
    // Counting runs over the offered keys, so a hidden key that the tile does not offer now lowers
    // nothing.
    return int(std::count_if(keys.begin(), keys.end(),
                             [&](const std::string& key) { return !tile.hiddenQuickActions.contains(key); }));
}

// Works on a copy of the list and assigns it back whole, so the change goes through the published
// property. An unknown tile ID changes nothing.
void IslandViewModel::toggleQuickActionHidden(const std::string& key, const Uuid& tileID) {
    auto list = tiles.get();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Tile& t) { return t.id == tileID; });
    if (it == list.end()) return;
    // erase returns 0 when the key was not hidden, and only then is it inserted; one call thus
    // flips the state either way.
    if (!it->hiddenQuickActions.erase(key)) it->hiddenQuickActions.insert(key);
    tiles = std::move(list);
    if (tilesAutosave) saveTiles();
}

// Gives the share that is left, not the share elapsed. For a tile of 5 minutes, a countdown of 300
// seconds with 75 left gives 0.25. A paused countdown uses its frozen remainder, a running one the
// model's clock.
std::optional<double> IslandViewModel::timerProgress(std::int64_t minutes) const {
    if (!timerActivity) return std::nullopt;
    const TimerActivityState& t = *timerActivity;
    // A countdown of another preset is not this tile's.
    if (std::abs(t.totalDuration - double(minutes) * 60) >= 0.5) return std::nullopt;
    // A preset of 0 minutes matches a countdown of length 0, which would otherwise divide by zero
    // below.
    if (t.totalDuration <= 0) return std::nullopt;
    const double remaining = t.paused ? t.pausedRemaining : t.endsAt.timeIntervalSince(clock.now.get());
    // A countdown past its end has a negative remainder, which is held at 0.0.
    return std::clamp(remaining / t.totalDuration, 0.0, 1.0);
}

}
