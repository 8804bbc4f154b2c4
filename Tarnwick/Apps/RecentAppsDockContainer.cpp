#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

namespace tarnwick {

ui::View RecentAppsDockContainer::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::Shape outline = ui::RoundedRectangle(21 * f, ui::CornerStyle::continuous);
    ui::View surface = ui::View(DetachedIslandDockSurface { .outline = outline, .renderedHeight = size.height, .backgroundProgress = backgroundProgress });
    ui::View dock = content.frame(ui::size(size.width * f, size.height * f)).background(surface).clipShape(outline);
    // The practice that teaches the dock rings it until the dock has been seen.
    if (isHighlighted) dock = dock.overlay(outline.stroke(ui::Color(0.4, 0.74, 1.0), 2 * f));
    return dock;
}

}
