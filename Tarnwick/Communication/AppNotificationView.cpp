#include "Tarnwick/Communication/AppNotificationView.hpp"

#include "Tarnwick/Communication/CommunicationCardStandIn.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View AppNotificationView::body(const ui::Environment&) const {
    const auto card = *this;
    return communicationStandInCard(state.title.empty() ? state.bundleIdentifier : state.title, state.body, hiddenTopInset)
        .contentShape(ui::Rectangle())
        .onTapGesture([card] {
            if (card.onOpen) card.onOpen();
        })
        .onHover([card](bool inside) {
            const auto& action = inside ? card.onHold : card.onRelease;
            if (action) action();
            if (card.onHoverHeightChange) card.onHoverHeightChange(card.state, inside, std::nullopt);
        })
        .accessibilityIdentifier("AppNotificationView");
}

}
