#pragma once
#include <functional>
#include <memory>

#include "Tarnwick/Island/EarSlot.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// The panel a header readout opens: the slot's body under a title line where the body has none.
struct EarPanelView {
    std::shared_ptr<IslandViewModel> model;
    EarSlot slot { EarSlot::none };
    // The Wi-Fi and Bluetooth panels report the height they need.
    std::function<void(double)> onWiFiHeightChange;

    enum class TitleLine { none, symbolAndTitle, titleOnly };
    static TitleLine titleLine(EarSlot slot);
    // The clock readouts' panel is centred both ways; every other starts at the top-leading corner.
    static bool isCentred(EarSlot slot);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View panelBody(const ui::Environment& env) const;
};

}
