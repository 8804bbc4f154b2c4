#pragma once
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

private:
    QtRunLoop& m_loop;
    const DesktopScreens& m_screens;
    DesktopEvents& m_events;
};

}
