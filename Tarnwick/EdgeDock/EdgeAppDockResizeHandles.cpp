/*
 * Builds the grips that resize the dock and the divider between apps and widgets, and turns a
 * press and drag into begin, drag and end callbacks. The end handles and the divider both wrap the
 * same grip view, whose `isDragging` state tells whether a change event starts a drag or continues
 * one. Points are read from the screen pointer and the gesture's own value is ignored, so a grip
 * that moves while the dock resizes does not skew them. Assistive adjustments skip the drag path
 * and go straight to `onAdjust`.
 */
#include "Tarnwick/EdgeDock/EdgeAppDockResizeHandles.hpp"

#include <cmath>
#include <cstdint>

#include "Platform/Events.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {

// A supplied source wins. The installed check must come before `services()` is used; with neither
// source the result is a default `Point`.
Point currentScreenPointer(const std::function<Point()>& pointer) {
    if (pointer) return pointer();
    if (!platform::Services::isInstalled()) return {};
    return platform::services().events->mouseLocation();
}

// The callback is moved into the returned closure, which therefore owns it. Any direction other
// than increment counts as a step down.
std::function<void(ui::AccessibilityAdjustmentDirection)> adjustBy20(std::function<void(double)> onAdjust) {
    return [onAdjust = std::move(onAdjust)](ui::AccessibilityAdjustmentDirection direction) {
        if (onAdjust) onAdjust(direction == ui::AccessibilityAdjustmentDirection::increment ? 20 : -20);
    };
}

}

std::string edgeDockPointsValue(double length) {
    // Truncates toward zero, so 359.9 reads "359 points". NaN and infinity become 0 first, because
    // casting them to an integer is undefined.
    const double whole = std::isfinite(length) ? std::trunc(length) : 0;
    return std::to_string(std::int64_t(whole)) + " points";
}

std::string EdgeAppDockResizeHandle::helpText() const {
    if (!toolTip.empty()) return toolTip;
    return isVertical ? "Drag to resize dock height" : "Drag to resize dock width";
}

ui::View EdgeAppDockResizeHandle::body(const ui::Environment&) const {
    // The binding and callbacks are copied into locals so that the gesture closures hold their own
    // copies and never refer back to this view value.
    const auto dragging = isDragging.binding();
    const auto begin = onBegin;
    const auto drag = onDrag;
    const auto end = onEnd;
    const auto where = pointer;
    // The press itself begins the drag, so the handle needs no travel before it follows the pointer.
    const auto gesture = ui::DragGesture(0)
                             .onChanged([dragging, begin, drag, where](const ui::GestureValue&) {
                                 const Point p = currentScreenPointer(where);
                                 if (!dragging.get()) {
                                     // A begin that is missing or refuses leaves the flag false,
                                     // so the next change event asks again. The event that begins
                                     // a drag does not also report a drag step.
                                     if (begin && begin(p)) dragging.set(true);
                                     return;
                                 }
                                 if (drag) drag(p);
                             })
                             .onEnded([dragging, drag, end, where](const ui::GestureValue&) {
                                 // An end is passed on only after an accepted begin, so `onEnd`
                                 // stays paired with `onBegin`.
                                 if (!dragging.get()) return;
                                 // The last position is handed on before the flag clears and `end`
                                 // runs, so the owner has the final length when it finishes the
                                 // drag.
                                 if (drag) drag(currentScreenPointer(where));
                                 dragging.set(false);
                                 if (end) end();
                             });
    // The clear colour shows nothing; the rectangular content shape lets the whole frame take the
    // press.
    ui::View grip = ui::View(ui::Color::clear).contentShape(ui::Rectangle()).gesture(gesture).help(helpText());
    // The desktop has a left-right resize cursor only; the side docks keep the arrow.
    if (!isVertical) grip = grip.pointerStyle(ui::Cursor::resizeLeftRight);
    if (onHoverChange) grip = grip.onHover(onHoverChange);
    return grip;
}

ui::View EdgeAppDockResizeHandles::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto handle = [&](EdgeAppDockResizeEnd end) {
        // The grip's begin takes only a point, so each handle binds its own end here. A missing
        // `onBegin` returns false, which counts as a refusal.
        const auto begin = onBegin;
        return ui::View(EdgeAppDockResizeHandle { .isVertical = isVertical,
                                                  .onBegin = [begin, end](Point p) { return begin && begin(end, p); },
                                                  .onDrag = onDrag,
                                                  .onEnd = onEnd,
                                                  .pointer = pointer })
            .frame(isVertical ? ui::size(64 * f, 10 * f) : ui::size(10 * f, 64 * f))
            .accessibilityElement()
            .accessibilityLabel(handleLabel())
            .accessibilityValue(edgeDockPointsValue(length))
            .accessibilityAdjustableAction(adjustBy20(onAdjust));
    };
    // The spacer pushes the handles to the two ends; the order in this list decides which one is
    // `start`.
    ui::Views children { handle(EdgeAppDockResizeEnd::start), ui::Spacer(0), handle(EdgeAppDockResizeEnd::end) };
    return isVertical ? ui::View(ui::VStack(0, std::move(children))) : ui::View(ui::HStack(0, std::move(children)));
}

ui::View EdgeAppDockSplitDivider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // `isDragging` comes from the owner, so the line stays emphasised when the pointer leaves the
    // grip in the middle of a drag.
    const bool emphasised = isHovered.get() || isDragging;
    const double thin = emphasised ? 1.5 : 0.5;
    const auto line = ui::Capsule(ui::CornerStyle::continuous)
                          .fill(ui::primary.opacity(emphasised ? 0.42 : 0.16))
                          .frame(isVertical ? ui::size(32 * f, thin * f) : ui::size(thin * f, 32 * f));
    const auto hovered = isHovered.binding();
    // The grip is stacked over the line in a frame 16 thick before scaling, so a line of 0.5 still
    // has a wide target.
    const auto grip = ui::View(EdgeAppDockResizeHandle { .isVertical = isVertical,
                                                         .toolTip = toolTip,
                                                         .onBegin = actions.onBegin,
                                                         .onDrag = actions.onDrag,
                                                         .onEnd = actions.onEnd,
                                                         .onHoverChange = [hovered](bool inside) { hovered.set(inside); },
                                                         .pointer = pointer });
    const auto frame = isVertical ? ui::size(64 * f, 16 * f) : ui::size(16 * f, 64 * f);
    return ui::View(ui::ZStack({ line, grip.frame(frame) }))
        .frame(frame)
        .accessibilityElement()
        .accessibilityLabel("Space for recent apps")
        .accessibilityValue(edgeDockPointsValue(appLength))
        .accessibilityAdjustableAction(adjustBy20(actions.onAdjust));
}

}
