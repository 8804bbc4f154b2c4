#pragma once
#include <optional>

#include "Platform/TimingCurve.hpp"

namespace tarnwick::ui {

// How a change moves from the value on screen to its new target: a curve, a delay, a speed and repeats.
// `progress(t)` gives the fraction of the way covered `t` seconds after the change (a spring may overshoot 1).
class Animation {
public:
    enum class Kind { curve, spring };

    static constexpr double defaultDuration = 0.35;

    static Animation linear(double duration = defaultDuration) { return curve(platform::TimingCurve::linear(), duration); }
    static Animation easeIn(double duration = defaultDuration) { return curve({ 0.42, 0, 1, 1 }, duration); }
    static Animation easeOut(double duration = defaultDuration) { return curve({ 0, 0, 0.58, 1 }, duration); }
    static Animation easeInOut(double duration = defaultDuration) { return curve(platform::TimingCurve::easeInEaseOut(), duration); }
    static Animation timingCurve(double c1x, double c1y, double c2x, double c2y, double duration = defaultDuration) {
        return curve({ c1x, c1y, c2x, c2y }, duration);
    }
    // A damped spring of unit mass: stiffness (2π / response)², damping 4π × dampingFraction / response.
    static Animation spring(double response = 0.5, double dampingFraction = 0.825, double blendDuration = 0);
    // What withAnimation uses when it is given nothing.
    static Animation defaultAnimation() { return spring(0.55, 1.0); }

    Animation delay(double seconds) const;
    // One delay per position in a list: `index` × `step` on top of any delay already set.
    Animation delay(int index, double step) const { return delay(m_delay + index * step); }
    Animation speed(double factor) const;
    Animation repeatCount(int count, bool autoreverses = true) const;
    Animation repeatForever(bool autoreverses = true) const;
    // Frames no closer together than `seconds` while only such animations run (0: the display's rate), for
    // motion that looks the same at a lower rate and costs less.
    Animation minimumFrameInterval(double seconds) const;

    Kind kind() const { return m_kind; }
    double response() const { return m_response; }
    double dampingFraction() const { return m_damping; }
    double stiffness() const;
    double damping() const;
    double duration() const { return m_duration; }
    double delayTime() const { return m_delay; }
    double speedFactor() const { return m_speed; }
    bool repeats() const { return m_repeatForever || m_repeats.has_value(); }
    double frameInterval() const { return m_frameInterval; }

    // The fraction covered `elapsed` seconds after the change, delays, speed and repeats included.
    double progress(double elapsed) const;
    // Seconds after the change until the value rests at its target; infinity when it repeats forever.
    double totalDuration() const;
    bool isFinished(double elapsed) const { return elapsed >= totalDuration(); }

    bool operator==(const Animation&) const = default;

private:
    static Animation curve(platform::TimingCurve c, double duration);
    double oneRun(double t) const;  // one pass, no delay or speed

    Kind m_kind { Kind::curve };
    platform::TimingCurve m_curve {};
    double m_duration { defaultDuration };
    double m_response { 0.5 };
    double m_damping { 0.825 };
    double m_blend { 0 };
    double m_settle { 0 };  // a spring's time to rest, worked out once
    double m_delay { 0 };
    double m_speed { 1 };
    double m_frameInterval { 0 };
    std::optional<int> m_repeats {};  // total passes; none repeats forever when m_repeatForever
    bool m_repeatForever { false };
    bool m_autoreverses { true };
};

// The displacement of a unit-mass damped oscillator that starts one unit from rest away from its target with
// initial velocity `v0` towards it, `t` seconds later. Underdamped, critical and overdamped alike.
double springDisplacement(double stiffness, double damping, double v0, double t);

// The same oscillator started `x0` from its target moving at `v0` (units a second, positive away from the
// target): its displacement and its velocity `t` seconds later.
struct SpringState {
    double offset;
    double velocity;
};
SpringState springMotion(double stiffness, double damping, double x0, double v0, double t);
// Seconds until that motion stays within a thousandth of its own scale (|x0|, or how far `v0` carries it).
double springSettlingTime(double stiffness, double damping, double x0, double v0);

}
