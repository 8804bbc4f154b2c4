#include "Tarnwick/Presentation/IslandPresentation.hpp"

#include <algorithm>

#include "Tarnwick/Apps/RecentAppsDock.hpp"

namespace tarnwick {

IslandPresentation::IslandPresentation(IslandViewModel& model, std::optional<NotchGeometry> g) : m_model(model) {
    if (g) geometry = *g;
    expandedPage = model.defaultPageID();
}

bool IslandPresentation::isShowingCommunication() const {
    return showsPopups.get() && m_model.communicationActivity.get() && !isHeaderPreviewOnly;
}

double IslandPresentation::effectiveScale() const {
    return isExpanded() && !isShowingCommunication() ? geometry->expandedScale : 1.0;
}

std::optional<double> IslandPresentation::hoveredNotificationContentHeight() const {
    const auto& hover = notificationHoverState.get();
    const auto& activity = m_model.communicationActivity.get();
    if (!hover || !activity) return std::nullopt;
    const auto* note = std::get_if<AppNotificationState>(&*activity);
    if (!note || note->title != hover->title || note->body != hover->body) return std::nullopt;
    return hover->expandedContentHeight;
}

Size IslandPresentation::islandSize() const {
    const NotchGeometry& g = geometry.get();
    const auto& activity = m_model.communicationActivity.get();
    if (isShowingCommunication())
        return g.communicationSize(*activity, isExpanded(), m_model.expandedMessageContentHeight.get(),
                                   hoveredNotificationContentHeight());
    if (isExpanded()) return g.expandedSize;
    if (showsPopups.get() && m_model.accessoryCard.get()) {
        const double W = g.screenFrame.width(), w = g.notchRect.width(), h = g.notchRect.height();
        return { std::min(0.62 * W, std::max(430.0, w + 210)), g.hasPhysicalNotch ? h + 76 : 82 };
    }
    if (showsPopups.get() && (m_model.activeEvent.get() || m_model.hasTimerActivity())) return g.popupSize();
    return g.compactSize;
}

double IslandPresentation::expandedContentInset() const {
    const auto slot = activeCrownSlot.get();
    return slot == EarSlot::wifi || slot == EarSlot::bluetooth ? 8 : 14;
}

double IslandPresentation::learningPanelHeight() const {
    if (navigationLesson.get()) return 230;
    if (const auto& practice = featurePractice.get()) return 38.0 * std::max(practice->taskCount, 1) + 153;
    return 0;
}

bool IslandPresentation::isLearningActive() const { return navigationLesson.get() || featurePractice.get(); }

bool IslandPresentation::isShowingSetupStep() const { return setupStep.get() && !isLearningActive(); }

bool IslandPresentation::isShowingLearningLibrary() const { return learningLibraryPresented.get(); }

bool IslandPresentation::isShowingHome() const {
    return !settingsSection.get() && !isPageEditorOpen.get() && !isNotificationCenterOpen.get()
        && !activeCrownSlot.get() && !activeQuickActionTile.get() && !activeWindowShelfTile.get()
        && !isFilesOpen.get() && !isPasswordsOpen.get() && !crownEditorLane.get();
}

bool IslandPresentation::isIslandVisible() const {
    if (isExpanded()) return true;
    if (showsPopups.get()
        && (m_model.communicationActivity.get() || m_model.accessoryCard.get() || m_model.activeEvent.get()))
        return true;
    return m_model.compactIslandMode.get() != IslandViewModel::CompactIslandMode::off;
}

int IslandPresentation::pageDockItemCount() const {
    const auto& library = m_model.pageLibrary.get();
    const bool newPage = isPageEditorOpen.get() && editingPage.get() && !library.page(*editingPage.get());
    return int(library.pages.size()) + (newPage ? 1 : 0);
}

int IslandPresentation::actionDockItemCount() const {
    return std::max(1, int(m_model.actionDockTiles->size())) + (isEditingActionDock.get() ? 2 : 0);
}

double IslandPresentation::maximumContentHeight() const {
    const NotchGeometry& g = geometry.get();
    return std::max(0.0, (g.screenFrame.height() - g.notchRect.height()) / effectiveScale()
                             - expandedContentInset() + 22.5 - 48);
}

bool IslandPresentation::canShowPrimaryDocks() const {
    return isExpanded() && (isShowingHome() || isPrimaryDockRetainedAfterSelection) && !isArrangingSections.get()
        && !isEditingGlanceLayout.get() && !isEditingHomeActions.get() && !editingHomeActionTileID.get()
        && !isWeatherSettingsPopoverOpen.get() && !isShowingCommunication();
}

bool IslandPresentation::isSettingsPaneVisible() const {
    return isExpanded() && settingsSection.get() && !isShowingCommunication();
}

bool IslandPresentation::isSettingsDockVisible() const {
    return isSettingsPaneVisible() && faceUnlockSetup.step.get() == FaceUnlockSetupFlowModel::Step::closed
        && !isShowingSetupStep() && !isShowingLearningLibrary();
}

bool IslandPresentation::isPageDockVisible() const {
    if (!isExpanded()) return false;
    if (activePrimaryDock.get() == PrimaryDock::pages && canShowPrimaryDocks()) return true;
    return (isPageEditorOpen.get() || isEditingPages.get()) && !isShowingCommunication();
}

bool IslandPresentation::isActionDockVisible() const {
    if (!isExpanded()) return false;
    return (activePrimaryDock.get() == PrimaryDock::actions && canShowPrimaryDocks()) || isEditingActionDock.get();
}

bool IslandPresentation::isWindowShelfPaneVisible() const {
    return activeWindowShelfTile.get() && isExpanded() && !isShowingCommunication();
}

bool IslandPresentation::isRecentAppsDockAvailable() const {
    if (!canShowPrimaryDocks()) return false;
    return std::any_of(m_model.recentAppTiles->begin(), m_model.recentAppTiles->end(),
                       [](const Tile& t) { return !t.action.opensApplication(launcherBundleIdentifier); });
}

bool IslandPresentation::isRecentAppsDockShown() const { return isExpanded() && isRecentAppsDockAvailable(); }

Size IslandPresentation::recentAppsDockMenuWidth() const {
    const auto& tile = recentAppsDockActionTile.get();
    if (!tile) return { 360, 96 };
    const bool xcode = tile->action.opensApplication("com.apple.dt.Xcode") && m_model.hasXcodeContextChoices();
    return RecentAppsDock::gridSize(m_model.quickActionCount(*tile, false), xcode);
}

bool IslandPresentation::isFilesPaneVisible() const {
    return isFilesOpen.get() && isExpanded() && !isShowingCommunication();
}

void IslandPresentation::togglePin() {
    isPinned = !isPinned.get();
    syncPresentationStyle();
}

void IslandPresentation::syncPresentationStyle() {
    const bool open = pointerIsActive || isPinned.get() || isFilesDragTargeted.get();
    const auto style = open ? PresentationStyle::expanded : PresentationStyle::compact;
    if (presentationStyle.get() != style) presentationStyle = style;
}

void IslandPresentation::endFeaturePractice() {
    if (featurePractice.get()) featurePractice = std::nullopt;
}

void IslandPresentation::endWidgetAndSectionEditing() {
    if (isWeatherSettingsPopoverOpen.get()) isWeatherSettingsPopoverOpen = false;
    if (isEditingGlanceLayout.get()) isEditingGlanceLayout = false;
    if (isArrangingSections.get()) isArrangingSections = false;
}

void IslandPresentation::closePageEditor() {
    if (isPageEditorOpen.get()) isPageEditorOpen = false;
    if (editingPage.get()) editingPage = std::nullopt;
}

void IslandPresentation::openSetup(IslandSetupStep step) {
    endFeaturePractice();
    setupStep = step;
    settingsSection = SettingsSection::general;
    pointerIsActive = true;
    syncPresentationStyle();
}

void IslandPresentation::openFiles() {
    pointerIsActive = true;
    isFilesOpen = true;
    syncPresentationStyle();
}

void IslandPresentation::openSettings(std::optional<SettingsSection> section) {
    endFeaturePractice();
    pointerIsActive = true;
    if (isFilesOpen.get()) isFilesOpen = false;
    if (isPasswordsOpen.get()) isPasswordsOpen = false;
    if (isNotificationCenterOpen.get()) isNotificationCenterOpen = false;
    if (activeCrownSlot.get()) activeCrownSlot = std::nullopt;
    if (activeQuickActionTile.get()) activeQuickActionTile = std::nullopt;
    if (activeWindowShelfTile.get()) activeWindowShelfTile = std::nullopt;
    settingsSection = section.value_or(SettingsSection::general);
    syncPresentationStyle();
}

void IslandPresentation::updateHeaderCommunicationPolicy(const std::optional<CommunicationActivity>&, bool) {}

void IslandPresentation::updatePointerHover(bool inside) {
    if (inside || !pointerIsActive) return;
    pointerIsActive = false;
    syncPresentationStyle();
}

}
