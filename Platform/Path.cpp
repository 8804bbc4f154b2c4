/*
 * Builds vector paths, keeps their bounds as they grow, and answers geometric questions about
 * them. Shapes, arcs and added paths all reduce to moveTo, lineTo, quadTo, cubicTo and close,
 * which append an element, widen the bounds and then advance the current point. That order
 * matters, because the bounds code reads both the element count and the old current point.
 * Containment and trimming work on the straight lines that flattened makes from the elements, so
 * they are approximate on curves.
 */
#include "Platform/Path.hpp"

#include <cmath>
#include <numbers>
#include <tuple>

namespace tarnwick::platform {

// Turns the +x axis towards +y, which looks clockwise where y points down.
AffineTransform AffineTransform::rotation(double radians) {
    const double cs = std::cos(radians), sn = std::sin(radians);
    return { cs, sn, -sn, cs, 0, 0 };
}

// The order matters: scale(2, 2) followed by translation(10, 0) sends x = 1 to 12, while the
// translation followed by the scale sends it to 22.
AffineTransform AffineTransform::concatenated(const AffineTransform& t) const {
    return { a * t.a + b * t.c,         a * t.b + b * t.d,         c * t.a + d * t.c,
             c * t.b + d * t.d,         tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty };
}

AffineTransform AffineTransform::inverted() const {
    const double det = a * d - b * c;
    // A transform that flattens the plane has no inverse; the identity is returned, so a caller
    // that must tell the difference has to check the determinant itself.
    if (det == 0) return {};
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The offset is undone in the inverse's own scale: for x' = 2x + 10, ia is 0.5 and the new tx
    // is -5, so 12 goes back to 1.
    return { ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id) };
}

