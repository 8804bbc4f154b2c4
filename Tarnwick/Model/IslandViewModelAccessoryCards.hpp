#pragma once
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"

namespace tarnwick {

// The delayed start of the accessory connections once the cards are switched on (1.5 s later).
struct IslandViewModelAccessoryCards : IslandViewModelArea {
    explicit IslandViewModelAccessoryCards(ObservableObject* model) : IslandViewModelArea(model) {}

    WorkItem accessoryStartWorkItem;
    // The second half of a settings preview, 0.44 s after the button.
    WorkItem accessoryPreviewWorkItem;
};

}
