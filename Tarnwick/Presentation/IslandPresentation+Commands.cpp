/*
 * Switches the island between its panes by writing the presentation's state. An opener first
 * clears the panes that would compete with the new one and sets its own state afterwards. Closing
 * files closes passwords as well, so the order of calls matters wherever both are involved. The
 * small closing helpers are shared, and they differ in what they leave alone.
 */
#include <algorithm>

#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

// Leaves files, passwords, editors and settings as they are; callers close those themselves.
void IslandPresentation::closeCoveringPanes() {
    isNotificationCenterOpen = false;
    activeCrownSlot = std::nullopt;
    activeQuickActionTile = std::nullopt;
    activeWindowShelfTile = std::nullopt;
}

// Does not clear the quick action tile, since showQuickActions replaces it straight afterwards.
// Passwords close through closeFiles.
void IslandPresentation::closePanesBeforeQuickActions() {
    isNotificationCenterOpen = false;
    activeCrownSlot = std::nullopt;
    activeWindowShelfTile = std::nullopt;
    closeFiles();
    endHomeActionEditing();
    closeEditors();
    closeSettings();
}

void IslandPresentation::endHomeActionEditing() {
    isEditingHomeActions = false;
    editingHomeActionTileID = std::nullopt;
}

void IslandPresentation::openWindowShelf(const Tile& tile) {
    // A tile that does not open an app is turned away before anything is closed, so the current
    // pane stays.
    if (tile.action.kind != TileAction::Kind::openApp) return;
    activateFromInteraction();
    closeFiles();
    isNotificationCenterOpen = false;
    activeCrownSlot = std::nullopt;
    activeQuickActionTile = std::nullopt;
    endHomeActionEditing();
    closeEditors();
    closeSettings();
    // Stays on the expanded page if it belongs to the recents section, otherwise goes to the
    // default page.
    const auto page = m_model.pageID(IslandPageSection::recents, expandedPage->rawValue);
    const ExpandedPage target = page ? ExpandedPage(*page) : ExpandedPage(m_model.defaultPageID());
    if (expandedPage.get() != target) expandedPage = target;
    const auto& open = activeWindowShelfTile.get();
    // Tiles are compared by id only, so asking again for the open tile leaves the stored one in
    // place, even if its other fields differ.
    if (!open || open->id != tile.id) activeWindowShelfTile = tile;
}

void IslandPresentation::toggleCrownSlot(EarSlot slot) {
    if (slot == EarSlot::none || slot == EarSlot::notifications) return;
    closeFiles();
    isNotificationCenterOpen = false;
    endHomeActionEditing();
    closeEditors();
    closeSettings();
    expandedPage = menuPageOrDefault();
    // The open slot closes and another slot replaces it. This reads the old value, so
    // closeCoveringPanes must not be called above: it would clear the slot and a second press
    // would open it again.
    activeCrownSlot = activeCrownSlot.get() == slot ? std::nullopt : std::optional(slot);
}

void IslandPresentation::openNotificationCenter() {
    activeCrownSlot = std::nullopt;
    activeQuickActionTile = std::nullopt;
    activeWindowShelfTile = std::nullopt;
    closeFiles();
    endHomeActionEditing();
    closeEditors();
    closeSettings();
    if (const ExpandedPage menu = menuPageOrDefault(); expandedPage.get() != menu) expandedPage = menu;
    isNotificationCenterOpen = true;
    markNotificationsSeen();
}

void IslandPresentation::showQuickActions(const Tile& tile) {
    activateFromInteraction();
    closePanesBeforeQuickActions();
    activeQuickActionTile = tile;
}

void IslandPresentation::openFiles() {
    lastFilesPresentation = m_self;
    // Attaches the operations only if the session has none, so reopening does not observe them
    // twice.
    if (!filesSession->operations()) filesSession->observeOperations(filesOperations());
    activateFromInteraction();
    closeCoveringPanes();
    endHomeActionEditing();
    closeEditors();
    closeSettings();
    closePasswords();
    isFilesOpen = true;
    // A conflict left pending is brought up again when files open.
    if (filesSession->hasPendingConflict.get()) {
        filesSession->showsConflict = true;
        syncPresentationStyle();
    }
    recordNavigationLessonEvent({ LessonEvent::Kind::filesOpened, false });
}

void IslandPresentation::closeFiles() {
    if (isFilesOpen.get()) {
        isFilesOpen = false;
        syncPresentationStyle();
    }
    // Outside the condition on purpose: callers rely on it to close passwords even when files are
    // not open.
    closePasswords();
}

void IslandPresentation::openPasswords() {
    activateFromInteraction();
    closePageEditor();
    closeCoveringPanes();
    endHomeActionEditing();
    closeEditors();
    closeSettings();
    // Must come before passwords are opened, because closeFiles also closes them.
    closeFiles();
    setPasswordsOpen(true);
}

void IslandPresentation::closePasswords() {
    if (isPasswordsOpen.get()) setPasswordsOpen(false);
}

void IslandPresentation::setPasswordsOpen(bool open) { isPasswordsOpen = open; }

void IslandPresentation::togglePin() {
    pointerHoverBeganAt.reset();
    windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
    isPinned = !isPinned.get();
    // A collapse still waiting is dropped, so it cannot fire after the pin has changed; only then
    // is the pointer marked inactive.
    if (collapseWorkItem) {
        collapseWorkItem.reset();
        pointerIsActive = false;
    }
    syncPresentationStyle();
}

void IslandPresentation::openSettings(std::optional<SettingsSection> section) {
    const SettingsSection chosen = section.value_or(firstSettingsSection());
    clearSettingsAccessoryPreview();
    endFeaturePractice();
    activateFromInteraction();
    closeCoveringPanes();
    closeFiles();
    endHomeActionEditing();
    closeEditors();
    SettingsSectionDisclosure::shared().collapseAll();
    settingsSection = chosen;
    recordNavigationLessonEvent({ LessonEvent::Kind::settingsOpened, false });
}

void IslandPresentation::openSettingsOrCloseTopPane() {
    // The editing modes come first and return at once, so one press leaves the editor and the
    // panes stay as they were.
    if (isEditingActionDock.get()) {
        endActionDockEditing();
        return;
    }
    if (isPageEditorOpen.get() || isEditingPages.get()) {
        endPageEditing();
        return;
    }
    // Read before the activation, so whatever that call changes cannot alter the choice between
    // opening settings and closing panes.
    const bool plain = isOnPlainPage();
    activateFromInteraction();
    if (plain) {
        openSettings(std::nullopt);
        return;
    }
    if (isNotificationCenterOpen.get()) {
        isNotificationCenterOpen = false;
        markNotificationsSeen();
    }
    activeCrownSlot = std::nullopt;
    activeQuickActionTile = std::nullopt;
    activeWindowShelfTile = std::nullopt;
    closeFiles();
    endHomeActionEditing();
    closeEditors();
    closeSettings();
    expandedPage = homePageOrDefault();
    glanceCarouselPage = 0;
    recordNavigationLessonEvent({ LessonEvent::Kind::returnedToPage, false });
}

}
