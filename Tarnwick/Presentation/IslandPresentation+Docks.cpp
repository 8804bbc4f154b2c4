/*
 * Opens, switches and closes the two primary docks and the recent-apps menu, and closes them after
 * a short spell without the pointer. Which one shows is held in activePrimaryDock and
 * recentAppsDockActionTile, and a change to either is followed by a style sync. The two
 * hover-dismissal methods work as polled timers: the caller passes the time, the first idle call
 * sets a deadline and a later call past it closes. Opening or closing the menu clears its
 * deadline, so an idle spell is timed from the start.
 */
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

namespace {
// Idle waits, in the unit of the time passed as now. The shorter one applies to a primary dock
// retained after a selection; the recent-apps menu uses the longer one.
constexpr double dockIdleDismissal = 1.0;
constexpr double dockIdleDismissalAfterSelection = 0.5;
constexpr const char* xcodeBundleIdentifier = "com.apple.dt.Xcode";
}

void IslandPresentation::showPrimaryDock(PrimaryDock dock) {
    if (!isExpanded() || !canShowPrimaryDocks()) return;
    if (activePrimaryDock.get() == dock) return;
    const bool suspended = isSuspendedByAccessoryPreview();
    clearSettingsAccessoryPreview();
    windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
    activatePointer();
    if (suspended) syncPresentationStyle();
    auto& navigation = dock == PrimaryDock::actions ? actionNavigationDock : pageNavigationDock;
    navigation.exitTask.reset();
    navigation.setExpanded(true, false);
    activePrimaryDock = dock;
    syncPresentationStyle();
}

void IslandPresentation::closePrimaryDock() {
    if (!activePrimaryDock.get()) return;
    activePrimaryDock = std::nullopt;
    syncPresentationStyle();
}

void IslandPresentation::togglePrimaryDock(PrimaryDock dock) {
    if (activePrimaryDock.get() == dock) activateFromInteraction();
    else showPrimaryDock(dock);
}

void IslandPresentation::activePrimaryDockDidChange(const std::optional<PrimaryDock>& old) {
    const auto& now = activePrimaryDock.get();
    if (old == now) return;
    if (now)
        recordNavigationLessonEvent(
            { *now == PrimaryDock::pages ? LessonEvent::Kind::pagesRevealed : LessonEvent::Kind::actionsRevealed, false });
    // Counts closing as well as opening and switching, while the lesson event above is skipped on
    // closing.
    ++primaryDockRevision;
    primaryDockHoverDismissal.idleDeadline.reset();
    isPrimaryDockRetainedAfterSelection = false;
}

void IslandPresentation::closePrimaryDockIfNotAllowed() {
    if (activePrimaryDock.get() && (!isExpanded() || !canShowPrimaryDocks())) closePrimaryDock();
}

void IslandPresentation::closeRecentAppsDockMenuIfUnavailable() {
    if (!recentAppsDockActionTile.get() || isRecentAppsDockAvailable()) return;
    recentAppsDockActionTile = std::nullopt;
    recentAppsDockMenuHoverDismissal.idleDeadline.reset();
    syncPresentationStyle();
}

void IslandPresentation::closeRecentAppsDockMenu() {
    if (!recentAppsDockActionTile.get()) return;
    recentAppsDockActionTile = std::nullopt;
    recentAppsDockMenuHoverDismissal.idleDeadline.reset();
    syncPresentationStyle();
}

