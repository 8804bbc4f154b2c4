// The hand-over between communication cards: the user's expansion lasts while the card stays the same,
// and the system banner of a notification leaving the island is uncovered.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"

namespace tarnwick {

void IslandViewModel::setCommunicationActivity(std::optional<CommunicationActivity> next) {
    const auto& previous = communicationActivity.get();
    const auto before = previous ? std::optional(communicationActivityID(*previous)) : std::nullopt;
    const auto after = next ? std::optional(communicationActivityID(*next)) : std::nullopt;
    // A revision of the same card (new text, a name filled in, a call answered) keeps the expansion.
    if (before != after) isCommunicationUserExpanded = false;
    if (const auto stateID = nativeBannerStateIDToDisarm(previous, next))
        NativeNotificationBannerSuppressor::shared().disarm(*stateID);
    communicationActivity = std::move(next);
}

}

namespace tarnwick {

void IslandViewModel::scheduleCommunicationDismiss() {
    cancelCommunicationDismiss();
    // A reply being sent keeps its card.
    if (isSendingMessageReply.get()) return;
    communicationDismissWorkItem = MainQueue::shared().after(communicationDismissDelay, [this, alive = lifetime()] {
        if (alive.expired()) return;
        // The work item is this block: let go of it without cancelling what runs.
        if (communicationDismissWorkItem) communicationDismissWorkItem->detach();
        communicationDismissWorkItem.reset();
        dismissCommunicationActivity();
    });
}

void IslandViewModel::cancelCommunicationDismiss() {
    if (communicationDismissWorkItem) communicationDismissWorkItem->cancel();
    communicationDismissWorkItem.reset();
}

bool IslandViewModel::isCommunicationDismissPending() const {
    return communicationDismissWorkItem && communicationDismissWorkItem->isPending();
}

void IslandViewModel::dismissCommunicationActivity() {
    cancelCommunicationDismiss();
    setCommunicationActivity(std::nullopt);
    if (expandedMessageContentHeight.get()) expandedMessageContentHeight = std::nullopt;
    if (!messageReplyDraft.get().empty()) messageReplyDraft = std::string();
    if (isSendingMessageReply.get()) isSendingMessageReply = false;
    if (messageReplyError.get()) messageReplyError = std::nullopt;
}

AppNotificationState IslandViewModel::notificationRecord(const MessageCommunicationState& message) {
    AppNotificationState record = messagesNotification(message);
    // A sample message's stand-in stays a sample, so that it is neither captured nor covered.
    record.isPreview = message.isPreview;
    return record;
}

void IslandViewModel::markVisibleCommunicationSeen() {
    if (!isCommunicationAnnouncementVisible) return;
    const auto& activity = communicationActivity.get();
    if (!activity || std::holds_alternative<CallCommunicationState>(*activity)) return;
    seenCommunicationIDs.push_back(communicationActivityID(*activity));
    noteVisibleCommunication();
}

void IslandViewModel::noteVisibleCommunication() {
    if (!isCommunicationAnnouncementVisible) return;
    const auto& activity = communicationActivity.get();
    if (!activity || std::holds_alternative<CallCommunicationState>(*activity)) return;
    const auto* message = std::get_if<MessageCommunicationState>(&*activity);
    const AppNotificationState record = message ? notificationRecord(*message) : std::get<AppNotificationState>(*activity);
    if (record.isPreview) return;
    MacNotificationTestService::shared().observeCapture(record);
    NativeNotificationBannerSuppressor::shared().arm(record);
}

}
