#pragma once
#include <array>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Environment.hpp"
#include "UI/Style.hpp"

namespace tarnwick {

// Marks views drawn in the first-run setup's theme.
struct SetupThemedKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
inline bool isSetupThemed(const ui::Environment& env) { return env.get<SetupThemedKey>(); }

// The setup's accent on titles and symbols, leading to trailing; its second colour is the setup tint.
inline const std::array<ui::Color, 3>& setupAccentGradient() {
    static const std::array<ui::Color, 3> colors { ui::Color(0.42, 0.62, 1.0), ui::Color(0.72, 0.48, 1.0), ui::Color(1.0, 0.52, 0.64) };
    return colors;
}
// The main buttons' fill, leading to trailing.
inline const std::array<ui::Color, 3>& setupButtonGradient() {
    static const std::array<ui::Color, 3> colors { ui::Color(0.28, 0.46, 0.94), ui::Color(0.54, 0.34, 0.90), ui::Color(0.86, 0.34, 0.52) };
    return colors;
}
inline ui::Color setupTint() { return setupAccentGradient()[1]; }
inline ui::Color setupBlue() { return ui::Color(0.039, 0.518, 1.0); }
inline ui::Color setupCyan() { return ui::Color(0.353, 0.784, 0.98); }
inline ui::Color setupGreen() { return ui::Color(0.204, 0.78, 0.349); }
inline ui::Color setupOrange() { return ui::Color(1.0, 0.624, 0.039); }
inline ui::Color setupPurple() { return ui::Color(0.55, 0.4, 0.95); }
inline ui::Color setupSoftWhite() { return ui::Color::white.opacity(0.62); }
// The primary colour, dimmed a little more in dark.
inline ui::HierarchicalStyle setupSecondaryText(ui::ColorScheme scheme) {
    return ui::primary.opacity(scheme == ui::ColorScheme::dark ? 0.64 : 0.60);
}

inline IslandFont makeSetupFont(double size, ui::Weight weight) { return IslandFont { size, weight }; }
inline const IslandFont setupTitleFont = makeSetupFont(24, ui::Weight::semibold);
inline const IslandFont setupSubtitleFont = makeSetupFont(13.5, ui::Weight::regular);
inline const IslandFont setupBodyFont = makeSetupFont(13, ui::Weight::regular);
inline const IslandFont setupCaptionFont = makeSetupFont(11.5, ui::Weight::regular);
inline const IslandFont setupMicroFont = makeSetupFont(9.5, ui::Weight::medium);

}
