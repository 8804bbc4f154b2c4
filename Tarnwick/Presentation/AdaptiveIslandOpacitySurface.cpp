#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"

#include <bit>
#include <coroutine>
#include <cstdint>

#include "Foundation/Publisher.hpp"
#include "UI/BackdropStandIn.hpp"
#include "UI/UI.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {

// Waits until the sampler publishes a progress other than `shown`; none when the task was cancelled meanwhile.
// The publisher holds the property weakly, so a sampler that goes first leaves nothing to call.
class AdaptiveOpacityProgressChange {
public:
    AdaptiveOpacityProgressChange(Publisher<double> progress, std::optional<double> shown) : m_progress(std::move(progress)), m_shown(shown) {}

    bool await_ready() const noexcept { return false; }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        tarnwick::detail::TaskPromiseBase& promise = tarnwick::detail::promiseOf(h);
        auto waiting = std::make_shared<Waiting>(Waiting { promise.self() });
        promise.baseState->setWake([waiting] {
            if (waiting->frame) tarnwick::detail::postResume(std::move(waiting->frame));
        });
        // The first value comes at once, with the subscription: it too goes on only on a later turn.
        m_subscription = m_progress.sink([this, waiting](double value) {
            if (m_shown && *m_shown == value) return;
            m_value = value;
            if (waiting->frame) tarnwick::detail::postResume(std::move(waiting->frame));
        });
    }
    std::optional<double> await_resume() {
        m_subscription = {};
        return m_value;
    }

private:
    struct Waiting {
        tarnwick::detail::TaskFrameRef frame;
    };
    Publisher<double> m_progress;
    std::optional<double> m_shown;
    std::optional<double> m_value;
    Cancellable m_subscription;
};

// Hands each new progress to the surface as its own state, set in a task: the update it asks for builds that
// surface again and keeps every other view of the island as it was.
Task<> followAdaptiveOpacity(Publisher<double> progress, ui::State<std::optional<double>> followed) {
    while (!currentTaskIsCancelled()) {
        AdaptiveOpacityProgressChange change(progress, followed.get());
        const std::optional<double> value = co_await change;
        if (!value || currentTaskIsCancelled()) break;
        followed = *value;
    }
}

}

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
    return ui::withBackdropStandIn(std::move(faded), std::move(standIn)).task([publisher = opacity.progress.publisher(), followed = followed] { return followAdaptiveOpacity(publisher, followed); });
}

}
