#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// What the rail hands one widget's view: its callbacks for the reorder by drag, keys and accessibility.
// Drag locations are measured in the coordinate space named `coordinateSpace`, in screen points.
struct EdgeDockWidgetDragInteraction {
    std::optional<Rect> viewportFrame;
    bool isEnabled { false };
    std::string coordinateSpace;
    std::function<void(Point start, Point location)> changed;
    // True when the press ended without becoming a drag (a click).
    std::function<bool()> end;
    std::function<void()> cancel;
    std::function<void()> moveEarlier;
    std::function<void()> moveLater;
};

// Where a widget's slot starts along the rail: the extents and gaps of the widgets before it (the whole
// order when it is not listed).
double dockWidgetSlotStart(EdgeDockWidget widget, const std::vector<EdgeDockWidget>& order, bool isVertical,
                           const std::set<EdgeDockWidget>& collapsed);
double dockWidgetExtent(EdgeDockWidget widget, bool isVertical, const std::set<EdgeDockWidget>& collapsed);

// One press in progress on a widget, in unscaled points.
struct EdgeDockWidgetReorder {
    EdgeDockWidget widget { EdgeDockWidget::timer };
    std::vector<EdgeDockWidget> originalOrder;
    bool isVertical { false };
    std::set<EdgeDockWidget> collapsed;
    Point startLocation;
    double grabOffset { 0 };
    Point location;
    bool isDragging { false };
    std::vector<EdgeDockWidget> order;
};

// The rail's reorder: the press, the order it proposes, and what it writes. Only a dropped drag, or a key
// or accessibility move, writes the list.
class EdgeDockWidgetReorderState {
public:
    // The inputs the rail reads; a change of any of them ends a press without writing.
    struct Inputs {
        std::vector<EdgeDockWidget> widgets;
        std::set<EdgeDockWidget> collapsed;
        bool isVertical { false };
        double length { 0 };
        bool isVisible { true };
        bool isInteractionDisabled { false };
        bool isReorderingLocked { false };
        double factor { 1 };
        bool operator==(const Inputs&) const = default;
    };

    std::function<void(std::vector<EdgeDockWidget>)> write;
    std::function<void(bool)> onReorderingChanged;
    std::function<void()> onExit;

    const Inputs& inputs() const { return m_inputs; }
    void setInputs(Inputs inputs);
    const std::optional<EdgeDockWidgetReorder>& press() const { return m_press; }
    bool isCancelledUntilRelease() const { return m_cancelledUntilRelease; }
    bool isEnabled() const;

    std::vector<EdgeDockWidget> displayedOrder() const;
    // The held widget's leading edge along the rail while it is dragged, kept inside the rail.
    std::optional<double> heldPosition() const;
    // How far the held widget's view lies from its slot; 0 for the others.
    double offset(EdgeDockWidget widget) const;

    // The interaction callbacks for one widget, locations in screen points of the rail's space.
    void changed(EdgeDockWidget widget, Point start, Point location);
    bool end(EdgeDockWidget widget);
    void cancel(EdgeDockWidget widget);
    void move(EdgeDockWidget widget, int delta);
    void exitCommand();
    void endPress();

private:
    void update(Point location);

    Inputs m_inputs;
    std::optional<EdgeDockWidgetReorder> m_press;
    bool m_cancelledUntilRelease { false };
};

// One dock's widgets in a row (bottom dock) or a column (side docks), reordered by dragging a face while
// arranging, by keys or by accessibility. While a drag runs only the displayed order changes; the new order
// is written to `widgets` once, on the drop.
struct EdgeDockWidgetRail {
    ui::Binding<std::vector<EdgeDockWidget>> widgets { ui::Binding<std::vector<EdgeDockWidget>>::constant({}) };
    std::set<EdgeDockWidget> collapsedWidgets;
    bool isVertical { false };
    double length { 0 };
    bool isVisible { true };
    bool isInteractionDisabled { false };
    bool isReorderingLocked { false };
    std::function<void(bool)> onReorderingChanged;
    std::function<void()> onExit;
    std::function<ui::View(EdgeDockWidget, const EdgeDockWidgetDragInteraction&)> content;
    ui::State<std::shared_ptr<EdgeDockWidgetReorderState>> reorder { std::make_shared<EdgeDockWidgetReorderState>() };
    // Raised after every change of the press, so the rail draws the new proposal.
    ui::State<int> revision { 0 };

    static constexpr const char* dragSpace = "edge-dock-widget-rail";

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
