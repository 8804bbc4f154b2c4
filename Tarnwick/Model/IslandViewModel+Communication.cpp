// The hand-over between communication cards: the user's expansion lasts while the card stays the same,
// and the system banner of a notification leaving the island is uncovered.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"

namespace tarnwick {

std::optional<std::string> IslandViewModel::communicationCardIdentity(const CommunicationActivity& activity) {
    if (const auto* message = std::get_if<MessageCommunicationState>(&activity)) return message->messageGUID;
    if (const auto* notification = std::get_if<AppNotificationState>(&activity)) return notification->stateID();
    return std::get<CallCommunicationState>(activity).callID;
}

void IslandViewModel::setCommunicationActivity(std::optional<CommunicationActivity> next) {
    const auto& previous = communicationActivity.get();
    const auto before = previous ? communicationCardIdentity(*previous) : std::nullopt;
    const auto after = next ? communicationCardIdentity(*next) : std::nullopt;
    // A revision of the same card (new text, a name filled in, a call answered) keeps the expansion.
    if (before != after) isCommunicationUserExpanded = false;
    if (const auto stateID = nativeBannerStateIDToDisarm(previous, next))
        NativeNotificationBannerSuppressor::shared().disarm(*stateID);
    communicationActivity = std::move(next);
}

void IslandViewModel::scheduleCommunicationDismiss() {
    communicationDismissWorkItem = MainQueue::shared().after(2.5, [this] { setCommunicationActivity(std::nullopt); });
}

}
