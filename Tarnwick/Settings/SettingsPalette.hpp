#pragma once
#include "Platform/Appearance.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// A colour with a light and a dark value, resolved each time it is drawn.
struct SettingsAppearanceColor {
    ui::Color light;
    ui::Color dark;
    // The dark value only when the best match of the two system appearances is the dark one.
    ui::Color resolved(std::optional<platform::AppearanceName> bestMatch) const {
        return bestMatch == platform::AppearanceName::darkAqua ? dark : light;
    }
    ui::Color resolved(ui::ColorScheme scheme) const { return scheme == ui::ColorScheme::dark ? dark : light; }
    // For the appearance the view is drawn in.
    ui::Color in(const ui::Environment& env) const { return resolved(env.get<ui::ColorSchemeKey>()); }
    bool operator==(const SettingsAppearanceColor&) const = default;
};

// The colours of the settings pages, made once for the process.
struct SettingsPalette {
    static const SettingsPalette& shared();

    SettingsAppearanceColor attention { ui::Color(0.62, 0.267, 0), ui::Color(1.0, 0.624, 0.039) };
    SettingsAppearanceColor failure { ui::Color(0.722, 0.043, 0), ui::Color(1.0, 0.482, 0.447) };
    ui::HierarchicalStyle secondaryText { ui::primary.opacity(0.82) };
    ui::HierarchicalStyle unselectedSegmentText { ui::primary.opacity(0.66) };
    ui::HierarchicalStyle symbol { ui::primary.opacity(0.52) };
    ui::HierarchicalStyle trackFill { ui::primary.opacity(0.045) };
    SettingsAppearanceColor trackStroke { ui::Color::black.opacity(0.09), ui::Color::white.opacity(0.075) };
    ui::HierarchicalStyle glassButtonFill { ui::primary.opacity(0.065) };
    SettingsAppearanceColor glassButtonStroke { ui::Color::black.opacity(0.1), ui::Color::white.opacity(0.085) };
    SettingsAppearanceColor divider { ui::Color::black.opacity(0.185), ui::Color::white.opacity(0.175) };
    SettingsAppearanceColor headingRule { ui::Color::black.opacity(0.22), ui::Color::white.opacity(0.2) };
    // The system's control accent colour, read when drawn.
    static ui::Color accent();
};

// The system font at `size` unscaled points.
inline ui::Font settingsFont(double size, ui::Weight weight, double factor) {
    return ui::Font::system(scaled(size, factor), weight);
}

// The setup theme's accent, which settings controls take inside the first-run setup.
inline ui::Color settingsSetupAccent() { return ui::Color(0.72, 0.48, 1.0); }

// A line `points` thick at factor 1; at any other factor the nearest whole number of device pixels (at least
// one) of points × factor, halves away from zero.
double settingsPixelLine(double points, const IslandLayoutScale& scale);
// The 0.7-point hairline of tracks and glass buttons.
inline double settingsHairline(const IslandLayoutScale& scale) { return settingsPixelLine(0.7, scale); }

// The glass pill that marks a selected choice, tinted with the accent (the setup accent inside the setup).
struct SettingsSelectionGlass {
    double cornerRadius { 12 };
    double tintOpacity { 0.3 };
    // The tint for the environment's setup flag.
    static ui::Color tint(bool setupThemed, double opacity);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
