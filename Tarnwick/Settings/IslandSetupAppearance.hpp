#pragma once
#include <optional>
#include <string>

#include "Tarnwick/Model/IslandViewModelAppearance.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// A drawn desktop with a sample open island hanging from its top edge, as a choice would show it.
struct IslandAppearanceDesktopPreview {
    ui::ColorScheme scheme { ui::ColorScheme::light };
    double islandSize { 1.05 };
    bool glassEnabled { false };
    double backgroundOpacity { 1.0 };
    bool nativeGlass { false };

    static constexpr double referenceWidth = 660;
    static constexpr double islandWidth = 516, islandHeight = 210;
    static constexpr double smallestFactor = 0.25;
    struct Geometry {
        double shown;   // the factor the island is shown at
        double laidOut; // the factor it is laid out at, never below the smallest
    };
    static Geometry geometry(double width, double islandSize);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct IslandAppearanceWallpaper {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct IslandAppearanceSampleIsland {
    double backgroundOpacity { 1.0 };
    bool nativeGlass { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The theme and island-size choices of the appearance step.
struct IslandSetupAppearanceControls {
    ui::Binding<IslandViewModelAppearance::AppearancePreference> theme;
    ui::Binding<double> scale;
    ui::State<std::optional<double>> scaleDraft {};

    double shownSize() const;
    static int percent(double size);
    // "Smaller", "Default" or "Larger" against the 1.05 default.
    static std::string sizeTitle(double size);
    static std::string sizeSpokenLabel(double size);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The glass switch, the opacity and the adaptive row of the glass step, over a wide preview.
struct IslandSetupGlassControls {
    ui::Binding<bool> glassEnabled;
    ui::Binding<double> backgroundOpacity;
    ui::Binding<bool> nativeGlass;
    bool adaptiveOpacityEnabled { false };
    ui::View adaptiveControls {};

    static std::string opacityLabel(bool glass, bool adaptive);
    static int opacityPercent(bool glass, double opacity);
    static std::string opacityHelp(bool adaptive);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A titled section with an optional value beside its title.
struct IslandAppearanceSetupSection {
    std::string title;
    std::optional<std::string> value {};
    ui::View content {};
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct IslandAppearanceSetupDivider {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A thumbnail button with a selection ring.
struct IslandAppearanceVisualChoice {
    std::string title;
    bool isSelected { false };
    std::function<void()> action {};
    ui::View thumbnail {};
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
