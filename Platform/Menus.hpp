#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

class Menu;
class Panel;

struct MenuItem {
    enum class State { off, on, mixed };

    MenuItem() = default;
    explicit MenuItem(std::string title, std::function<void()> action = nullptr)
        : title(std::move(title)), action(std::move(action)) {}

    std::string title;
    // A second, smaller line under the title.
    std::string subtitle;
    // A system symbol name, e.g. "lock.fill".
    std::string symbolName;
    State state { State::off };
    bool isEnabled { true };
    bool isSeparator { false };
    // A title over the items that follow; never chosen.
    bool isSectionHeader { false };
    std::string identifier;
    std::shared_ptr<Menu> submenu;
    std::function<void()> action;
    // Removes or deletes something: drawn in the destructive colour.
    bool isDestructive { false };

    static MenuItem separator() {
        MenuItem m;
        m.isSeparator = true;
        m.isEnabled = false;
        return m;
    }
    static MenuItem sectionHeader(std::string title) {
        MenuItem m(std::move(title));
        m.isSectionHeader = true;
        m.isEnabled = false;
        return m;
    }
};

// A menu; its identity is the object. A submenu knows the menu it hangs from.
class Menu : public std::enable_shared_from_this<Menu> {
public:
    static std::shared_ptr<Menu> make(std::string title = {}) {
        return std::shared_ptr<Menu>(new Menu(std::move(title)));
    }

    const std::string& title() const { return m_title; }
    const std::vector<MenuItem>& items() const { return m_items; }
    std::shared_ptr<Menu> supermenu() const { return m_supermenu.lock(); }

    MenuItem& addItem(MenuItem item);
    // The item at a path of titles through submenus, e.g. {"Open With", "Files"}.
    const MenuItem* item(const std::vector<std::string>& titlePath) const;

private:
    explicit Menu(std::string title) : m_title(std::move(title)) {}
    std::string m_title;
    std::vector<MenuItem> m_items;
    std::weak_ptr<Menu> m_supermenu;
};

struct Alert {
    std::string messageText;
    std::string informativeText;
    // The first is the default button.
    std::vector<std::string> buttons;
};

class Menus {
public:
    virtual ~Menus() = default;

    // Shows the menu with its top left at a screen point and tracks it in a nested run of the main loop
    // (timers of the default mode pause meanwhile). Runs the chosen item's action after tracking ends and
    // returns that item, or nothing when the menu was dismissed.
    virtual std::optional<MenuItem> popUp(const std::shared_ptr<Menu>& menu, Point screenLocation,
                                          const std::shared_ptr<Panel>& inWindow = nullptr) = 0;
    // An application-modal alert; the index of the button pressed.
    virtual int runModal(const Alert& alert) = 0;

    // Sent for a menu and for each submenu it opens; the menu carries its supermenu.
    Signal<std::shared_ptr<Menu>> didBeginTracking;
    Signal<std::shared_ptr<Menu>> didEndTracking;
};

}
