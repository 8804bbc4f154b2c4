// The call flow: the call service's snapshots and action results turned into the call card, the card's four
// actions, how long a call card stays, the message it put aside, and the camera self-view and window mirror
// that follow the card.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include <array>

#include "Foundation/Text.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Communication/CallService.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"

namespace tarnwick {

namespace {

using CallPhase = CallCommunicationState::Phase;

// The pointer leads into the slot itself and is good only until the slot is assigned again.
// Callers therefore copy the card, change the copy and hand that to setCommunicationActivity.
const CallCommunicationState* slotCallCard(const std::optional<CommunicationActivity>& slot) {
    return slot ? std::get_if<CallCommunicationState>(&*slot) : nullptr;
}

// Leaves out previews, so reports from the call service cannot alter a sample or practice card.
const CallCommunicationState* slotRealCallCard(const std::optional<CommunicationActivity>& slot) {
    const auto* call = slotCallCard(slot);
    return call && !call->isPreview ? call : nullptr;
}

// A preview with any other id is a plain sample, which has its own timeout and sends no practice
// signal.
bool isPracticeCall(const CallCommunicationState& call) {
    return call.isPreview && call.callID.starts_with("tarnwick.practice.");
}

platform::Permissions* callPermissions() {
    return platform::Services::isInstalled() ? platform::Services::current().permissions.get() : nullptr;
}

const char* callActionFailureText(CallActionKind kind) {
    switch (kind) {
    case CallActionKind::accept: return "Couldn’t reach Answer — use the system call banner.";
    case CallActionKind::decline: return "Couldn’t reach Decline — use the system call banner.";
    case CallActionKind::mute: return "Couldn’t reach the mic control — use the call app.";
    case CallActionKind::end: return "Couldn’t hang up — end the call in the call app.";
    }
    // Reached only for a value outside the four kinds.
    return "";
}

// The strings are taken by value because the coroutine can outlive its caller's arguments.
Task<void> lookUpCaller(std::weak_ptr<const void> weak, IslandViewModel* model, std::string caller, std::string callID) {
    auto found = co_await ContactNameResolver::shared()->resolve(caller, true);
    if (!weak.lock() || !found) co_return;
    const auto* call = slotCallCard(model->communicationActivity.get());
    // The card may have closed or given way to another call during the lookup, and the name must
    // not land on the wrong caller.
    if (!call || call->callID != callID) co_return;
    CallCommunicationState named = *call;
    named.caller = found->displayName;
    // A contact without a picture leaves the card's present picture alone.
    if (found->imageData) named.contactImageData = found->imageData;
    model->setCommunicationActivity(CommunicationActivity { named });
}

}

// The whole text has to match after trimming and lowercasing: " FaceTime " is a placeholder,
// "Phone Shop" is not. handleCallChange uses this to tell which card texts may still be replaced.
bool IslandViewModel::isPlaceholderCallText(std::string_view text) {
    static constexpr std::array<std::string_view, 10> stock { "",
                                                              "call",
                                                              "facetime",
                                                              "facetime call",
                                                              "phone",
                                                              "phone call",
                                                              "incoming call",
                                                              "unknown caller",
                                                              "facetime video",
                                                              "facetime audio" };
    const std::string lower = text::lowercased(text::trimmingWhitespace(text));
    for (const auto& entry : stock)
        if (lower == entry) return true;
    return false;
}

// Each handler holds the model's lifetime token and does nothing once the model has gone. The
// integration is applied last, when all three handlers are in place to hear of it.
void IslandViewModel::bindCallService() {
    callService->onStatusChange = [weak = lifetime(), this](CallIntegrationStatus status) {
        if (weak.lock()) handleCallStatus(status);
    };
    callService->onCallChange = [weak = lifetime(), this](const std::optional<CallSnapshot>& snapshot) {
        if (weak.lock()) handleCallChange(snapshot);
    };
    callService->onActionResult = [weak = lifetime(), this](CallActionKind kind, bool succeeded) {
        if (weak.lock()) handleCallActionResult(kind, succeeded);
    };
    applyCallsIntegration();
}

void IslandViewModel::handleCallStatus(CallIntegrationStatus status) { callIntegrationStatus = status; }

void IslandViewModel::resolveCaller(const std::string& caller, const std::string& callID) {
    lookUpCaller(lifetime(), this, caller, callID);
}

// A snapshot takes one of four ways: none at all closes the card, one for a suppressed call is
// dropped, one for the call on the card is merged into it, and another call gets a new card. In
// the merge the snapshot corrects what the user's actions had already changed on the card.
void IslandViewModel::handleCallChange(const std::optional<CallSnapshot>& snapshot) {
    // Recorded before the early returns, so it is right even for a suppressed call. The delayed
    // release in handleCallActionResult reads it to see whether the call is still reported.
    liveCallID = snapshot ? std::optional(snapshot->callID) : std::nullopt;
    const Date now = Date::now();
    if (!snapshot) {
        suppressedCallID.reset();
        pendingCallAction.reset();
        if (const auto* call = slotRealCallCard(communicationActivity.get())) {
            // A call that never got answered simply vanishes, while an active one first shows as
            // ended. A card that has already ended is left to its own timer.
            if (call->phase == CallPhase::ringing) restoreBankedMessage();
            else if (call->phase == CallPhase::active) finishCallCard();
        }
        return;
    }
    // Keeps a call just declined or ended from coming back through late snapshots. A different
    // call, or the end of the window, lifts the suppression.
    if (suppressedCallID) {
        if (suppressedCallID->callID == snapshot->callID && now.timeIntervalSince(suppressedCallID->since) < callSuppressionWindow)
            return;
        suppressedCallID.reset();
    }

    const auto* shown = slotRealCallCard(communicationActivity.get());
    if (shown && shown->callID == snapshot->callID) {
        CallCommunicationState state = *shown;
        // An ended card is final: a late snapshot of the same call must not revive it or disturb
        // its dismissal.
        if (state.phase == CallPhase::ended) return;
        // A pending answer or mute old enough for the snapshots to have caught up is settled by them.
        if (pendingCallAction && pendingCallAction->callID == state.callID
            && now.timeIntervalSince(pendingCallAction->since) >= pendingCallActionGrace) {
            if (pendingCallAction->kind == PendingCallAction::Kind::accept) {
                // The card was turned active as soon as the user answered, but the call still
                // rings after the grace period, so the answer did not take and the card goes back
                // to ringing.
                if (snapshot->phase == CallSnapshot::Phase::ringing && state.phase == CallPhase::active) {
                    state.phase = CallPhase::ringing;
                    state.startedAt.reset();
                }
            } else if (snapshot->isMuted && *snapshot->isMuted != pendingCallAction->muted) {
                state.isMuted = *snapshot->isMuted;
            }
            pendingCallAction.reset();
        }
        // The start time is set only on the change to active. A card that acceptCall already
        // turned active keeps its earlier start, so the call's clock does not jump.
        if (snapshot->phase == CallSnapshot::Phase::active && state.phase != CallPhase::active) {
            state.phase = CallPhase::active;
            state.startedAt = now;
            pendingCallAction.reset();
        }
        // A call never turns back from video to audio.
        if (snapshot->isVideo) state.isVideo = true;
        if (snapshot->isMuted) state.isMuted = *snapshot->isMuted;
        // The caller is replaced only while it is a placeholder. A name that the contact lookup
        // has put on the card is thus not overwritten by the raw text of later snapshots.
        if (isPlaceholderCallText(state.caller) && !isPlaceholderCallText(snapshot->caller)) {
            state.caller = snapshot->caller;
            resolveCaller(state.caller, state.callID);
        }
        if (isPlaceholderCallText(state.subtitle) && !isPlaceholderCallText(snapshot->subtitle))
            state.subtitle = snapshot->subtitle;
        // Stands before the comparison, so a snapshot that changes nothing still restarts the
        // ringing timeout, and the card lasts as long as the call keeps being reported. For an
        // active call it just removes the timer.
        scheduleCallCardTimeout(state);
        if (*shown == state) return;
        setCommunicationActivity(CommunicationActivity { state });
        updateCallMedia();
        return;
    }

    // With the integration off no new card appears, though one already on show has been updated
    // above.
    if (!callsIntegrationEnabled.get()) return;
    CallCommunicationState call;
    call.callID = snapshot->callID;
    call.caller = snapshot->caller;
    call.subtitle = snapshot->subtitle;
    call.isVideo = snapshot->isVideo;
    call.phase = snapshot->phase == CallSnapshot::Phase::active ? CallPhase::active : CallPhase::ringing;
    if (call.phase == CallPhase::active) call.startedAt = now;
    // A snapshot that does not know the mute state counts as unmuted on a new card.
    call.isMuted = snapshot->isMuted.value_or(false);
    // The card goes up before the lookup, which applies its result only to a card with this call's
    // id.
    showCall(call);
    resolveCaller(snapshot->caller, snapshot->callID);
}

// Works on a ringing card alone. The card turns active without waiting for the service; a failed
// result or later snapshots put it back. A preview goes through the same change without the
// service being asked.
void IslandViewModel::acceptCall() {
    const auto* call = slotCallCard(communicationActivity.get());
    if (!call || call->phase != CallPhase::ringing) return;
    const CallCommunicationState answered = *call;
    if (callActionError.get()) callActionError = std::nullopt;
    if (!answered.isPreview) {
        callService->accept();
        pendingCallAction = PendingCallAction { .callID = answered.callID, .kind = PendingCallAction::Kind::accept,
                                                .since = Date::now() };
    }
    // The slot is read afresh in case the service call has led to a change of it, which would
    // leave the earlier pointer dangling.
    if (const auto* now = slotCallCard(communicationActivity.get())) {
        CallCommunicationState active = *now;
        active.phase = CallPhase::active;
        active.startedAt = Date::now();
        setCommunicationActivity(CommunicationActivity { active });
    }
    // A practice call stays until the user ends it; a plain sample keeps its dismissal.
    if (isPracticeCall(answered)) cancelCommunicationDismiss();
    // The camera self-view belongs to ringing and the window mirror to an active call, so the new
    // phase needs both looked at again.
    updateCallMedia();
}

// The card goes at once and the banked message returns. For a real call the suppression then keeps
// snapshots that still report it as ringing from putting the card back up.
void IslandViewModel::declineCall() {
    const auto* call = slotCallCard(communicationActivity.get());
    if (!call || call->phase != CallPhase::ringing) return;
    if (!call->isPreview) {
        callService->decline();
        suppressedCallID = SuppressedCall { call->callID, Date::now() };
    }
    restoreBankedMessage();
}

void IslandViewModel::toggleCallMute() {
    const auto* call = slotCallCard(communicationActivity.get());
    if (!call || call->phase != CallPhase::active) return;
    // A second press shortly after the first is ignored, since it would send the service another
    // toggle and undo the first.
    if (pendingCallAction && pendingCallAction->callID == call->callID && pendingCallAction->kind == PendingCallAction::Kind::mute
        && Date::now().timeIntervalSince(pendingCallAction->since) < callMuteRepeatGuard)
        return;
    if (callActionError.get()) callActionError = std::nullopt;
    // The target is fixed before the service is called, so the pending action and the card are
    // given the same value.
    const bool muted = !call->isMuted;
    if (!call->isPreview) {
        const std::string id = call->callID;
        callService->toggleMute();
        pendingCallAction = PendingCallAction { .callID = id, .kind = PendingCallAction::Kind::mute, .muted = muted,
                                                .since = Date::now() };
    }
    if (const auto* now = slotCallCard(communicationActivity.get())) {
        CallCommunicationState toggled = *now;
        toggled.isMuted = muted;
        setCommunicationActivity(CommunicationActivity { toggled });
    }
}

// A preview ends here and now, and a practice call also reports it to the practice. For a real
// call handleCallActionResult closes the card.
void IslandViewModel::endCall() {
    const auto* call = slotCallCard(communicationActivity.get());
    if (!call || call->phase != CallPhase::active) return;
    if (callActionError.get()) callActionError = std::nullopt;
    if (call->isPreview) {
        if (isPracticeCall(*call)) practiceEvents.send(IslandPracticeSignal::callEnded);
        finishCallCard();
        return;
    }
    // The card stays as it is until the service answers.
    endingCallID = call->callID;
    callService->end();
}

// Success needs work only for ending a call, as the other actions have already changed the card.
// Failure sets the error text and takes back what the action had changed.
void IslandViewModel::handleCallActionResult(CallActionKind kind, bool succeeded) {
    const auto* call = slotRealCallCard(communicationActivity.get());
    if (!call) {
        // With no real card left the result has nothing to act on, and a remembered ending must
        // not carry over to a later call.
        endingCallID.reset();
        return;
    }
    const CallCommunicationState card = *call;
    if (!succeeded) {
        callActionError = std::string(callActionFailureText(kind));
        switch (kind) {
        case CallActionKind::accept:
            pendingCallAction.reset();
            // Only a card still active is turned back to ringing; one that has ended in the
            // meantime stays ended.
            if (card.phase == CallPhase::active) {
                if (const auto* now = slotCallCard(communicationActivity.get())) {
                    CallCommunicationState ringing = *now;
                    ringing.phase = CallPhase::ringing;
                    ringing.startedAt.reset();
                    setCommunicationActivity(CommunicationActivity { ringing });
                }
                // Back in ringing, the mirror has to stop and the self-view may start again.
                updateCallMedia();
            }
            break;
        case CallActionKind::decline: break;
        case CallActionKind::mute:
            pendingCallAction.reset();
            if (const auto* now = slotCallCard(communicationActivity.get())) {
                CallCommunicationState undone = *now;
                // Flips the card back to its state before the press.
                undone.isMuted = !undone.isMuted;
                setCommunicationActivity(CommunicationActivity { undone });
            }
            break;
        // The card stayed active all along, so forgetting the attempt is enough for the user to
        // try again.
        case CallActionKind::end: endingCallID.reset(); break;
        }
        return;
    }
    // The ids must agree, so that a late success for one call cannot close the card of the next.
    if (kind != CallActionKind::end || endingCallID != card.callID) return;
    endingCallID.reset();
    // Set before the card is closed, so snapshots sent before the service noticed the end do not
    // open it again.
    suppressedCallID = SuppressedCall { card.callID, Date::now() };
    pendingCallAction.reset();
    // If the service still reports the call by then, its next snapshot shows it again.
    MainQueue::shared()
        .after(callSuppressionRelease,
               [weak = lifetime(), this, id = card.callID] {
                   // Lifted only if the last snapshot still names this call. Once the call has
                   // gone, handleCallChange has already cleared the suppression, and one set since
                   // for another call is left alone.
                   if (weak.lock() && liveCallID == id) suppressedCallID.reset();
               })
        .detach();
    finishCallCard();
}

// One timer serves the card, so the old one is cancelled first. Previews and ringing calls get a
// timeout; an active real call gets none and stays until it ends.
void IslandViewModel::scheduleCallCardTimeout(const CallCommunicationState& call) {
    cancelCommunicationDismiss();
    double delay = 0;
    if (call.isPreview) delay = isPracticeCall(call) ? practiceCallTimeout : sampleCallTimeout;
    else if (call.phase == CallPhase::ringing) delay = ringingCallTimeout;
    else return;
    const std::string id = call.callID;
    communicationDismissWorkItem = MainQueue::shared().after(delay, [weak = lifetime(), this, id] {
        if (!weak.lock()) return;
        releaseFiredCommunicationDismiss();
        // By the time the timer fires the slot may hold another card, which must not be dismissed
        // in this one's place.
        const auto& now = communicationActivity.get();
        if (now && communicationActivityID(*now) == id) restoreBankedMessage();
    });
}

// Leaves the card up as ended for a short while, then dismisses it and brings back the banked
// message. The start time is kept beside the end time.
void IslandViewModel::finishCallCard() {
    const auto* call = slotCallCard(communicationActivity.get());
    if (!call) return;
    CallCommunicationState ended = *call;
    ended.phase = CallPhase::ended;
    ended.endedAt = Date::now();
    ended.isMuted = false;
    setCommunicationActivity(CommunicationActivity { ended });
    updateCallMedia();
    // The earlier timer has to go before its place is taken, or it could dismiss the ended card
    // too soon.
    cancelCommunicationDismiss();
    const std::string id = ended.callID;
    communicationDismissWorkItem = MainQueue::shared().after(endedCallDismissDelay, [weak = lifetime(), this, id] {
        if (!weak.lock()) return;
        releaseFiredCommunicationDismiss();
        const auto& now = communicationActivity.get();
        if (now && communicationActivityID(*now) == id) restoreBankedMessage();
    });
}

// The call card is dismissed first, because the message returns only to an empty slot. The banked
// message is taken out before that test, so it is dropped for good if the slot is occupied or
// messages are turned off.
void IslandViewModel::restoreBankedMessage() {
    dismissCommunicationActivity();
    if (!callBankedMessage) return;
    auto banked = std::exchange(callBankedMessage, std::nullopt);
    if (!communicationActivity.get() && messagesIntegrationEnabled.get()) showMessage(banked->first, banked->second);
}

// Brings camera and mirror into line with the card, and so has to run after each change of phase
// or permission. The self-view needs a ringing video call and camera access; the mirror needs an
// active, real video call and screen capture access. Without a card both stop.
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
    const bool ringing = call->phase == CallPhase::ringing;
    const bool active = call->phase == CallPhase::active;
    if (cameraAllowed && video && ringing) callCameraPreview->start();
    else callCameraPreview->stop();
    const bool mirrors = video && active && !call->isPreview && permissions && permissions->preflightScreenCaptureAccess();
    if (mirrors) callWindowMirror->start();
    else callWindowMirror->stop();
    // The pane depends on video and phase but not on the permissions, so it shows even when
    // neither picture can run.
    const bool pane = video && (ringing || active);
    // Writing only on a difference avoids a needless change. The assignment makes the card pointer
    // stale, so nothing may read it afterwards.
    if (pane != call->showsVideoPane) {
        CallCommunicationState updated = *call;
        updated.showsVideoPane = pane;
        setCommunicationActivity(CommunicationActivity { updated });
    }
}

