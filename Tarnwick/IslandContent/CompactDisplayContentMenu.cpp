/*
 * Builds the menu for one ear and shows it above the app's own panels. Each item is prepared with
 * the complete layout it would produce, so a choice only has to hand that layout on. Showing the
 * menu lowers the panels that stand too high, waits for the menu to close and then puts their
 * levels back.
 */
#include "Tarnwick/IslandContent/CompactDisplayContentMenu.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/SystemServices/DisplayDimmingPanel.hpp"

namespace tarnwick {

const std::vector<EarSlot>& CompactDisplayContentMenu::kinds() {
    static const std::vector<EarSlot> list { EarSlot::time, EarSlot::date, EarSlot::battery, EarSlot::weather,
                                             EarSlot::timer, EarSlot::notifications, EarSlot::none };
    return list;
}

CompactDisplayContentMenu::Session CompactDisplayContentMenu::makeSession(const CompactDisplayLayout& layout, EarPosition side,
                                                                        std::function<void(CompactDisplayLayout)> choose) {
    Session session { platform::Menu::make(), {} };
    const EarSlot current = side == EarPosition::left ? layout.left : layout.right;
    for (const EarSlot kind : kinds()) {
        if (kind == EarSlot::none) session.menu->addItem(platform::MenuItem::separator());
        // The changed layout is computed now, while the menu is built, and not when the item is
        // picked. The checked item has a target as well, so picking it also calls `choose`.
        auto target = std::make_shared<Target>([choose, changed = layout.setting(kind, side)] { choose(changed); });
        platform::MenuItem item(std::string(title(kind)), [target] { target->fire(); });
        item.symbolName = std::string(systemImage(kind));
        item.state = kind == current ? platform::MenuItem::State::on : platform::MenuItem::State::off;
        session.menu->addItem(std::move(item));
        session.targets.push_back(std::move(target));
    }
    return session;
}

void CompactDisplayContentMenu::show(const CompactDisplayLayout& layout, EarPosition side,
                                     std::function<void(CompactDisplayLayout)> choose) {
    auto& services = platform::Services::current();
    // The session is a local, so the menu and its targets stay alive for the whole popUp call.
    const Session session = makeSession(layout, side, std::move(choose));
    std::vector<std::pair<std::shared_ptr<platform::Panel>, int>> lowered;
    for (const auto& window : services.panels->windows()) {
        // Zero marks a window that is neither an island nor a dimming panel; such windows keep
        // their level.
        const int limit = IslandPanel::of(*window) ? islandPanelLevelLimit
                        : DisplayDimmingPanel::of(*window) ? dimmingPanelLevelLimit
                                                           : 0;
        // Windows already at or below their limit are left alone.
        if (!limit || window->level() <= limit) continue;
        // The old level must be recorded before setLevel replaces it. An island panel at 200, for
        // example, goes to 100 and later back to 200. The shared pointer also keeps the panel
        // alive until then.
        lowered.emplace_back(window, window->level());
        window->setLevel(limit);
    }
    // Levels may be restored only after this call returns, or the panels would rise while the menu
    // is still open.
    services.menus->popUp(session.menu, services.events->mouseLocation());
    for (const auto& [window, level] : lowered) window->setLevel(level);
}

}
