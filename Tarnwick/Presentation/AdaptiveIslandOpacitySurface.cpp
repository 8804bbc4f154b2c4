#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"

#include <bit>
#include <cstdint>

#include "Tarnwick/Island/FollowedValue.hpp"
#include "UI/BackdropStandIn.hpp"
#include "UI/UI.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

ui::View AdaptiveIslandOpacitySurface::body(const ui::Environment& env) const {
    const double progress = followed.get().value_or(opacity.progress.get());
    const double shown = effectiveOpacity(baseline, progress, isEnabled);
    const std::optional<ui::Animation> animation =
        env.get<ui::ReduceMotionKey>() ? std::nullopt : std::optional(ui::Animation::easeInOut(0.8));
    // The glass above the surface blurs it at the user's opacity, so the sampler's changes neither blur it again
    // nor draw the layers that hold the glass.
    ui::View standIn = content(baseline);
    if (!isEnabled) return ui::withBackdropStandIn(content(baseline), std::move(standIn));
    // A change of opacity cross-fades the surface's kept images at the old and the new opacity: each is one layer,
    // drawn once, and the two are added in a group of their own (the sum of the two weighted images is their
    // blend pixel for pixel). The island's layer around them is composed from its two ends, each with its shadow,
    // so a frame of the fade draws no content and casts no shadow.
    ui::View image = ui::fadingAsOneImage(content(shown).blendMode(ui::BlendMode::plusLighter), ui::AnyTransition::opacity())
                         .id(std::size_t(std::bit_cast<std::uint64_t>(shown)));
    ui::View faded = ui::crossFadingImages(ui::ZStack({ std::move(image) }).animation(animation, progress));
    return ui::withBackdropStandIn(std::move(faded), std::move(standIn)).task([publisher = opacity.progress.publisher(), followed = followed] { return followPublished(publisher, followed); });
}

ui::View adaptiveSurfaceGroup(AdaptiveIslandOpacity& opacity, double baseline, bool isEnabled, std::function<ui::View(double)> content) {
    ui::View surface(AdaptiveIslandOpacitySurface { opacity, baseline, isEnabled, std::move(content) });
    return isEnabled ? std::move(surface).compositingGroup() : surface;
}

}
