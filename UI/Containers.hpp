#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::platform {
class TextShaper;
class Canvas;
}

namespace tarnwick::ui {

namespace detail {
class Element;
}

// What a GeometryReader's content learns about the space it was given.
class GeometryProxy {
public:
    GeometryProxy(const detail::Element* element, Size size) : m_element(element), m_size(size) {}
    Size size() const { return m_size; }
    Rect frame(const CoordinateSpace& space) const;
    // An anchor's rectangle in this proxy's own coordinates.
    Rect operator[](const Anchor& anchor) const;

private:
    const detail::Element* m_element;
    Size m_size;
};

// Takes all the space offered and builds its content once that size is known; content sits top leading.
class GeometryReader : public View {
public:
    explicit GeometryReader(std::function<View(const GeometryProxy&)> content);
};

// Shows the first child whose ideal size fits the offer along `axes`, else the last.
class ViewThatFits : public View {
public:
    ViewThatFits(Views candidates) : ViewThatFits(Axis::both, std::move(candidates)) {}
    ViewThatFits(Axis axes, Views candidates);
};

struct GridItem {
    enum class Kind { fixed, flexible, adaptive };
    Kind kind { Kind::flexible };
    double minimum { 10 };
    double maximum { infinity };
    std::optional<double> spacing {};
    HorizontalAlignment alignment { HorizontalAlignment::center };

    static GridItem fixed(double w) { return { Kind::fixed, w, w }; }
    static GridItem flexible(double minimum = 10, double maximum = infinity) { return { Kind::flexible, minimum, maximum }; }
    static GridItem adaptive(double minimum, double maximum = infinity) { return { Kind::adaptive, minimum, maximum }; }
    GridItem withSpacing(double s) const {
        GridItem g = *this;
        g.spacing = s;
        return g;
    }
};

// Rows of cells in columns sized by the grid items.
class LazyVGrid : public View {
public:
    LazyVGrid(std::vector<GridItem> columns, Views children)
        : LazyVGrid(std::move(columns), HorizontalAlignment::center, std::nullopt, std::move(children)) {}
    LazyVGrid(std::vector<GridItem> columns, HorizontalAlignment alignment, std::optional<double> spacing, Views children);
};

// A child as a custom layout sees it.
class LayoutSubview {
public:
    explicit LayoutSubview(detail::Element* element) : m_element(element) {}
    Size sizeThatFits(const ProposedSize& proposal) const;
    double priority() const;
    // Places the child so that its `anchor` lands on `point` (in the layout's bounds' coordinates).
    void place(Point point, UnitPoint anchor, const ProposedSize& proposal) const;

private:
    detail::Element* m_element;
};
using LayoutSubviews = std::vector<LayoutSubview>;

// The views' layout protocol: a value that sizes itself from its children and places them.
class Layout {
public:
    virtual ~Layout() = default;
    virtual Size sizeThatFits(const ProposedSize& proposal, const LayoutSubviews& subviews) const = 0;
    virtual void placeSubviews(const Rect& bounds, const ProposedSize& proposal, const LayoutSubviews& subviews) const = 0;
};

class CustomLayout : public View {
public:
    CustomLayout(std::shared_ptr<const Layout> layout, Views children);
    template <class L>
        requires std::derived_from<L, Layout>
    CustomLayout(L layout, Views children) : CustomLayout(std::make_shared<const L>(std::move(layout)), std::move(children)) {}
};

// What a drawing view draws with: the canvas (origin at the view's top left), its size and environment.
struct DrawingContext {
    platform::Canvas& canvas;
    const platform::TextShaper& shaper;
    const Environment& environment;
    Size size;
    // True while a frame is only recorded to find what changed since the last one: drawing with effects
    // outside the canvas may draw a stand-in that changes whenever its own drawing would.
    bool recording { false };
};

// Fills the space offered and draws it by hand.
class CanvasView : public View {
public:
    explicit CanvasView(std::function<void(DrawingContext&)> draw);
};

}
