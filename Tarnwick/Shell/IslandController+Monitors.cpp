/*
 * Listens to wheel and mouse events and turns them into page steps, carousel steps, dock
 * selections and dismissals on the island concerned. A wheel event is passed on, replaced or
 * consumed, and sideways motion feeds one of two swipe pagers, one for pages and one for the
 * widget carousel, which hands over to page stepping at its ends. A press on a primary dock is
 * recorded on mouse down and confirmed one queue turn after the matching mouse up. Mouse downs
 * also run the click-away handling, which closes docks and dismisses islands. Work put off to a
 * later turn checks again that its target still exists.
 */
#include <algorithm>
#include <cmath>

#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/IslandContent/SecondaryClick.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "UI/SecondaryClickEvents.hpp"

namespace tarnwick {

namespace {

using platform::Event;
using platform::EventType;

using platform::services;

// Nothing covers the page: no panel, pane or editor; arranging sections and editing the glance layout are
// counted only where asked.
bool isPlainPage(const IslandPresentation& p, bool countingArrangement) {
    if (!p.paneSnapshot().allowsPaging() || p.editingActionDockTileID.get()) return false;
    return !countingArrangement || (!p.isArrangingSections.get() && !p.isEditingGlanceLayout.get());
}

// The larger sideways motion of an event, with the fallback to the line deltas.
double horizontalDelta(const Event& e) { return e.scrollingDeltaX != 0 ? e.scrollingDeltaX : e.deltaX; }
double verticalDelta(const Event& e) { return e.scrollingDeltaY != 0 ? e.scrollingDeltaY : e.deltaY; }

// Tells whether the section is among those given; an empty list gives false.
bool shows(const std::vector<IslandPageSection>& sections, IslandPageSection section) {
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

}

// Null means the window belongs to no island, which the callers treat as "not ours". The result
// points into m_screenPanels, so it must not be kept across a change to that list.
const IslandController::ScreenPanel* IslandController::screenPanelOf(const std::shared_ptr<platform::Panel>& window) const {
    if (!window) return nullptr;
    for (const auto& sp : m_screenPanels)
        if (sp.panel->windowRef() == window) return &sp;
    return nullptr;
}

// A second call does nothing while the monitor is active. The handler holds the controller weakly,
// and once it is gone events pass through unchanged.
void IslandController::installPaneSwipeMonitor() {
    if (m_monitors.paneSwipeMonitor.isActive()) return;
    std::weak_ptr<IslandController> weak = weak_from_this();
    m_monitors.paneSwipeMonitor = services().events->addLocalMonitorForEvents(
        platform::maskOf(EventType::scrollWheel), [weak](const Event& event) -> std::optional<Event> {
            auto self = weak.lock();
            if (!self) return event;
            auto handled = self->handleScrollWheel(event);
            // Trackpad and sideways motion always reach the island's views.
            if (event.hasPreciseScrollingDeltas || event.phase != platform::eventPhase::none
                || event.momentumPhase != platform::eventPhase::none || event.scrollingDeltaX != 0 || event.deltaX != 0)
                return handled ? handled : std::optional<Event>(event);
            // Only plain vertical wheel events get this far, so this is where a nullopt from
            // handleScrollWheel really stops an event; for the motion tested above it is turned
            // back into the original. An event with scrollingDeltaY 3 and a nullopt never reaches
            // the views.
            if (event.scrollingDeltaY != 0) return handled;
            // An event without any motion passes even if it was reported as consumed.
            if (event.deltaY == 0 && !handled) return event;
            return handled;
        });
    installPageCycleMonitor();
}

void IslandController::installPageCycleMonitor() {
    if (m_monitors.pageCycleMonitor.isActive()) return;
    std::weak_ptr<IslandController> weak = weak_from_this();
    // The click is handed on in every case, so the views still get their own secondary click. That
    // is why handlePageCycleClick waits a turn before it steps the page.
    m_monitors.pageCycleMonitor = services().events->addLocalMonitorForEvents(
        platform::maskOf(EventType::rightMouseDown), [weak](const Event& event) -> std::optional<Event> {
            if (auto self = weak.lock()) self->handlePageCycleClick(event);
            return event;
        });
}

// A hidden dock still has a rect, so visibility is tested along with the position.
bool IslandController::primaryDockContains(const IslandPresentation& p, Point screenPoint) const {
    const Point ip = islandPoint(screenPoint, p);
    const IslandDockRects d = islandDockRects(p, islandRect(p), VerticalDirection::up, std::nullopt, screenCount());
    return (p.isPageDockVisible() && d.pageDock.contains(ip)) || (p.isActionDockVisible() && d.actionDock.contains(ip));
}

bool IslandController::primaryDockToggleContains(const platform::Panel& window, const IslandPresentation& p,
                                                 Point screenPoint) const {
    if (!p.isExpanded() || !p.canShowPrimaryDocks() || !window.content()) return false;
    // The toggle frames are in the content's coordinates, not the island's, hence this conversion
    // instead of islandPoint. A window without content has no toggles to hit.
    const Point v = window.convertPointToContent(screenPoint);
    return std::any_of(p.primaryDockToggleFrames.begin(), p.primaryDockToggleFrames.end(),
                       [&](const auto& entry) { return entry.second.contains(v); });
}

// Returns the event to pass it on, another event to replace it, or nullopt to consume it. The
// tests run from the most specific area to the general page swipe, and the first that applies
// decides.
std::optional<Event> IslandController::handleScrollWheel(const Event& event) {
    const auto window = event.window.lock();
    const ScreenPanel* sp = screenPanelOf(window);
    if (!sp) return event;
    IslandPresentation& p = *sp->presentation;
    if (!isPlainPage(p, false)) return event;
    const Point s = window->convertPointToScreen(event.locationInWindow);
    const Point ip = islandPoint(s, p);
    // Window coordinates grow upwards, while the scroll and carousel frames are measured from the
    // top: in a window 400 high, a y of 390 becomes 10.
    const Point viewPoint { event.locationInWindow.x, window->frame().height() - event.locationInWindow.y };
    const IslandDockRects d = islandDockRects(p, islandRect(p), VerticalDirection::up, std::nullopt, screenCount());
    // The wheel does nothing over a visible primary dock, so it is consumed here and cannot page
    // the island behind it. Over the recent-apps dock below it passes on instead.
    if (p.isPageDockVisible() && d.pageDock.contains(ip)) return std::nullopt;
    if (p.isActionDockVisible() && d.actionDock.contains(ip)) return std::nullopt;
    if (p.isExpanded() && p.isRecentAppsDockAvailable() && d.recentAppsDockBase.contains(ip)) return event;
    const auto sections = m_model->visibleSections(p.expandedPage.get().rawValue, false);
    if (!p.isArrangingSections.get() && shows(sections, IslandPageSection::recents)) {
        const auto frame = p.currentRecentAppsScrollFrame();
        if (frame && frame->contains(viewPoint)) return event;
    }
    // A routed event goes straight back to the monitor, before either pager has seen it, so it
    // cannot also count towards a swipe.
    if (auto routed = HorizontalMouseWheelBridge::route(event)) return routed;

    SwipePager& pager = m_monitors.paneSwipePager;
    const SwipeSample sample = SwipePager::readScrollEvent(event);
    // A gesture starts at an explicit beginning or after a pause longer than idleReset, which
    // covers input that reports no beginning. The pause is measured against the previous sample,
    // so lastTimestamp may only be overwritten after this test.
    if (sample.began || sample.timestamp - pager.lastTimestamp > pager.idleReset) {
        pager.accumulator = 0;
        pager.isLatched = false;
    }
    pager.lastTimestamp = sample.timestamp;
    if (sample.ended) {
        pager.accumulator = 0;
        pager.isLatched = false;
        return std::nullopt;
    }
    // Momentum never reaches the accumulator. After a step it is consumed, so the tail of one
    // swipe cannot turn a second page; without a step it passes on.
    if (sample.isMomentum) return pager.isLatched ? std::nullopt : std::optional<Event>(event);
    // The carousel comes first only while the page pager is unlatched. Once a gesture has turned
    // the page, its remaining samples stay with the page pager, even over a carousel.
    if (shows(sections, IslandPageSection::widgets) && !pager.isLatched && p.glanceCarouselFrame
        && p.glanceCarouselFrame->contains(viewPoint))
        return handleCarouselSwipe(event, p);
    if (p.isEditingGlanceLayout.get()) return event;
    const double dx = horizontalDelta(event), dy = verticalDelta(event);
    // Sideways motion must be strictly larger: dx 5 with dy 4 goes on to the pager, dx 4 with dy
    // -4 passes as vertical.
    if (!(std::abs(dx) > std::abs(dy) && dx != 0)) return event;
    // Only these three values are handed over; an ending and momentum were already dealt with
    // above.
    SwipeSample fed;
    fed.began = sample.began;
    fed.isWheel = sample.isWheel;
    fed.deltaX = sample.deltaX;
    if (const auto step = pager.accumulate(fed)) p.stepPage(*step == SwipeStep::previous ? -1 : 1, false);
    // Consumed whether or not this sample completed a step, since it already counts in the
    // accumulator.
    return std::nullopt;
}

// Steps the carousel within its pages, or the island's page when the carousel is already at its
// end. A sample that completes no step is still consumed.
std::optional<Event> IslandController::handleCarouselSwipe(const Event& event, IslandPresentation& p) {
    if (p.isPageEditorOpen.get()) return event;
    const Event e = HorizontalMouseWheelBridge::horizontalized(event);
    // Equal motion counts as sideways here, unlike in the page swipe. What passes on is the
    // converted event, not the one that came in.
    if (std::abs(horizontalDelta(e)) < std::abs(verticalDelta(e))) return e;
    const auto step = m_monitors.carouselSwipePager.handle(SwipePager::readScrollEvent(e));
    if (!step) return std::nullopt;
    const std::int64_t page = p.expandedPage.get().rawValue;
    const auto pageAlong = [&](int direction) {
        // Off the carousel's end: the same gesture pages the island once, then the pane pager is latched.
        if (p.isEditingGlanceLayout.get() || !shows(m_model->visibleSections(page, false), IslandPageSection::widgets)) return;
        // The latch is set before the step so that handleScrollWheel skips the carousel for the
        // rest of the gesture. Without it, the same motion could go on to move a carousel on the
        // page just opened.
        m_monitors.paneSwipePager.accumulator = 0;
        m_monitors.paneSwipePager.isLatched = true;
        p.stepPage(direction, false);
    };
    if (*step == SwipeStep::previous) {
        if (p.glanceCarouselPage.get() > 0) p.stepGlanceCarousel(-1);
        else pageAlong(-1);
    } else {
        // The size is made signed before subtracting: three pages give 2, and an empty layout
        // gives -1, raised to 0, so a next step there turns the island's page.
        const int last = std::max(int(m_model->glanceLayoutForPage(page).pages.size()) - 1, 0);
        if (p.glanceCarouselPage.get() < last) p.stepGlanceCarousel(1);
        else pageAlong(1);
    }
    return std::nullopt;
}

// Steps to the next page on a right click that lands on the bare island. Toggles, docks, points
// outside the island, and open panes or editors each end the attempt first.
void IslandController::handlePageCycleClick(const Event& event) {
    const auto window = event.window.lock();
    const ScreenPanel* sp = screenPanelOf(window);
    if (!sp) return;
    IslandPresentation& p = *sp->presentation;
    const Point s = window->convertPointToScreen(event.locationInWindow);
    if (primaryDockToggleContains(*window, p, s)) return;
    const Point ip = islandPoint(s, p);
    const IslandDockRects d = islandDockRects(p, islandRect(p), VerticalDirection::up, std::nullopt, screenCount());
    if (primaryDockContains(p, s)) return;
    if (p.isExpanded() && p.isRecentAppsDockAvailable() && d.recentAppsDockBase.contains(ip)) return;
    if (!islandRect(p).contains(ip)) return;
    if (!isPlainPage(p, true)) return;
    if (SecondaryClickRegion::handleRightMouseDown(event)) return;
    // The number identifies the click after the event itself is gone; the queued block compares it
    // with the last clicks taken elsewhere.
    const std::int64_t number = event.eventNumber;
    // A secondary-click target or a view's own secondary click (a tile's or a cell's menu) that takes the
    // same click by the next turn keeps the page.
    MainQueue::shared().async([weak = std::weak_ptr<IslandPresentation>(sp->presentation), number] {
        auto presentation = weak.lock();
        if (!presentation || number == SecondaryClickTarget::lastConsumedEventNumber
            || number == ui::lastSecondaryClickEventNumber())
            return;
        presentation->stepPage(1, true);
    });
}

// The local monitor needs mouse ups as well, because recorded presses are resolved there; the
// global one only reacts to downs. Each is checked separately, so a missing one can be added while
// the other stays.
void IslandController::installClickAwayMonitors() {
    std::weak_ptr<IslandController> weak = weak_from_this();
    if (!m_monitors.clickAwayLocalMonitor.isActive())
        m_monitors.clickAwayLocalMonitor = services().events->addLocalMonitorForEvents(
            platform::eventMask::mouseDowns | platform::eventMask::mouseUps, [weak](const Event& event) -> std::optional<Event> {
                if (auto self = weak.lock()) self->handleLocalMouseEvent(event);
                return event;
            });
    if (!m_monitors.clickAwayGlobalMonitor.isActive())
        m_monitors.clickAwayGlobalMonitor =
            services().events->addGlobalMonitorForEvents(platform::eventMask::mouseDowns, [weak](const Event& event) {
                if (auto self = weak.lock()) self->handleGlobalMouseDown(event);
            });
}

// On a down, the dock press is recorded before handleClickAway runs, since that call may close the
// dock the record depends on. On an up, only presses recorded for the same button are resolved.
void IslandController::handleLocalMouseEvent(const Event& event) {
    if (platform::isMouseUp(event.type)) {
        const auto header = m_monitors.headerPresses.find(event.buttonNumber);
        if (header != m_monitors.headerPresses.end()) {
            // Locked before the erase, which invalidates the iterator. The entry goes away even if
            // the presentation no longer exists.
            const auto presentation = header->second.lock();
            m_monitors.headerPresses.erase(header);
            if (presentation) presentation->setHeaderPressActive(false);
        }
        resolvePrimaryDockPress(event);
        return;
    }
    if (!platform::isMouseDown(event.type)) return;
    beginHeaderPress(event);
    recordPrimaryDockPress(event);
    handleClickAway(event.window.lock(), services().events->mouseLocation());
}

void IslandController::recordPrimaryDockPress(const Event& event) {
    // A leftover record for this button, from a down whose up never arrived, must not be matched
    // with the coming release.
    m_docks.primaryDockPresses.erase(event.buttonNumber);
    const auto window = event.window.lock();
    const ScreenPanel* sp = screenPanelOf(window);
    if (!sp) return;
    const IslandPresentation& p = *sp->presentation;
    const Point s = window->convertPointToScreen(event.locationInWindow);
    if (!p.activePrimaryDock.get() || p.isPageEditorOpen.get() || p.activeDetachedDockMenu.get() || !primaryDockContains(p, s))
        return;
    // The revision and window number let the release prove that it belongs to the same dock in the
    // same window. The pinned state is kept to tell later whether the click unpinned the island.
    m_docks.primaryDockPresses[event.buttonNumber] = { sp->presentation, p.primaryDockRevision, window->windowNumber(),
                                                       p.isPinned.get() };
    pointerStateDidChange();
}

void IslandController::resolvePrimaryDockPress(const Event& event) {
    const auto it = m_docks.primaryDockPresses.find(event.buttonNumber);
    if (it == m_docks.primaryDockPresses.end()) return;
    // Copied, because the erase below destroys the entry the iterator points to.
    const PrimaryDockPress press = it->second;
    m_docks.primaryDockPresses.erase(it);
    // Reported before the checks that follow: the press is over even if the button was released in
    // another window or off the dock.
    pointerStateDidChange();
    const auto presentation = press.presentation.lock();
    const auto window = event.window.lock();
    if (!presentation || !window || window->windowNumber() != press.windowNumber) return;
    const ScreenPanel* sp = screenPanelOf(window);
    if (!sp) return;
    if (!primaryDockContains(*sp->presentation, window->convertPointToScreen(event.locationInWindow))) return;
    std::weak_ptr<IslandController> weak = weak_from_this();
    // The monitor runs before the views receive this release. Waiting a turn lets their own action
    // take effect first, so that the confirmation compares the pinned state and the revision with
    // the outcome.
    MainQueue::shared().async([weak, presentation = press.presentation, revision = press.revision, wasPinned = press.wasPinned] {
        if (auto self = weak.lock()) self->confirmPrimaryDockSelection(presentation, revision, wasPinned);
    });
}

// Settles the island after a click in a primary dock. If the dock was revised since the press, say
// from revision 7 to 8, or has closed, or an editor or dock menu is open, nothing is done.
void IslandController::confirmPrimaryDockSelection(const std::weak_ptr<IslandPresentation>& weak, std::uint64_t revision,
                                                   bool wasPinned) {
    const auto p = weak.lock();
    if (!p || p->primaryDockRevision != revision || !p->activePrimaryDock.get() || p->isPageEditorOpen.get()
        || p->activeDetachedDockMenu.get())
        return;
    p->activateFromInteraction();
    // Unpinning opens nothing to enter: a pointer that leaves afterwards starts the collapse delay.
    const bool unpinned = wasPinned && !p->isPinned.get();
    if (p->isShowingPane() && !unpinned) {
        p->pendingDetachedDockPaneEntry = true;
        p->syncPresentationStyle();
    }
    // Asked again rather than relying on the check at the top, because activating and syncing in
    // between may have changed the dock. An open one is retained and its idle deadline cleared, so
    // an earlier countdown cannot close it.
    if (p->activePrimaryDock.get()) {
        p->isPrimaryDockRetainedAfterSelection = true;
        p->primaryDockHoverDismissal.idleDeadline.reset();
        p->syncPresentationStyle();
    }
}

// The position is read now and carried along by value, as the pointer may have moved by the time
// the deferred work runs. A left click on a notch is used up there and does not count as a click
// away.
void IslandController::handleGlobalMouseDown(const Event& event) {
    const Point point = services().events->mouseLocation();
    const bool left = event.type == EventType::leftMouseDown;
    later([point, left](IslandController& c) {
        if (left && c.handleNotchClick(point)) return;
        c.handleClickAway(nullptr, point);
    });
}

bool IslandController::handleNotchClick(Point point) {
    for (const auto& sp : m_screenPanels) {
        IslandPresentation& p = *sp.presentation;
        // The notch rect is compared with the screen point directly, without islandPoint. Only
        // expanded islands answer, and the first match ends the search.
        if (!p.isExpanded() || !p.geometry->notchRect.contains(point)) continue;
        p.openSettingsOrCloseTopPane();
        return true;
    }
    return false;
}

// Works in three rounds over the open or suspended islands: leave recent-apps menus, close primary
// docks, then dismiss. A null window, as passed for global clicks, skips the test for attached
// windows, and the point alone decides.
void IslandController::handleClickAway(const std::shared_ptr<platform::Panel>& window, Point point) {
    std::vector<const ScreenPanel*> candidates;
    for (const auto& sp : m_screenPanels)
        if (sp.presentation->isExpanded() || sp.presentation->isSuspendedByAccessoryPreview()) candidates.push_back(&sp);
    if (candidates.empty()) return;
    // Menus and popovers attached to an island are part of it.
    if (window && !screenPanelOf(window))
        for (auto parent = window->parentWindow(); parent; parent = parent->parentWindow())
            if (screenPanelOf(parent)) return;

    for (const ScreenPanel* sp : candidates) {
        IslandPresentation& p = *sp->presentation;
        if (!p.recentAppsDockActionTile.get() || p.activeDetachedDockMenu.get()) continue;
        const Point ip = islandPoint(point, p);
        const IslandDockRects d = islandDockRects(p, islandRect(p), VerticalDirection::up, std::nullopt, screenCount());
        if (d.recentAppsDockBase.contains(ip)) continue;
        const auto rects = interactiveRects(p);
        // Only a click elsewhere on the same island leaves the menu here; one outside the island
        // is left to the last round.
        if (std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(ip); })) p.leaveRecentAppsDockMenu();
    }
    for (const ScreenPanel* sp : candidates) {
        IslandPresentation& p = *sp->presentation;
        if (!p.activePrimaryDock.get() || p.activeDetachedDockMenu.get()) continue;
        // The navigation lesson's dock steps keep their dock open.
        if (p.navigationLessonHoldsPrimaryDock()) continue;
        // Clicks on the dock or its toggle are left to their own handling. The toggle frames need
        // the panel's window, which is taken from the candidate because the clicked window may be
        // null.
        if (primaryDockToggleContains(sp->panel->window(), p, point) || primaryDockContains(p, point)) continue;
        const Point ip = islandPoint(point, p);
        const auto rects = interactiveRects(p);
        // A click within the island also counts as using it, and that is noted before the dock
        // closes. A click outside only closes the dock.
        if (std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(ip); })) p.activateFromInteraction();
        p.closePrimaryDock();
    }
    for (const ScreenPanel* sp : candidates) {
        const IslandPresentation& p = *sp->presentation;
        const Point ip = islandPoint(point, p);
        const auto rects = interactiveRects(p);
        // A hit on any candidate ends the whole call: with islands open on two screens, a click in
        // one dismisses neither. The dismissal must therefore come after all candidates were
        // tested, not within this loop.
        if (std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(ip); })) return;
    }
    // An island whose dock menu is open is spared, so a click meant for that menu does not dismiss
    // the island beneath it.
    for (const ScreenPanel* sp : candidates)
        if (!sp->presentation->activeDetachedDockMenu.get()) sp->presentation->dismissFromOutsideClick();
}

}
