#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

namespace {

void deactivate(DetachedDockActivityState& activity) {
    activity.cancelIdleTimer();
    activity.isHoldingPress = false;
    activity.wasPressed = false;
    if (activity.isActive.get()) activity.isActive = false;
}

}

bool IslandPresentation::isSuspendedByAccessoryPreview() const {
    const auto& preview = settingsAccessoryPreview.get();
    return preview && preview->suspendsSettings;
}

void IslandPresentation::syncPresentationStyle() {
    if (isSyncingPresentationStyle) return;
    isSyncingPresentationStyle = true;

    if (!canShowPrimaryDocks() && activePrimaryDock.get()) activePrimaryDock = std::nullopt;
    if (!isRecentAppsDockAvailable() && recentAppsDockActionTile.get()) {
        recentAppsDockActionTile = std::nullopt;
        recentAppsDockMenuHoverDismissal.idleDeadline.reset();
    }
    const auto keepExpanded = [](SettingsNavigationDockState& dock) {
        dock.exitTask.reset();
        dock.setExpanded(true, false);
    };
    if (isPageEditorOpen.get() || isEditingPages.get()) keepExpanded(pageNavigationDock);
    if (isEditingActionDock.get()) keepExpanded(actionNavigationDock);
    if (!isShowingPageOrPane()) pendingDetachedDockPaneEntry = false;

    const bool cardOnStage = isPracticeCardOnStage.get();
    const bool heldOpen = [&] {
        if (const auto& lesson = navigationLesson.get()) {
            const int step = lesson->position();
            if (step <= 11 || step > 14) return true;
        }
        if (featurePractice.get() && !cardOnStage) return true;
        if (isResizingCombinedMenu.get() || activePrimaryDock.get() || recentAppsDockActionTile.get()
            || activeDetachedDockMenu.get())
            return true;
        if (pendingDetachedDockPaneEntry && isShowingPageOrPane()) return true;
        if (isEditingHomeActions.get() || editingHomeActionTileID.get() || crownEditorLane.get()
            || isArrangingSections.get() || isEditingGlanceLayout.get())
            return true;
        if (isEditingPages.get() || isEditingActionDock.get() || editingActionDockTileID.get()
            || isPageEditorOpen.get())
            return true;
        if (settingsKeepsIslandOpen() && !isSuspendedByAccessoryPreview() && !cardOnStage) return true;
        if (isFilesOpen.get()
            && (filesSession->keepsIslandOpen.get() || isFilesDragTargeted.get()
                || (showsPopups.get() && m_model.communicationActivity.get())))
            return true;
        return isPasswordsOpen.get() && vaultInUse().keepsActionsOpen.get();
    }();

    PresentationStyle target = PresentationStyle::compact;
    if (heldOpen) {
        windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
        target = PresentationStyle::expanded;
    } else if (windowSelectionExpansionGate == WindowSelectionExpansionGate::ready
               && (pointerIsActive || isPinned.get() || isHeldUntilInteraction)) {
        target = PresentationStyle::expanded;
    }
    if (isSuspendedByAccessoryPreview()) target = PresentationStyle::compact;

    const PresentationStyle current = presentationStyle.get();
    if (target != current) {
        const double now = Clock::uptime();
        if (target == PresentationStyle::expanded) {
            restorePageResumeContext(now);
            settingsReturnsFromPreview = false;
        } else if (isDismissingFromOutsideClick || !settingsSection.get()) {
            savePageResumeContext(now);
        } else if (isSuspendedByAccessoryPreview() || cardOnStage) {
            settingsReturnsFromPreview = true;
        } else {
            savePageResumeContext(now);
        }
    }
    if (target == PresentationStyle::compact && (current == PresentationStyle::expanded || isDismissingFromOutsideClick))
        collapseCleanUp();

    const bool viewsFolders = isFilesOpen.get() && !practiceFiles.get() && target == PresentationStyle::expanded
        && !isShowingCommunication();
    FilesTrayStore::shared()->setFolderViewer(viewsFolders, this);

    if (target != presentationStyle.get()) {
        presentationStyle = target;
        if (target == PresentationStyle::expanded) refreshGlanceServices(false);
    }
    isSyncingPresentationStyle = false;
}

void IslandPresentation::collapseCleanUp() {
    isHeldUntilInteraction = false;
    if (activePrimaryDock.get()) activePrimaryDock = std::nullopt;
    if (recentAppsDockActionTile.get()) {
        recentAppsDockActionTile = std::nullopt;
        recentAppsDockMenuHoverDismissal.idleDeadline.reset();
    }
    primaryDockToggleFrames.clear();
    pendingDetachedDockPaneEntry = false;
    for (auto* activity : { &pageDockActivity, &actionDockActivity, &recentAppsDockActivity, &windowShelfDockActivity })
        deactivate(*activity);
    if (activeCrownSlot.get()) activeCrownSlot = std::nullopt;
    if (const ExpandedPage home = m_model.defaultPageID(); expandedPage.get() != home) expandedPage = home;
    if (settingsSection.get()
        && (isDismissingFromOutsideClick || (!isSuspendedByAccessoryPreview() && !isPracticeCardOnStage.get())))
        closeSettings();
    if (activeQuickActionTile.get()) activeQuickActionTile = std::nullopt;
    if (activeWindowShelfTile.get()) activeWindowShelfTile = std::nullopt;
    if (isFilesOpen.get()) closeFiles();
    if (isPasswordsOpen.get()) closePasswords();
    if (isNotificationCenterOpen.get()) isNotificationCenterOpen = false;
    if (isRecentAppsExpanded.get()) isRecentAppsExpanded = false;
    if (glanceCarouselPage.get() != 0) glanceCarouselPage = 0;
}

void IslandPresentation::presentationStyleDidChange(PresentationStyle old) {
    if (old == presentationStyle.get()) return;
    recordNavigationLessonEvent(
        { isExpanded() ? LessonEvent::Kind::expanded : LessonEvent::Kind::collapsed, false });
    updatePolicy();
}

}
