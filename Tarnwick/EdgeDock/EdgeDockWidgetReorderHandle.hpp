#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Cursors.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDragItem.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetRail.hpp"
#include "UI/UI.hpp"

namespace tarnwick::platform {
class Panel;
}

namespace tarnwick {

// The grip of six dots at the top of a face in a reorderable rail: dragging it moves the widget, the arrow
// keys move it while it has focus, a click asks to edit the widgets. It shows while the dock arranges, while
// it has focus or while it is pressed, and feeds only the rail's interaction.
struct EdgeDockWidgetReorderHandle {
    EdgeDockWidget widget { EdgeDockWidget::timer };
    bool isVertical { false };
    bool isRevealed { false };
    EdgeDockWidgetDragInteraction interaction;
    std::function<void()> onEdit;
    ui::State<bool> isFocused { false };
    ui::GestureState<bool> isPressing { false };

    bool isShown() const { return isRevealed || isFocused.get() || isPressing.get(); }
    std::string tooltip() const;
    std::string accessibilityLabel() const;
    std::string accessibilityHint() const;
    std::string accessibilityIdentifier() const;
    // The press on the grip: each movement, then its release.
    void pressChanged(Point start, Point location) const;
    void pressEnded() const;
    // The arrow keys while the grip has focus: up or left moves earlier, down or right later, by dock.
    ui::KeyPressResult key(const ui::KeyPress& press) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The hand over the grip: open while it can be pressed, closed while pressed; none (the arrow) while
// reordering is off.
struct EdgeDockWidgetGripCursor {
    static std::optional<platform::CursorShape> shape(bool isDragging, bool isEnabled);
    // Shows the shape (the arrow for none) over `panel`.
    static void apply(const std::shared_ptr<platform::Cursors>& cursors, const std::shared_ptr<platform::Panel>& panel,
                      std::optional<platform::CursorShape> shape);
};

// Makes `content` the source of a drag out of the dock when `item` is set; the item is made when the drag
// begins. Without an item the content is returned unchanged.
struct EdgeDockWidgetDragSource {
    ui::View content;
    std::optional<std::function<EdgeDockDragItem()>> item;
    ui::State<bool> isDragging { false };

    static constexpr double minimumDistance = 4;
    // Starts the platform drag of `item` from `panel`; false when there is nothing to offer or no drag source.
    static bool begin(const EdgeDockDragItem& item, const std::shared_ptr<platform::Panel>& panel, std::function<void()> ended);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

ui::View edgeDockWidgetDragSource(ui::View content, std::optional<std::function<EdgeDockDragItem()>> item);

}
