/*
 * Draws the grip and turns its gestures into changes of the bound fraction. The first change of a
 * drag stores the fraction it began with, and each change adds the translation to that stored
 * start, not to the fraction the drag has already moved. The start must be cleared before the next
 * drag, so gesture end, the drag-state change and disappearance all do it. Accessibility
 * adjustments bypass the gesture and step the fraction directly.
 */
#include "Tarnwick/IslandContent/CombinedMenuDivider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {
}

double CombinedMenuDivider::dragged(double start, double translation, double menuWidth) {
    // The width without 24 and 20 is the same usable width CombinedMenuLayout divides. At width
    // 444, 40 points from 0.5 give 0.5 + 40 / 400 = 0.6. The floor of 1 prevents a zero or
    // negative divisor.
    const double next = start + translation / std::max(menuWidth - 24 - 20, 1.0);
    // std::clamp would let a NaN through, so non-finite results become an even split first.
    if (!std::isfinite(next)) return 0.5;
    return std::clamp(next, minimumFraction, maximumFraction);
}

double CombinedMenuDivider::adjusted(double fraction, ui::AccessibilityAdjustmentDirection direction) {
    // Steps stop at the limits: 0.70 goes to 0.72, not 0.75.
    if (direction == ui::AccessibilityAdjustmentDirection::increment) return std::min(fraction + accessibilityStep, maximumFraction);
    return std::max(fraction - accessibilityStep, minimumFraction);
}

std::string CombinedMenuDivider::accessibilityValue(double fraction) {
    // Rounding comes before the integer conversion, which would cut 28.999… down to 28.
    return "Controls " + std::to_string(std::int64_t(std::round(fraction * 100))) + " percent";
}

ui::View CombinedMenuDivider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool dragging = isDragging.get();
    const bool hovered = isHovered.get();
    // Idle, the grip is fully transparent, while its wider content shape still defines the area
    // for hover and drag.
    const double opacity = dragging ? 0.6 : hovered ? 0.4 : 0;
    const double gripWidth = dragging || hovered ? 3 : 1;
    const auto start = dragStartFraction;
    const auto value = fraction;
    const double width = menuWidth;
    const auto told = onDraggingChanged;
    const auto hover = isHovered;
    return ui::Capsule(ui::CornerStyle::continuous)
        .fill(ui::primary.opacity(opacity))
        .frame(ui::size(scaled(gripWidth, f), scaled(40, f)))
        .frame(ui::width(scaled(20, f)).maxHeight(ui::infinity))
        .contentShape(ui::Rectangle())
        .offset(scaled(visualOffset, f), 0)
        .onHover([hover](bool inside) { hover.set(inside); })
        .pointerStyle(ui::Cursor::resizeLeftRight)
        .gesture(ui::DragGesture(0, ui::CoordinateSpace::named(coordinateSpace))
                     .updating(isDragging, [](const ui::GestureValue&, bool& state) { state = true; })
                     .onChanged([start, value, width, f](const ui::GestureValue& v) {
                         if (!start.get()) start.set(value.get());
                         // menuWidth is unscaled, so the translation must be too: 50 points at
                         // factor 1.25 count as 40.
                         const double translation = f == 1 ? v.translation.width : v.translation.width / f;
                         value.set(dragged(*start.get(), translation, width));
                     })
                     .onEnded([start](const ui::GestureValue&) { start.set(std::nullopt); }))
        .onChange(dragging, [start, told](bool, bool now) {
            if (!now) start.set(std::nullopt);
            if (told) told(now);
        })
        .onDisappear([start, told] {
            start.set(std::nullopt);
            // Sent even when no drag was under way, so the owner must accept a repeated false.
            if (told) told(false);
        })
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(accessibilityLabelText)
        .accessibilityValue(accessibilityValue(value.get()))
        .accessibilityAdjustableAction([value](ui::AccessibilityAdjustmentDirection d) { value.set(adjusted(value.get(), d)); })
        .help(helpText);
}

}
