#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"

#include "Tarnwick/Island/IslandShellSurface.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

ui::View DetachedIslandDockSurface::body(const ui::Environment& env) const {
    const auto values = IslandShellSurface { .backgroundProgress = backgroundProgress }.values(env.get<GlassEffectEnabledEnvironmentKey>(),
                                                                                               env.get<ui::ColorSchemeKey>());
    return outline.fill(values.solidColor.opacity(values.progress)).allowsHitTesting(false);
}

}
