#pragma once
#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/PagesCore/IslandPageResumeState.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick {

// A page of the page library, by its id (0 actions, 1 apps, 2 home for the built-in pages).
struct IslandExpandedPage {
    std::int64_t rawValue { 0 };
    constexpr IslandExpandedPage() = default;
    constexpr IslandExpandedPage(std::int64_t raw) : rawValue(raw) {}
    static std::vector<IslandExpandedPage> allCases() { return { 0, 1, 2 }; }
    auto operator<=>(const IslandExpandedPage&) const = default;
};

// The docks that open from the expanded header.
enum class PrimaryDock { pages, actions };
// The docks shown detached below the island.
enum class DetachedDock { pages, actions, recentApps };

// Holds hover expansion back after a window was chosen, until the pointer has left and come back.
enum class WindowSelectionExpansionGate { ready, waitingForExit, waitingForReentry };

// Which panes and editing modes of one island are open.
struct IslandPaneSnapshot {
    bool isExpanded { false };
    bool hasCrownSlot { false };
    bool hasCrownEditorLane { false };
    bool hasQuickActionTile { false };
    bool hasWindowShelfTile { false };
    bool isEditingHomeActions { false };
    bool hasEditingHomeActionTile { false };
    bool isResizingCombinedMenu { false };
    bool hasSettingsSection { false };
    bool isPageEditorOpen { false };
    bool isEditingPages { false };
    bool isEditingActionDock { false };
    bool isFilesOpen { false };
    bool isPasswordsOpen { false };
    bool isNotificationCenterOpen { false };
    bool isArrangingSections { false };
    bool isEditingGlanceLayout { false };

    // Fields 2 to 15 all false: nothing covers the page, so a swipe may page the island.
    bool allowsPaging() const {
        return isExpanded && !hasCrownSlot && !hasCrownEditorLane && !hasQuickActionTile && !hasWindowShelfTile
            && !isEditingHomeActions && !hasEditingHomeActionTile && !isResizingCombinedMenu && !hasSettingsSection
            && !isPageEditorOpen && !isEditingPages && !isEditingActionDock && !isFilesOpen && !isPasswordsOpen
            && !isNotificationCenterOpen;
    }
    bool operator==(const IslandPaneSnapshot&) const = default;
};

// When a dock that lost the pointer folds away, in seconds of system uptime.
struct PrimaryDockHoverDismissalState {
    std::optional<double> idleDeadline;
    bool operator==(const PrimaryDockHoverDismissalState&) const = default;
};

// Docks whose toggle is under the pointer, and those that must not reopen until the pointer leaves it.
template <class Dock> struct PrimaryDockHoverRevealGate {
    std::set<Dock> hoveredDocks;
    std::set<Dock> suppressedDocks;

    // The pointer entered a toggle: true when its dock may be shown.
    bool enter(Dock dock) {
        hoveredDocks.insert(dock);
        return !suppressedDocks.contains(dock);
    }
    void leave(Dock dock) {
        hoveredDocks.erase(dock);
        suppressedDocks.erase(dock);
    }
    bool operator==(const PrimaryDockHoverRevealGate&) const = default;
};

// Reveals a primary dock once the pointer has rested at its edge for the dwell time.
template <class Dock> struct PrimaryDockEdgeRevealTracker {
    static constexpr double dwell = 0.349999999;
    std::optional<Dock> edge;
    double enteredAt { 0 };
    bool revealed { false };

    // The dock to reveal now, once per dwell.
    std::optional<Dock> update(std::optional<Dock> at, double now) {
        if (!at) {
            *this = {};
            return std::nullopt;
        }
        if (edge != at) {
            edge = at;
            enteredAt = now;
            revealed = false;
        }
        if (revealed || now - enteredAt < dwell) return std::nullopt;
        revealed = true;
        return edge;
    }
    bool operator==(const PrimaryDockEdgeRevealTracker&) const = default;
};


}
