#pragma once
#include <array>

#include "UI/Environment.hpp"
#include "UI/Style.hpp"

namespace tarnwick {

// Marks views drawn in the first-run setup's theme.
struct SetupThemedKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
inline bool isSetupThemed(const ui::Environment& env) { return env.get<SetupThemedKey>(); }

// The setup theme's three colours, in order.
inline const std::array<ui::Color, 3>& setupPalette() {
    static const std::array<ui::Color, 3> palette { ui::Color(0.42, 0.62, 1.0), ui::Color(0.72, 0.48, 1.0), ui::Color(1.0, 0.52, 0.64) };
    return palette;
}

}
