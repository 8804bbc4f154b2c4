// The message card's reply: the draft is sent for the message on screen, one attempt at a time, and only
// the latest attempt's outcome lands, on the card it was sent from. Practice messages pretend to send.
// The permission to script Messages is checked by one task at a time.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Foundation/Text.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"

namespace tarnwick {

namespace {

const MessageCommunicationState* slotMessageCard(const std::optional<CommunicationActivity>& slot) {
    return slot ? std::get_if<MessageCommunicationState>(&*slot) : nullptr;
}

bool slotShowsMessage(const IslandViewModel& model, const std::string& guid) {
    const auto& slot = model.communicationActivity.get();
    return slot && communicationActivityID(*slot) == guid;
}

// The card leaves shortly after a sent reply, unless a new reply has begun on it.
void dismissAfterSentReply(std::weak_ptr<const void> weak, IslandViewModel* model, std::string guid) {
    MainQueue::shared()
        .after(IslandViewModel::sentReplyDismissDelay,
               [weak, model, guid] {
                   if (weak.lock() && slotShowsMessage(*model, guid) && !model->isMessageReplyInProgress())
                       model->dismissCommunicationActivity();
               })
        .detach();
}

Task<void> runMessageReply(std::weak_ptr<const void> weak, IslandViewModel* model, std::string reply,
                           MessageCommunicationState message, Uuid attempt) {
    if (!weak.lock()) co_return;
    auto sending = model->messages->sendReply(reply, message.chatGUID);
    const MessagesSendResult result = co_await sending;
    if (!weak.lock() || model->messageReplyAttemptID != attempt) co_return;
    model->messageReplyAttemptID.reset();
    model->isSendingMessageReply = false;
    // Dismissed or replaced meanwhile: the outcome has no card to land on.
    if (!slotShowsMessage(*model, message.messageGUID)) co_return;
    if (!result.ok()) {
        if (result.error().kind == MessagesSendError::Kind::automationDenied)
            model->messagesAutomationStatus = MessagesAutomationStatus::denied;
        model->messageReplyError = result.error().description();
        // The card keeps its sentence and its draft until the user acts.
        model->cancelCommunicationDismiss();
        co_return;
    }
    model->messagesAutomationStatus = MessagesAutomationStatus::granted;
    model->messageReplyDraft = std::string();
    model->messageReplyDraftOwner.reset();
    dismissAfterSentReply(weak, model, message.messageGUID);
}

Task<void> runMessagesAutomationCheck(std::weak_ptr<const void> weak, IslandViewModel* model, bool prompting) {
    if (!weak.lock()) co_return;
    auto checking = prompting ? model->messages->requestAutomationAccess() : model->messages->automationStatus();
    const MessagesAutomationStatus status = co_await checking;
    if (!weak.lock()) co_return;
    model->automationCheckInFlight = false;
    // A request stores its answer even when unchanged; a plain check announces only a change.
    if (prompting || model->messagesAutomationStatus.get() != status) model->messagesAutomationStatus = status;
}

}

void IslandViewModel::sendMessageReply() {
    const auto* message = slotMessageCard(communicationActivity.get());
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(messageReplyDraft.get());
    if (message && message->isPreview && message->messageGUID.starts_with("tarnwick.practice.")) {
        // Nothing is sent: the card shows the sending state for a moment, then leaves.
        if (isSendingMessageReply.get() || trimmed.empty()) return;
        cancelCommunicationDismiss();
        isSendingMessageReply = true;
        if (messageReplyError.get()) messageReplyError = std::nullopt;
        practiceEvents.send(IslandPracticeSignal::messageReplied);
        MainQueue::shared()
            .after(practiceReplySendTime,
                   [weak = lifetime(), this, guid = message->messageGUID] {
                       if (!weak.lock() || !slotShowsMessage(*this, guid)) return;
                       isSendingMessageReply = false;
                       messageReplyDraft = std::string();
                       messageReplyDraftOwner.reset();
                       dismissAfterSentReply(lifetime(), this, guid);
                   })
            .detach();
        return;
    }
    if (!message || message->isPreview || message->chatGUID.empty() || isSendingMessageReply.get()) return;
    if (messageReplyDraftOwner && *messageReplyDraftOwner != message->messageGUID) {
        messageReplyError = std::string(replyOwnerMismatchText);
        return;
    }
    if (trimmed.empty()) return;
    cancelCommunicationDismiss();
    const Uuid attempt = Uuid::random();
    messageReplyAttemptID = attempt;
    isSendingMessageReply = true;
    if (messageReplyError.get()) messageReplyError = std::nullopt;
    runMessageReply(lifetime(), this, trimmed, *message, attempt);
}

bool IslandViewModel::startMessagesAutomationRefresh() {
    if (automationCheckInFlight) return false;
    automationCheckInFlight = true;
    refreshMessagesAutomationStatus();
    return true;
}

bool IslandViewModel::startMessagesAutomationRequest() {
    if (automationCheckInFlight) return false;
    automationCheckInFlight = true;
    requestMessagesAutomationAccess();
    return true;
}

Task<void> IslandViewModel::refreshMessagesAutomationStatus() { return runMessagesAutomationCheck(lifetime(), this, false); }

Task<void> IslandViewModel::requestMessagesAutomationAccess() { return runMessagesAutomationCheck(lifetime(), this, true); }

}
