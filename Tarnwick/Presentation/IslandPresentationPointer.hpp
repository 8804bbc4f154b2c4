#pragma once
#include <optional>

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"

namespace tarnwick {

// The pointer's hold on the island, the pending collapse and the guards of the synchronisation.
struct IslandPresentationPointer : IslandPresentationArea {
    explicit IslandPresentationPointer(ObservableObject* owner) : IslandPresentationArea(owner) {}

    bool pointerIsActive { false };
    // Seconds of system uptime when the pointer entered the compact island.
    std::optional<double> pointerHoverBeganAt;
    WindowSelectionExpansionGate windowSelectionExpansionGate { WindowSelectionExpansionGate::ready };
    std::optional<WorkItem> collapseWorkItem;
    bool isSyncingPresentationStyle { false };
    bool isDismissingFromOutsideClick { false };
    // Opened for the user (a shortcut, a lesson): stays open until the next interaction.
    bool isHeldUntilInteraction { false };
};

}
