#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Tarnwick/SystemServices/BrightnessService.hpp"

namespace tarnwick {

// What the widgets ask of the views above them; the shell installs these. Unset: nothing happens.
struct GlanceWidgetHooks {
    // The menu that routes one display's brightness control to another display (or back to itself).
    static inline std::function<void(const std::vector<BrightnessDisplay>&, const std::map<std::uint32_t, std::uint32_t>&,
                                     std::uint32_t displayID, std::function<void(std::optional<std::uint32_t>)> onSelect)>
        showBrightnessDisplayMenu;
};

}
