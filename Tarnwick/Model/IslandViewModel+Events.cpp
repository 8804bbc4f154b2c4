// Transient events and the accessory card: shown at once, removed by their own pending work.
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

void IslandViewModel::showEvent(IslandEvent event) {
    eventDismissWorkItem.cancel();
    const Uuid id = event.id;
    const double duration = event.duration;
    activeEvent = std::move(event);
    // An event shown meanwhile has its own removal; this one takes away only its own event.
    eventDismissWorkItem = MainQueue::shared().after(duration, [this, id] {
        if (activeEvent.get() && activeEvent.get()->id == id) activeEvent = std::nullopt;
    });
}

void IslandViewModel::dismissAccessoryCard() {
    accessoryCardDismissWorkItem.cancel();
    accessoryCard = std::nullopt;
}

}
