#include <algorithm>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

bool IslandPresentation::isShowingHome() const {
    return !settingsSection.get() && !isPageEditorOpen.get() && !isNotificationCenterOpen.get()
        && !activeCrownSlot.get() && !activeQuickActionTile.get() && !activeWindowShelfTile.get()
        && !isFilesOpen.get() && !isPasswordsOpen.get() && !crownEditorLane.get();
}

bool IslandPresentation::isOnPlainPage() const {
    return isShowingHome() && !isEditingPages.get() && !isEditingActionDock.get() && !isArrangingSections.get()
        && !isEditingGlanceLayout.get() && !isEditingHomeActions.get() && !editingHomeActionTileID.get()
        && !isWeatherSettingsPopoverOpen.get();
}

bool IslandPresentation::isShowingPageOrPane() const {
    return isShowingHome() || activeQuickActionTile.get() || activeWindowShelfTile.get() || activeCrownSlot.get()
        || settingsSection.get() || isFilesOpen.get() || isPasswordsOpen.get() || isNotificationCenterOpen.get();
}

bool IslandPresentation::isFilesPaneVisible() const {
    return isFilesOpen.get() && isExpanded() && !isShowingCommunication();
}

bool IslandPresentation::isWindowShelfPaneVisible() const {
    return activeWindowShelfTile.get() && isExpanded() && !isShowingCommunication();
}

bool IslandPresentation::isSettingsPaneVisible() const {
    return settingsSection.get() && !isShowingSetupStep() && !isShowingLearningLibrary() && isExpanded()
        && !isShowingCommunication();
}

bool IslandPresentation::isPageDockVisible() const {
    if (activePrimaryDock.get() == PrimaryDock::pages && isExpanded() && canShowPrimaryDocks()) return true;
    return isExpanded() && (isPageEditorOpen.get() || isEditingPages.get()) && !isShowingCommunication();
}

bool IslandPresentation::isActionDockVisible() const {
    if (activePrimaryDock.get() == PrimaryDock::actions && isExpanded() && canShowPrimaryDocks()) return true;
    return isEditingActionDock.get() && isExpanded();
}

bool IslandPresentation::isRecentAppsDockShown() const { return isExpanded() && isRecentAppsDockAvailable(); }

int IslandPresentation::pageDockItemCount() const {
    const bool creatingPage = isPageEditorOpen.get() && !editingPage.get();
    return int(m_model.pageIDs().size()) + (creatingPage ? 1 : 0);
}

int IslandPresentation::actionDockItemCount() const {
    const int tiles = int(m_model.actionDockTiles->size());
    return isEditingActionDock.get() ? tiles + 2 : std::max(tiles, 1);
}

bool IslandPresentation::canShowPrimaryDocks() const {
    const bool retained = isPrimaryDockRetainedAfterSelection && !settingsSection.get() && !isPageEditorOpen.get()
        && !activeCrownSlot.get() && !crownEditorLane.get();
    if (!isShowingHome() && !retained) return false;
    if (isArrangingSections.get() || isEditingGlanceLayout.get() || isEditingHomeActions.get()
        || editingHomeActionTileID.get() || isWeatherSettingsPopoverOpen.get())
        return false;
    return !isShowingCommunication();
}

bool IslandPresentation::isRecentAppsDockAvailable() const {
    const auto& practice = m_model.practice.get();
    if (!m_model.showsRecentAppsDock.get() && !(practice && practice->topic == IslandLearningTopic::apps))
        return false;
    if (!canShowPrimaryDocks()) return false;
    const auto sections = m_model.visibleSections(expandedPage->rawValue, false);
    if (std::find(sections.begin(), sections.end(), IslandPageSection::recents) != sections.end()) return false;
    const auto& recents = m_model.recentAppTiles.get();
    return std::any_of(recents.begin(), recents.end(), [](const Tile& t) {
        return t.action.kind == TileAction::Kind::openApp && t.action.payload != launcherBundleIdentifier;
    });
}

IslandPresentation::ExpandedPage IslandPresentation::homePageOrDefault() const {
    const auto ids = m_model.pageIDs();
    return std::find(ids.begin(), ids.end(), 2) != ids.end() ? 2 : m_model.defaultPageID();
}

IslandPresentation::ExpandedPage IslandPresentation::recentAppsPageOrDefault() const {
    const auto ids = m_model.pageIDs();
    return std::find(ids.begin(), ids.end(), 1) != ids.end() ? 1 : m_model.defaultPageID();
}

IslandPaneSnapshot IslandPresentation::paneSnapshot() const {
    IslandPaneSnapshot s;
    s.isExpanded = isExpanded();
    s.hasCrownSlot = activeCrownSlot->has_value();
    s.hasCrownEditorLane = crownEditorLane->has_value();
    s.hasQuickActionTile = activeQuickActionTile->has_value();
    s.hasWindowShelfTile = activeWindowShelfTile->has_value();
    s.isEditingHomeActions = isEditingHomeActions.get();
    s.hasEditingHomeActionTile = editingHomeActionTileID->has_value();
    s.isResizingCombinedMenu = isResizingCombinedMenu.get();
    s.hasSettingsSection = settingsSection->has_value();
    s.isPageEditorOpen = isPageEditorOpen.get();
    s.isEditingPages = isEditingPages.get();
    s.isEditingActionDock = isEditingActionDock.get() || editingActionDockTileID->has_value();
    s.isFilesOpen = isFilesOpen.get();
    s.isPasswordsOpen = isPasswordsOpen.get();
    s.isNotificationCenterOpen = isNotificationCenterOpen.get();
    s.isArrangingSections = isArrangingSections.get();
    s.isEditingGlanceLayout = isEditingGlanceLayout.get();
    return s;
}

}
