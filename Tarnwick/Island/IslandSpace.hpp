#pragma once
#include "Foundation/Geometry.hpp"

namespace tarnwick {

// The open island is laid out unscaled and drawn magnified about one anchor (the notch's top centre). These
// are the only conversions between the two spaces. A factor that is not positive, or exactly 1, leaves the
// value as it is.
inline bool isScaling(double s) { return s > 0 && s != 1; }

inline Point reducedAbout(Point p, Point anchor, double s) {
    if (!isScaling(s)) return p;
    return { anchor.x + (p.x - anchor.x) / s, anchor.y + (p.y - anchor.y) / s };
}

inline Rect reducedAbout(const Rect& r, Point anchor, double s) {
    if (!isScaling(s)) return r;
    return { reducedAbout(r.origin, anchor, s), { r.width() / s, r.height() / s } };
}

inline Rect magnifiedAbout(const Rect& r, Point anchor, double s) {
    if (!isScaling(s)) return r;
    return { anchor.x + (r.minX() - anchor.x) * s, anchor.y + (r.minY() - anchor.y) * s, r.width() * s,
             r.height() * s };
}

}
