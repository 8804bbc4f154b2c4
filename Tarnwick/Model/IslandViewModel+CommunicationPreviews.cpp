// The settings page's sample cards: a notification, a message, a phone call and a video call, refused with a
// sentence while a real call or a reply has the island.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Foundation/Uuid.hpp"

namespace tarnwick {

namespace {

// One made-up person for every sample.
constexpr const char* sampleContactName = "Marta Lindqvist";

CallCommunicationState sampleCall(bool video) {
    CallCommunicationState call;
    call.callID = "tarnwick.call.preview." + Uuid::random().uuidString();
    call.phase = CallCommunicationState::Phase::ringing;
    call.caller = sampleContactName;
    call.subtitle = video ? "FaceTime Video" : "Phone call";
    call.isVideo = video;
    call.isPreview = true;
    return call;
}

}

std::optional<std::string> IslandViewModel::showCommunicationPreview(CommunicationPreviewKind kind) {
    const auto& slot = communicationActivity.get();
    if (const auto* call = slot ? std::get_if<CallCommunicationState>(&*slot) : nullptr; liveCallID || (call && !call->isPreview))
        return std::string(previewRefusalCall);
    if (isSendingMessageReply.get()) return std::string(previewRefusalSending);
    if (const auto* message = slot ? std::get_if<MessageCommunicationState>(&*slot) : nullptr;
        message && !message->isPreview && isMessageReplyInProgress())
        return std::string(previewRefusalReply);

    switch (kind) {
    case CommunicationPreviewKind::notification: {
        const auto before = slot ? std::optional(communicationActivityID(*slot)) : std::nullopt;
        if (slot) {
            if (const auto* n = std::get_if<AppNotificationState>(&*slot); n && !n->isPreview) enqueueNotification(*n, true);
            if (const auto* m = std::get_if<MessageCommunicationState>(&*slot); m && !m->isPreview)
                enqueueNotification(messagesNotification(*m), true);
            dismissCommunicationActivity();
        }
        showNotificationPreview();
        const auto& now = communicationActivity.get();
        const auto* shown = now ? std::get_if<AppNotificationState>(&*now) : nullptr;
        if (shown && shown->isPreview && (!before || *before != shown->id())) return std::nullopt;
        return std::string(previewRefusalNotification);
    }
    case CommunicationPreviewKind::message: {
        showMessagePreview();
        const auto& now = communicationActivity.get();
        const auto* shown = now ? std::get_if<MessageCommunicationState>(&*now) : nullptr;
        if (!shown || !shown->isPreview) return std::string(previewRefusalMessage);
        updateCallMedia();
        return std::nullopt;
    }
    case CommunicationPreviewKind::phoneCall: showCall(sampleCall(false)); return std::nullopt;
    case CommunicationPreviewKind::faceTime: showCallPreview(); return std::nullopt;
    }
    return std::nullopt;
}

void IslandViewModel::showNotificationPreview() {
    AppNotificationState n;
    n.rowID = -1;
    n.identifier = "tarnwick.notification.preview." + Uuid::random().uuidString();
    n.appName = "Calendar";
    n.title = "Design review";
    n.body = "Starts in 10 minutes";
    n.deliveredAt = clock.now.get();
    n.isPreview = true;
    receiveNotification(n);
}

void IslandViewModel::showMessagePreview() {
    MessageCommunicationState m;
    m.rowID = -1;
    m.messageGUID = "tarnwick.messages.preview." + Uuid::random().uuidString();
    m.service = "iMessage";
    m.sender = sampleContactName;
    m.body = "Are we still on for lunch tomorrow?";
    m.receivedAt = clock.now.get();
    m.isPreview = true;
    showMessage(m, std::nullopt);
}

void IslandViewModel::showCallPreview() { showCall(sampleCall(true)); }

}