// Gives the upright box around the four moved corners. A rotated rectangle therefore gets a larger
// box, and turning it back does not restore the original.
Rect AffineTransform::apply(const Rect& r) const {
    const Point p[4] = { apply(r.origin), apply({ r.maxX(), r.minY() }), apply({ r.minX(), r.maxY() }),
                         apply({ r.maxX(), r.maxY() }) };
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

void Path::include(Point q) {
    // Relies on the caller having pushed its element already: a count of one means this is the
    // opening move, which replaces the zero bounds so that the origin is not counted in.
    if (m_elements.size() == 1) m_x0 = m_x1 = q.x, m_y0 = m_y1 = q.y;
    m_x0 = std::min(m_x0, q.x), m_x1 = std::max(m_x1, q.x), m_y0 = std::min(m_y0, q.y), m_y1 = std::max(m_y1, q.y);
}

namespace {
bool inside(double t) { return t > 0 && t < 1; }
}

// Must run before m_current moves to p, as the curve starts from the old current point.
void Path::includeQuad(Point c, Point p) {
    const Point cur = m_current;
    const auto at = [&](double t) {
        const double u = 1 - t;
        return Point { u * u * cur.x + 2 * u * t * c.x + t * t * p.x, u * u * cur.y + 2 * u * t * c.y + t * t * p.y };
    };
    // Each axis is solved alone, and the whole point at that t is added, which is harmless as it
    // lies on the curve. For 0, 10, 0 the denominator is -20 and t is 0.5, so the bound reaches 5
    // and not the control's 10. A zero denominator means the axis has no single turning point.
    for (const auto& [a, b, d] : { std::tuple { cur.x, c.x, p.x }, std::tuple { cur.y, c.y, p.y } })
        if (const double den = a - 2 * b + d; den != 0 && inside((a - b) / den)) include(at((a - b) / den));
    include(p);
}

void Path::includeCubic(Point c1, Point c2, Point p) {
    const Point cur = m_current;
    // With both controls between the ends on both axes (a rounded corner's), the ends bound the whole curve.
    const auto between = [](double q, double a, double b) { return q >= std::min(a, b) && q <= std::max(a, b); };
    // This skips the square roots for the commonest corners; a curve that fails on just one axis
    // still skips the other in the loop below.
    if (between(c1.x, cur.x, p.x) && between(c2.x, cur.x, p.x) && between(c1.y, cur.y, p.y) && between(c2.y, cur.y, p.y)) {
        include(p);
        return;
    }
    const auto at = [&](double t) {
        const double u = 1 - t;
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        return Point { w0 * cur.x + w1 * c1.x + w2 * c2.x + w3 * p.x, w0 * cur.y + w1 * c1.y + w2 * c2.y + w3 * p.y };
    };
    for (const auto& [p0, q1, q2, p3] : { std::tuple { cur.x, c1.x, c2.x, p.x }, std::tuple { cur.y, c1.y, c2.y, p.y } }) {
        // With both controls between the ends on this axis (a rounded corner's), so is the whole curve.
        const double lo = std::min(p0, p3), hi = std::max(p0, p3);
        if (q1 >= lo && q1 <= hi && q2 >= lo && q2 <= hi) continue;
        // The derivative over three: a t^2 + b t + c.
        const double a = -p0 + 3 * q1 - 3 * q2 + p3, b = 2 * (p0 - 2 * q1 + q2), c = q1 - p0;
        // The derivative is then linear, and dividing by 2a would blow up. For 0, 10, 10, 0, a is
        // 0, b is -20 and c is 10, so t is 0.5 and the curve peaks at 7.5.
        if (std::abs(a) < 1e-12) {
            if (b != 0 && inside(-c / b)) include(at(-c / b));
            continue;
        }
        const double disc = b * b - 4 * a * c;
        // With no real root the curve never turns on this axis, so its ends bound it.
        if (disc < 0) continue;
        const double root = std::sqrt(disc);
        for (const double t : { (-b + root) / (2 * a), (-b - root) / (2 * a) })
            if (inside(t)) include(at(t));
    }
    include(p);
}

void Path::moveTo(Point p) {
    m_elements.push_back({ Verb::move, { p } });
    include(p);
    // The start is remembered so that close can bring the current point back to it.
    m_current = m_start = p;
}

void Path::lineTo(Point p) {
    // Every path thus begins with a move, which include and flattened both depend on. On a new
    // path it starts at the origin.
    if (m_elements.empty()) moveTo(m_current);
    m_elements.push_back({ Verb::line, { p } });
    include(p);
    m_current = p;
}

void Path::quadTo(Point c, Point p) {
    if (m_elements.empty()) moveTo(m_current);
    m_elements.push_back({ Verb::quad, { c, p } });
    includeQuad(c, p);
    m_current = p;
}

void Path::cubicTo(Point c1, Point c2, Point p) {
    if (m_elements.empty()) moveTo(m_current);
    m_elements.push_back({ Verb::cubic, { c1, c2, p } });
    includeCubic(c1, c2, p);
    m_current = p;
}

void Path::close() {
    // A repeated close adds nothing, and neither does closing an empty path.
    if (m_elements.empty() || m_elements.back().verb == Verb::close) return;
    m_elements.push_back({ Verb::close, {} });
    // A line added straight after a close starts from the subpath's start, with no new move
    // element.
    m_current = m_start;
}

void Path::addRect(const Rect& r) {
    moveTo(r.origin);
    lineTo({ r.maxX(), r.minY() });
    lineTo({ r.maxX(), r.maxY() });
    lineTo({ r.minX(), r.maxY() });
    close();
}

void Path::addEllipse(const Rect& r) {
    // The share of the radius by which each control point leaves its end so that one cubic closely
    // follows a quarter circle.
    constexpr double k = 0.5522847498;
    const double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    moveTo({ r.maxX(), cy });
    cubicTo({ r.maxX(), cy + ry * k }, { cx + rx * k, r.maxY() }, { cx, r.maxY() });
    cubicTo({ cx - rx * k, r.maxY() }, { r.minX(), cy + ry * k }, { r.minX(), cy });
    cubicTo({ r.minX(), cy - ry * k }, { cx - rx * k, r.minY() }, { cx, r.minY() });
    cubicTo({ cx + rx * k, r.minY() }, { r.maxX(), cy - ry * k }, { r.maxX(), cy });
    close();
}

void Path::addRoundedRect(const Rect& r, double tl, double tr, double br, double bl, CornerStyle style) {
    // No corner may take more than half the shorter side, so two corners on one side cannot
    // overlap. A negative size gives a limit of 0.
    const double limit = std::max(0.0, std::min(r.width(), r.height()) / 2);
    // A continuous corner starts its curve farther from the corner and bends more gently, like a squircle.
    const double reach = style == CornerStyle::continuous ? 1.28 : 1.0;
    // Measured from the corner, as a share of the extent. The circular value is one minus the
    // share that addEllipse measures from the curve's ends.
    const double pull = style == CornerStyle::continuous ? 0.36 : 0.4477152502;
    // Clamped twice, as the reach can push a valid radius past the limit. In a 100 by 40 rectangle
    // the limit is 20: a continuous radius of 10 extends 12.8, but 18 would extend 23.04 and is
    // held at 20.
    auto extent = [&](double radius) { return std::min(std::clamp(radius, 0.0, limit) * reach, limit); };
    const double etl = extent(tl), etr = extent(tr), ebr = extent(br), ebl = extent(bl);
    // Its ten elements at once: a frame's shapes grow no list as they are made.
    m_elements.reserve(m_elements.size() + 10);
    moveTo({ r.minX() + etl, r.minY() });
    lineTo({ r.maxX() - etr, r.minY() });
    // A square corner needs no curve, since the lines on both sides already meet there.
    if (etr > 0)
        cubicTo({ r.maxX() - etr * pull, r.minY() }, { r.maxX(), r.minY() + etr * pull }, { r.maxX(), r.minY() + etr });
    lineTo({ r.maxX(), r.maxY() - ebr });
    if (ebr > 0)
        cubicTo({ r.maxX(), r.maxY() - ebr * pull }, { r.maxX() - ebr * pull, r.maxY() }, { r.maxX() - ebr, r.maxY() });
    lineTo({ r.minX() + ebl, r.maxY() });
    if (ebl > 0)
        cubicTo({ r.minX() + ebl * pull, r.maxY() }, { r.minX(), r.maxY() - ebl * pull }, { r.minX(), r.maxY() - ebl });
    lineTo({ r.minX(), r.minY() + etl });
    if (etl > 0)
        cubicTo({ r.minX(), r.minY() + etl * pull }, { r.minX() + etl * pull, r.minY() }, { r.minX() + etl, r.minY() });
    close();
}

void Path::addArc(Point center, double radius, double start, double end, bool clockwise) {
    double sweep = end - start;
    constexpr double twoPi = 2 * std::numbers::pi;
    // Whole turns are added until the sweep runs the requested way: clockwise from pi to 0 gives
    // -pi, which becomes pi. A sweep that already has the right sign is left as it is, even beyond
    // a full turn.
    if (clockwise && sweep < 0) sweep += twoPi * std::ceil(-sweep / twoPi);
    if (!clockwise && sweep > 0) sweep -= twoPi * std::ceil(sweep / twoPi);
    // One cubic follows a circle well only up to about a quarter turn. A sweep of 2 radians
    // becomes two pieces of 1 radian each; the minimum of one keeps a zero sweep from dividing by
    // zero.
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))));
    const double step = sweep / pieces;
    auto at = [&](double t) { return Point { center.x + radius * std::cos(t), center.y + radius * std::sin(t) }; };
    // An arc added to an open subpath is joined to it by a straight line; after a close, or on an
    // empty path, it begins a subpath of its own.
    if (m_elements.empty() || m_elements.back().verb == Verb::close) moveTo(at(start));
    else lineTo(at(start));
    // Handle length as a share of the radius, laid along the tangents at both ends. It takes the
    // sign of step, so the handles point the right way for counterclockwise arcs as well.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < pieces; ++i) {
        const double t0 = start + step * i, t1 = t0 + step;
        const Point p0 = at(t0), p1 = at(t1);
        cubicTo({ p0.x - k * radius * std::sin(t0), p0.y + k * radius * std::cos(t0) },
                { p1.x + k * radius * std::sin(t1), p1.y - k * radius * std::cos(t1) }, p1);
    }
}

