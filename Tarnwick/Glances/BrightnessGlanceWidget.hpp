#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/SystemServices/BrightnessService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// One display's brightness: the level as a large numeral, a bar (a full-tile fill when wide) to drag, the
// display picker and the Dark Mode switch.
struct BrightnessWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };
    // The display a drag in progress acts on.
    ui::State<std::optional<std::uint32_t>> dragDisplayID { std::nullopt };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The display requests act on: the island's own (no fallback when it is not listed), else the preferred.
    static std::optional<BrightnessDisplay> target(const DisplayBrightnessState& state, std::optional<std::uint32_t> islandDisplayID);
    static std::optional<double> level(const DisplayBrightnessState& state, const std::optional<BrightnessDisplay>& target);
    static std::string percentText(std::optional<double> level);
    static std::string tooltip(const std::optional<BrightnessDisplay>& target);
    // The level a press at `x` on a width `width` asks for, 0.02...1; none for a width that is not positive.
    static std::optional<double> dragLevel(double x, double width);
    static double adjusted(double level01, bool increment);
    static ui::Color yellow();
};

}
