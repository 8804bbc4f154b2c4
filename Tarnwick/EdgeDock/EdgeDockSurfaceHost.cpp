/*
 * Places the detached dock surface inside the panel, or returns an empty view that still observes
 * the controller, so a later reveal can bring the surface in.
 */
#include "Tarnwick/EdgeDock/EdgeDockSurfaceHost.hpp"

#include "Platform/Panels.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

namespace tarnwick {

ui::View EdgeDockSurfaceHost::body(const ui::Environment&) const {
    const auto& panel = controller->panel();
    const auto surface = controller->dockSurfaceFrame();
    if (!controller->isRevealed.get() || !panel || !surface) return ui::View().observe(*controller);
    const Rect p = panel->frame();
    const double radius = 21 * controller->scale.get();
    // The panel's y grows upward and the view's downward: with maxY 200 and midY 50, the centre
    // lands at 150.
    return ui::View(DetachedIslandDockSurface { .outline = ui::RoundedRectangle(radius, ui::CornerStyle::continuous),
                                                .cornerRadius = 21,
                                                .renderedHeight = 84 })
        .frame(ui::size(surface->width(), surface->height()))
        .position(surface->midX() - p.minX(), p.maxY() - surface->midY())
        .observe(*controller);
}

}
