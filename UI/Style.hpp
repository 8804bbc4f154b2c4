#pragma once
#include <variant>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/Font.hpp"
#include "UI/Geometry.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

// An sRGB colour with opacity; as a view it fills the space it is offered.
class Color : public View {
public:
    Color() : Color(platform::Color { 0, 0, 0, 0 }) {}
    Color(const platform::Color& c);
    Color(double r, double g, double b, double opacity = 1) : Color(platform::Color { r, g, b, opacity }) {}
    static Color gray(double white, double opacity = 1) { return Color(white, white, white, opacity); }

    // Multiplies the colour's own opacity.
    Color opacity(double o) const { return Color(rgba.multipliedAlpha(o)); }
    Color mix(const Color& other, double by) const { return Color(rgba.mixed(other.rgba, by)); }
    operator platform::Color() const { return rgba; }
    bool operator==(const Color& o) const { return rgba == o.rgba; }

    platform::Color rgba;

    static const Color black, white, clear, red, green, blue, orange, yellow, gray50;
};

struct Gradient {
    struct Stop {
        platform::Color color;
        double location { 0 };
        bool operator==(const Stop&) const = default;
    };
    std::vector<Stop> stops;

    Gradient() = default;
    Gradient(std::vector<Stop> s) : stops(std::move(s)) {}
    // Evenly spaced colours.
    static Gradient colors(std::vector<Color> colors);
    bool operator==(const Gradient&) const = default;
};

struct LinearGradient {
    Gradient gradient;
    UnitPoint startPoint { UnitPoint::top() };
    UnitPoint endPoint { UnitPoint::bottom() };
    bool operator==(const LinearGradient&) const = default;
};

struct RadialGradient {
    Gradient gradient;
    UnitPoint center { UnitPoint::center() };
    double startRadius { 0 };
    double endRadius { 0 };
    bool operator==(const RadialGradient&) const = default;
};

// Primary, secondary, tertiary and quaternary content colours of the colour scheme.
struct HierarchicalStyle {
    int level { 0 };
    double opacityFactor { 1 };
    constexpr HierarchicalStyle opacity(double o) const { return { level, opacityFactor * o }; }
    bool operator==(const HierarchicalStyle&) const = default;
};
inline constexpr HierarchicalStyle primary { 0 };
inline constexpr HierarchicalStyle secondary { 1 };
inline constexpr HierarchicalStyle tertiary { 2 };
inline constexpr HierarchicalStyle quaternary { 3 };

// What fills or strokes a shape or colours text: a colour, a gradient or a hierarchical level.
struct ShapeStyle {
    std::variant<platform::Color, HierarchicalStyle, LinearGradient, RadialGradient> value { HierarchicalStyle {} };

    ShapeStyle() = default;
    ShapeStyle(const Color& c) : value(c.rgba) {}
    ShapeStyle(const platform::Color& c) : value(c) {}
    ShapeStyle(HierarchicalStyle h) : value(h) {}
    ShapeStyle(LinearGradient g) : value(std::move(g)) {}
    ShapeStyle(RadialGradient g) : value(std::move(g)) {}

    // The paint for a shape whose bounds are `bounds` (unit points of gradients resolve against them).
    platform::Paint resolve(const Environment& env, const Rect& bounds) const;
    // The flat colour the style shows (a gradient's first stop), for queries and text.
    Color representativeColor(const Environment& env) const;
    bool operator==(const ShapeStyle&) const = default;
};

platform::Color hierarchicalColor(int level, ColorScheme scheme);

}
