/*
 * Samples the mouse on a repeating schedule and turns its position into hover, click-through and
 * dock state for the island panels. pointerTick rests when position, buttons and watched state are
 * unchanged and no deadline is pending; otherwise it hands over to runPointerTick. Change signals
 * from the presentations, the model and the platform services meet in pointerStateDidChange, which
 * asks for a working tick and resumes the schedule. Hit tests use island coordinates for the
 * island's own rectangles and screen coordinates for child windows. The controller must be owned
 * by a shared_ptr before monitoring starts, as the callbacks reach it through weak_from_this.
 */
#include <algorithm>
#include <cmath>

#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {

namespace {

using platform::services;

// At 0.05 s a schedule that is not resting samples the pointer 20 times a second.
constexpr double tickInterval = 0.05;
constexpr double tickTolerance = 0.015;

}

void IslandController::startPointerMonitor() {
    // Stopping the schedule and dropping the old menu connections first makes a second call
    // replace the monitor instead of doubling it.
    m_pointer.schedule.stop();
    m_docks.dockMenuCancellables.clear();
    std::weak_ptr<IslandController> weak = weak_from_this();
    if (auto* menus = services().menus.get()) {
        m_docks.dockMenuCancellables += menus->didBeginTracking.connect([weak](const std::shared_ptr<platform::Menu>& menu) {
            if (!menu) return;
            // The weak pointer is locked anew for each handler, so if the first one leads to the
            // controller's release, the second is skipped.
            if (auto self = weak.lock()) self->headerMenuDidBeginTracking(menu);
            if (auto self = weak.lock()) self->dockMenuDidBeginTracking(menu);
        });
        m_docks.dockMenuCancellables += menus->didEndTracking.connect([weak](const std::shared_ptr<platform::Menu>& menu) {
            if (!menu) return;
            if (auto self = weak.lock()) self->headerMenuDidEndTracking(menu);
            if (auto self = weak.lock()) self->dockMenuDidEndTracking(menu);
        });
    }
    // Set before the schedule starts, so the first tick does a full pass whatever lastSample
    // holds.
    m_pointer.needsTick = true;
    m_pointer.schedule.start(tickInterval, tickTolerance, [weak] {
        if (auto self = weak.lock()) self->pointerTick();
    });
    // Has to follow the start: observeForPointerTick connects nothing while the schedule is not
    // started.
    observeForPointerTick();
}

// Does no pointer work itself. It only sets a flag and wakes the schedule, so many changes between
// two ticks cost one pass.
void IslandController::pointerStateDidChange() {
    m_pointer.needsTick = true;
    m_pointer.schedule.resume();
}

// Rebuilds the connections from the current panels, which is why rebuildScreenPanels calls it
// after panels come or go. The callbacks capture this directly, so the connections must not
// outlive the controller.
void IslandController::observeForPointerTick() {
    auto& observers = m_pointer.changeObservers;
    // Cleared before the early return, so a call with the schedule stopped also leaves no
    // observers behind.
    observers.clear();
    if (!m_pointer.schedule.isStarted()) return;
    const auto changed = [this] { pointerStateDidChange(); };
    const auto watch = [&](const ObservableObject& object) { observers.push_back(object.objectWillChange.connect(changed)); };
    for (const auto& sp : m_screenPanels) {
        IslandPresentation& p = *sp.presentation;
        watch(p);
        watch(*p.filesSession);
        watch(p.faceUnlockSetup);
        for (const SettingsNavigationDockState* dock : { &p.settingsNavigationDock, &p.pageNavigationDock, &p.actionNavigationDock })
            watch(*dock);
        for (const DetachedDockActivityState* activity :
             { &p.pageDockActivity, &p.actionDockActivity, &p.recentAppsDockActivity, &p.windowShelfDockActivity })
            watch(*activity);
    }
    watch(*m_model);
    if (m_model->bluetooth) watch(*m_model->bluetooth);
    watch(m_displaySettings);
    watch(SystemPromptYield::shared());
    if (services().events) observers.push_back(services().events->pointerDidChange.connect(changed));
    if (services().panels) observers.push_back(services().panels->keyOrChildWindowsDidChange.connect(changed));
    if (services().screens) observers.push_back(services().screens->didChangeScreenParameters.connect(changed));
    // A change made before these connections existed went unnoticed; one forced tick picks it up.
    pointerStateDidChange();
}

