/*
 * Fills the outline with the solid colour that IslandShellSurface derives from the background
 * progress, glass setting and colour scheme, using its progress as the opacity, and leaves clicks
 * to what lies behind.
 */
#include "Tarnwick/WindowShelf/DetachedIslandDockSurface.hpp"

#include "Tarnwick/IslandContent/IslandShellSurface.hpp"
#include "Tarnwick/Presentation/SteadyGlass.hpp"

namespace tarnwick {

ui::View DetachedIslandDockSurface::body(const ui::Environment& env) const {
    const auto values = IslandShellSurface { .backgroundProgress = backgroundProgress }.values(env.get<GlassEffectEnabledEnvironmentKey>(),
                                                                                               env.get<ui::ColorSchemeKey>());
    return outline.fill(values.solidColor.opacity(values.progress)).allowsHitTesting(false);
}

}
