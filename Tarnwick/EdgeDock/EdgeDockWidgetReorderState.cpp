/*
 * Keeps one press on a widget and turns its movement into a proposed order. The first movement
 * opens the press, later ones pick the nearest slot, and a release writes the order only if the
 * press had become a drag. Key and accessibility moves take a separate path that writes at once.
 * Screen locations are divided by the scale factor on entry, so all slot arithmetic is in unscaled
 * points. Leaving by the exit command during a press blocks further movements until the release or
 * cancel arrives.
 */
#include <algorithm>
#include <cmath>

#include "Tarnwick/EdgeDock/EdgeDockWidgetRail.hpp"

namespace tarnwick {

// The update method repeats these lengths with the gap of 8 included, as 52, 72 and 156, so both
// places must change together.
double dockWidgetExtent(EdgeDockWidget widget, bool isVertical, const std::set<EdgeDockWidget>& collapsed) {
    return collapsed.contains(widget) ? 44 : isVertical ? 64 : 148;
}

// In a row, a widget behind an expanded and a collapsed one starts at 148 + 8 + 44 + 8 = 208.
double dockWidgetSlotStart(EdgeDockWidget widget, const std::vector<EdgeDockWidget>& order, bool isVertical,
                           const std::set<EdgeDockWidget>& collapsed) {
    double start = 0;
    for (const auto w : order) {
        if (w == widget) break;
        start += dockWidgetExtent(w, isVertical, collapsed) + 8;
    }
    return start;
}

void EdgeDockWidgetReorderState::setInputs(Inputs inputs) {
    // The rail calls this on every pass, including those a drag causes; without the early return
    // the first redraw would end the drag.
    if (inputs == m_inputs) return;
    m_inputs = std::move(inputs);
    endPress();
}

bool EdgeDockWidgetReorderState::isEnabled() const {
    return m_inputs.isVisible && !m_inputs.isInteractionDisabled && !m_inputs.isReorderingLocked;
}

std::vector<EdgeDockWidget> EdgeDockWidgetReorderState::displayedOrder() const {
    return m_press ? m_press->order : m_inputs.widgets;
}

std::optional<double> EdgeDockWidgetReorderState::heldPosition() const {
    if (!m_press || !m_press->isDragging) return std::nullopt;
    const double extent = dockWidgetExtent(m_press->widget, m_press->isVertical, m_press->collapsed);
    const double along = m_press->isVertical ? m_press->location.y : m_press->location.x;
    // The inner max keeps the upper bound from falling below the lower one, which clamp does not
    // allow. A 148-point widget in a 100-point rail stays at 0.
    return std::clamp(along - m_press->grabOffset, 0.0, std::max(0.0, m_inputs.length - extent));
}

double EdgeDockWidgetReorderState::offset(EdgeDockWidget widget) const {
    const auto held = heldPosition();
    if (!held || m_press->widget != widget) return 0;
    return *held - dockWidgetSlotStart(widget, displayedOrder(), m_inputs.isVertical, m_inputs.collapsed);
}

void EdgeDockWidgetReorderState::changed(EdgeDockWidget widget, Point start, Point location) {
    if (!isEnabled() || m_cancelledUntilRelease) return;
    // Drag locations come in screen points; the rail works in unscaled ones.
    const double f = m_inputs.factor > 0 && std::isfinite(m_inputs.factor) ? m_inputs.factor : 1;
    const Point unscaledStart { start.x / f, start.y / f };
    const Point unscaled { location.x / f, location.y / f };
    if (!m_press) {
        const auto& list = m_inputs.widgets;
        if (std::find(list.begin(), list.end(), widget) == list.end()) return;
        // Slots are found by widget, so a list with duplicates cannot be reordered: update would
        // take out every copy and put back one.
        if (std::set<EdgeDockWidget>(list.begin(), list.end()).size() != list.size()) return;
        const double along = m_inputs.isVertical ? unscaledStart.y : unscaledStart.x;
        // The grab offset is the distance from the slot's start to the pointer: a press at 170 on
        // a slot starting at 156 gives 14.
        m_press = EdgeDockWidgetReorder { widget, list, m_inputs.isVertical, m_inputs.collapsed, unscaledStart,
                                          along - dockWidgetSlotStart(widget, list, m_inputs.isVertical, m_inputs.collapsed),
                                          unscaledStart, false, list };
    }
    if (m_press->widget == widget) update(unscaled);
}

void EdgeDockWidgetReorderState::update(Point location) {
    auto press = *m_press;
    press.location = location;
    bool becameDrag = false;
    if (!press.isDragging) {
        const double dx = location.x - press.startLocation.x, dy = location.y - press.startLocation.y;
        // A press becomes a drag after 6 points of travel, compared as squares. The negated test
        // also keeps a NaN distance from starting one.
        if (!(dx * dx + dy * dy >= 36)) {
            m_press = std::move(press);
            return;
        }
        press.isDragging = true;
        becameDrag = true;
    }
    const double target = (press.isVertical ? location.y : location.x) - press.grabOffset;
    std::vector<EdgeDockWidget> others;
    for (const auto w : press.originalOrder)
        if (w != press.widget) others.push_back(w);
    // Slot 0 is the starting candidate, and slot k + 1 starts after k + 1 of the others. With
    // three expanded widgets in a row, the first held and a target of 100, the distances are 100,
    // 56 and 212, so it lands second. A tie keeps the earlier slot.
    std::size_t best = 0;
    double bestDistance = std::fabs(target);
    double slot = 0;
    for (std::size_t k = 0; k < others.size(); ++k) {
        slot += press.collapsed.contains(others[k]) ? 52 : press.isVertical ? 72 : 156;
        if (const double d = std::fabs(target - slot); d < bestDistance) {
            bestDistance = d;
            best = k + 1;
        }
    }
    others.insert(others.begin() + std::ptrdiff_t(best), press.widget);
    press.order = std::move(others);
    m_press = std::move(press);
    // Reported after the press is stored, so a listener that reads the state already sees the
    // drag.
    if (becameDrag && onReorderingChanged) onReorderingChanged(true);
}

bool EdgeDockWidgetReorderState::end(EdgeDockWidget widget) {
    bool click = false;
    if (m_press && m_press->widget == widget) {
        const bool wasDragging = m_press->isDragging;
        // Copied because endPress clears the press; listeners hear that reordering ended before
        // the new order is written.
        const auto order = m_press->order;
        endPress();
        if (wasDragging && write) write(order);
        click = !wasDragging;
    }
    // Cleared even without a matching press, since an exit command has already removed the press
    // whose release this is.
    m_cancelledUntilRelease = false;
    return click;
}

void EdgeDockWidgetReorderState::cancel(EdgeDockWidget widget) {
    m_cancelledUntilRelease = false;
    if (m_press && m_press->widget == widget) endPress();
}

void EdgeDockWidgetReorderState::endPress() {
    const bool wasDragging = m_press && m_press->isDragging;
    m_press.reset();
    if (wasDragging && onReorderingChanged) onReorderingChanged(false);
}

void EdgeDockWidgetReorderState::exitCommand() {
    if (m_press) {
        m_cancelledUntilRelease = true;
        endPress();
    } else if (onExit) {
        onExit();
    }
}

void EdgeDockWidgetReorderState::move(EdgeDockWidget widget, int delta) {
    // A running drag wins over a key move, while a press that has not become a drag is simply
    // dropped.
    if (!isEnabled() || (m_press && m_press->isDragging)) return;
    endPress();
    auto list = m_inputs.widgets;
    const auto at = std::find(list.begin(), list.end(), widget);
    if (at == list.end()) return;
    const auto from = std::ptrdiff_t(at - list.begin());
    // The target is an index in the list after removal: moving the first of A, B, C by 1 leaves B,
    // C and inserts at 1, giving B, A, C. At either end the clamp leaves the order as it was, and
    // nothing is written.
    const auto to = std::clamp<std::ptrdiff_t>(from + delta, 0, std::ptrdiff_t(list.size()) - 1);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, widget);
    if (list != m_inputs.widgets && write) write(std::move(list));
}

}