// Tells whether the passing of time alone can change the outcome, in which case ticks must go on
// although pointer and state stand still. A pointer resting on a compact island has
// pointerHoverBeganAt set and pointerIsActive false, so this returns true and the dwell gets the
// ticks it needs to run out.
bool IslandController::hasPendingPointerDeadline() const {
    for (const auto& sp : m_screenPanels) {
        const IslandPresentation& p = *sp.presentation;
        // The hover dwell before a compact island opens.
        if (p.pointerHoverBeganAt && !p.pointerIsActive) return true;
        if (p.primaryDockEdgeReveal.edge && !p.primaryDockEdgeReveal.revealed) return true;
        if (p.primaryDockHoverDismissal.idleDeadline || p.recentAppsDockMenuHoverDismissal.idleDeadline) return true;
    }
    return false;
}

void IslandController::pointerTick() {
    const Point screenPoint = services().events->mouseLocation();
    const unsigned buttons = services().events->pressedMouseButtons();
    const IslandControllerPointer::Sample sample { screenPoint, buttons };
    // All the conditions must hold before a tick may rest. A button pressed without moving the
    // pointer changes the sample, so that tick works.
    if (!m_pointer.alwaysWorks && !m_pointer.needsTick && !m_pointer.deadlinePending && m_pointer.lastSample == sample) {
        // Nothing it reads has changed: rest until something does.
        ++m_pointer.restingTicks;
        m_pointer.schedule.restAfterTick();
        return;
    }
    ++m_pointer.workingTicks;
    m_pointer.lastSample = sample;
    // Cleared before the pass, not after it: a change that the pass itself causes sets the flag
    // again and earns another tick.
    m_pointer.needsTick = false;
    runPointerTick(screenPoint, buttons);
    // Read after the pass, because the pass can begin or end a dwell.
    m_pointer.deadlinePending = hasPendingPointerDeadline();
}

