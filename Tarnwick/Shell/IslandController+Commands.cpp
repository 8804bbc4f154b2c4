/*
 * Carries out commands that reach the island from menus, keys and other services, by choosing one
 * island and opening or closing something on it. A command takes the island it was given or asks
 * targetPresentation, and several then run prepareCommandTarget so that a leftover preview or gate
 * does not hold the island back. The opening itself is done by the presentation.
 * performShortcutAction sits on top: it turns an identifier into one of these commands and
 * afterwards may hold the island open. With no island present, the opening commands do nothing.
 */
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/Model/IslandShortcutAction.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {

// An island already open wins, so a command continues where the user is; then comes the main
// display's, then the first in the list. If displays 1 and 2 have islands, 1 is main and 2 is
// expanded, the result is 2. With several expanded, list order decides. The result is null when
// there are no panels, and callers have to check for it.
std::shared_ptr<IslandPresentation> IslandController::targetPresentation() const {
    for (const auto& sp : m_screenPanels)
        if (sp.presentation->isExpanded()) return sp.presentation;
    const auto main = platform::Services::current().screens->mainDisplayID();
    for (const auto& sp : m_screenPanels)
        if (sp.displayID == main) return sp.presentation;
    return m_screenPanels.empty() ? nullptr : m_screenPanels.front().presentation;
}

void IslandController::prepareCommandTarget(IslandPresentation& p) {
    // Read before the preview is cleared, because clearing it ends the suspension and the answer
    // would be lost.
    const bool suspended = p.isSuspendedByAccessoryPreview();
    p.clearSettingsAccessoryPreview();
    // Opened before the pointer is activated, so that a gate left over from a window selection
    // does not block the expansion.
    p.windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
    p.activatePointer();
    if (suspended) p.syncPresentationStyle();
}

void IslandController::performOnTargetIsland(const std::function<void(IslandPresentation&)>& operation) {
    // The local shared pointer keeps the presentation alive during the operation, even if that
    // rebuilds the panel list.
    const auto target = targetPresentation();
    if (!target) return;
    prepareCommandTarget(*target);
    operation(*target);
}

void IslandController::openSettings(std::optional<SettingsSection> section) {
    // Skips prepareCommandTarget, so an accessory preview belonging to the settings is not cleared
    // here.
    if (const auto target = targetPresentation()) target->openSettings(section);
}

void IslandController::openNotifications() {
    performOnTargetIsland([](IslandPresentation& p) { p.openNotificationCenter(); });
}

void IslandController::openPasswords() {
    performOnTargetIsland([](IslandPresentation& p) { p.openPasswords(); });
}

void IslandController::openFiles() {
    const auto target = targetPresentation();
    if (!target) return;
    target->openFiles();
    // Opened from a menu or a key: the pointer is not over the island.
    target->updatePointerHover(false);
}

void IslandController::openWindows() {
    const auto target = targetPresentation();
    if (!target) return;
    prepareCommandTarget(*target);
    // Without a current app no shelf opens, though the island has already been activated by the
    // preparation.
    if (const auto tile = RecentAppsService::shared().currentAppTile()) target->openWindowShelf(*tile);
    target->updatePointerHover(false);
}

void IslandController::toggleIsland() {
    const auto target = targetPresentation();
    if (!target) return;
    if (target->isExpanded()) {
        // Closing takes the same path as a click outside the island.
        target->dismissFromOutsideClick();
        return;
    }
    // The preparation is what opens the island here, through activatePointer; the hover is then
    // withdrawn because the pointer need not be there.
    prepareCommandTarget(*target);
    target->updatePointerHover(false);
}

void IslandController::openCrownSlot(EarSlot slot, std::shared_ptr<IslandPresentation> in) {
    const auto island = in ? in : targetPresentation();
    if (!island) return;
    prepareCommandTarget(*island);
    // The files pane is closed before the slot is set, so the slot's change handler does not run
    // with it still open.
    island->closeFiles();
    // The property's own change handler runs with the remembered slot.
    island->activeCrownSlot = slot;
}

void IslandController::openWeatherSettings(std::shared_ptr<IslandPresentation> in) {
    const auto island = in ? in : targetPresentation();
    if (!island) return;
    // Opening the popover re-evaluates the header preview through the property's own change handler.
    if (island->activeCrownSlot.get() == EarSlot::weather) {
        island->isWeatherSettingsPopoverOpen = true;
        return;
    }
    // The editor opens on the page now showing. The popover waits a turn and then checks that
    // editing really began; the weak pointer covers an island that goes away meanwhile.
    island->beginGlanceModuleEditing(GlanceModule::weather, island->expandedPage.get(), true);
    std::weak_ptr<IslandPresentation> weak = island;
    MainQueue::shared().async([weak] {
        const auto p = weak.lock();
        // No page shows widgets: the editor did not open, and neither does the popover.
        if (!p || !p->isEditingGlanceLayout.get()) return;
        p->isWeatherSettingsPopoverOpen = true;
    });
}

void IslandController::windowSelectionDidFinish(IslandPresentation& p, const Uuid& tileID) {
    const auto& tile = p.activeWindowShelfTile.get();
    // Ignores a selection that finishes late: if the shelf has moved from tile A to tile B, a
    // result for A must not collapse it. The user's setting can also turn the collapse off.
    if (!tile || tile->id != tileID || !m_model->compactAfterWindowSelection.get()) return;
    // Mirrored islands show the same content, so they collapse together; otherwise just the one
    // used does.
    if (m_displaySettings.expansionMode.get() == DisplaySettings::ExpansionMode::mirror) {
        for (const auto& island : presentations()) island->collapseAfterWindowSelection();
    } else {
        p.collapseAfterWindowSelection();
    }
}

void IslandController::performShortcutAction(const std::string& id) {
    using Case = IslandShortcutAction::Kind::Case;
    const auto action = IslandShortcutAction::Kind::fromID(id);
    if (!action) return;
    // The island and its state are taken before the action runs, since the action may change both.
    const auto first = targetPresentation();
    const bool wasExpanded = first && first->isExpanded();
    bool holds = true;
    switch (action->value) {
    case Case::toggleIsland:
        toggleIsland();
        // A toggle that found the island open has closed it, so it must not be held; one that
        // found it closed has opened it, and it is.
        holds = !wasExpanded;
        break;
    case Case::togglePin:
        togglePin();
        holds = false;
        break;
    case Case::openSettings: openSettings(std::nullopt); break;
    case Case::openNotifications: openNotifications(); break;
    case Case::openWindows: openWindows(); break;
    case Case::openFiles: openFiles(); break;
    case Case::openPasswords: openPasswords(); break;
    case Case::openPage:
        if (const auto target = targetPresentation()) {
            target->openPage(IslandPresentation::ExpandedPage(action->pageID));
            target->updatePointerHover(false);
        }
        break;
    }
    // Opened from the keyboard, the island stays open with the pointer elsewhere until the user interacts.
    if (!holds || !first || !first->isExpanded()) return;
    // Set before the style is synced, so that the sync already takes the hold into account.
    first->isHeldUntilInteraction = true;
    first->syncPresentationStyle();
}

}
