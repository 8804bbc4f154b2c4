// The island's shell behind its content, and the end of a glow pulse.
#include "Tarnwick/IslandContent/ContentView.hpp"

#include "Tarnwick/Island/IslandShellSurface.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View ContentView::background(ui::ColorScheme inherited) const {
    if (isCompactHiddenInClearMode()) return ui::View();
    IslandPresentation& p = *presentation;
    const IslandSurfaceSettings settings = effectiveSurfaceSettings();
    const bool g = settings.glassEffectEnabled, n = settings.usesNativeGlass;
    const bool open = showsOpenPanel();
    const double f = p.effectiveScale();
    const bool shelf = p.isWindowShelfPaneVisible();
    IslandShellSurface surface;
    surface.usesDockStyleGlass = n && g;
    surface.isExpanded = open;
    surface.shellHeight = p.islandSize().height;
    surface.notchHeight = p.geometry->notchRect.height() / f;
    surface.bottomCornerRadius = shellBottomCornerRadius();
    surface.shoulderInset = shelf ? 44 : 14;
    surface.shoulderHeight = shelf ? 45 : 30;
    const Shadow s = shadow(inherited);
    const auto drawn = [surface](double progress) {
        IslandShellSurface at = surface;
        at.backgroundProgress = progress;
        return ui::View(at);
    };
    const bool adapts = settings.adaptiveOpacityEnabled && open;
    const double baseline = g ? settings.backgroundOpacity : 1.0;
    // Its shadow only where it casts one: that layer composes an opacity change from the surface's two kept ends,
    // and a shadow layer that casts nothing would be one more drawn again on every frame of the change.
    if (!(s.onIsland || s.opacity <= 0))
        return ui::View(AdaptiveIslandOpacitySurface { p.adaptiveOpacity, baseline, adapts, drawn }).shadow(ui::Color::black.opacity(s.opacity), s.radius, 0, s.y);
    return adaptiveSurfaceGroup(p.adaptiveOpacity, baseline, adapts, drawn);
}

void ContentView::pulseGlow() const {
    const int generation = glowGeneration.get() + 1;
    glowGeneration = generation;
    const bool visible = model->compactIslandMode.get() != IslandViewModel::CompactIslandMode::off || presentation->isExpanded();
    if (visible) {
        ui::withAnimation(animationC(), [&] { glowTint = std::nullopt; });
        return;
    }
    // The view state alone, so the reset keeps neither the model nor the presentation alive.
    MainQueue::shared().after(0.34, [counter = glowGeneration, tint = glowTint, generation] {
        if (counter.get() == generation) tint = std::nullopt;
    }).detach();
}

}