// The system asks for the camera just once. After a refusal the settings pane is the only way to
// grant it, so the denied and restricted cases open that instead of asking again.
void IslandViewModel::requestCallCameraAccess() {
    auto* permissions = callPermissions();
    if (!permissions) return;
    switch (permissions->cameraAuthorizationStatus()) {
    case platform::CameraAuthorizationStatus::authorized: return;
    case platform::CameraAuthorizationStatus::denied:
    case platform::CameraAuthorizationStatus::restricted: permissions->openSettingsPane(cameraPrivacyPane); return;
    case platform::CameraAuthorizationStatus::notDetermined: break;
    }
    if (permissions->cameraAuthorizationStatus() == platform::CameraAuthorizationStatus::notDetermined)
        SystemPromptYield::yield([] { return SystemPromptYield::cameraAnswered(); });
    permissions->requestCameraAccess([weak = lifetime(), this](bool) {
        // The answer may arrive on another thread, so the work moves to the main queue and the
        // token is checked there. The answer itself is not used, as updateCallMedia reads the
        // status afresh.
        MainQueue::shared().async([weak, this] {
            if (!weak.lock()) return;
            // The permission lives outside the model, so no observed value changes and the views
            // have to be told by hand.
            objectWillChange.emit();
            updateCallMedia();
        });
    });
}

void IslandViewModel::requestCallScreenRecordingAccess() {
    if (auto* permissions = callPermissions(); permissions && !permissions->preflightScreenCaptureAccess()) {
        SystemPromptYield::yield([] { return SystemPromptYield::screenRecordingGranted(); });
        // If the request does not grant access straight away, the settings pane opens so that the
        // user can grant it there.
        if (!permissions->requestScreenCaptureAccess()) permissions->openSettingsPane(screenCapturePrivacyPane);
    }
    // Runs even when access was there already, so access granted elsewhere is picked up and the
    // mirror can start.
    objectWillChange.emit();
    updateCallMedia();
}

}