// A deadline set at 10.0 falls at 11.0, or at 10.5 after a selection; a call at exactly that time
// already closes. Any hold clears the deadline instead of pausing it, so the wait begins again in
// full.
void IslandPresentation::updatePrimaryDockHoverDismissal(bool pointerOver, bool held, double now) {
    auto& deadline = primaryDockHoverDismissal.idleDeadline;
    const bool shown = activePrimaryDock.get() && isExpanded() && canShowPrimaryDocks();
    const bool dismissible = shown && !isPageEditorOpen.get();
    if (held || activeDetachedDockMenu.get() || !dismissible || pointerOver || navigationLessonHoldsPrimaryDock()) {
        deadline.reset();
        return;
    }
    if (!deadline) {
        deadline = now + (isPrimaryDockRetainedAfterSelection ? dockIdleDismissalAfterSelection : dockIdleDismissal);
        return;
    }
    if (now < *deadline) return;
    deadline.reset();
    const PrimaryDock dock = *activePrimaryDock.get();
    // The gate can still list the dock as hovered here; such a dock is marked suppressed before it
    // closes.
    if (primaryDockHoverRevealGate.hoveredDocks.contains(dock)) primaryDockHoverRevealGate.suppressedDocks.insert(dock);
    closePrimaryDock();
}

void IslandPresentation::updateRecentAppsDockMenuHoverDismissal(bool pointerInside, bool held, double now) {
    auto& deadline = recentAppsDockMenuHoverDismissal.idleDeadline;
    if (!recentAppsDockActionTile.get() || pointerInside || held || activeDetachedDockMenu.get()) {
        deadline.reset();
        return;
    }
    if (!deadline) {
        deadline = now + dockIdleDismissal;
        return;
    }
    if (now < *deadline) return;
    deadline.reset();
    closeRecentAppsDockMenu();
}

bool IslandPresentation::navigationLessonHoldsPrimaryDock() const {
    const auto& lesson = navigationLesson.get();
    const auto& dock = activePrimaryDock.get();
    if (!lesson || lesson->position() >= IslandNavigationLesson::stepCount || !dock) return false;
    // Steps 0, 1, 3 and 4 hold the pages dock open, 5 to 8 the actions dock; step 2 and any later
    // step let it time out.
    switch (lesson->position()) {
    case 0: case 1: case 3: case 4: return *dock == PrimaryDock::pages;
    case 5: case 6: case 7: case 8: return *dock == PrimaryDock::actions;
    default: return false;
    }
}

// Returns false before touching any state when the island is collapsed, the dock is unavailable,
// or the tile does not open an app or carries launcherBundleIdentifier.
bool IslandPresentation::openRecentAppsDockMenu(const Tile& tile) {
    if (!isExpanded() || !isRecentAppsDockAvailable()) return false;
    if (tile.action.kind != TileAction::Kind::openApp || tile.action.payload == launcherBundleIdentifier) return false;
    activateFromInteraction();
    closePrimaryDock();
    recentAppsDockActionTile = tile;
    recentAppsDockMenuHoverDismissal.idleDeadline.reset();
    syncPresentationStyle();
    if (tile.action.opensApplication(xcodeBundleIdentifier)) refreshXcodeContext();
    return true;
}

void IslandPresentation::leaveRecentAppsDockMenu() {
    if (!recentAppsDockActionTile.get()) return;
    activateFromInteraction();
    if (isShowingPane()) {
        // Synced while the tile is still set, so the first pass sees the pending entry together
        // with the open menu; the second pass sees the menu gone.
        pendingDetachedDockPaneEntry = true;
        syncPresentationStyle();
    }
    recentAppsDockActionTile = std::nullopt;
    recentAppsDockMenuHoverDismissal.idleDeadline.reset();
    syncPresentationStyle();
}

void IslandPresentation::openQuickActionsFromDock(const Tile& tile) {
    closePanesBeforeQuickActions();
    activeQuickActionTile = tile;
    if (tile.action.opensApplication(xcodeBundleIdentifier)) refreshXcodeContext();
}

void IslandPresentation::setActiveDetachedDockMenu(std::optional<DetachedDock> dock) {
    activeDetachedDockMenu = dock;
    // Cleared when the menu closes too, so the primary dock then gets its full wait.
    primaryDockHoverDismissal.idleDeadline.reset();
    syncPresentationStyle();
}

}
