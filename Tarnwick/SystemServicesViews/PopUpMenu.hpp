#pragma once
#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

namespace platform {
class Menu;
}

// What a menu item built in code fires: made only with its handler.
class MenuTarget {
public:
    explicit MenuTarget(std::function<void()> handler) : m_handler(std::move(handler)) {}
    void fire() const { m_handler(); }

private:
    std::function<void()> m_handler;
};

// Pops a menu built in code up at the pointer, with the island panels lowered to level 100 (and, when a
// level is given, the display dimming panels to it) while it tracks, and each restored in order afterwards.
// Returns once the menu closed.
void popUpBelowIslandsAtPointer(const std::shared_ptr<platform::Menu>& menu, std::optional<int> dimmingPanelLevel = std::nullopt);

}