// The order of the steps matters. The panel loop gathers edge zones, dock keep flags and the
// pointerInside map for all displays, and only then can the docks' dismissal and the shared hover
// be decided.
void IslandController::runPointerTick(Point screenPoint, unsigned buttons) {
    // 1. Hidden islands take no input and hover over nothing.
    if (m_isIslandHidden) {
        for (const auto& sp : m_screenPanels) {
            // A panel that already ignores the mouse is passed over, so repeated ticks on hidden
            // islands leave the panels alone.
            if (sp.panel->window().ignoresMouseEvents()) continue;
            sp.panel->window().setIgnoresMouseEvents(true);
            sp.presentation->updatePointerHover(false);
        }
        recentRowHold();
        return;
    }
    const bool buttonDown = buttons != 0;

    // 3. Arriving at a notch (pushed against the top edge counts) releases a yield to a system prompt.
    bool atNotch = false;
    for (const auto& sp : m_screenPanels) {
        const NotchGeometry& g = sp.presentation->geometry.get();
        // The zone is 8 points wider than the notch on either side and reaches 1 point past the
        // top of the screen. A notch from x 700 to 900 gives 692 to 908, and a pointer pressed
        // against maxY still counts.
        const Rect zone { g.notchRect.minX() - 8, g.notchRect.minY(), g.notchRect.width() + 16,
                          g.screenFrame.maxY() - g.notchRect.minY() + 1 };
        if (zone.contains(screenPoint)) {
            atNotch = true;
            break;
        }
    }
    auto& yield = SystemPromptYield::shared();
    // Only the arrival releases the yield. A pointer already at the notch when a request comes in
    // must leave and return; without wasPointerAtNotch, each working tick there would clear the
    // new request.
    if (atNotch && !m_pointer.wasPointerAtNotch && yield.isYielding.get() && !yield.requests.empty()) {
        yield.requests.clear();
        yield.refresh();
    }
    m_pointer.wasPointerAtNotch = atNotch;

    // 4. The settings dock is sized with the displays section only where a plain settings pane shows.
    int settingsScreenCount = 1;
    // One island with a plain settings pane is enough: the loop stops there and all dock passes of
    // this tick get the real screen count. Otherwise they get 1.
    for (const auto& sp : m_screenPanels) {
        const IslandPresentation& p = *sp.presentation;
        const bool plainSettings = p.settingsSection.get()
            && (!p.setupStep.get() || p.navigationLesson.get() || p.featurePractice.get())
            && !p.learningLibraryPresented.get() && !p.learningIntroTopic.get() && p.isExpanded()
            && !p.isShowingCommunication() && p.faceUnlockSetup.step.get() == FaceUnlockSetupFlowModel::Step::closed
            && !p.isShowingSetupStep();
        if (!plainSettings) continue;
        settingsScreenCount = screenCount();
        break;
    }

    // 5. Each panel: docks, held open, hover and click-through.
    std::map<std::uint32_t, bool> pointerInside;
    // Shared by all panels of this tick: each dockPass receives both collections, and
    // dockRevealPass reads them once after the loop.
    EdgeZones edgeZones;
    KeepDocks keepDocks;
    for (const auto& sp : m_screenPanels) {
        IslandPresentation& p = *sp.presentation;
        p.closePrimaryDockIfNotAllowed();
        p.closeRecentAppsDockMenuIfUnavailable();
        // ip goes with the island's own rectangles, screenPoint with window frames and the inner
        // area. The two are not interchangeable.
        const Point ip = islandPoint(screenPoint, p);
        if (p.pendingDetachedDockPaneEntry && islandRect(p).contains(ip) && p.pendingDetachedDockPaneEntry) {
            p.activatePointer();
            p.pendingDetachedDockPaneEntry = false;
            p.syncPresentationStyle();
        }
        const DockPassResult docks = dockPass(sp, ip, screenPoint, buttonDown, settingsScreenCount, edgeZones, keepDocks);
        const bool heldOpen = isHeldOpen(sp);
        // The size measured by the dock pass stands only for the menu tile it was measured for.
        const bool sameTile = p.recentAppsDockActionTile.get() == docks.recentAppsDockTile;
        // Built after the dock pass, so the rectangles reflect any dock it opened or closed.
        const auto rects = interactiveRects(p, sameTile ? std::optional<Size>(docks.recentAppsDockSize) : std::nullopt);
        const bool overPlaces = isPointerOverIslandPlaces(p, rects, ip);
        // Child windows count towards hover only and have no part in accepts below.
        bool over = overPlaces || isPointerOverChildWindow(sp.panel->window(), screenPoint);
        // A pointer that has not moved has not left: a panel, pane or dock that shrank under it waits for
        // its next motion.
        auto& still = m_pointer.stillOverIslandAt;
        // Say the pointer stops at (500, 900) over a pane that then shrinks away. The stored point
        // still equals screenPoint, so over stays true until the pointer moves or the island
        // closes. Only the island's own places store a point; a child window does not.
        if (!p.isExpanded()) still.erase(sp.displayID);
        else if (overPlaces) still[sp.displayID] = screenPoint;
        else if (const auto it = still.find(sp.displayID); it != still.end() && it->second == screenPoint) over = true;
        else still.erase(sp.displayID);
        // A held island counts as hovered, but heldOpen is not part of over, so holding alone does
        // not keep the primary dock open.
        pointerInside[sp.displayID] = over || heldOpen;
        // The open primary dock stays while the pointer is over it or the island.
        if (over)
            for (auto& [presentation, keep] : keepDocks)
                if (presentation == sp.presentation) keep = true;

        platform::Panel& window = sp.panel->window();
        // A pressed button counts as inside, so a drag that leaves the inner area of a held island
        // does not turn the panel click-through halfway.
        const bool withinPanel = innerArea(sp).contains(screenPoint) || services().events->pressedMouseButtons() != 0;
        // Tests the bare rectangles, without the margins used for hover. Just outside an edge the
        // island can therefore stay open while clicks pass through to what lies below.
        bool accepts = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(ip); });
        if (!accepts && heldOpen && !p.showsSettingsNavigationDock() && !p.isPageDockVisible() && !p.isActionDockVisible())
            accepts = withinPanel && !p.isFilesOpen.get();
        // The input shape follows the same places, so a click lands where the island takes it between ticks.
        window.setInputRegions(inputRegions(sp));
        // The two values are opposites, so finding them equal means the window is out of date; the
        // setter runs only then.
        if (window.ignoresMouseEvents() == accepts) window.setIgnoresMouseEvents(!accepts);
    }

    // 6. Edge dwell and the primary docks' idle dismissal.
    dockRevealPass(edgeZones, keepDocks, buttonDown, Clock::uptime());

    // 7. Hover, per display or for all together.
    const bool expandsOnHover = m_model->compactIslandExpandsOnHover.get();
    // Mirrored islands share one hover: a pointer inside any of them, or a held one, counts for
    // all. With opening on hover switched off, hover still passes once an island is expanded, so
    // an open island is not told that the pointer left while it is inside.
    if (m_displaySettings.expansionMode.get() == DisplaySettings::ExpansionMode::mirror) {
        const bool anyExpanded = anyIslandExpanded();
        const bool anyInside = std::any_of(pointerInside.begin(), pointerInside.end(), [](const auto& e) { return e.second; });
        const bool hover = (expandsOnHover || anyExpanded) && anyInside;
        for (const auto& sp : m_screenPanels) sp.presentation->updatePointerHover(hover);
    } else {
        for (const auto& sp : m_screenPanels) {
            const auto it = pointerInside.find(sp.displayID);
            const bool inside = it != pointerInside.end() && it->second;
            sp.presentation->updatePointerHover((expandsOnHover || sp.presentation->isExpanded()) && inside);
        }
    }

    // The first hover dwell loads what the first opening would load while it draws (fonts, symbols): the dwell
    // waits anyway, and an island never opened loads nothing.
    if (!m_pointer.openingPrepared && std::any_of(m_screenPanels.begin(), m_screenPanels.end(), [](const ScreenPanel& sp) {
            return sp.presentation->pointerHoverBeganAt && !sp.presentation->pointerIsActive;
        })) {
        m_pointer.openingPrepared = true;
        prepareIslandOpening();
    }

    // 8.
    recentRowHold();
}

