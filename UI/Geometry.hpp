/*
 * Holds the small value types that layout and drawing code pass around: size proposals, points as
 * fractions of a rectangle, angles, alignments, and sets of edges and axes. They own no shared
 * state and most are plain data compared field by field. A ProposedSize keeps "no preference"
 * apart from zero and infinity until replacingUnspecified() turns it into a concrete Size, and a
 * UnitPoint stays free of any size until in() maps it onto a rectangle.
 */
#pragma once
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "Foundation/Geometry.hpp"

namespace tarnwick::ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// A proposal: each dimension a length, infinity (as much as you like) or none (your ideal size).
struct ProposedSize {
    std::optional<double> width {};
    std::optional<double> height {};

    // The empty braces pick the constructor whose two arguments default to none, so this differs
    // from zero(), which offers 0 by 0.
    static ProposedSize unspecified() { return {}; }
    static ProposedSize zero() { return { 0.0, 0.0 }; }
    static ProposedSize infinite() { return { infinity, infinity }; }
    ProposedSize(std::optional<double> w = {}, std::optional<double> h = {}) : width(w), height(h) {}
    // A Size converts implicitly and sets both dimensions, so replacingUnspecified() on the result
    // never uses its fallback.
    ProposedSize(Size s) : width(s.width), height(s.height) {}
    // None becomes `fallback`.
    Size replacingUnspecified(Size fallback) const { return { width.value_or(fallback.width), height.value_or(fallback.height) }; }
    bool operator==(const ProposedSize&) const = default;
};

// A point in a view's bounds as fractions of its size; may lie outside 0...1.
struct UnitPoint {
    double x { 0 };
    double y { 0 };
    static constexpr UnitPoint zero() { return { 0, 0 }; }
    static constexpr UnitPoint center() { return { 0.5, 0.5 }; }
    static constexpr UnitPoint top() { return { 0.5, 0 }; }
    static constexpr UnitPoint bottom() { return { 0.5, 1 }; }
    // Leading is fixed at x 0, and in() takes no LayoutDirection, so it lands on minX whichever
    // way the layout runs.
    static constexpr UnitPoint leading() { return { 0, 0.5 }; }
    static constexpr UnitPoint trailing() { return { 1, 0.5 }; }
    static constexpr UnitPoint topLeading() { return { 0, 0 }; }
    static constexpr UnitPoint topTrailing() { return { 1, 0 }; }
    static constexpr UnitPoint bottomLeading() { return { 0, 1 }; }
    static constexpr UnitPoint bottomTrailing() { return { 1, 1 }; }
    // Nothing is clamped: with minX 10 and width 200, x 0.5 gives 110 and x 1.5 gives 310, past
    // the right edge.
    Point in(const Rect& r) const { return { r.minX() + x * r.width(), r.minY() + y * r.height() }; }
    bool operator==(const UnitPoint&) const = default;
};

struct Angle {
    double radians { 0 };
    static constexpr Angle degrees(double d) { return { d * std::numbers::pi / 180 }; }
    static constexpr Angle fromRadians(double r) { return { r }; }
    double degreesValue() const { return radians * 180 / std::numbers::pi; }
    // Compares raw radians without wrapping, so a full turn and zero are different angles.
    bool operator==(const Angle&) const = default;
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom, firstTextBaseline, lastTextBaseline };

struct Alignment {
    HorizontalAlignment horizontal { HorizontalAlignment::center };
    VerticalAlignment vertical { VerticalAlignment::center };

    // Only declared here, because Alignment is still incomplete inside its own body; the inline
    // constexpr definitions follow the struct.
    static const Alignment center, leading, trailing, top, bottom, topLeading, topTrailing, bottomLeading,
        bottomTrailing;
    bool operator==(const Alignment&) const = default;
};
inline constexpr Alignment Alignment::center { HorizontalAlignment::center, VerticalAlignment::center };
inline constexpr Alignment Alignment::leading { HorizontalAlignment::leading, VerticalAlignment::center };
inline constexpr Alignment Alignment::trailing { HorizontalAlignment::trailing, VerticalAlignment::center };
inline constexpr Alignment Alignment::top { HorizontalAlignment::center, VerticalAlignment::top };
inline constexpr Alignment Alignment::bottom { HorizontalAlignment::center, VerticalAlignment::bottom };
inline constexpr Alignment Alignment::topLeading { HorizontalAlignment::leading, VerticalAlignment::top };
inline constexpr Alignment Alignment::topTrailing { HorizontalAlignment::trailing, VerticalAlignment::top };
inline constexpr Alignment Alignment::bottomLeading { HorizontalAlignment::leading, VerticalAlignment::bottom };
inline constexpr Alignment Alignment::bottomTrailing { HorizontalAlignment::trailing, VerticalAlignment::bottom };

// Edges as a set, so `Edge::horizontal` names leading and trailing together.
enum class Edge : unsigned {
    top = 1, leading = 2, bottom = 4, trailing = 8,
    horizontal = 2 | 8, vertical = 1 | 4, all = 15
};
// One shared bit is enough: horizontal is 10 and leading is 2, so 10 & 2 is nonzero. It tests
// overlap, so a combined second argument need not be wholly in the set.
inline bool contains(Edge set, Edge e) { return (unsigned(set) & unsigned(e)) != 0; }
// The result may match no enumerator, as top | leading is 3; the fixed underlying type keeps such
// values valid, so a switch over the names can miss them.
inline Edge operator|(Edge a, Edge b) { return Edge(unsigned(a) | unsigned(b)); }

enum class Axis : unsigned { horizontal = 1, vertical = 2, both = 3 };
inline bool contains(Axis set, Axis a) { return (unsigned(set) & unsigned(a)) != 0; }

enum class LayoutDirection { leftToRight, rightToLeft };
enum class ColorScheme { light, dark };
enum class ContentMode { fit, fill };

// Where a frame is measured from: the view itself, the root, or an ancestor named with coordinateSpace().
struct CoordinateSpace {
    // The name matters only for the named kind; local() and global() leave it empty.
    enum class Kind { local, global, named } kind { Kind::global };
    std::string name {};
    static CoordinateSpace local() { return { Kind::local }; }
    static CoordinateSpace global() { return { Kind::global }; }
    static CoordinateSpace named(std::string n) { return { Kind::named, std::move(n) }; }
};

// The platform's default padding and stack spacing.
inline constexpr double defaultPadding = 16;
inline constexpr double defaultSpacing = 8;

}
