#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The Appearance page. It draws nothing yet; its own issue fills it.
struct GeneralSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    ui::View body(const ui::Environment&) const { return ui::EmptyView(); }
    TARNWICK_VIEW_MODIFIERS
};

}
