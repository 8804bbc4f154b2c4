/*
 * Turns pointer movement, interactions and outside clicks into expanding or collapsing the island.
 * The decision is held in pointerIsActive, and syncPresentationStyle applies it. A hover start
 * time and a pending collapse item carry the delays between calls, and a gate suppresses hover
 * expansion after a window selection until the pointer has left and come back.
 */
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

void IslandPresentation::updatePointerHover(bool inside) {
    if (inside) {
        if (isHeldUntilInteraction && isExpanded()) isHeldUntilInteraction = false;
    } else {
        recordNavigationLessonEvent({ LessonEvent::Kind::pointerLeft, false });
        pointerHoverBeganAt.reset();
    }
    switch (windowSelectionExpansionGate) {
    case WindowSelectionExpansionGate::waitingForExit:
        if (!inside) windowSelectionExpansionGate = WindowSelectionExpansionGate::waitingForReentry;
        pointerHoverBeganAt.reset();
        return;
    // Coming back sets the gate to ready and falls out of the switch, so the same call already
    // counts as the start of a normal hover.
    case WindowSelectionExpansionGate::waitingForReentry:
        if (!inside) {
            pointerHoverBeganAt.reset();
            return;
        }
        windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
        break;
    case WindowSelectionExpansionGate::ready:
        if (!inside) {
            // A collapse already pending is not replaced, so repeated reports from outside do not
            // extend the delay.
            if (!pointerIsActive || collapseWorkItem) return;
            const double delay = m_model.compactIslandCollapseDelay.get();
            if (delay > 0) {
                collapseWorkItem = MainQueue::shared().after(delay, weakly([](IslandPresentation& p) {
                    p.collapseTimerFired();
                }));
            } else {
                pointerIsActive = false;
                syncPresentationStyle();
            }
            return;
        }
        break;
    }
    if (isExpanded() || pointerIsActive) {
        activatePointer();
    } else if (m_model.compactIslandExpandsOnHover.get()) {
        const double now = Clock::uptime();
        // No timer runs for expansion; the elapsed time is checked only when a call reports the
        // pointer inside. With a delay of 0.3, calls at 10.0 and 10.2 do nothing and one at 10.4
        // activates. A delay of 0 activates on the first call.
        if (!pointerHoverBeganAt) pointerHoverBeganAt = now;
        if (now - *pointerHoverBeganAt >= m_model.compactIslandExpandDelay.get()) activatePointer();
    } else {
        pointerHoverBeganAt.reset();
    }
}

void IslandPresentation::activatePointer() {
    pointerHoverBeganAt.reset();
    // Must come before the early return: during the collapse delay the pointer still counts as
    // active, and coming back has to withdraw the pending collapse.
    collapseWorkItem.reset();
    if (pointerIsActive) return;
    pointerIsActive = true;
    syncPresentationStyle();
}

void IslandPresentation::activateFromInteraction() {
    const bool suspended = isSuspendedByAccessoryPreview();
    clearSettingsAccessoryPreview();
    windowSelectionExpansionGate = WindowSelectionExpansionGate::ready;
    activatePointer();
    if (suspended) syncPresentationStyle();
}

void IslandPresentation::collapseTimerFired() {
    // This runs from the work item itself, so the item is detached before its handle is dropped.
    if (collapseWorkItem) collapseWorkItem->detach();
    collapseWorkItem.reset();
    pointerIsActive = false;
    syncPresentationStyle();
}

void IslandPresentation::collapseAfterWindowSelection() {
    pendingDetachedDockPaneEntry = false;
    pointerHoverBeganAt.reset();
    collapseWorkItem.reset();
    pointerIsActive = false;
    windowSelectionExpansionGate = WindowSelectionExpansionGate::waitingForExit;
    syncPresentationStyle();
}

void IslandPresentation::dismissFromOutsideClick() {
    if (!isExpanded() && !isSuspendedByAccessoryPreview()) return;
    isHeldUntilInteraction = false;
    if (activePrimaryDock.get()) activePrimaryDock = std::nullopt;
    if (recentAppsDockActionTile.get()) recentAppsDockActionTile = std::nullopt;
    recentAppsDockMenuHoverDismissal.idleDeadline.reset();
    pendingDetachedDockPaneEntry = false;
    // From here on, an active Files session or file drag, a password action or an unfinished setup
    // can stop the collapse, though the docks above have already been closed.
    if ((isFilesOpen.get() && filesSession->keepsIslandOpen.get()) || isFilesDragTargeted.get()) return;
    if (isPasswordsOpen.get() && vaultInUse().keepsActionsOpen.get()) return;
    if (settingsSection.get()
        && (faceUnlockSetup.step.get() != FaceUnlockSetupFlowModel::Step::closed || isShowingSetupStep()))
        return;
    // While this is set, settingsKeepsIslandOpen returns false, so open settings cannot hold the
    // island during the sync below.
    isDismissingFromOutsideClick = true;
    // Only a suspension by an accessory preview reaches this point without being expanded, and its
    // context is saved here.
    if (!isExpanded()) savePageResumeContext(Clock::uptime());
    pointerHoverBeganAt.reset();
    collapseWorkItem.reset();
    pointerIsActive = false;
    endPageEditing();
    endActionDockEditing();
    syncPresentationStyle();
    isDismissingFromOutsideClick = false;
}

}
