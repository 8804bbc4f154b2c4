#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/UI.hpp"

namespace tarnwick {

class DisplaySettings;
class IslandViewModel;

// The Displays page: how the islands of several displays expand, where pop-ups go, and which displays show one.
struct DisplaySettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    DisplaySettings* displaySettings { nullptr };
    // Rebuilds the display list when the screens change.
    ui::State<int> screenTick { 0 };

    struct DisplayRow {
        std::uint32_t displayID { 0 };
        std::string title;
        bool isOn { false };
        bool locked { false };
        std::string info;
    };
    // The rows for the connected displays (identifiers and names in the system's order) and the main display.
    static std::vector<DisplayRow> displayRows(const DisplaySettings& settings,
                                               const std::vector<std::pair<std::uint32_t, std::string>>& connected,
                                               std::uint32_t mainDisplayID);
    static std::string popupInfo(bool mirror);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
