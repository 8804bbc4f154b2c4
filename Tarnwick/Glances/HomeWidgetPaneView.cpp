/*
 * Draws the pane as one faint rounded plate that fills the space it is offered, with corners that
 * follow the layout factor, and labels it "Widgets" for accessibility.
 */
#include "Tarnwick/Glances/HomeWidgetPaneView.hpp"

#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

ui::View HomeWidgetPaneView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto plate = ui::RoundedRectangle(18 * f).fill(ui::primary.opacity(0.06));
    return ui::View(plate).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)).accessibilityElement(ui::AccessibilityChildBehavior::contain).accessibilityLabel("Widgets");
}

}
