/*
 * Holds plain geometry values in doubles and the rectangle arithmetic on them. A Rect stores an
 * origin and a size; its max edges are computed as origin plus size, so rounding can enter there.
 * Its operations return new values and leave the operands unchanged.
 */
#pragma once
#include <algorithm>
#include <cmath>

namespace tarnwick {

struct Point {
    double x { 0 };
    double y { 0 };
    bool operator==(const Point&) const = default;
};

struct Size {
    double width { 0 };
    double height { 0 };
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top { 0 };
    double leading { 0 };
    double bottom { 0 };
    double trailing { 0 };
    bool operator==(const EdgeInsets&) const = default;
};

// A rectangle with its origin at the minimum corner; in screen space y grows upward, in views downward.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin { x, y }, size { w, h } {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    Point center() const { return { midX(), midY() }; }
    // Negated comparisons make a NaN size empty too, along with zero and negative ones.
    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }

    // Half-open like the platform's: the max edges are outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // Closed at the max edges, unlike the point test, so a rectangle contains itself.
    bool contains(const Rect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    // Sharing only an edge does not count: x from 0 to 10 and from 10 to 20 gives false.
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && r.minX() < maxX() && r.maxX() > minX() && r.minY() < maxY()
            && r.maxY() > minY();
    }
    Rect intersection(const Rect& r) const {
        const double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        const double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        // No overlap gives the zero Rect at (0, 0), not an empty one at the place where they
        // touch.
        if (x1 <= x0 || y1 <= y0) return {};
        return { x0, y0, x1 - x0, y1 - y0 };
    }
    Rect united(const Rect& r) const {
        // An empty rectangle adds nothing, not even its position.
        if (isEmpty()) return r;
        if (r.isEmpty()) return *this;
        // Exact when one holds the other: min + (max - min) need not give the width back.
        if (contains(r)) return *this;
        if (r.contains(*this)) return r;
        const double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        return { x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0 };
    }
    Rect insetBy(double dx, double dy) const {
        // Negative values grow the rectangle. Too large ones are not clamped: width 10 with dx 6
        // gives -2, which isEmpty() reports.
        return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy };
    }
    Rect offsetBy(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }
    Rect integral() const {
        // Rounds outward: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to 2.
        const double x0 = std::floor(minX()), y0 = std::floor(minY());
        return { x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0 };
    }

    bool operator==(const Rect&) const = default;
};

}
