#pragma once
#include <functional>
#include <optional>

#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The sampler whose background the views deeper in an island or edge dock draw; none outside them.
struct AdaptiveIslandOpacityKey {
    using Value = AdaptiveIslandOpacity*;
    static Value defaultValue() { return nullptr; }
};

// Draws its content at the user's opacity, or the sampler's when that is higher and adaptation is on.
struct AdaptiveIslandOpacitySurface {
    AdaptiveIslandOpacity& opacity;
    double baseline { 0 };
    bool isEnabled { false };
    std::function<ui::View(double)> content;
    // The sampler's progress as this surface last heard it (none before it first hears); see the body.
    ui::State<std::optional<double>> followed {};
    ui::View body(const ui::Environment& env) const;

    static double effectiveOpacity(double baseline, double progress, bool isEnabled) {
        return isEnabled ? std::max(baseline, progress) : baseline;
    }
};

// A surface that follows `opacity` with no shadow layer around it (a dock's shadows are its content's own): where it
// adapts it is a group of its own, and that layer composes an opacity change from the two ends the surface keeps,
// rather than drawing both surfaces again on each frame.
ui::View adaptiveSurfaceGroup(AdaptiveIslandOpacity& opacity, double baseline, bool isEnabled, std::function<ui::View(double)> content);

}
