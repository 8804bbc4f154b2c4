/*
 * Reacts to panes opening and closing so that a pane does not share the island with an editing
 * mode. Opening one runs endEditingForPane, closing one drops state kept for it, and a real change
 * ends in syncPresentationStyle.
 */
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

void IslandPresentation::endEditingForPane() {
    closeWeatherPopover();
    endWidgetEditing();
    if (isArrangingSections.get()) {
        // Cleared before the sync and the policy update, so both run with arranging already over.
        isArrangingSections = false;
        endWidgetEditing();
        syncPresentationStyle();
        updatePolicy();
    }
}

void IslandPresentation::activeQuickActionTileDidChange() {
    if (activeQuickActionTile.get()) {
        endEditingForPane();
    } else {
        if (isEditingQuickActions.get()) isEditingQuickActions = false;
        updatePolicy();
        pendingDetachedDockPaneEntry = false;
    }
    syncPresentationStyle();
}

void IslandPresentation::activeWindowShelfTileDidChange(const std::optional<Tile>& old) {
    const bool isOpen = activeWindowShelfTile->has_value();
    // Only opening or closing drops the fitted width. Switching from one tile to another keeps it,
    // since both values are present.
    if (old.has_value() != isOpen && windowShelfFittedPaneWidth.get()) windowShelfFittedPaneWidth = std::nullopt;
    if (isOpen) endEditingForPane();
    else pendingDetachedDockPaneEntry = false;
    syncPresentationStyle();
}

void IslandPresentation::activeCrownSlotDidChange(const std::optional<EarSlot>& old) {
    if (old != activeCrownSlot.get() && wifiPanelHeight.get()) wifiPanelHeight = std::nullopt;
    if (activeCrownSlot.get()) endEditingForPane();
    syncPresentationStyle();
}

void IslandPresentation::isNotificationCenterOpenDidChange() {
    if (isNotificationCenterOpen.get()) endEditingForPane();
    syncPresentationStyle();
}

void IslandPresentation::isFilesOpenDidChange(bool old) {
    // Runs ahead of the equality check, so assigning false over false still resets the content
    // fit, while resetForClose needs a real change from open to closed.
    if (!isFilesOpen.get()) filesSession->resetContentFit();
    if (old == isFilesOpen.get()) return;
    if (isFilesOpen.get()) endEditingForPane();
    else filesSession->resetForClose();
    syncPresentationStyle();
}

}
