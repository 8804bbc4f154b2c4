#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "Tarnwick/PagesCore/Tile.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class DetachedDockActivityState;
class WindowShelfService;
struct RecentAppsDockWindowCounts;

// The shelf's window counts as a dock's badges read them; none without a shelf.
RecentAppsDockWindowCounts windowShelfDockCounts(const std::shared_ptr<WindowShelfService>& shelf);

// The row of apps under a window-shelf pane, drawn as the recent-apps dock: the launcher, then the apps
// whose windows the shelf can show, the shown one marked. A click on another app shows its windows; the
// launcher opens the apps. Nothing answers while a window action runs.
struct WindowShelfDock {
    static constexpr double width = 360;
    static constexpr double height = 96;

    DetachedDockActivityState* activityState { nullptr };
    std::shared_ptr<WindowShelfService> windowShelf;
    std::vector<Tile> tiles;
    Tile selectedTile;
    bool isPinned { false };
    bool isMuted { false };
    bool isOneRowLayout { true };
    double backgroundProgress { 1 };
    std::function<void(const Tile&)> onOpenApps;
    std::function<void(const Tile&)> onSelect;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    enum class TapOutcome { ignored, openApps, select };
    static TapOutcome tapOutcome(const Tile& tile, bool isActionInFlight);
};

}
