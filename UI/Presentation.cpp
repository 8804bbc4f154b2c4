#include "UI/Presentation.hpp"

#include "Platform/Event.hpp"
#include "Platform/Menus.hpp"
#include "UI/HitTesting.hpp"
#include "UI/Shape.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

std::vector<MenuEntry> MenuEntry::inlinePicker(const std::vector<std::pair<std::string, std::string>>& options, const std::string& selected,
                                               std::function<void(const std::string&)> choose) {
    std::vector<MenuEntry> out;
    for (const auto& [tag, title] : options) {
        MenuEntry e = item(title, [choose, tag = tag] { choose(tag); });
        e.checked = tag == selected;
        out.push_back(std::move(e));
    }
    return out;
}

std::shared_ptr<platform::Menu> makeMenu(const std::vector<MenuEntry>& entries, const std::string& title) {
    auto menu = platform::Menu::make(title);
    for (const auto& e : entries) {
        if (e.kind == MenuEntry::Kind::divider) {
            menu->addItem(platform::MenuItem::separator());
            continue;
        }
        platform::MenuItem item(e.title, e.action);
        item.symbolName = e.symbolName;
        item.state = e.checked ? platform::MenuItem::State::on : platform::MenuItem::State::off;
        item.isEnabled = !e.disabled;
        if (e.kind == MenuEntry::Kind::submenu) item.submenu = makeMenu(e.children, e.title);
        menu->addItem(std::move(item));
    }
    return menu;
}

void presentMenu(platform::Menus& menus, const std::vector<MenuEntry>& entries, Point screenLocation, const std::shared_ptr<platform::Panel>& panel) {
    // popUp runs the chosen item's action itself once tracking ends.
    menus.popUp(makeMenu(entries), screenLocation, panel);
}

namespace {

// Reads the menus from the environment, so a menu can be presented when the click comes.
struct MenuHost {
    View content;
    std::shared_ptr<const std::vector<MenuEntry>> entries;
    bool secondary;
    View body(const Environment& env) const {
        auto menus = env.get<MenusKey>();
        auto list = entries;
        auto present = [menus, list](Point screenLocation) {
            if (!menus) return;
            const platform::Event* e = detail::currentEvent();
            presentMenu(*menus, *list, screenLocation, e ? e->window.lock() : nullptr);
        };
        if (secondary) return content.onSecondaryClick(present);
        return content.contentShape(Rectangle()).onTapGesture([present] {
            const platform::Event* e = detail::currentEvent();
            present(e ? e->screenLocation : Point {});
        });
    }
};

}

View View::contextMenu(std::vector<MenuEntry> entries) const {
    return View(MenuHost { *this, std::make_shared<const std::vector<MenuEntry>>(std::move(entries)), true });
}

View View::pullDownMenu(std::vector<MenuEntry> entries) const {
    return View(MenuHost { *this, std::make_shared<const std::vector<MenuEntry>>(std::move(entries)), false });
}

}
