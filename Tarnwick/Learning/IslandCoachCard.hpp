#pragma once
#include <string>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The setup accent's three colours, each at `opacity`, from `start` to `end`.
ui::LinearGradient coachAccent(double opacity = 1, ui::UnitPoint start = ui::UnitPoint::leading(),
                               ui::UnitPoint end = ui::UnitPoint::trailing());
// The primary text colour, dimmed for notes and counters.
ui::HierarchicalStyle coachSecondaryInk(ui::ColorScheme scheme);
// A line meant to be `points` wide: exact at factor 1, else whole device pixels, at least one.
double coachHairline(double points, const IslandLayoutScale& scale);

// The background and border of a coach card. It adds no margin and clips nothing.
struct IslandCoachCard {
    ui::View content;
    ui::ColorScheme scheme { ui::ColorScheme::dark };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A thin capsule that fills with the share done; at nothing done it still shows a stub.
struct IslandCoachProgressBar {
    double fraction { 0 };
    // The fill's width in unscaled points for `offered` (scaled) points at `factor`.
    static double fillWidth(double offered, double factor, double fraction);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A square tile in the deep gradient with a white symbol.
struct IslandCoachIconTile {
    std::string systemImage;
    double size { 20 };  // unscaled side
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
