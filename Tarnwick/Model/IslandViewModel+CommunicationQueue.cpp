// The card slot: the three ways a card enters it, its dismissals, and the queue that waits for it.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"

namespace tarnwick {

namespace {

const AppNotificationState* slotNotification(const std::optional<CommunicationActivity>& slot) {
    return slot ? std::get_if<AppNotificationState>(&*slot) : nullptr;
}
const MessageCommunicationState* slotMessage(const std::optional<CommunicationActivity>& slot) {
    return slot ? std::get_if<MessageCommunicationState>(&*slot) : nullptr;
}
const CallCommunicationState* slotCall(const std::optional<CommunicationActivity>& slot) {
    return slot ? std::get_if<CallCommunicationState>(&*slot) : nullptr;
}

bool isMessagesApplicationBundle(const std::string& bundleIdentifier) {
    const std::string lower = text::lowercased(bundleIdentifier);
    return lower == "com.apple.mobilesms" || lower == "com.apple.messages";
}

constexpr std::string_view practicePrefix = "tarnwick.practice.";

}

void IslandViewModel::showNotification(const AppNotificationState& state) {
    const auto& slot = communicationActivity.get();
    if (const auto* shown = slotNotification(slot); shown && *shown == state) return;
    const bool sameCardInHeader = usesHeaderCommunicationPreview && slot && communicationActivityID(*slot) == state.id();
    if (!sameCardInHeader) cancelCommunicationDismiss();
    setCommunicationActivity(CommunicationActivity { state });
    markVisibleCommunicationSeen();
    resetMessageReply();
    // A revision shown only in the header keeps the running dismissal.
    if (sameCardInHeader && usesHeaderCommunicationPreview) return;
    cancelCommunicationDismiss();
    const std::string id = state.id();
    communicationDismissWorkItem = MainQueue::shared().after(notificationDismissDelay, [weak = lifetime(), this, id] {
        if (!weak.lock()) return;
        releaseFiredCommunicationDismiss();
        const auto& now = communicationActivity.get();
        if (now && communicationActivityID(*now) == id) dismissCommunicationActivity();
    });
}

void IslandViewModel::showMessage(const MessageCommunicationState& state, const std::optional<std::string>& draftToRestore) {
    if (!state.isPreview) resolveMessageSender(state);
    const auto queueAsNotification = [this, &state] {
        const AppNotificationState record = messagesNotification(state);
        recordNotificationInHistory(record);
        enqueueNotification(record, false);
    };
    if (const auto* call = slotCall(communicationActivity.get()); call && !call->isPreview) {
        if (!state.isPreview) queueAsNotification();
        return;
    }
    bool header = false;
    if (isMessageReplyInProgress() || isMessageCardUserExpanded()) {
        if (!state.isPreview) {
            queueAsNotification();
            return;
        }
    } else {
        header = !state.isPreview && showsCommunicationInHeader();
    }
    const auto& slot = communicationActivity.get();
    const bool sameCardInHeader = usesHeaderCommunicationPreview && slot && communicationActivityID(*slot) == state.messageGUID;
    if (!sameCardInHeader) cancelCommunicationDismiss();
    if (!header)
        if (const auto* shown = slotNotification(slot)) enqueueNotification(*shown, true);
    if (!state.isPreview && !draftToRestore) recordNotificationInHistory(messagesNotification(state));
    if (expandedMessageContentHeight.get()) expandedMessageContentHeight = std::nullopt;
    setCommunicationActivity(CommunicationActivity { state });
    if (draftToRestore) {
        if (messageReplyDraft.get() != *draftToRestore) messageReplyDraft = *draftToRestore;
        messageReplyDraftOwner = state.messageGUID;
    } else {
        if (!state.isPreview) markVisibleCommunicationSeen();
        if (messageReplyDraftOwner != state.messageGUID) {
            if (!messageReplyDraft.get().empty()) messageReplyDraft = std::string();
            messageReplyDraftOwner = state.messageGUID;
        }
    }
    if (messageReplyError.get()) messageReplyError = std::nullopt;
    if (isSendingMessageReply.get()) isSendingMessageReply = false;
    if (sameCardInHeader && usesHeaderCommunicationPreview) return;
    cancelCommunicationDismiss();
    const std::string guid = state.messageGUID;
    communicationDismissWorkItem = MainQueue::shared().after(messageDismissDelay, [weak = lifetime(), this, guid] {
        if (!weak.lock()) return;
        releaseFiredCommunicationDismiss();
        const auto& now = communicationActivity.get();
        if (now && communicationActivityID(*now) == guid && !isMessageReplyInProgress()) dismissCommunicationActivity();
    });
}

void IslandViewModel::showCall(const CallCommunicationState& state) {
    cancelCommunicationDismiss();
    const auto& slot = communicationActivity.get();
    if (const auto* shown = slotNotification(slot)) {
        enqueueNotification(*shown, true);
    } else if (const auto* message = slotMessage(slot); message && !message->isPreview) {
        const AppNotificationState record = messagesNotification(*message);
        if (state.isPreview || isSendingMessageReply.get() || messageReplyDraftOwner != message->messageGUID) {
            enqueueNotification(record, true);
        } else {
            // Banked with its draft; it must not also come back from the queue.
            callBankedMessage = std::pair { *message, messageReplyDraft.get() };
            const std::string id = record.id();
            std::erase_if(notificationQueue, [&](const AppNotificationState& n) { return n.id() == id; });
        }
    }
    if (!messageReplyDraft.get().empty()) messageReplyDraft = std::string();
    messageReplyDraftOwner.reset();
    if (expandedMessageContentHeight.get()) expandedMessageContentHeight = std::nullopt;
    if (messageReplyError.get()) messageReplyError = std::nullopt;
    if (isSendingMessageReply.get()) isSendingMessageReply = false;
    if (callActionError.get()) callActionError = std::nullopt;
    endingCallID.reset();
    setCommunicationActivity(CommunicationActivity { state });
    updateCallMedia();
    scheduleCallCardTimeout(state);
}

void IslandViewModel::scheduleNotificationQueueAdvance() {
    if (notificationQueue.empty()) return;
    // Not cancellable: it checks that the slot is still empty when it runs.
    MainQueue::shared()
        .after(notificationQueueAdvanceDelay,
               [weak = lifetime(), this] {
                   if (weak.lock()) showNextQueuedNotification();
               })
        .detach();
}

void IslandViewModel::showNextQueuedNotification() {
    if (communicationActivity.get()) return;
    const Date cutoff = clock.now.get().addingTimeInterval(-queuedNotificationMaximumAge);
    while (!notificationQueue.empty()) {
        const AppNotificationState next = notificationQueue.front();
        notificationQueue.erase(notificationQueue.begin());
        if (next.historyDate() < cutoff) continue;
        const bool acceptable = isMessagesApplicationBundle(next.bundleIdentifier)
            ? messagesIntegrationEnabled.get() || notificationIntegrationEnabled.get()
            : notificationIntegrationEnabled.get();
        if (!acceptable) continue;
        showNotification(next);
        return;
    }
}

bool IslandViewModel::isMessageReplyInProgress() const {
    const auto* message = slotMessage(communicationActivity.get());
    if (!message) return false;
    if (message->isPreview && !message->messageGUID.starts_with(practicePrefix)) return false;
    return isSendingMessageReply.get() || messageReplyError.get().has_value()
        || !text::trimmingWhitespaceAndNewlines(messageReplyDraft.get()).empty();
}

bool IslandViewModel::isMessageCardUserExpanded() const {
    const auto* message = slotMessage(communicationActivity.get());
    return isCommunicationUserExpanded && message && !message->isPreview;
}

bool IslandViewModel::showsCommunicationInHeader() const {
    if (!usesHeaderCommunicationPreview || isMessageReplyInProgress() || isMessageCardUserExpanded()) return false;
    const auto& slot = communicationActivity.get();
    if (const auto* n = slotNotification(slot)) return !n->isPreview;
    if (const auto* m = slotMessage(slot)) return !m->isPreview;
    return false;
}

std::optional<AppNotificationState> IslandViewModel::shownNotification(const AppNotificationState& matching) const {
    const auto* shown = slotNotification(communicationActivity.get());
    if (shown && shown->id() == matching.id()) return *shown;
    return std::nullopt;
}

void IslandViewModel::openShownNotification() {
    const auto* shown = slotNotification(communicationActivity.get());
    if (!shown) return;
    if (!shown->isPreview) {
        if (const auto url = notificationAppURL(*shown); url && platform::workspace())
            platform::workspace()->openApplication(*url, platform::OpenConfiguration {});
    } else if (shown->identifier.starts_with(practicePrefix)) {
        practiceEvents.send(IslandPracticeSignal::notificationOpened);
    }
    dismissCommunicationActivity();
}

}
