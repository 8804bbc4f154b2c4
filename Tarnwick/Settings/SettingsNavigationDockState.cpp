#include "Tarnwick/Settings/SettingsSection.hpp"

namespace tarnwick {

void SettingsNavigationDockState::setExpanded(bool expanded, bool) {
    animationTask.reset();
    if (isExpanded.get() != expanded) isExpanded = expanded;
    const double target = expanded ? expandedWidth : collapsedWidth;
    if (width.get() != target) width = target;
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