void Path::addPath(const Path& other, const AffineTransform& t) {
    // Moving the control points moves the curve exactly, because an affine map keeps Bézier curves
    // intact.
    for (const auto& e : other.m_elements) {
        switch (e.verb) {
        case Verb::move: moveTo(t.apply(e.points[0])); break;
        case Verb::line: lineTo(t.apply(e.points[0])); break;
        case Verb::quad: quadTo(t.apply(e.points[0]), t.apply(e.points[1])); break;
        case Verb::cubic: cubicTo(t.apply(e.points[0]), t.apply(e.points[1]), t.apply(e.points[2])); break;
        case Verb::close: close(); break;
        }
    }
}

Path Path::transformed(const AffineTransform& t) const {
    Path p;
    // At once: a path transformed on every frame grows no list element by element.
    p.m_elements.reserve(m_elements.size());
    // Rebuilding through the drawing calls works out the bounds from the moved curves, which is
    // tighter than transforming the old box.
    p.addPath(*this, t);
    return p;
}

namespace {

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

int segmentsFor(double length, double tolerance) {
    // The count grows with the square root of the length: 100 units at a tolerance of 0.25 give 20
    // segments. The floor of 0.01 guards against a zero tolerance, and 64 caps the cost of long
    // curves.
    return std::clamp(int(std::ceil(std::sqrt(length / std::max(tolerance, 0.01)))), 1, 64);
}

}

