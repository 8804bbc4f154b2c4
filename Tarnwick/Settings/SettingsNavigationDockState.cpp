#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick {

void SettingsNavigationDockState::setExpanded(bool expanded, bool) {
    animationTask.reset();
    if (isExpanded.get() != expanded) isExpanded = expanded;
    const double target = expanded ? expandedWidth : collapsedWidth;
    if (width.get() != target) width = target;
}

SettingsNavigationDockState::~SettingsNavigationDockState() {
    // A cancelled sleep ends without touching the state.
    if (exitTask) exitTask->cancel();
    if (animationTask) animationTask->cancel();
}

void SettingsNavigationDockState::updateHover(bool hovering, bool visible, bool animated) {
    if (!visible) {
        if (isExpanded.get() || exitTask || animationTask || isReordering || width.get() != collapsedWidth) reset();
        return;
    }
    if (hovering || isReordering) {
        if (exitTask) exitTask->cancel();
        exitTask.reset();
        if (!isExpanded.get() || width.get() != expandedWidth) setExpanded(true, !animated);
        return;
    }
    if (isExpanded.get() && !exitTask) exitTask = collapseAfterExit(this, animated);
}

void SettingsNavigationDockState::pointerEntered() {
    if (exitTask) exitTask->cancel();
    exitTask.reset();
    if (!isExpanded.get() || width.get() != expandedWidth) setExpanded(true, true);
}

Task<void> SettingsNavigationDockState::collapseAfterExit(SettingsNavigationDockState* state, bool animated) {
    const bool slept = co_await sleep(exitDelay);
    // Cancelled: the pointer came back, or the state is going away.
    if (!slept) co_return;
    state->exitTask.reset();
    state->setExpanded(false, !animated);
}

void SettingsNavigationDockState::reset() {
    isReordering = false;
    if (exitTask) exitTask->cancel();
    exitTask.reset();
    if (animationTask) animationTask->cancel();
    animationTask.reset();
    setExpanded(false, true);
}

SettingsSectionDisclosure& SettingsSectionDisclosure::shared() {
    static SettingsSectionDisclosure disclosure;
    return disclosure;
}

void SettingsSectionDisclosure::expand(const std::string& title) {
    if (expandedTitle.get() != title) expandedTitle = title;
}

void SettingsSectionDisclosure::collapseAll() {
    if (expandedTitle.get()) expandedTitle = std::nullopt;
}

}
