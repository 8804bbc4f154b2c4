#pragma once
#include <variant>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/Font.hpp"
#include "UI/Geometry.hpp"

namespace tarnwick::ui {

class Environment;

using Font = platform::Font;
using Weight = platform::FontWeight;
using FontDesign = platform::FontDesign;
using BlendMode = platform::BlendMode;
using Interpolation = platform::Interpolation;
using LineCap = platform::LineCap;
using LineJoin = platform::LineJoin;
using StrokeStyle = platform::StrokeStyle;
using Bitmap = platform::Bitmap;
using CornerStyle = platform::CornerStyle;

// An sRGB colour with opacity; as a view it fills the space it is offered.
struct Color : platform::Color {
    constexpr Color() = default;
    constexpr Color(const platform::Color& c) : platform::Color(c) {}
    constexpr Color(double r, double g, double b, double opacity = 1) : platform::Color { r, g, b, opacity } {}
    static constexpr Color gray(double white, double opacity = 1) { return { white, white, white, opacity }; }

    // Multiplies the colour's own opacity.
    constexpr Color opacity(double o) const { return multipliedAlpha(o); }
    constexpr Color mix(const Color& other, double by) const { return mixed(other, by); }

    static const Color black, white, clear, red, green, blue, orange, yellow, gray50;
};
inline constexpr Color Color::black { 0, 0, 0 };
inline constexpr Color Color::white { 1, 1, 1 };
inline constexpr Color Color::clear { 0, 0, 0, 0 };
inline constexpr Color Color::red { 1, 0.231, 0.188 };
inline constexpr Color Color::green { 0.204, 0.78, 0.349 };
inline constexpr Color Color::blue { 0, 0.478, 1 };
inline constexpr Color Color::orange { 1, 0.584, 0 };
inline constexpr Color Color::yellow { 1, 0.8, 0 };
inline constexpr Color Color::gray50 { 0.5, 0.5, 0.5 };

struct Gradient {
    struct Stop {
        Color color;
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
    std::variant<Color, HierarchicalStyle, LinearGradient, RadialGradient> value { HierarchicalStyle {} };

    ShapeStyle() = default;
    ShapeStyle(Color c) : value(c) {}
    ShapeStyle(HierarchicalStyle h) : value(h) {}
    ShapeStyle(LinearGradient g) : value(std::move(g)) {}
    ShapeStyle(RadialGradient g) : value(std::move(g)) {}

    // The paint for a shape whose bounds are `bounds` (unit points of gradients resolve against them).
    platform::Paint resolve(const Environment& env, const Rect& bounds) const;
    // The flat colour the style shows (a gradient's first stop), for queries and text.
    Color representativeColor(const Environment& env) const;
    bool operator==(const ShapeStyle&) const = default;
};

Color hierarchicalColor(int level, ColorScheme scheme);

}
