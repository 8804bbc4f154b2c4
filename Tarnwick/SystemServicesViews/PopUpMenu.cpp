/*
 * Shows a menu at the pointer while panels that could cover it are moved to lower window levels,
 * then puts their levels back. It relies on the pop-up call blocking until the menu closes.
 */
#include "Tarnwick/SystemServicesViews/PopUpMenu.hpp"

#include <utility>
#include <vector>

#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/SystemServices/DisplayDimmingPanel.hpp"

namespace tarnwick {

void popUpBelowIslandsAtPointer(const std::shared_ptr<platform::Menu>& menu, std::optional<int> dimmingPanelLevel) {
    if (!menu || !platform::Services::isInstalled()) return;
    auto& services = platform::Services::current();
    if (!services.menus) return;
    constexpr int islandPanelLevel = 100;
    std::vector<std::pair<std::shared_ptr<platform::Panel>, int>> lowered;
    if (services.panels)
        for (const auto& window : services.panels->windows()) {
            // Dimming panels are touched only when a level was passed in; without one they keep
            // their own.
            const bool dimming = dimmingPanelLevel && DisplayDimmingPanel::of(*window) != nullptr;
            if (!dimming && !IslandPanel::of(*window)) continue;
            // The level is saved before it is changed, and the shared pointer keeps the panel
            // alive until it is restored.
            lowered.emplace_back(window, window->level());
            window->setLevel(dimming ? *dimmingPanelLevel : islandPanelLevel);
        }
    const Point at = services.events ? services.events->mouseLocation() : Point {};
    services.menus->popUp(menu, at);
    for (const auto& [window, level] : lowered) window->setLevel(level);
}

}
