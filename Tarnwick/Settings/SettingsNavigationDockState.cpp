/*
 * Moves the dock between its collapsed and expanded widths. Hover updates, pointer entry and
 * reordering go through setExpanded, which snaps the width or starts a task that animates it,
 * while leaving the dock first waits in a delayed exit task. Both tasks reach the state through
 * the weak m_self cell and stop once the destructor has nulled it.
 */
#include <algorithm>
#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick {

SettingsNavigationDockState::~SettingsNavigationDockState() {
    // The tasks see the state gone at their next step; a cancelled sleep ends at once.
    *m_self = nullptr;
    if (exitTask) exitTask->cancel();
    if (animationTask) animationTask->cancel();
}

void SettingsNavigationDockState::setExpanded(bool expanded, bool animated) {
    const double target = expanded ? expandedWidth : collapsedWidth;
    if (isExpanded.get() == expanded) {
        // An animation already under way towards this state is left alone.
        if (animated) return;
        if (width.get() == target) return;
    }
    if (animationTask) animationTask->cancel();
    animationTask.reset();
    if (isExpanded.get() != expanded) isExpanded = expanded;
    if (animated && width.get() != target) {
        // Starts from the present width, so a reversal halfway continues without a jump;
        // isExpanded has already changed and only the width lags.
        animationTask = animateWidth(m_self, width.get(), target, Clock::uptime());
        return;
    }
    if (width.get() != target) width = target;
}

Task<void> SettingsNavigationDockState::animateWidth(std::weak_ptr<SettingsNavigationDockState*> weak, double from,
                                                     double to, double startTime) {
    while (true) {
        auto held = weak.lock();
        if (!held || !*held || currentTaskIsCancelled()) co_return;
        SettingsNavigationDockState* state = *held;
        const double t = (Clock::uptime() - startTime) / animationDuration;
        // Cubic ease-out over elapsed time: t = 0.5 gives 1 - 0.125 = 0.875 of the distance. A
        // late step skips ahead instead of lengthening the run.
        const double eased = t < 0 ? 0 : 1 - std::pow(1 - std::min(t, 1.0), 3);
        const double value = from + (to - from) * eased;
        if (state->width.get() != value) state->width = value;
        if (t >= 1) {
            state->animationTask.reset();
            co_return;
        }
        // Released before the wait, so the suspended task does not keep the cell alive.
        held.reset();
        const bool slept = co_await sleep(animationStep);
        if (!slept) co_return;
    }
}

void SettingsNavigationDockState::cancelExit() {
    if (exitTask) exitTask->cancel();
    exitTask.reset();
}

void SettingsNavigationDockState::updateHover(bool hovering, bool visible, bool animated) {
    if (!visible) {
        reset();
        return;
    }
    if (hovering || isReordering) {
        cancelExit();
        setExpanded(true, animated);
        return;
    }
    if (isExpanded.get()) {
        // Repeated calls during the delay do not restart it, and the first call's `animated`
        // applies.
        if (!exitTask) exitTask = collapseAfterExit(m_self, animated);
    } else if (!animated) {
        // Snaps a width left over from an interrupted animation back to the rest width.
        setExpanded(false, false);
    }
}

void SettingsNavigationDockState::pointerEntered() {
    cancelExit();
    setExpanded(true, false);
}

void SettingsNavigationDockState::beginReordering() {
    isReordering = true;
    // collapseAfterExit does not check isReordering, so an exit still pending would collapse the
    // dock in mid-drag.
    cancelExit();
    setExpanded(true, false);
}

Task<void> SettingsNavigationDockState::collapseAfterExit(std::weak_ptr<SettingsNavigationDockState*> weak,
                                                          bool animated) {
    const bool slept = co_await sleep(exitDelay);
    // Cancelled: the pointer came back, or the state is going away.
    if (!slept) co_return;
    const auto held = weak.lock();
    if (!held || !*held) co_return;
    SettingsNavigationDockState* state = *held;
    // updateHover starts an exit only while this is empty, so it is cleared for the next one.
    state->exitTask.reset();
    state->setExpanded(false, animated);
}

void SettingsNavigationDockState::reset() {
    isReordering = false;
    cancelExit();
    if (animationTask) animationTask->cancel();
    animationTask.reset();
    if (isExpanded.get()) isExpanded = false;
    if (width.get() != collapsedWidth) width = collapsedWidth;
}

}