// Holds the recent apps row while an island is expanded and catches up when the last one closes.
// It runs at the end of each working tick, also with the islands hidden, so the hold cannot
// outlast them.
void IslandController::recentRowHold() {
    // The recent apps never reorder under an open island.
    const bool anyExpanded = anyIslandExpanded();
    IslandViewModel& model = *m_model;
    if (anyExpanded) {
        model.recentRowHeld = true;
        return;
    }
    // Only the tick that ends the hold looks at recentRowNeedsRefresh. However often the flag was
    // set during the hold, one refreshRecentApps follows.
    const bool wasHeld = std::exchange(model.recentRowHeld, false);
    if (wasHeld && model.recentRowNeedsRefresh) {
        model.recentRowNeedsRefresh = false;
        model.refreshRecentApps();
    }
}

// Gives the reasons for an island to count as hovered while the pointer is elsewhere.
// runPointerTick adds the result to pointerInside, and takesInnerArea uses it to widen the input
// shape, so a new reason here affects both closing and clicks.
bool IslandController::isHeldOpen(const ScreenPanel& sp) const {
    const IslandPresentation& p = *sp.presentation;
    // Being the key window is not enough: while the keyboard is untouched, the island may still
    // close.
    if (sp.panel->allowsKey() && sp.panel->window().isKeyWindow() && !sp.panel->keyboardUntouched()) return true;
    if (p.activeCrownSlot.get() == EarSlot::bluetooth && m_model->bluetooth && m_model->bluetooth->holdsPanelOpen()) return true;
    if (p.activeDetachedDockMenu.get()) return true;
    if (p.pageDockActivity.isHoldingPress || p.actionDockActivity.isHoldingPress || p.recentAppsDockActivity.isHoldingPress
        || p.windowShelfDockActivity.isHoldingPress)
        return true;
    // Open files alone do not hold the island. Either the session asks for it or a drag must be
    // targeting the files.
    return p.isPageEditorOpen.get() || p.isEditingHomeActions.get() || p.isResizingCombinedMenu.get()
        || p.isArrangingSections.get() || p.isEditingGlanceLayout.get()
        || (p.isFilesOpen.get() && (p.filesSession->keepsIslandOpen.get() || p.isFilesDragTargeted.get()));
}

