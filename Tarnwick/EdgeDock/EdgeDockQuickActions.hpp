#pragma once
#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnwick {

// One entry of an app tile's quick-action menu beside an edge dock; the dock's views give it its action.
struct EdgeDockQuickActionEntry {
    std::string key;
    std::string label;
    std::string symbol;
    // sRGB, opaque; none: the tile's own colour.
    std::optional<std::array<double, 3>> fixedTint;
    bool operator==(const EdgeDockQuickActionEntry&) const = default;
};

// What the menu of one app tile depends on.
struct EdgeDockQuickActionContext {
    bool isRunning { false };
    bool isPinned { false };
    bool practiceIsRunning { false };
    // The raw values of the Xcode menu actions the user keeps: "open", "quit", "run", "build", "test", "stop", "upload".
    std::set<std::string> enabledXcodeActions;
};

// What the Xcode rows of a tile menu choose among.
struct EdgeAppDockXcodeContext {
    std::vector<std::string> workspaces;
    std::optional<std::string> selectedWorkspace;
    std::vector<std::string> schemes;
    std::optional<std::string> activeScheme;
    std::vector<std::string> runDestinations;
    std::optional<std::string> selectedRunDestination;
    bool hasChoices() const { return workspaces.size() > 1 || !schemes.empty() || !runDestinations.empty(); }
};

inline constexpr const char* edgeDockLauncherBundleID = "com.apple.apps.launcher";
inline constexpr const char* edgeDockXcodeBundleID = "com.apple.dt.Xcode";

// The entries for a tile that opens `bundleID` (none for a tile of another kind): Open, Windows, Pin or
// Unpin, Quit, and for Xcode its build actions, filtered by the kept Xcode actions.
inline std::vector<EdgeDockQuickActionEntry> edgeDockQuickActionEntries(const std::optional<std::string>& bundleID,
                                                                         const EdgeDockQuickActionContext& context) {
    if (!bundleID || *bundleID == edgeDockLauncherBundleID) return {};
    const bool xcode = *bundleID == edgeDockXcodeBundleID;
    const std::array<double, 3> red { 1.0, 0.3, 0.3 };
    std::vector<EdgeDockQuickActionEntry> entries { { "open", "Open", "arrow.up.forward.app", std::nullopt } };
    if (context.isRunning && !xcode) entries.push_back({ "windows", "Windows", "rectangle.3.group", std::nullopt });
    if (!context.practiceIsRunning)
        entries.push_back({ "pinApp", context.isPinned ? "Unpin" : "Pin", context.isPinned ? "pin.slash.fill" : "pin.fill", std::nullopt });
    if (context.isRunning) entries.push_back({ "quit", "Quit", "xmark.circle.fill", red });
    if (!xcode) return entries;
    entries.push_back({ "run", "Run", "play.fill", std::array { 0.2, 0.78, 0.42 } });
    entries.push_back({ "build", "Build", "hammer.fill", std::array { 0.4, 0.74, 1.0 } });
    entries.push_back({ "test", "Test", "checkmark.seal.fill", std::array { 1.0, 0.78, 0.35 } });
    entries.push_back({ "stop", "Stop", "stop.fill", red });
    entries.push_back({ "upload", "Upload", "icloud.and.arrow.up.fill", std::array { 0.45, 0.45, 0.95 } });
    // A key that names no Xcode action (the pin) counts as "open".
    static const std::set<std::string> xcodeKeys { "open", "quit", "run", "build", "test", "stop", "upload" };
    std::vector<EdgeDockQuickActionEntry> kept;
    for (auto& entry : entries)
        if (context.enabledXcodeActions.contains(xcodeKeys.contains(entry.key) ? entry.key : "open")) kept.push_back(std::move(entry));
    return kept;
}

}
