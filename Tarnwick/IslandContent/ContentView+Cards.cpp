// The communication card of the current activity, with the view model's state and closures that act on
// that activity. A card can outlive its activity while it animates out; its closures then do nothing, so
// they never dismiss, hold, answer or end a newer one.
#include <algorithm>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/AppNotificationView.hpp"
#include "Tarnwick/Communication/CallCommunicationView.hpp"
#include "Tarnwick/Communication/CallService.hpp"
#include "Tarnwick/Communication/MessageCommunicationView.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// `act` on the model while its activity is still the card's, as `isCurrent` tells.
template <class IsCurrent>
std::function<void()> whileCurrent(const std::shared_ptr<IslandViewModel>& model, IsCurrent isCurrent,
                                   std::function<void(IslandViewModel&)> act) {
    // The closure keeps only a weak pointer to the model, so a card that is still on screen does
    // not keep the model alive. The test and the action are stored by value and run when the
    // closure is called, not when the card is built.
    return [weak = std::weak_ptr<IslandViewModel>(model), isCurrent, act = std::move(act)] {
        const auto model = weak.lock();
        // The tests run in this order because the activity can be dereferenced only once the model
        // is locked and has an activity. If one of them fails, the call ends without touching the
        // model.
        if (!model || !model->communicationActivity.get() || !isCurrent(*model->communicationActivity.get())) return;
        act(*model);
    };
}

// Message and notification cards both use this for onHold. What follows differs on release: the
// message card schedules the dismissal itself, while the notification card passes the matter on
// through presentCommunication.
void holdCard(IslandViewModel& model) { model.cancelCommunicationDismiss(); }
}

double ContentView::cardHiddenTopInset() const { return presentation->headerTopInset(); }

// Runs from the preference change that communicationCard attaches to the message card, so it is
// called with heights measured during layout.
void ContentView::storeExpandedMessageHeight(double height) const {
    // A height of 1 or less does not count as a measurement. If 180 is stored and 0 arrives, 180
    // stays.
    if (height <= 1) return;
    const auto& stored = model->expandedMessageContentHeight.get();
    // An unchanged height is not written again. The message card observes the model it reports to,
    // so repeated equal writes could set off needless rebuilds from layout.
    if (stored && *stored == height) return;
    model->expandedMessageContentHeight = height;
}

MessageCommunicationView ContentView::messageCard(const MessageCommunicationState& state) const {
    // The GUID is copied into the test, and the state is matched by that alone. A newer state of
    // the same message still counts as current, while an activity of another kind gives a null
    // pointer and fails.
    const auto isCurrent = [guid = state.messageGUID](const CommunicationActivity& activity) {
        const auto* message = std::get_if<MessageCommunicationState>(&activity);
        return message && message->messageGUID == guid;
    };
    // This reference serves only while the card is being built. The reply draft is bound to the
    // model's own field, so the typed text is held there and not in the card, which is rebuilt
    // whenever the model changes.
    IslandViewModel& m = *model;
    return MessageCommunicationView {
        .state = state,
        .isExpanded = presentation->isExpanded(),
        .hiddenTopInset = cardHiddenTopInset(),
        .replyDraft = ui::Binding<std::string>::to(m.messageReplyDraft),
        .isSending = m.isSendingMessageReply.get(),
        .sendError = m.messageReplyError.get(),
        .onSend = [weak = std::weak_ptr<IslandViewModel>(model)] {
            if (const auto model = weak.lock()) model->sendMessageReply();
        },
        .onDismiss = whileCurrent(model, isCurrent, [](IslandViewModel& model) { model.dismissCommunicationActivity(); }),
        .onHold = whileCurrent(model, isCurrent, holdCard),
        .onRelease = whileCurrent(model, isCurrent, [](IslandViewModel& model) { model.scheduleCommunicationDismiss(); }),
    };
}

