/*
 * Builds the closed silhouette first, then derives the open rim from that path's own elements, so
 * fill and stroke follow the same curves. The rim code breaks the path into segments with explicit
 * starts, finds the flat top edge and walks round from its far end.
 */
#include "Tarnwick/Island/IslandShellOutline.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

using platform::Path;

namespace {
constexpr double k = 0.55228475;  // a quarter circle (or ellipse) as one cubic
}

Path islandShellPath(const Rect& rect, double shoulderInset, double shoulderHeight, double bottomCornerRadius) {
    const double x0 = rect.minX(), x1 = rect.maxX(), y0 = rect.minY(), y1 = rect.maxY();
    const double W = rect.width(), H = rect.height();
    // The radius is settled first and capped at half the shorter side: a 250 by 50 rectangle asked
    // for 30 gets 25. The shoulders then share what width and height are left, so sides never
    // cross.
    const double r = std::min(std::max(std::min(W * 0.5, H * 0.5), 0.0), std::max(bottomCornerRadius, 0.0));
    const double s = std::min(std::max(shoulderInset, 0.0), std::max(W * 0.5 - r, 0.0));
    const double h = std::min(std::max(shoulderHeight, 0.0), std::max(H - r, 0.0));
    Path p;
    // Written as a negated test so that a NaN inset or height, which fails both comparisons, also
    // ends in the plain shape.
    if (!(s > 0.01 && h > 0.01)) {
        p.addRoundedRect(rect, 0, 0, r, r, platform::CornerStyle::continuous);
        return p;
    }
    const double bl = x0 + s, br = x1 - s, yb = y0 + h;
    p.moveTo({ x0, y0 });
    p.lineTo({ x1, y0 });
    // The first control point lies on the top edge and the second on the side's line, so the
    // shoulder leaves flat and arrives upright, without a kink at either end.
    p.cubicTo({ x1 - s * k, y0 }, { br, yb - h * k }, { br, yb });
    p.lineTo({ br, y1 - r });
    p.cubicTo({ br, y1 - r + r * k }, { br - r + r * k, y1 }, { br - r, y1 });
    p.lineTo({ bl + r, y1 });
    p.cubicTo({ bl + r - r * k, y1 }, { bl, y1 - r + r * k }, { bl, y1 - r });
    p.lineTo({ bl, yb });
    p.cubicTo({ bl, yb - h * k }, { x0 + s * k, y0 }, { x0, y0 });
    p.close();
    return p;
}

Path IslandShellOutline::path(const Rect& rect) const {
    const Path shell = islandShellPath(rect, shoulderInset, shoulderHeight, cornerRadius);
    struct Segment {
        Path::Verb verb;
        Point start;
        Point points[3];
        Point end() const {
            switch (verb) {
            case Path::Verb::quad: return points[1];
            case Path::Verb::cubic: return points[2];
            default: return points[0];
            }
        }
    };
    std::vector<Segment> segments;
    Point current {}, subpathStart {};
    for (const auto& e : shell.elements()) {
        switch (e.verb) {
        case Path::Verb::move: current = subpathStart = e.points[0]; break;
        case Path::Verb::close:
            // Closing becomes an ordinary line, as the top edge could be the one that close draws.
            segments.push_back({ Path::Verb::line, current, { subpathStart } });
            current = subpathStart;
            break;
        default: {
            Segment s { e.verb, current, { e.points[0], e.points[1], e.points[2] } };
            segments.push_back(s);
            current = s.end();
        }
        }
    }
    const double y0 = rect.minY();
    const auto onTop = [y0](Point p) { return std::abs(p.y - y0) < 0.5; };
    // The width test passes over the zero-length line that close adds when the path already ended
    // at its start.
    const auto top = std::find_if(segments.begin(), segments.end(), [&](const Segment& s) {
        return onTop(s.start) && onTop(s.end()) && std::abs(s.end().x - s.start.x) > 0.5;
    });
    if (top == segments.end()) return shell;
    const std::size_t t = std::size_t(top - segments.begin());
    Path outline;
    outline.moveTo(top->end());
    // Starting at 1 and wrapping round visits each segment except the top: with nine segments and
    // the top at 0, it takes 1 to 8.
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const Segment& s = segments[(t + i) % segments.size()];
        switch (s.verb) {
        case Path::Verb::quad: outline.quadTo(s.points[0], s.points[1]); break;
        case Path::Verb::cubic: outline.cubicTo(s.points[0], s.points[1], s.points[2]); break;
        default: outline.lineTo(s.points[0]); break;
        }
    }
    return outline;
}

}
