/*
 * Feeds the pointer's position and button state into the docks of each island and turns dwells,
 * hovers and presses into reveals and dismissals. dockPass handles one screen panel and adds that
 * island's edge zone and keep flag to the caller's lists; dockRevealPass works through such lists,
 * timing the dwell and updating the dismissal of the open primary dock. The two menu callbacks
 * mark a dock as having an open menu while that menu is tracked, then run the pointer tick again
 * so the new state takes effect at once.
 */
#include <algorithm>

#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"

namespace tarnwick {

namespace {

// The outermost strip of the island's body on each side where a dwell reveals a primary dock.
constexpr double edgeZoneWidth = 26;

}

// p is in island coordinates, as the dock rects are, while s is in screen coordinates and is
// converted inside primaryDockEdge. Swapping them would compile and test the wrong places.
IslandController::DockPassResult IslandController::dockPass(const ScreenPanel& sp, Point p, Point s, bool buttonDown,
                                                           int settingsScreenCount, EdgeZones& edgeZones,
                                                           KeepDocks& keepDocks) {
    IslandPresentation& P = *sp.presentation;
    const Rect R = islandRect(P);
    // Every zone is there whether or not its dock shows: a hidden dock is told so, and resets.
    const IslandDockRects zones = islandDockRects(P, R, VerticalDirection::up, std::nullopt, settingsScreenCount);

    // 1. Settings dock.
    P.settingsNavigationDock.updateHover(zones.settingsDock.contains(p), P.showsSettingsNavigationDock(), !m_reduceMotion);

    // 2, 3. The primary docks.
    const bool pageHover = zones.pageDock.contains(p);
    const bool pageVisible = P.isPageDockVisible();
    P.pageDockActivity.noteInteraction(pageHover, pageVisible, pageVisible, buttonDown);
    if (pageVisible) P.pageNavigationDock.pointerEntered();
    const bool actionHover = zones.actionDock.contains(p);
    const bool actionVisible = P.isActionDockVisible();
    P.actionDockActivity.noteInteraction(actionHover, actionVisible, actionVisible, buttonDown);
    if (actionVisible) P.actionNavigationDock.pointerEntered();

    // 4. Edge zone and whether the pointer keeps the open primary dock.
    const auto zone = primaryDockEdge(P, s);
    // Stays false while no primary dock is open. Only the open dock's own area or its own edge
    // strip keeps it: with actions open, a pointer over the page strip gives false.
    bool keep = false;
    if (const auto active = P.activePrimaryDock.get())
        keep = *active == PrimaryDock::actions ? actionHover || zone == PrimaryDock::actions
                                               : pageHover || zone == PrimaryDock::pages;
    const auto presentation = sp.presentation;
    auto edge = std::find_if(edgeZones.begin(), edgeZones.end(), [&](const auto& e) { return e.first == presentation; });
    // One entry per presentation, even if the pass meets it again: the first zone found wins (none
    // then pages gives pages, pages then actions stays pages), while the keep flags below are
    // joined with "or".
    if (edge == edgeZones.end()) edgeZones.emplace_back(presentation, zone);
    else if (!edge->second) edge->second = zone;
    auto kept = std::find_if(keepDocks.begin(), keepDocks.end(), [&](const auto& e) { return e.first == presentation; });
    if (kept == keepDocks.end()) keepDocks.emplace_back(presentation, keep);
    else kept->second = kept->second || keep;

    // 5. Recent-apps dock.
    const Size menuSize = zones.recentAppsDockSize;
    // Read before the dismissal update, so the caller gets the tile as it stood at the start of
    // this step. noteInteraction reads the property again and so sees what the update left.
    const auto tile0 = P.recentAppsDockActionTile.get();
    const bool menuHover = zones.recentAppsDock.contains(p);
    P.updateRecentAppsDockMenuHoverDismissal(menuHover, P.recentAppsDockActivity.isHoldingPress, Clock::uptime());
    P.recentAppsDockActivity.noteInteraction(menuHover, P.isRecentAppsDockShown(), P.recentAppsDockActionTile.get().has_value(),
                                             buttonDown);

    // 6. Window shelf.
    P.windowShelfDockActivity.noteInteraction(zones.windowShelf.contains(p), P.isWindowShelfPaneVisible(), false, buttonDown);
    return { menuSize, tile0 };
}

std::optional<PrimaryDock> IslandController::primaryDockEdge(const IslandPresentation& P, Point screenPoint) const {
    if (!P.isExpanded() || !P.canShowPrimaryDocks()) return std::nullopt;
    const Point q = islandPoint(screenPoint, P);
    const Rect R = islandRect(P);
    // Both vertical bounds count: the pointer on the island's bottom edge is in the strip.
    if (q.y < R.minY() || q.y > R.maxY()) return std::nullopt;
    // With an island from x 100 to 500, pages covers 100 up to but not including 126, and actions
    // covers from just above 474 to 500. On an island narrower than 52 the strips overlap and
    // pages wins, being tested first.
    if (R.minX() <= q.x && q.x < R.minX() + edgeZoneWidth) return PrimaryDock::pages;
    if (R.maxX() - edgeZoneWidth < q.x && q.x <= R.maxX()) return PrimaryDock::actions;
    return std::nullopt;
}

// The dwell restarts whenever the zone differs from the stored edge. A press clears that edge, so
// after the release the pointer needs a full new dwell even if it never moved.
void IslandController::dockRevealPass(const EdgeZones& edgeZones, const KeepDocks& keepDocks, bool buttonDown, double now) {
    for (const auto& [P, zone] : edgeZones) {
        auto& T = P->primaryDockEdgeReveal;
        if (buttonDown || !zone) {
            // A press or leaving cancels the dwell; the time it began is left as it was.
            T.edge.reset();
            T.revealed = false;
        } else if (zone != T.edge) {
            T.edge = zone;
            T.enteredAt = now;
            T.revealed = false;
        } else if (!T.revealed && now - T.enteredAt >= T.dwell) {
            // Set once per stay, so the dock is shown a single time however long the pointer
            // rests. If the dwell were 0.5, entering at 10.0 would reveal on the first pass at
            // 10.5 or later.
            T.revealed = true;
            P->showPrimaryDock(*zone);
        }
    }
    for (const auto& [P, keep] : keepDocks) {
        bool pressed = false;
        if (const auto active = P->activePrimaryDock.get())
            pressed = (*active == PrimaryDock::actions ? P->actionDockActivity : P->pageDockActivity).isHoldingPress;
        // A press counts for the open dock through its own activity or, while a button is down,
        // through a press recorded on this presentation. The revision must still match: a press
        // recorded before the dock's revision changed does not count.
        if (buttonDown && !pressed)
            pressed = std::any_of(m_docks.primaryDockPresses.begin(), m_docks.primaryDockPresses.end(), [&](const auto& e) {
                return e.second.presentation.lock() == P && e.second.revision == P->primaryDockRevision;
            });
        P->updatePrimaryDockHoverDismissal(keep, pressed, now);
    }
}

void IslandController::dockMenuDidBeginTracking(const std::shared_ptr<platform::Menu>& menu) {
    // The first menu holds the slot until it ends; another one that begins meanwhile is ignored.
    if (m_docks.trackedDockMenu) return;
    const Point s = platform::Services::current().events->mouseLocation();
    for (const auto& sp : m_screenPanels) {
        IslandPresentation& P = *sp.presentation;
        const Point p = islandPoint(s, P);
        const IslandDockRects zones = islandDockRects(P, islandRect(P), VerticalDirection::up, std::nullopt, screenCount());
        std::optional<DetachedDock> dock;
        if (P.isPageDockVisible() && zones.pageDock.contains(p)) dock = DetachedDock::pages;
        else if (P.isActionDockVisible() && zones.actionDock.contains(p)) dock = DetachedDock::actions;
        else if (P.isExpanded() && P.isRecentAppsDockAvailable() && zones.recentAppsDockBase.contains(p))
            dock = DetachedDock::recentApps;
        if (!dock) continue;
        // The menu, its presentation and the dock are all stored before the pointer tick, which
        // would otherwise judge the pointer without knowing of the open menu.
        m_docks.trackedDockMenu = menu;
        m_docks.dockMenuPresentation = sp.presentation;
        P.activeDetachedDockMenu = dock;
        P.primaryDockHoverDismissal.idleDeadline.reset();
        P.syncPresentationStyle();
        pointerStateDidChange();
        pointerTick();
        return;
    }
}

void IslandController::dockMenuDidEndTracking(const std::shared_ptr<platform::Menu>& menu) {
    // Only the menu that was recorded may end the state, so the end of an ignored one changes
    // nothing.
    if (!m_docks.trackedDockMenu || menu != m_docks.trackedDockMenu) return;
    m_docks.trackedDockMenu.reset();
    // The presentation is held weakly and may be gone by now; the controller's own menu state is
    // cleared either way.
    if (const auto P = m_docks.dockMenuPresentation.lock()) {
        P->activeDetachedDockMenu = std::nullopt;
        P->primaryDockHoverDismissal.idleDeadline.reset();
        P->syncPresentationStyle();
    }
    m_docks.dockMenuPresentation.reset();
    pointerStateDidChange();
    pointerTick();
}

}
