// The call card's timers and media: how long a call card stays, the message it put aside, and the camera
// self-view and window mirror that follow the card.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"

namespace tarnwick {

namespace {

const CallCommunicationState* slotCallCard(const std::optional<CommunicationActivity>& slot) {
    return slot ? std::get_if<CallCommunicationState>(&*slot) : nullptr;
}

platform::Permissions* callPermissions() {
    return platform::Services::isInstalled() ? platform::Services::current().permissions.get() : nullptr;
}

}

void IslandViewModel::scheduleCallCardTimeout(const CallCommunicationState& call) {
    cancelCommunicationDismiss();
    double delay = 0;
    if (call.isPreview) delay = call.callID.starts_with("tarnwick.practice.") ? practiceCallTimeout : sampleCallTimeout;
    else if (call.phase == CallCommunicationState::Phase::ringing) delay = ringingCallTimeout;
    else return;
    const std::string id = call.callID;
    communicationDismissWorkItem = MainQueue::shared().after(delay, [weak = lifetime(), this, id] {
        if (!weak.lock()) return;
        releaseFiredCommunicationDismiss();
        const auto& now = communicationActivity.get();
        if (now && communicationActivityID(*now) == id) restoreBankedMessage();
    });
}

void IslandViewModel::finishCallCard() {
    const auto* call = slotCallCard(communicationActivity.get());
    if (!call) return;
    CallCommunicationState ended = *call;
    ended.phase = CallCommunicationState::Phase::ended;
    ended.endedAt = clock.now.get();
    ended.isMuted = false;
    setCommunicationActivity(CommunicationActivity { ended });
    updateCallMedia();
    cancelCommunicationDismiss();
    const std::string id = ended.callID;
    communicationDismissWorkItem = MainQueue::shared().after(endedCallDismissDelay, [weak = lifetime(), this, id] {
        if (!weak.lock()) return;
        releaseFiredCommunicationDismiss();
        const auto& now = communicationActivity.get();
        if (now && communicationActivityID(*now) == id) restoreBankedMessage();
    });
}

void IslandViewModel::restoreBankedMessage() {
    dismissCommunicationActivity();
    if (!callBankedMessage) return;
    auto banked = std::exchange(callBankedMessage, std::nullopt);
    if (!communicationActivity.get() && messagesIntegrationEnabled.get()) showMessage(banked->first, banked->second);
}

void IslandViewModel::updateCallMedia() {
    const auto* call = slotCallCard(communicationActivity.get());
    if (!call) {
        callCameraPreview->stop();
        callWindowMirror->stop();
        return;
    }
    auto* permissions = callPermissions();
    const bool cameraAllowed =
        permissions && permissions->cameraAuthorizationStatus() == platform::CameraAuthorizationStatus::authorized;
    const bool video = callVideoEnabled.get() && call->isVideo;
    const bool ringing = call->phase == CallCommunicationState::Phase::ringing;
    const bool active = call->phase == CallCommunicationState::Phase::active;
    if (cameraAllowed && video && ringing) callCameraPreview->start();
    else callCameraPreview->stop();
    const bool mirrors = video && active && !call->isPreview && permissions && permissions->preflightScreenCaptureAccess();
    if (mirrors) callWindowMirror->start();
    else callWindowMirror->stop();
    const bool pane = video && (ringing || active);
    if (pane != call->showsVideoPane) {
        CallCommunicationState updated = *call;
        updated.showsVideoPane = pane;
        setCommunicationActivity(CommunicationActivity { updated });
    }
}

}