// Joins both hover tests. runPointerTick calls them separately because it needs the result for the
// island's own places by itself.
bool IslandController::isPointerOverIsland(const ScreenPanel& sp, const std::vector<Rect>& rects, Point ip,
                                           Point screenPoint) const {
    return isPointerOverIslandPlaces(*sp.presentation, rects, ip) || isPointerOverChildWindow(sp.panel->window(), screenPoint);
}

// Adds a margin of 4 points at the sides and a band above and below. With a band of 7, a rectangle
// from y 100 to 140 catches the pointer from 93 to 147.
bool IslandController::isPointerOverIslandPlaces(const IslandPresentation& p, const std::vector<Rect>& rects, Point ip) {
    const bool recentAppsDock = p.isExpanded() && p.isRecentAppsDockAvailable();
    double band = p.isWindowShelfPaneVisible() || recentAppsDock ? 7.8 : 7.0;
    // An open action tile brings the band back to 7.0, even with the window shelf pane visible.
    if (recentAppsDock && p.recentAppsDockActionTile.get()) band = 7.0;
    for (const Rect& r : rects)
        if (Rect { r.minX() - 4, r.minY() - band, r.width() + 8, r.height() + 2 * band }.contains(ip)) return true;
    return false;
}

// Walks the tree of child windows with margins of 4 and 7 points. An invisible child is skipped
// together with everything below it.
bool IslandController::isPointerOverChildWindow(const platform::Panel& window, Point screenPoint) {
    for (const auto& child : window.childWindows()) {
        if (!child || !child->isVisible()) continue;
        const Rect f = child->frame();
        if (Rect { f.minX() - 4, f.minY() - 7, f.width() + 8, f.height() + 14 }.contains(screenPoint)) return true;
        // Searched even when the pointer misses the child itself, since a nested window can lie
        // outside its parent's frame.
        if (isPointerOverChildWindow(*child, screenPoint)) return true;
    }
    return false;
}

// Asks the workspace to open this application again and returns without ending the running
// process. With no current application or no path, nothing happens.
void IslandController::relaunchApplication() {
    auto& workspace = *services().workspace;
    const auto self = workspace.currentApplication();
    if (!self) return;
    // The bundle where there is one, else the executable itself.
    auto path = self->bundleURL();
    if (!path) path = self->executableURL();
    if (!path) return;
    platform::OpenConfiguration configuration;
    // This process is still running at that point, so a new instance has to be requested
    // explicitly.
    configuration.createsNewApplicationInstance = true;
    workspace.openApplication(*path, configuration, nullptr);
}

}
