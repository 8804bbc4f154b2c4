#pragma once
#include <functional>
#include <memory>

#include "Tarnwick/IslandContent/EarSlot.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// The panel a header readout opens. Until the panels arrive it names its readout.
struct EarPanelView {
    std::shared_ptr<IslandViewModel> model;
    EarSlot slot { EarSlot::none };
    // The Wi-Fi and Bluetooth panels report the height they need.
    std::function<void(double)> onWiFiHeightChange;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
