#pragma once
#include <memory>

#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The dock of settings tabs beside the open island while the settings pane shows: one row per section that
// applies to the displays connected, the open one marked; a click opens that section.
struct SettingsNavigationDock {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    SettingsNavigationDockState* dockState { nullptr };
    double height { 0 };  // unscaled
    ui::State<int> connectedDisplayCount { 1 };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
