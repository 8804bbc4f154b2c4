#pragma once
#include <vector>

#include "Platform/Menus.hpp"

namespace tarnwick::platform::desktop {

class DesktopEvents;
class DesktopScreens;
class QtRunLoop;

// Menus and alerts as Qt pop-up windows tracked in a nested run of the loop; a click outside or Escape
// dismisses a menu. Submenus open beside their item while the pointer rests on it.
class DesktopMenus final : public Menus {
public:
    DesktopMenus(QtRunLoop& loop, const DesktopScreens& screens, DesktopEvents& events)
        : m_loop(loop), m_screens(screens), m_events(events) {}

    std::optional<MenuItem> popUp(const std::shared_ptr<Menu>& menu, Point screenLocation,
                                  const std::shared_ptr<Panel>& inWindow = nullptr) override;
    int runModal(const Alert& alert) override;

    // Where item `index` lies in its menu's window: pixels from the window's top. Absent past the end.
    struct Row {
        int top { 0 };
        int height { 0 };
    };
    static std::optional<Row> row(const Menu& menu, std::size_t index);
    // The window of a menu or submenu on screen, in global coordinates; absent while it is not open.
    std::optional<Rect> frameOf(const Menu& menu) const;

private:
    friend class MenuWindow;
    QtRunLoop& m_loop;
    const DesktopScreens& m_screens;
    DesktopEvents& m_events;
    struct Open {
        const Menu* menu;
        Rect frame;
    };
    std::vector<Open> m_open;
};

}
