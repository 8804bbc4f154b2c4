/*
 * Describes one accessory event as a view: the snapshot supplies the name and phase, and the
 * layout fills the space offered.
 */
#pragma once
#include <functional>

#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The card of an accessory that connected or disconnected: so far a plain card naming it.
struct AccessoryConnectCardView {
    AccessoryConnectionSnapshot snapshot;
    // Added as padding above the text, so a larger inset pushes the name and phase down.
    double hiddenTopInset { 0 };
    // May be left empty, so test it before calling.
    std::function<void()> onDismiss;
    bool startsLanded { false };

    ui::View body(const ui::Environment&) const {
        const bool connected = snapshot.phase == AccessoryConnectionSnapshot::Phase::connected;
        return ui::VStack(0, { ui::Text(snapshot.identity.name).font(ui::Font::system(13, ui::Weight::semibold)),
                               ui::Text(connected ? "Connected" : "Disconnected").font(ui::Font::system(11)).foregroundStyle(ui::secondary) })
            .padding(ui::Edge::top, hiddenTopInset)
            .padding(ui::Edge::bottom, 12)
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
    }
    TARNWICK_VIEW_MODIFIERS
};

}
