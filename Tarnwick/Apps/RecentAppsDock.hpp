#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class DetachedDockActivityState;
class WindowShelfService;

// The system launcher: first in the apps dock, never pinned and never among its recents.
inline constexpr const char* launcherBundleIdentifier = "com.apple.apps.launcher";

// The dock of recent apps under the open island: the launcher, the pinned apps, then the recent ones, each a
// tile that opens its app on a click and its actions on a secondary click. The sizing of its quick-action
// menu grid is its own; the tiles' reordering, pinning and hover magnification come with the dock's work.
struct RecentAppsDock {
    DetachedDockActivityState* activityState { nullptr };
    std::shared_ptr<WindowShelfService> windowShelf;
    std::vector<Tile> tiles;
    int fixedCount { 1 };
    std::function<void(const Tile&, std::optional<int>)> onPin;
    bool isPinned { false };
    bool isMuted { false };
    bool isOneRowLayout { true };
    ui::Axis orientation { ui::Axis::horizontal };
    double length { 360 };
    bool isVisible { true };
    double artworkScale { 1 };
    double spacingReduction { 0 };
    double launcherDividerPadding { 0 };
    std::optional<double> edgeFadeWidth;
    std::optional<std::string> selectedWindowAppBundleIdentifier;
    bool isInteractionDisabled { false };
    std::function<TileStatus(const Tile&)> status;
    std::function<void(const Tile&)> onOpenApp;
    std::function<bool(const Tile&)> onShowActions;
    std::function<void(const Tile&)> onShowWindows;
    double horizontalInset { 14 };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS


    // At most five columns, the items balanced over the rows.
    static int columnCount(int items);
    // 360 wide; rows of 64 with 8 between and 24 of padding; the Xcode context choices add 53.2.
    static Size gridSize(int items, bool xcodeContextChoices);
};

}
