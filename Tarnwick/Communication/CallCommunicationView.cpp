#include "Tarnwick/Communication/CallCommunicationView.hpp"

#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tarnwick/Communication/CommunicationCardStandIn.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View CallCommunicationView::body(const ui::Environment&) const {
    const auto act = [](const std::function<void()>& action) {
        return [action] {
            if (action) action();
        };
    };
    ui::View card = ui::VStack(0, {
        communicationStandInCard("Call", actionError.value_or(state.callID), hiddenTopInset),
        ui::HStack(12, {
            ui::Button("Decline", act(onDecline)),
            ui::Button("Accept", act(onAccept)),
        }).padding(ui::Edge::bottom, 12),
    }).accessibilityIdentifier("CallCommunicationView");
    if (camera) card = card.observe(*camera);
    if (mirror) card = card.observe(*mirror);
    return card;
}

}
