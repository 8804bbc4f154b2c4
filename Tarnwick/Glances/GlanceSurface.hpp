#pragma once
#include <optional>
#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class UserDefaults;

// The palette every widget shares, created once.
extern const ui::Color glanceBlue;
extern const ui::Color glanceCyan;
extern const ui::Color glanceGreen;
extern const ui::Color glanceOrange;
extern const ui::Color glanceRed;

// The text inks of a scheme: figures and titles, labels, counters and scales, orange captions.
ui::Color glancePrimaryInk(ui::ColorScheme scheme);
ui::Color glanceSecondaryInk(ui::ColorScheme scheme);
ui::Color glanceTertiaryInk(ui::ColorScheme scheme);
ui::Color glanceOrangeInk(ui::ColorScheme scheme);

// A hairline of nominal width `width`: exact at factor 1, else whole device pixels, at least one.
double glanceHairline(double width, const IslandLayoutScale& pt);
// A length in unscaled points at the factor; a factor of exactly 1 keeps it.
inline double glanceScaled(double value, const IslandLayoutScale& pt) { return scaled(value, pt.factor); }

// The stored glass switch read outside a view: anything but a stored Boolean reads as on. Never writes.
bool glassEffectEnabled(const UserDefaults& defaults);
inline constexpr const char* glassEffectEnabledDefaultsKey = "tarnwick.glassEffectEnabled.v1";
inline constexpr const char* dockStyleIslandGlassDefaultsKey = "tarnwick.usesDockStyleIslandGlass.v1";

// The tile surface behind a widget or pane: glass (or a flat fill), sheen, glass edge, highlight and shadows,
// with the corner radius in unscaled points; the result has the content's size.
struct GlanceSurface {
    ui::View content;
    double cornerRadius { 14 };
    bool isHighlighted { false };
    double glassStrength { 1 };
    // Where no surface settings are in the environment; read from the stored flag when absent.
    std::optional<bool> usesDockStyleIslandGlass {};

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The look the surface takes for its environment; exposed so the rules can be checked.
    struct Look {
        bool native { false };
        double baseStrength { 1 };
        ui::Color flatFill;
        double sheenOpacity { 1 };
        double plateShadowOpacity { 0 }, plateShadowSoftOpacity { 0 };
        double outerShadowOpacity { 0 }, outerShadowRadius { 0 }, outerShadowY { 0 };
        double outerSoftShadowOpacity { 0 };
        double edgeWidth { 0 };  // 0 without glass
        double highlightOpacity { 0 };
    };
    Look look(const ui::Environment& env) const;
};
ui::View glanceSurface(ui::View content, double cornerRadius, bool isHighlighted = false, double glassStrength = 1);

// A small glass plate with a coloured wash and an edge, behind chips and buttons inside a widget.
struct GlanceGlassChip {
    enum class Treatment { standard, dashboardControl, dashboardScene };
    struct Factors {
        double glassStrength, wash, edge;
        bool operator==(const Factors&) const = default;
    };
    static Factors factors(Treatment t);
    // The treatment in force: its own only with glass on in the dark scheme.
    static Treatment effective(Treatment t, bool glass, ui::ColorScheme scheme);

    ui::View content;
    double cornerRadius { 10 };
    ui::Color wash { ui::Color::clear };
    std::optional<ui::Color> tint {};
    Treatment treatment { Treatment::standard };
    std::optional<double> edgeOpacity {};
    bool washAboveGlass { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A small one-line label in the text as given (the widgets write it in capitals), optionally with a chevron.
struct MicroLabel {
    std::string text;
    double size { 9 };
    ui::Weight weight { ui::Weight::medium };
    double nominalTracking { 1.3 };  // the letter spacing is 0.6 of it
    ui::Color color { ui::Color::white };
    bool showsChevron { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The large figure of a widget: semibold, tight, shrinking to 0.6 before it truncates.
struct HeroNumeral {
    std::string text;
    double size { 35 };
    ui::Color color { ui::Color::white };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The system font at `size` × factor in the default design.
ui::Font glanceFont(double size, ui::Weight weight, const IslandLayoutScale& pt);

}
