#pragma once
#include <vector>

#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {

// A 2-D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    static AffineTransform translation(double x, double y) { return { 1, 0, 0, 1, x, y }; }
    static AffineTransform scale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static AffineTransform rotation(double radians);
    // This transform followed by `then`.
    AffineTransform concatenated(const AffineTransform& then) const;
    AffineTransform inverted() const;
    Point apply(Point p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    Rect apply(const Rect& r) const;
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }

    bool operator==(const AffineTransform&) const = default;
};

enum class CornerStyle { circular, continuous };

// A path of subpaths, filled with the non-zero winding rule.
class Path {
public:
    enum class Verb { move, line, quad, cubic, close };
    struct Element {
        Verb verb;
        Point points[3];  // end point last: line {p}, quad {c, p}, cubic {c1, c2, p}
        bool operator==(const Element&) const = default;
    };

    Path() = default;
    static Path rect(const Rect& r) {
        Path p;
        p.addRect(r);
        return p;
    }

    void moveTo(Point p);
    void lineTo(Point p);
    void quadTo(Point control, Point p);
    void cubicTo(Point c1, Point c2, Point p);
    void close();

    void addRect(const Rect& r);
    void addEllipse(const Rect& r);
    // Corners may differ; each radius is clamped to half the shorter side.
    void addRoundedRect(const Rect& r, double topLeft, double topRight, double bottomRight, double bottomLeft,
                        CornerStyle style = CornerStyle::circular);
    void addRoundedRect(const Rect& r, double radius, CornerStyle style = CornerStyle::circular) {
        addRoundedRect(r, radius, radius, radius, radius, style);
    }
    // An arc of the circle at `center` from `start` to `end` radians (y down, so positive turns clockwise).
    void addArc(Point center, double radius, double start, double end, bool clockwise);
    void addPath(const Path& other, const AffineTransform& t = {});

    const std::vector<Element>& elements() const { return m_elements; }
    bool isEmpty() const { return m_elements.empty(); }
    Point currentPoint() const { return m_current; }
    // Of the curves themselves (their extremes), exact enough for layout and damage; kept up to date as the path is
    // built: a frame asks for it on every fill, stroke and clip.
    Rect boundingRect() const { return m_elements.empty() ? Rect {} : Rect { m_x0, m_y0, m_x1 - m_x0, m_y1 - m_y0 }; }
    Path transformed(const AffineTransform& t) const;
    // The part of the path between two fractions of its length (0...1), as for trimmed strokes.
    Path trimmed(double from, double to) const;
    // Straight-line approximation of every subpath; closed subpaths end at their start.
    std::vector<std::vector<Point>> flattened(double tolerance = 0.25) const;
    // Non-zero winding containment.
    bool contains(Point p) const;

    bool operator==(const Path&) const = default;

private:
    // Adds a point to the bounds; the first element's (a move) starts them.
    void include(Point p);
    // A curve's extremes, where its derivative is zero on an axis, from the current point.
    void includeQuad(Point c, Point p);
    void includeCubic(Point c1, Point c2, Point p);

    std::vector<Element> m_elements;
    Point m_current {};
    Point m_start {};
    double m_x0 { 0 }, m_y0 { 0 }, m_x1 { 0 }, m_y1 { 0 };
};

}
