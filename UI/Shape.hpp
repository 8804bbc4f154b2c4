#pragma once
#include <functional>

#include "Platform/Path.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

using platform::Path;
namespace detail {
struct AnimationTargetBox;
}

// A shape: a path in any rectangle. As a view it fills the space offered with the foreground style.
class Shape : public View {
public:
    using PathFunction = std::function<Path(const Rect&)>;
    using AnimatablePathFunction = std::function<Path(const Rect&, const std::vector<double>&)>;
    explicit Shape(PathFunction path);
    // A shape whose path follows values that animate (for example three lengths of an outline).
    Shape(std::vector<double> animatableData, AnimatablePathFunction path);

    Path path(const Rect& rect) const;
    // The path with `animatableData` in place of the shape's own values.
    Path path(const Rect& rect, const std::vector<double>& animatableData) const;

    Shape trim(double from, double to) const;
    Shape rotation(Angle angle, UnitPoint anchor = UnitPoint::center()) const;
    Shape inset(double amount) const;

    View fill(const ShapeStyle& style) const;
    View fill() const;  // the foreground style
    View stroke(const ShapeStyle& style, double lineWidth = 1) const;
    View stroke(const ShapeStyle& style, const StrokeStyle& strokeStyle) const;
    // Strokes inside the shape's bounds, so the line never spills past the frame.
    View strokeBorder(const ShapeStyle& style, double lineWidth = 1) const;
    View strokeBorder(const ShapeStyle& style, const StrokeStyle& strokeStyle) const;

    // Trim ends and inset, then the shape's own animatable values.
    std::vector<double> animatableData() const;
    Shape withAnimatableData(const std::vector<double>& values) const;

    struct Data {
        PathFunction path;
        double trimFrom { 0 };
        double trimTo { 1 };
        std::optional<Angle> rotation {};
        UnitPoint rotationAnchor { UnitPoint::center() };
        double inset { 0 };
        std::vector<double> animatableData {};
        AnimatablePathFunction animatablePath {};
        // A built-in shape's kind and values, so two built alike are known to draw alike; none for a path of one's own.
        const void* kind { nullptr };
        std::vector<double> parameters {};
        // Where the animatable values come from when it is built, and where new ones are handed (UI/AnimationTarget.hpp).
        std::shared_ptr<detail::AnimationTargetBox> target {};
    };
    const std::shared_ptr<const Data>& data() const { return m_data; }

protected:
    explicit Shape(std::shared_ptr<const Data> data);
    Shape(PathFunction path, const void* kind, std::vector<double> parameters);

private:
    std::shared_ptr<const Data> m_data;
};

class Rectangle : public Shape {
public:
    Rectangle();
};

class RoundedRectangle : public Shape {
public:
    explicit RoundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::circular);
};

class UnevenRoundedRectangle : public Shape {
public:
    UnevenRoundedRectangle(double topLeading, double bottomLeading, double bottomTrailing, double topTrailing,
                           CornerStyle style = CornerStyle::circular);
};

class Capsule : public Shape {
public:
    explicit Capsule(CornerStyle style = CornerStyle::circular);
};

class Circle : public Shape {
public:
    Circle();  // the largest circle centred in the rectangle
};

class Ellipse : public Shape {
public:
    Ellipse();
};

}
