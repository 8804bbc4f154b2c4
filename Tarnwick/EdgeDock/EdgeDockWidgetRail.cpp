/*
 * Lays out the dock's widgets as a scaled row or column and ties each cell to one shared reorder
 * state. A pass of body first gives the state its current inputs and callbacks, then reads back
 * the displayed order, the held widget and the offsets to draw. The cells' drag callbacks change
 * that state and raise a revision counter, which brings the next pass. The list changes only
 * through the write callback, which sets the binding.
 */
#include "Tarnwick/EdgeDock/EdgeDockWidgetRail.hpp"

#include <algorithm>

#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

ui::View EdgeDockWidgetRail::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const auto state = reorder.get();
    const auto list = widgets.get();
    // This must run before the state is read below: changed inputs end the press here, so an
    // outdated proposal is not drawn. The callbacks are assigned afterwards, so a drag ended at
    // this point is reported through those of the previous pass.
    state->setInputs({ list, collapsedWidgets, isVertical, length, isVisible, isInteractionDisabled, isReorderingLocked, f });
    const auto binding = widgets;
    const auto bump = revision;
    const auto redraw = [bump] { bump = bump.get() + 1; };
    state->write = [binding](std::vector<EdgeDockWidget> order) { binding.set(std::move(order)); };
    state->onReorderingChanged = onReorderingChanged;
    state->onExit = onExit;

    ui::Views cells;
    // The cells stay in the list's order while a drag runs and are moved to the proposed slots by offsets:
    // reordering the views under the pointer would end the press on the held one.
    const auto order = state->displayedOrder();
    // The size is compared first because this form of is_permutation expects the second range to
    // be at least as long as the first.
    const bool listed = order.size() == list.size() && std::is_permutation(order.begin(), order.end(), list.begin());
    const auto& cellsOrder = listed ? list : order;
    for (const auto w : cellsOrder) {
        EdgeDockWidgetDragInteraction interaction;
        interaction.isEnabled = state->isEnabled();
        interaction.coordinateSpace = dragSpace;
        interaction.changed = [state, w, redraw](Point start, Point location) {
            state->changed(w, start, location);
            redraw();
        };
        interaction.end = [state, w, redraw] {
            const bool click = state->end(w);
            redraw();
            return click;
        };
        interaction.cancel = [state, w, redraw] {
            state->cancel(w);
            redraw();
        };
        // The first widget gets no earlier move and the last no later one, so an empty callback
        // marks a direction that is not available.
        if (!list.empty() && list.front() != w) interaction.moveEarlier = [state, w] { state->move(w, -1); };
        if (!list.empty() && list.back() != w) interaction.moveLater = [state, w] { state->move(w, 1); };

        const double extent = dockWidgetExtent(w, isVertical, collapsedWidgets);
        const bool held = state->press() && state->press()->isDragging && state->press()->widget == w;
        // The distance from the widget's place in the list to its proposed slot. With two expanded
        // widgets in a row, dragging the second before the first gives the first 156 - 0 = 156 and
        // the second 0 - 156 = -156.
        const double shift = listed ? dockWidgetSlotStart(w, order, isVertical, collapsedWidgets) - dockWidgetSlotStart(w, list, isVertical, collapsedWidgets) : 0;
        // The state measures the held widget from its proposed slot, while its cell still sits at
        // the old one; adding the shift makes up the difference.
        const double offset = (state->offset(w) + shift) * f;
        const auto cellSize = isVertical ? ui::size(64 * f, extent * f) : ui::size(extent * f, 58 * f);
        ui::Views layers;
        // The placeholder is always there, shown only under the held widget: the content keeps its place in
        // the cell when the drag begins, so the press on it (and its grip) lives on.
        const auto shape = ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous);
        platform::StrokeStyle dashes { edgeDockPixelAlignedWidth(1, f, pt.displayScale) };
        dashes.dash = { 3 * f, 3 * f };
        // The placeholder moves by the shift alone, so it marks the proposed slot while the
        // content above it follows the pointer.
        layers.push_back(ui::View(shape.fill(ui::primary.opacity(0.06)))
                             .overlay(shape.strokeBorder(ui::primary.opacity(0.1), dashes))
                             .opacity(held ? 1 : 0)
                             .offset(isVertical ? 0 : shift * f, isVertical ? shift * f : 0)
                             .allowsHitTesting(false)
                             .accessibilityHidden());
        ui::View item = isVisible && content ? content(w, interaction) : ui::View(ui::Color::clear);
        layers.push_back(item.shadow(ui::Color(0, 0, 0, held ? 0.18 : 0), 3, 0, 2)
                             .offset(isVertical ? 0 : offset, isVertical ? offset : 0));
        // The id comes from the widget, not from its position, so a cell keeps its identity when
        // the written order changes.
        cells.push_back(ui::View(ui::ZStack(std::move(layers))).frame(cellSize).zIndex(held ? 1 : 0).id(std::string(rawValue(w))));
    }
    // The gap must stay equal to the 8 points that dockWidgetSlotStart adds, or offsets and drawn
    // slots drift apart.
    const ui::View stack = isVertical ? ui::View(ui::VStack(8 * f, std::move(cells))) : ui::View(ui::HStack(8 * f, std::move(cells)));
    const auto box = isVertical ? ui::size(80 * f, length * f) : ui::size(length * f, 74 * f);
    // The padding lies across the rail only, so position 0 along the named coordinate space is
    // also the start of the first slot.
    ui::View rail = stack.fixedSize(!isVertical, isVertical)
                        .frame(isVertical ? ui::FrameSpec().minWidth(64 * f).minHeight(length * f)
                                          : ui::FrameSpec().minWidth(length * f).minHeight(58 * f),
                               ui::Alignment::topLeading)
                        .padding(isVertical ? ui::Edge::horizontal : ui::Edge::vertical, 8 * f)
                        .frame(box, ui::Alignment::topLeading)
                        .clipped()
                        .coordinateSpace(dragSpace)
                        .frame(isVertical ? ui::size(96 * f, length * f) : ui::size(length * f, 96 * f))
                        .allowsHitTesting(isVisible && !isInteractionDisabled)
                        .disabled(!isVisible || isInteractionDisabled)
                        .onExitCommand([state, redraw] {
                            state->exitCommand();
                            redraw();
                        })
                        .onDisappear([state] { state->endPress(); });
    if (!isVisible) rail = rail.accessibilityHidden();
    return rail;
}

}
