/*
 * Eases a time fraction by solving the curve's x for its parameter and returning y there.
 */
#include "Platform/TimingCurve.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick::platform {

namespace {
// One coordinate at parameter `s`; the end points 0 and 1 are built in.
double bezier(double p1, double p2, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}
double bezierSlope(double p1, double p2, double s) {
    const double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}
}

double TimingCurve::value(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1) return t;
    // Newton steps on x(s) = t, then bisection when the slope is too flat to trust.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double dx = bezier(c1x, c2x, s) - t;
        if (std::fabs(dx) < 1e-7) return bezier(c1y, c2y, s);
        const double slope = bezierSlope(c1x, c2x, s);
        if (std::fabs(slope) < 1e-6) break;
        // Keeps an overshooting step on the curve.
        s = std::clamp(s - dx / slope, 0.0, 1.0);
    }
    // Starts over from the full range. Halving relies on x rising with `s`, as it does when `c1x`
    // and `c2x` lie in 0...1.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(c1x, c2x, s);
        if (std::fabs(x - t) < 1e-7) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(c1y, c2y, s);
}

}
