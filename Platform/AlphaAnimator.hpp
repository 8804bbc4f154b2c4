#pragma once
#include <functional>
#include <optional>

#include "Foundation/RunLoop.hpp"
#include "Platform/TimingCurve.hpp"

namespace tarnwick::platform {

// Steps a window's alpha towards a target at 60 Hz on a loop's clock. Runs in the common modes, as the
// window server's animations go on while a menu tracks.
class AlphaAnimator {
public:
    // `apply` stores each new value. A new start or a stop ends the old animation without its completion.
    void start(RunLoop& loop, double from, double target, double duration, TimingCurve curve,
               std::function<void(double)> apply, std::function<void()> completion);
    void stop();
    bool isRunning() const { return m_animation.has_value(); }

private:
    void step();
    struct Animation {
        RunLoop* loop { nullptr };
        double from { 0 }, to { 0 }, start { 0 }, duration { 0 };
        TimingCurve curve;
        std::function<void(double)> apply;
        std::function<void()> completion;
    };
    std::optional<Animation> m_animation;
    Timer m_timer;
};

}
