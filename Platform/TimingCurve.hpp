#pragma once

namespace tarnwick::platform {

// A cubic Bézier timing function from (0,0) to (1,1) through two control points, as animations give them.
struct TimingCurve {
    double c1x { 0 }, c1y { 0 }, c2x { 1 }, c2y { 1 };

    static TimingCurve linear() { return {}; }
    static TimingCurve easeInEaseOut() { return { 0.42, 0, 0.58, 1 }; }

    // The eased progress for the fraction of time elapsed, both in 0...1.
    double value(double t) const;

    bool operator==(const TimingCurve&) const = default;
};

}
