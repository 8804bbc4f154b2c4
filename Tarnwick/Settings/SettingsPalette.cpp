/*
 * Supplies the shared settings colours, line widths that land on whole device pixels, and the
 * tinted glass behind a selected choice.
 */
#include "Tarnwick/Settings/SettingsPalette.hpp"

#include <cmath>

#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"

namespace tarnwick {

const SettingsPalette& SettingsPalette::shared() {
    static const SettingsPalette palette;
    return palette;
}

ui::Color SettingsPalette::accent() { return islandAccent(); }

double settingsPixelLine(double points, const IslandLayoutScale& scale) {
    if (scale.factor == 1) return points;
    // 0.7 points at factor 1.5 and display scale 2 is 2.1 pixels, rounded to 2, so 1 point is
    // returned; the minimum of 1 keeps thin lines from vanishing.
    const double pixels = std::max(1.0, std::round(points * scale.factor * scale.displayScale));
    return pixels / scale.displayScale;
}

ui::Color SettingsSelectionGlass::tint(bool setupThemed, double opacity) {
    const ui::Color base = setupThemed ? settingsSetupAccent() : SettingsPalette::accent();
    return ui::Color(base.rgba.withAlpha(opacity));
}

// The accent is read while the body runs, so the view observes accent changes to be tinted again.
ui::View SettingsSelectionGlass::body(const ui::Environment& env) const {
    return ui::View(SteadyGlass { .cornerRadius = cornerRadius,
                         .style = ui::GlassStyle::regular,
                         .tint = tint(isSetupThemed(env), tintOpacity),
                         .isInteractive = true,
                         .strength = 1 })
        .observe(islandAccentChanges());
}

}