AppNotificationView ContentView::notificationCard(const AppNotificationState& state) const {
    // The identifier is computed once and copied into both the currency test and onRelease, so
    // neither depends on the state reference after this call returns.
    const std::string stateID = state.id();
    const auto isCurrent = [stateID](const CommunicationActivity& activity) {
        const auto* notification = std::get_if<AppNotificationState>(&activity);
        return notification && notification->id() == stateID;
    };
    const NotchGeometry& geometry = presentation->geometry.get();
    const double n = cardHiddenTopInset();
    // The content may grow to the screen height less the top inset and 48, but its limit does not
    // fall below 70. With a screen of 900 and an inset of 32 the limit is 820; with a screen of
    // 140 the difference is 60 and the limit becomes 70.
    return AppNotificationView {
        .state = state,
        .hiddenTopInset = n,
        .allowsHoverExpansion = true,
        .maximumContentHeight = std::max(70.0, geometry.screenFrame.height() - n - 48),
        .onOpen = whileCurrent(model, isCurrent, [](IslandViewModel& model) { model.openCurrentNotification(); }),
        .onDismiss = whileCurrent(model, isCurrent, [](IslandViewModel& model) { model.dismissCommunicationActivity(); }),
        .onHold = whileCurrent(model, isCurrent, holdCard),
        // The controller decides across all islands, on its next turn, whether to re-arm the dismissal.
        .onRelease = [weak = std::weak_ptr<IslandViewModel>(model), stateID] {
            const auto model = weak.lock();
            // The command is tested before use because calling an empty std::function throws. The
            // activity is not compared here, so the identifier goes along with the request.
            if (model && model->islandCommands.presentCommunication) model->islandCommands.presentCommunication(stateID);
        },
        .onHoverHeightChange = [weak = std::weak_ptr<IslandPresentation>(presentation)](const AppNotificationState& notification, bool hovering,
                                                                                        std::optional<double> height) {
            if (const auto presentation = weak.lock()) presentation->updateNotificationHover(notification, hovering, height);
        },
        .isHovering = false,
        .iconCache = &AppIconCache::shared(),
    };
}

CallCommunicationView ContentView::callCard(const CallCommunicationState& state) const {
    // Matching by callID alone keeps the buttons working when the state of the same call changes,
    // for instance after it is muted.
    const auto isCurrent = [callID = state.callID](const CommunicationActivity& activity) {
        const auto* call = std::get_if<CallCommunicationState>(&activity);
        return call && call->callID == callID;
    };
    // The error, camera and mirror are read once, while the card is built. They stay up to date
    // because communicationCard builds the card again when the model or its clock changes.
    return CallCommunicationView {
        .state = state,
        .hiddenTopInset = cardHiddenTopInset(),
        .actionError = model->callActionError.get(),
        .camera = model->callCameraPreview.get(),
        .mirror = model->callWindowMirror.get(),
        .onAccept = whileCurrent(model, isCurrent, [](IslandViewModel& model) { model.acceptCall(); }),
        .onDecline = whileCurrent(model, isCurrent, [](IslandViewModel& model) { model.declineCall(); }),
        .onToggleMute = whileCurrent(model, isCurrent, [](IslandViewModel& model) { model.toggleCallMute(); }),
        .onEnd = whileCurrent(model, isCurrent, [](IslandViewModel& model) { model.endCall(); }),
        .acceptPulse = false,
    };
}

// Picks the card by the type held in the variant and attaches the observers that card needs to be
// built again. The notification card watches the presentation but not the model.
ui::View ContentView::communicationCard(const CommunicationActivity& activity) const {
    if (const auto* message = std::get_if<MessageCommunicationState>(&activity)) {
        // The preference closure can run after this call, so it holds its own copy of the view
        // instead of using this.
        const auto self = *this;
        return ui::View(messageCard(*message))
            .onPreferenceChange<ExpandedMessageHeightKey>([self](double height) { self.storeExpandedMessageHeight(height); })
            .observe(*model)
            .observe(*presentation);
    }
    if (const auto* notification = std::get_if<AppNotificationState>(&activity))
        return ui::View(notificationCard(*notification)).observe(*presentation);
    const auto self = *this;
    // After the two tests above, the call is the alternative expected here; std::get throws if the
    // variant holds another. The state is copied because the clock closure runs later, when the
    // activity reference may no longer be valid.
    const auto call = std::get<CallCommunicationState>(activity);
    // This shared pointer points at the clock inside the model but shares ownership of the whole
    // model, so the clock cannot be destroyed while it is observed. A clock change builds only the
    // call card again, through the closure.
    return Observing<IslandClock>(std::shared_ptr<IslandClock>(model, &model->clock), [self, call] { return ui::View(self.callCard(call)); })
        .observe(*model)
        .observe(*presentation);
}

}
