#pragma once
#include <functional>
#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class SettingsNavigationDockState;

// The row's lengths at a dock width, in unscaled points.
struct DockRowMetrics {
    double expansion;      // 0 collapsed ... 1 expanded
    double padding;
    double titleWidth;
    double rowWidth;
    bool operator==(const DockRowMetrics&) const = default;
    static DockRowMetrics at(double dockWidth, bool isIconOnly);
};

// One entry of a vertical dock: an icon, a title that fades in as the dock widens, the selection glass.
struct IslandNavigationDockRow {
    std::string title;
    ui::View icon;
    bool isSelected { false };
    bool isIconOnly { false };
    const SettingsNavigationDockState* dockState { nullptr };
    std::function<void()> action {};
    // What a dock says of the row in place of its title, where it says more.
    std::string help {};
    std::string spokenLabel {};
    ui::State<int> hoverBounceTrigger { 0 };
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The small round "x" that removes a dock entry or tile.
struct DockRemoveBadge {
    std::string help;
    bool isEnabled { true };
    std::function<void()> action {};

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
