#include "Tarnwick/Communication/MessageCommunicationView.hpp"

#include "Tarnwick/Communication/CommunicationCardStandIn.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View MessageCommunicationView::body(const ui::Environment&) const {
    return communicationStandInCard("Message", sendError.value_or(isSending ? "Sending…" : state.chatGUID), hiddenTopInset)
        .preference<ExpandedMessageHeightKey>(standInContentHeight)
        .onHover([hold = onHold, release = onRelease](bool inside) {
            const auto& action = inside ? hold : release;
            if (action) action();
        })
        .accessibilityIdentifier("MessageCommunicationView");
}

}
