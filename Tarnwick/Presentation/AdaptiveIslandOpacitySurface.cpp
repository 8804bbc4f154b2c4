#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"

#include "UI/BackdropStandIn.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View AdaptiveIslandOpacitySurface::body(const ui::Environment& env) const {
    const double progress = opacity.progress.get();
    const std::optional<ui::Animation> animation =
        env.get<ui::ReduceMotionKey>() ? std::nullopt : std::optional(ui::Animation::easeInOut(0.8));
    // An opacity change composes the kept content again: the glass above the surface blurs it at the user's
    // opacity, so the sampler's changes neither blur it again nor draw the layers that hold it.
    return ui::withBackdropStandIn(content(effectiveOpacity(baseline, progress, isEnabled)).animation(animation, progress), content(baseline))
        .observe(opacity);
}

}
