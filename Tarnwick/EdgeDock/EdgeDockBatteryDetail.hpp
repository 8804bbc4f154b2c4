#pragma once
#include <vector>

#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The device batteries' detail: the first entry as a large card with a meter, the rest as tiles with a ring,
// two to a row.
struct EdgeDockBatteryDetail {
    std::vector<EdgeDockBatteryDetailItem> items;

    static platform::Color chargingGreen(bool dark);
    // Green while charging, the next-event red at 20 % or less, else the scheme's primary text colour.
    static platform::Color levelColor(const EdgeDockBatteryDetailItem& item, ui::ColorScheme scheme);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
