/*
 * Works out each value from the time elapsed on the loop's clock, not from a count of ticks, so
 * late ticks skip ahead without lengthening the animation. The stored animation and the timer are
 * set and cleared together.
 */
#include "Platform/AlphaAnimator.hpp"

#include <algorithm>

namespace tarnwick::platform {

namespace {
constexpr double kAnimationStep = 1.0 / 60;
}

void AlphaAnimator::start(RunLoop& loop, double from, double target, double duration, TimingCurve curve,
                          std::function<void(double)> apply, std::function<void()> completion) {
    stop();
    target = std::clamp(target, 0.0, 1.0);
    if (duration <= 0) {
        apply(target);
        // Posted, so the completion does not run inside the caller's start().
        if (completion) loop.post(std::move(completion));
        return;
    }
    m_animation = Animation { &loop, from, target, loop.uptime(), duration, curve, std::move(apply), std::move(completion) };
    m_timer = Timer::scheduled(loop, kAnimationStep, true, 0, [this] { step(); }, RunLoopMode::common);
}

void AlphaAnimator::stop() {
    m_animation.reset();
    m_timer.invalidate();
}

void AlphaAnimator::step() {
    if (!m_animation) return;
    const double t = (m_animation->loop->uptime() - m_animation->start) / m_animation->duration;
    // The small tolerance keeps rounding from costing one more tick.
    if (t >= 1 - 1e-9) {
        // Moved out and stopped before the callbacks run, so either of them can start a new
        // animation without it being cleared here.
        auto animation = std::move(*m_animation);
        stop();
        animation.apply(animation.to);
        if (animation.completion) animation.completion();
        return;
    }
    m_animation->apply(m_animation->from + (m_animation->to - m_animation->from) * m_animation->curve.value(t));
}

}
