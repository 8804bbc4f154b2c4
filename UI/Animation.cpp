#include "UI/Animation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "UI/SpringMoment.hpp"

namespace tarnwick::ui {

namespace {

constexpr double restThreshold = 1e-3;

// The largest displacement a critically or over-damped oscillator can still reach after `t`: its terms' sizes.
double springEnvelope(double stiffness, double damping, double x0, double v0, double t) {
    const double w0 = std::sqrt(stiffness);
    const double zeta = damping / (2 * w0);
    if (zeta <= 1 + 1e-9) return std::exp(-w0 * t) * (std::abs(x0) + std::abs(v0 + w0 * x0) * t);
    const double root = w0 * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * w0 + root, r2 = -zeta * w0 - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
    return std::abs(c1) * std::exp(r1 * t) + std::abs(c2) * std::exp(r2 * t);
}

}

SpringState springMotion(double stiffness, double damping, double x0, double v0, double t) {
    return detail::SpringMoment(stiffness, damping, t).state(x0, v0);
}

double springDisplacement(double stiffness, double damping, double v0, double t) {
    return springMotion(stiffness, damping, 1, -v0, t).offset;
}

namespace {

// An under-damped oscillator swings through peaks that shrink by the same ratio each half period: the motion stays
// within `threshold` from the time it last falls to it, between the last peak above it and the next pass through the
// target, where its size only falls. The envelope alone would rest it a swing or more after it last moves that far.
double underdampedSettlingTime(double stiffness, double damping, double x0, double v0, double threshold) {
    const double w0 = std::sqrt(stiffness);
    const double a = damping / 2, wd = w0 * std::sqrt(1 - (a / w0) * (a / w0));
    const double b = (v0 + a * x0) / wd;
    const auto size = [&](double t) { return std::abs(springMotion(stiffness, damping, x0, v0, t).offset); };
    // Peaks where the velocity vanishes: wd·t ≡ atan(v0 / (a·b + wd·x0)) modulo π.
    double first = std::atan2(v0, a * b + wd * x0);
    first = std::fmod(first, std::numbers::pi);
    if (first < 0) first += std::numbers::pi;
    const double half = std::numbers::pi / wd, limit = 60;
    double from = -1;
    if (size(0) >= threshold) from = 0;
    for (double peak = first / wd; peak < limit && size(peak) >= threshold; peak += half) from = peak;
    if (from < 0) return 0;
    // The next pass through the target: wd·t − atan2(b, x0) ≡ π/2 modulo π.
    const double phase = std::atan2(b, x0) + std::numbers::pi / 2;
    double pass = (phase + std::ceil((wd * from - phase) / std::numbers::pi) * std::numbers::pi) / wd;
    if (pass <= from) pass += half;
    double lo = from, hi = pass;
    for (int i = 0; i < 48; ++i) {
        const double mid = (lo + hi) / 2;
        (size(mid) >= threshold ? lo : hi) = mid;
    }
    return hi;
}

}

double springSettlingTime(double stiffness, double damping, double x0, double v0) {
    if (damping <= 0) return std::numeric_limits<double>::infinity();
    const double scale = std::max(std::abs(x0), std::abs(v0) / std::sqrt(stiffness));
    if (scale == 0) return 0;
    if (damping < 2 * std::sqrt(stiffness) * (1 - 1e-9)) return underdampedSettlingTime(stiffness, damping, x0, v0, restThreshold * scale);
    // The envelope falls for good once past its peak, so the first time under the threshold is the rest.
    double t = 0;
    const double step = 1.0 / 240;
    while (t < 60 && springEnvelope(stiffness, damping, x0, v0, t) >= restThreshold * scale) t += step;
    return t;
}

Animation Animation::curve(platform::TimingCurve c, double duration) {
    Animation a;
    a.m_kind = Kind::curve;
    a.m_curve = c;
    a.m_duration = std::max(duration, 0.0);
    return a;
}

Animation Animation::spring(double response, double dampingFraction, double blendDuration) {
    Animation a;
    a.m_kind = Kind::spring;
    a.m_response = std::max(response, 1e-3);
    a.m_damping = std::max(dampingFraction, 0.0);
    a.m_blend = blendDuration;
    a.m_settle = springSettlingTime(a.stiffness(), a.damping(), 1, 0);
    a.m_duration = a.m_settle;
    return a;
}

double Animation::stiffness() const {
    const double w = 2 * std::numbers::pi / m_response;
    return w * w;
}

double Animation::damping() const { return 4 * std::numbers::pi * m_damping / m_response; }

Animation Animation::delay(double seconds) const {
    Animation a = *this;
    a.m_delay = std::max(seconds, 0.0);
    return a;
}

Animation Animation::speed(double factor) const {
    Animation a = *this;
    a.m_speed = factor > 0 ? factor : 1;
    return a;
}

Animation Animation::minimumFrameInterval(double seconds) const {
    Animation a = *this;
    a.m_frameInterval = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    return a;
}

Animation Animation::repeatCount(int count, bool autoreverses) const {
    Animation a = *this;
    a.m_repeats = std::max(count, 1);
    a.m_repeatForever = false;
    a.m_autoreverses = autoreverses;
    return a;
}

Animation Animation::repeatForever(bool autoreverses) const {
    Animation a = *this;
    a.m_repeats.reset();
    a.m_repeatForever = true;
    a.m_autoreverses = autoreverses;
    return a;
}

double Animation::oneRun(double t) const {
    if (m_kind == Kind::spring) {
        if (t >= m_settle) return 1;
        return 1 - springDisplacement(stiffness(), damping(), 0, t);
    }
    if (m_duration <= 0) return 1;
    if (m_curve == platform::TimingCurve::linear()) return std::clamp(t / m_duration, 0.0, 1.0);
    return m_curve.value(std::clamp(t / m_duration, 0.0, 1.0));
}

double Animation::totalDuration() const {
    if (m_repeatForever) return std::numeric_limits<double>::infinity();
    return m_delay + m_duration * m_repeats.value_or(1) / m_speed;
}

double Animation::progress(double elapsed) const {
    const double t = (elapsed - m_delay) * m_speed;
    if (t <= 0) return 0;
    if (!m_repeatForever && !m_repeats) return oneRun(t);
    if (m_duration <= 0 || !std::isfinite(m_duration)) return oneRun(t);
    const double passes = m_repeats ? *m_repeats : std::numeric_limits<double>::infinity();
    const double pass = std::floor(t / m_duration);
    if (pass >= passes) return 1;
    const double within = oneRun(t - pass * m_duration);
    const bool backwards = m_autoreverses && static_cast<long long>(pass) % 2 == 1;
    return backwards ? 1 - within : within;
}

}
