#pragma once
#include <memory>
#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The setup accent as a fill, leading to trailing.
ui::LinearGradient setupAccentFill();
// The primary button's fill, leading to trailing.
ui::LinearGradient setupButtonFill();
// The setup's thinnest line: 0.5 at factor 1, else whole device pixels (at least one).
double setupHairline(const IslandLayoutScale& scale);

// The title and subtitle at the top of a setup or lesson page.
struct IslandSetupHeading {
    std::string title;
    std::string subtitle;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The three setup button styles. Each draws through a small view so that it reads the environment it lands in.
struct IslandSetupGradientButtonStyle {
    static constexpr double pressedOpacity = 0.82;
    operator ui::ButtonStyle() const;
};
struct IslandSetupSecondaryButtonStyle {
    static constexpr double pressedOpacity = 0.7;
    // The capsule drawn in place of glass when the glass effect is off.
    static double flatOpacity(ui::ColorScheme scheme) { return scheme == ui::ColorScheme::dark ? 0.12 : 0.07; }
    operator ui::ButtonStyle() const;
};
struct IslandSetupTextButtonStyle {
    static constexpr double pressedOpacity = 0.6;
    operator ui::ButtonStyle() const;
};

// A view's state for a lambda to keep: a State copied into a view that is being put in place would take that
// view's own state, so lambdas hold it through a pointer instead.
template <class T> std::shared_ptr<const ui::State<T>> heldState(const ui::State<T>& state) {
    return std::make_shared<const ui::State<T>>(state);
}

// A button titled `title` in one of the styles above.
ui::View setupButton(const std::string& title, std::function<void()> action, ui::ButtonStyle style);

}
