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
    const auto& slot = communicationActivity.get();
    if (!slot) return;
    cancelCommunicationDismiss();
    // A card with a reply in progress stays until the reply flow or the user ends it.
    if (isMessageReplyInProgress()) return;
    const std::string id = communicationActivityID(*slot);
    communicationDismissWorkItem = MainQueue::shared().after(communicationDismissDelay, [alive = lifetime(), this, id] {
        if (alive.expired()) return;
        releaseFiredCommunicationDismiss();
        const auto& now = communicationActivity.get();
        if (now && communicationActivityID(*now) == id && !isMessageReplyInProgress()) dismissCommunicationActivity();
    });
}

void IslandViewModel::releaseFiredCommunicationDismiss() {
    // The work item is the block that runs: let go of it without cancelling what runs.
    if (communicationDismissWorkItem) communicationDismissWorkItem->detach();
    communicationDismissWorkItem.reset();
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
    const auto& slot = communicationActivity.get();
    // Only a call card starts the camera self-view or the window mirror.
    const bool hadCall = slot && std::holds_alternative<CallCommunicationState>(*slot);
    setCommunicationActivity(std::nullopt);
    if (hadCall) updateCallMedia();
    if (expandedMessageContentHeight.get()) expandedMessageContentHeight = std::nullopt;
    resetMessageReply();
    scheduleNotificationQueueAdvance();
}

void IslandViewModel::resetMessageReply() {
    if (!messageReplyDraft.get().empty()) messageReplyDraft = std::string();
    messageReplyDraftOwner.reset();
    if (messageReplyError.get()) messageReplyError = std::nullopt;
    if (isSendingMessageReply.get()) isSendingMessageReply = false;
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
