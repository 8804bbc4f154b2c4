#pragma once
#include <functional>
#include <string>

#include "Tarnwick/IslandContent/QuickActionItem.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// One quick action as a small tile: its symbol in its tint over its label. While its pane is edited a click
// hides or shows the entry instead of running it, and a plus or minus badge says which.
struct QuickActionTileButton {
    QuickActionItem item;
    bool isCompact { false };
    bool isEditing { false };
    bool isHidden { false };
    std::function<void()> onToggleHide {};
    ui::State<bool> isHovered { false };

    // What a click does now.
    void activate() const;
    std::string help() const;
    // Lengths before the layout factor.
    struct Metrics {
        double spacing, symbolSize, symbolFrame, labelSize, height;
        bool operator==(const Metrics&) const = default;
    };
    static Metrics metrics(bool isCompact);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
