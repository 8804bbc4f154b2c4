#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"

#include "UI/UI.hpp"

namespace tarnwick {

ui::View AdaptiveIslandOpacitySurface::body(const ui::Environment& env) const {
    const double progress = opacity.progress.get();
    const std::optional<ui::Animation> animation =
        env.get<ui::ReduceMotionKey>() ? std::nullopt : std::optional(ui::Animation::easeInOut(0.8));
    return content(effectiveOpacity(baseline, progress, isEnabled)).animation(animation, progress).observe(opacity);
}

}
