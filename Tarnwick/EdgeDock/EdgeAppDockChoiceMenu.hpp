#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {
class Panel;
class Menu;
}

namespace tarnwick {

// One entry of a choice menu that a dock pops up at the pointer.
struct EdgeAppDockChoice {
    std::string title;
    bool isSelected { false };
    std::function<void()> action;
    std::optional<std::string> systemImage;
    bool isEnabled { true };
};

// The choices as a platform menu at the pointer (one disabled entry titled `emptyTitle` when there are
// none), above the given dock and tile-menu windows: they stand at level 100 while it tracks and get their
// own levels back afterwards. Returns once the menu has closed; a chosen entry's action has run by then.
void showEdgeAppDockChoiceMenu(const std::vector<EdgeAppDockChoice>& choices, const std::string& emptyTitle,
                               const std::vector<std::shared_ptr<platform::Panel>>& dockWindows);
void popUpChoiceMenuAboveDocks(const std::shared_ptr<platform::Menu>& menu,
                               const std::vector<std::shared_ptr<platform::Panel>>& dockWindows);

}