std::vector<std::vector<Point>> Path::flattened(double tolerance) const {
    std::vector<std::vector<Point>> out;
    Point cur {}, start {};
    for (const auto& e : m_elements) {
        switch (e.verb) {
        case Verb::move:
            out.push_back({ e.points[0] });
            cur = start = e.points[0];
            break;
        case Verb::line:
            // back() is valid here because the first element is a move, which opened a list.
            out.back().push_back(e.points[0]);
            cur = e.points[0];
            break;
        case Verb::quad: {
            const Point c = e.points[0], p = e.points[1];
            // The control polygon is never shorter than the curve, so it serves as a cheap upper
            // estimate of the length.
            const int n = segmentsFor(distance(cur, c) + distance(c, p), tolerance);
            for (int i = 1; i <= n; ++i) {
                const double t = double(i) / n, u = 1 - t;
                out.back().push_back({ u * u * cur.x + 2 * u * t * c.x + t * t * p.x,
                                       u * u * cur.y + 2 * u * t * c.y + t * t * p.y });
            }
            cur = p;
            break;
        }
        case Verb::cubic: {
            const Point c1 = e.points[0], c2 = e.points[1], p = e.points[2];
            const int n = segmentsFor(distance(cur, c1) + distance(c1, c2) + distance(c2, p), tolerance);
            for (int i = 1; i <= n; ++i) {
                const double t = double(i) / n, u = 1 - t;
                const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
                out.back().push_back({ w0 * cur.x + w1 * c1.x + w2 * c2.x + w3 * p.x,
                                       w0 * cur.y + w1 * c1.y + w2 * c2.y + w3 * p.y });
            }
            cur = p;
            break;
        }
        case Verb::close:
            // The start is added only if the subpath has not already returned there, which avoids
            // a zero-length last segment.
            if (!out.empty() && !(out.back().back() == start)) out.back().push_back(start);
            cur = start;
            break;
        }
    }
    return out;
}

bool Path::contains(Point p) const {
    int winding = 0;
    for (auto line : flattened(0.25)) {
        if (line.size() < 2) continue;
        if (!(line.front() == line.back())) line.push_back(line.front());  // fills close open subpaths
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const Point a = line[i], b = line[i + 1];
            // Positive when p lies on the side of the edge from a to b that +y is on when the edge
            // runs along +x.
            const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            // Each edge includes its lower y and excludes its upper one, so a vertex shared by two
            // edges is not counted twice and level edges do not count. For (5, 5) in a 10 by 10
            // rectangle only the edge at x = 10 counts, giving a winding of 1.
            if (a.y <= p.y) {
                if (b.y > p.y && cross > 0) ++winding;
            } else if (b.y <= p.y && cross < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

Path Path::trimmed(double from, double to) const {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    if (to <= from) return {};
    // The whole range keeps its curves and closes; any smaller range comes back as open runs of
    // straight lines.
    if (from == 0 && to == 1) return *this;
    const auto lines = flattened(0.1);
    double total = 0;
    for (const auto& line : lines)
        for (std::size_t i = 1; i < line.size(); ++i) total += distance(line[i - 1], line[i]);
    // The fractions apply to the summed length of all subpaths, so a trim can begin in one and end
    // in another.
    const double start = from * total, end = to * total;
    Path out;
    double walked = 0;
    for (const auto& line : lines) {
        // Reset for each subpath, so the gap between two of them is never bridged by a line.
        bool drawing = false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const Point a = line[i - 1], b = line[i];
            const double len = distance(a, b);
            const double s0 = walked, s1 = walked + len;
            walked = s1;
            // Skipping zero-length segments also keeps lerp from dividing by zero.
            if (s1 < start || s0 > end || len == 0) continue;
            auto lerp = [&](double s) {
                const double t = std::clamp((s - s0) / len, 0.0, 1.0);
                return Point { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
            };
            if (!drawing) {
                out.moveTo(lerp(std::max(start, s0)));
                drawing = true;
            }
            // The end is cut to the range: on a single line of length 100, trimming from 0.25 to
            // 0.75 moves to 25 and draws to 75.
            out.lineTo(lerp(std::min(end, s1)));
        }
    }
    return out;
}

}
