/*
 * Keeps the dock state as data that the presentation inherits and its methods change. The
 * published members announce changes through the owner given to the constructor, while the plain
 * ones change without notifying observers.
 */
#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "Foundation/Published.hpp"
#include "Tarnwick/EdgeDock/DetachedDockActivityState.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick {

// The primary docks, the recent-apps dock menu and the detached docks below the island.
struct IslandPresentationDocks : IslandPresentationArea {
    // The base runs first, so m_owner is set before the member initialisers below read it.
    explicit IslandPresentationDocks(ObservableObject* owner) : IslandPresentationArea(owner) {}

    SettingsNavigationDockState pageNavigationDock;
    SettingsNavigationDockState actionNavigationDock;
    DetachedDockActivityState pageDockActivity;
    DetachedDockActivityState actionDockActivity;
    DetachedDockActivityState recentAppsDockActivity;
    DetachedDockActivityState windowShelfDockActivity;
    PrimaryDockHoverDismissalState primaryDockHoverDismissal;
    bool isPrimaryDockRetainedAfterSelection { false };
    Published<std::optional<Tile>> recentAppsDockActionTile { m_owner, std::nullopt };
    PrimaryDockHoverDismissalState recentAppsDockMenuHoverDismissal;
    Published<std::optional<DetachedDock>> activeDetachedDockMenu { m_owner, std::nullopt };
    // A dock put in suppressedDocks while the pointer rests on its toggle is refused by enter
    // until leave has run for it, because leave clears both sets.
    PrimaryDockHoverRevealGate<PrimaryDock> primaryDockHoverRevealGate;
    // Needs repeated updates: pages entered at 10.0 gives nothing at 10.2, pages once at 10.4,
    // then nothing more until the edge changes or is null.
    PrimaryDockEdgeRevealTracker<PrimaryDock> primaryDockEdgeReveal;
    Published<std::optional<PrimaryDock>> activePrimaryDock { m_owner, std::nullopt };
    std::uint64_t primaryDockRevision { 0 };
    std::map<PrimaryDock, Rect> primaryDockToggleFrames;
};

}
