#pragma once
#include <memory>
#include <optional>
#include <string>

#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class AppUpdater;
class IslandPresentation;
class IslandViewModel;

// The settings pane's actions menu in the header.
struct SettingsUtilitiesButton {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    ui::State<bool> isShowing { false };
    ui::State<std::optional<std::string>> pendingAction { std::nullopt };
    AppUpdater* updater { nullptr };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Opens the weather settings from the weather panel's header.
struct WeatherSettingsChip {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
