#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The recent apps as one scrolling row: the fixed tiles (the launcher and the pinned apps) first, then the
// recent ones. It reports where its row is on screen so the island can route the wheel to it. The
// reordering and pinning by drag come with the rail's own work; until then it lays out and scrolls.
struct RecentAppsRail {
    std::vector<Tile> tiles;
    double spacing { 8 };
    int fixedCount { 1 };
    double launcherDividerPadding { 0 };
    ui::Axis axis { ui::Axis::horizontal };
    bool isScrollDisabled { false };
    bool isWheelEnabled { false };
    double visualScale { 1 };
    std::optional<double> fixedTileExtent;
    std::optional<double> verticalRenderOverflow;
    std::optional<double> edgeFadeWidth;
    double trailingBadgeAllowance { 0 };
    double leadingBadgeAllowance { 0 };
    double trailingViewportExtension { 0 };
    // The row's frame in global coordinates, none when it leaves the screen.
    std::function<void(const std::optional<Rect>&)> onViewportChange;
    // A tile pinned at a place (none: unpinned); absent where nothing may be pinned.
    std::function<void(const Tile&, std::optional<int>)> onPin;
    std::function<void(bool)> onDragChange;
    std::function<ui::View(const Tile&, std::optional<int>)> cell;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
