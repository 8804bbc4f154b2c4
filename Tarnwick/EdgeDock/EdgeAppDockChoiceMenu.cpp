/*
 * Turns a list of choices into a platform menu and pops it up at the mouse location.
 * showEdgeAppDockChoiceMenu builds the menu and hands it to popUpChoiceMenuAboveDocks, which notes
 * the level of each window, lowers it, runs the menu and puts the levels back. The last step
 * relies on popUp returning only once the menu has closed.
 */
#include "Tarnwick/EdgeDock/EdgeAppDockChoiceMenu.hpp"

#include <utility>

#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {
// Just under the pop-up menus' own level, so the menu shows above the docks.
constexpr int choiceMenuDockLevel = 100;
}

void showEdgeAppDockChoiceMenu(const std::vector<EdgeAppDockChoice>& choices, const std::string& emptyTitle,
                               const std::vector<std::shared_ptr<platform::Panel>>& dockWindows) {
    auto menu = platform::Menu::make();
    for (const auto& choice : choices) {
        // The item owns its action: nothing else has to keep it alive while the menu is up.
        platform::MenuItem item(choice.title, choice.action);
        item.state = choice.isSelected ? platform::MenuItem::State::on : platform::MenuItem::State::off;
        item.isEnabled = choice.isEnabled;
        if (choice.systemImage) item.symbolName = *choice.systemImage;
        menu->addItem(std::move(item));
    }
    if (choices.empty()) {
        platform::MenuItem placeholder(emptyTitle);
        placeholder.isEnabled = false;
        menu->addItem(std::move(placeholder));
    }
    popUpChoiceMenuAboveDocks(menu, dockWindows);
}

void popUpChoiceMenuAboveDocks(const std::shared_ptr<platform::Menu>& menu,
                               const std::vector<std::shared_ptr<platform::Panel>>& dockWindows) {
    if (!platform::Services::isInstalled()) return;
    auto& services = platform::services();
    // Each panel is held by shared pointer beside its old level, so it can still be restored if an
    // action run from the menu drops its dock.
    std::vector<std::pair<std::shared_ptr<platform::Panel>, int>> lowered;
    for (const auto& window : dockWindows) {
        if (!window) continue;
        lowered.emplace_back(window, window->level());
        window->setLevel(choiceMenuDockLevel);
    }
    services.menus->popUp(menu, services.events->mouseLocation());
    for (const auto& [window, level] : lowered) window->setLevel(level);
}

}
