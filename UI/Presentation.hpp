#pragma once
// Menus, alerts and other surfaces the platform presents for a view, outside the panel's drawing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {
class Menu;
class Menus;
class Panel;
}

namespace tarnwick::ui {

// One entry of a context or pull-down menu.
struct MenuEntry {
    enum class Kind { item, divider, submenu } kind { Kind::item };
    std::string title;
    std::string symbolName;
    bool checked { false };
    bool disabled { false };
    std::function<void()> action;
    std::vector<MenuEntry> children;  // a submenu's entries
    // An item that removes or deletes something; the platform draws it in its destructive colour.
    bool destructive { false };

    static MenuEntry item(std::string title, std::function<void()> action, std::string symbolName = {}) {
        MenuEntry e;
        e.title = std::move(title);
        e.action = std::move(action);
        e.symbolName = std::move(symbolName);
        return e;
    }
    static MenuEntry destructiveItem(std::string title, std::function<void()> action) {
        MenuEntry e = item(std::move(title), std::move(action));
        e.destructive = true;
        return e;
    }
    static MenuEntry divider() {
        MenuEntry e;
        e.kind = Kind::divider;
        return e;
    }
    static MenuEntry submenu(std::string title, std::vector<MenuEntry> children) {
        MenuEntry e;
        e.kind = Kind::submenu;
        e.title = std::move(title);
        e.children = std::move(children);
        return e;
    }
    // A picker inside a menu: one checkable item per option, the chosen one checked.
    static std::vector<MenuEntry> inlinePicker(const std::vector<std::pair<std::string, std::string>>& tagsAndTitles, const std::string& selected,
                                               std::function<void(const std::string&)> choose);
};

// The platform's menus, set at the root by whoever hosts the views; without them menus do nothing.
struct MenusKey {
    using Value = std::shared_ptr<platform::Menus>;
    static Value defaultValue() { return nullptr; }
};

std::shared_ptr<platform::Menu> makeMenu(const std::vector<MenuEntry>& entries, const std::string& title = {});
// Pops a menu up with its top left at a screen point, from `panel`; runs the chosen entry's action.
void presentMenu(platform::Menus& menus, const std::vector<MenuEntry>& entries, Point screenLocation,
                 const std::shared_ptr<platform::Panel>& panel = nullptr);

}

namespace tarnwick {
class MainQueue;
}
namespace tarnwick::platform {
class Panels;
class Screens;
class TextShaper;
}

namespace tarnwick::ui {

enum class ArrowEdge { top, bottom, leading, trailing };

// What a presented surface needs from the root it comes from; the root sets it for its views.
struct PresentationHost {
    const platform::TextShaper* shaper { nullptr };
    MainQueue* main { nullptr };
    std::weak_ptr<platform::Panel> panel;
};
struct PresentationHostKey {
    using Value = PresentationHost;
    static Value defaultValue() { return {}; }
};
// The platform's panels, set at the root by whoever hosts the views; without them nothing is presented.
struct PanelsKey {
    using Value = std::shared_ptr<platform::Panels>;
    static Value defaultValue() { return nullptr; }
};

// The displays, so a popover stays inside the visible frame of its screen; without them it is placed as asked.
struct ScreensKey {
    using Value = std::shared_ptr<platform::Screens>;
    static Value defaultValue() { return nullptr; }
};

struct AlertButton {
    std::string title;
    std::function<void()> action {};
};

}
