#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "UI/UI.hpp"

namespace tarnwick {

class DisplaySettings;
class IslandViewModel;

// The Displays page. It draws nothing yet; its own issue fills it.
struct DisplaySettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    DisplaySettings* displaySettings { nullptr };
    ui::View body(const ui::Environment&) const { return ui::EmptyView(); }
    TARNWICK_VIEW_MODIFIERS
};

}
