#pragma once
// Internal to the view layer: what springMotion works out, split so values a spring moves share one moment.
#include <cmath>

#include "UI/Animation.hpp"

namespace tarnwick::ui::detail {

// The terms of a unit-mass damped oscillator `t` seconds after it starts, whatever it starts from: every value one
// spring moves at one moment shares them, and each start then costs a few multiplications. springMotion is this,
// so both give the same numbers to the bit.
class SpringMoment {
public:
    SpringMoment(double stiffness, double damping, double t) : m_t(t) {
        const double w0 = std::sqrt(stiffness);
        const double zeta = damping / (2 * w0);
        if (zeta < 1 - 1e-9) {
            m_regime = Regime::under;
            m_a = zeta * w0, m_w = w0 * std::sqrt(1 - zeta * zeta);
            m_e = std::exp(-m_a * t), m_c = std::cos(m_w * t), m_s = std::sin(m_w * t);
        } else if (zeta <= 1 + 1e-9) {
            m_regime = Regime::critical;
            m_e = std::exp(-w0 * t), m_w = w0;
        } else {
            m_regime = Regime::over;
            const double root = w0 * std::sqrt(zeta * zeta - 1);
            m_a = -zeta * w0 + root, m_w = -zeta * w0 - root;
            m_e = std::exp(m_a * t), m_c = std::exp(m_w * t);
        }
    }

    // Started `x0` from its target moving at `v0`: where it is now (inlined, the velocity's terms are dropped).
    double offset(double x0, double v0) const { return state(x0, v0).offset; }
    // Its offset and velocity now.
    SpringState state(double x0, double v0) const {
        switch (m_regime) {
        case Regime::under: {
            const double b = (v0 + m_a * x0) / m_w;
            return { m_e * (x0 * m_c + b * m_s), m_e * (v0 * m_c - (m_a * b + m_w * x0) * m_s) };
        }
        case Regime::critical: {
            const double b = v0 + m_w * x0;
            return { m_e * (x0 + b * m_t), m_e * (b - m_w * (x0 + b * m_t)) };
        }
        case Regime::over: {
            const double c2 = (v0 - m_a * x0) / (m_w - m_a), c1 = x0 - c2;
            return { c1 * m_e + c2 * m_c, m_a * c1 * m_e + m_w * c2 * m_c };
        }
        }
        return {};
    }

private:
    enum class Regime { under, critical, over };
    Regime m_regime { Regime::under };
    double m_t;
    // Under-damped: the decay rate and the damped frequency; critical: the natural frequency in m_w; over-damped:
    // the two rates. m_e (and m_c over-damped) are their exponentials at t, m_c and m_s the swing's phase.
    double m_a { 0 }, m_w { 0 }, m_e { 0 }, m_c { 0 }, m_s { 0 };
};

}
