#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Tarnwick/SystemServices/BrightnessService.hpp"

namespace tarnwick {

namespace platform {
class Menu;
}

// The pop-up menu, at the pointer, in which the user chooses which display one display's brightness
// control acts on: itself or another adjustable display. Keeps nothing between calls.
class BrightnessDisplayMenu {
public:
    static constexpr int dimmingPanelLevel = 99;
    static constexpr int islandPanelLevel = 100;

    // `onSelect` gets none for "This display", else the chosen display. Returns once the menu closed.
    static void show(const std::vector<BrightnessDisplay>& displays, const std::map<std::uint32_t, std::uint32_t>& overrides,
                     std::uint32_t displayID, std::function<void(std::optional<std::uint32_t>)> onSelect);
    // The menu `show` presents; none when the display is not listed.
    static std::shared_ptr<platform::Menu> makeMenu(const std::vector<BrightnessDisplay>& displays,
                                                    const std::map<std::uint32_t, std::uint32_t>& overrides,
                                                    std::uint32_t displayID,
                                                    std::function<void(std::optional<std::uint32_t>)> onSelect);
    static const char* controlText(BrightnessDisplay::Control control);
};

}
