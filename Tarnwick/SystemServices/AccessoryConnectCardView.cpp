/*
 * Builds the card from the accessory's name and phase, and passes taps on it to the dismiss
 * callback.
 */
#include "Tarnwick/SystemServices/AccessoryConnectCardView.hpp"

#include "Tarnwick/Communication/CommunicationCardStandIn.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View AccessoryConnectCardView::body(const ui::Environment&) const {
    const bool connected = snapshot.phase == AccessoryConnectionSnapshot::Phase::connected;
    return communicationStandInCard(snapshot.identity.name, connected ? "Connected" : "Disconnected", hiddenTopInset)
        .contentShape(ui::Rectangle())
        .onTapGesture([dismiss = onDismiss] {
            // The callback may be unset, and calling an empty std::function throws.
            if (dismiss) dismiss();
        })
        .accessibilityIdentifier("AccessoryConnectCardView");
}

}
