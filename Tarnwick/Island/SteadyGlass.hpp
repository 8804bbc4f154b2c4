#pragma once
#include <optional>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The island's glass switch; views outside any scope that sets it see glass on.
struct GlassEffectEnabledEnvironmentKey {
    using Value = bool;
    static Value defaultValue() { return true; }
};

// A rounded glass plate: the platform's glass view with glass on, else a flat, faintly tinted plate.
struct SteadyGlass {
    double cornerRadius { 0 };  // unscaled points
    ui::GlassStyle style { ui::GlassStyle::regular };
    std::optional<ui::Color> tint {};
    bool isInteractive { false };
    double strength { 1 };
    std::optional<ui::Color> flatFill {};
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The plate drawn with glass off: none at strength 0.001 or less.
    struct Flat {
        ui::Color color;
        double opacity;
    };
    std::optional<Flat> flatPlate() const;
};

// Wraps the platform glass view; each update writes only the properties that differ from the view's own.
struct NativeSteadyGlass {
    double cornerRadius { 0 };  // already scaled
    ui::GlassStyle style { ui::GlassStyle::regular };
    std::optional<ui::Color> tint {};
    bool isInteractive { false };
    double strength { 1 };
    ui::View body(const ui::Environment& env) const;
    void configure(ui::GlassPlatformView& view) const;
};

// Fills an outline with a platform material with glass on, else with a fallback colour.
struct GlassMaterialSurface {
    ui::Material material { ui::Material::regular };
    ui::Shape outline;
    ui::Color fallback;
    ui::View body(const ui::Environment& env) const;
};

double clampedGlassStrength(double strength);

}
