/*
 * Runs the window shelf that opens at a docked screen edge for one application's tile. Showing it
 * replaces any earlier shelf, loads the windows, builds a panel along the whole edge and animates
 * the presentation open; dismissing moves the panel to a closing list until its animation has run.
 * The service's selection is released only when no panel is open, and waits a while for a running
 * action. Delayed work reaches the shelf through a weak liveness handle. Pointer tracking decides
 * when the panel takes the mouse.
 */
#include "Tarnwick/WindowShelf/EdgeDockWindowShelf.hpp"

#include <algorithm>

#include "Foundation/RunLoop.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfLayout.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfView.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"
#include "Tarnwick/WindowShelf/WindowShelfDock.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tarnwick/WindowShelf/WindowShelfSurfaces.hpp"
#include "UI/Root.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick {

namespace {

// Without installed services motion counts as allowed.
bool edgeShelfReducesMotion() {
    return platform::Services::isInstalled() && platform::services().workspace->accessibilityDisplayShouldReduceMotion();
}

}

// m_alive holds a pointer to this object. Delayed work keeps a weak reference to it and, if
// locking fails, knows that the shelf is gone.
EdgeDockWindowShelf::EdgeDockWindowShelf(AppDockEdge edge, std::shared_ptr<WindowShelfService> service)
    : edge(edge), service(std::move(service)), m_alive(std::make_shared<EdgeDockWindowShelf*>(this)) {}

EdgeDockWindowShelf::~EdgeDockWindowShelf() {
    // The handle goes first, so that nothing still queued can reach the shelf during or after its
    // destruction.
    m_alive.reset();
    releaseTask.cancel();
    if (panel) panel->orderOut();
    for (const auto& p : closingPanels) p->orderOut();
}

// The panel spans the full edge, while shelfFrame gives the part of it that the shelf covers.
Rect EdgeDockWindowShelf::panelWindowFrame(AppDockEdge edge, const Rect& s, double scale) {
    const double depth = panelDepth(edge) * scale;
    switch (edge) {
    case AppDockEdge::left: return { s.minX(), s.minY(), depth, s.height() };
    case AppDockEdge::right: return { s.maxX() - depth, s.minY(), depth, s.height() };
    case AppDockEdge::bottom: break;
    }
    return { s.minX(), s.minY(), s.width(), depth };
}

// The shelf is centred on its edge. On the left of a 900-point-high screen starting at 0, a length
// of 400 at scale 1 runs from y 250 to 650.
Rect EdgeDockWindowShelf::shelfFrame(AppDockEdge edge, const Rect& s, double scale, double length) {
    const double d = shelfDepth(edge) * scale, l = length * scale;
    switch (edge) {
    case AppDockEdge::left: return { s.minX(), s.midY() - l / 2, d, l };
    case AppDockEdge::right: return { s.maxX() - d, s.midY() - l / 2, d, l };
    case AppDockEdge::bottom: break;
    }
    return { s.midX() - l / 2, s.minY(), l, d };
}

std::optional<Rect> EdgeDockWindowShelf::panelFrame() const {
    if (!panel || !presentation) return std::nullopt;
    return shelfFrame(edge, screenFrame, scale, presentation->shellLength);
}

void EdgeDockWindowShelf::show(const Tile& tile, const platform::Screen& screen, IslandViewModel* model,
                               DockSurfaceAdaptiveOpacityKey::Value adaptiveOpacity, EdgeDockWindowShelfActions actions, double dockScale,
                               double displayScale) {
    // Tiles that don't open an application are ignored, and a shelf already on screen then stays
    // as it is.
    if (tile.action.kind != TileAction::Kind::openApp || !platform::Services::isInstalled()) return;
    const std::string b = tile.action.payload;
    dismiss(false);
    // This has to follow dismiss, which may itself have started a release task. Left running, that
    // task belongs to the old selection and not to the one loaded below.
    releaseTask.cancel();
    releaseTask = {};
    screenFrame = screen.frame;
    scale = dockScale;
    const double maximum = EdgeDockWindowShelfLayout::maximumLength(screenFrame, scale, edge);
    // Windows that are already loaded for the same application are reused.
    if (service->selectedBundleIdentifier.get() != b || service->loadState.get() != WindowShelfLoadState::ready) service->loadWindows(b);
    const bool vertical = edge != AppDockEdge::bottom;
    const auto items = EdgeDockWindowShelfLayout::items(b, *service, false, vertical);
    auto next = std::make_shared<EdgeDockWindowShelfPresentation>();
    next->tile = tile;
    next->bundleIdentifier = b;
    next->maximumLength = maximum;
    next->shellLength = EdgeDockWindowShelfLayout::shellLength(EdgeDockWindowShelfLayout::contentLength(items, vertical), maximum, edge);

    platform::PanelConfiguration configuration;
    configuration.contentRect = panelWindowFrame(edge, screenFrame, scale);
    configuration.level = platform::WindowLevel::shielding - 2;
    using namespace platform::collectionBehavior;
    configuration.collectionBehavior = canJoinAllSpaces | stationary | ignoresCycle | fullScreenAuxiliary;
    configuration.title = std::string(rawValue(edge)) + " window shelf";
    auto made = platform::services().panels->makePanel(configuration);
    // The panel starts without mouse or keyboard input. It may become key once it has been
    // presented, and trackMouse turns the mouse on when the pointer reaches the shelf.
    made->setIgnoresMouseEvents(true);
    made->setCanBecomeKeyWindow(false);
    EdgeDockWindowShelfHost host { edge, IslandLayoutScale { scale, displayScale }, next, service, model, std::move(adaptiveOpacity), std::move(actions) };
    made->setContent(makeIslandRoot(ui::View(host), made, ui::Environment {}));
    made->setFrame(configuration.contentRect, false);

    // present reads both members, and its delayed opening compares against this presentation, so
    // they must be set first.
    presentation = std::move(next);
    panel = std::move(made);
    mouseCapture = {};
    lastHoveredSurface.reset();
    present();
    panel->setCanBecomeKeyWindow(true);
    panel->makeKeyWindow();
}

void EdgeDockWindowShelf::present() {
    // The content is brought up to date before the panel comes to the front, so it doesn't appear
    // with stale views.
    if (auto root = std::dynamic_pointer_cast<ui::Root>(panel->content())) root->update();
    panel->orderFrontRegardless();
    // Opening waits for a later turn of the main queue, after the panel has been ordered in, so
    // that the change of isOpen can animate. If the shelf was dismissed or shown again meanwhile,
    // the presentation no longer matches and nothing happens.
    MainQueue::shared().async([weak = std::weak_ptr(m_alive), shown = std::weak_ptr(presentation)] {
        const auto self = weak.lock();
        const auto opening = shown.lock();
        if (!self || !opening || (*self)->presentation != opening) return;
        const auto animation = edgeShelfReducesMotion() ? ui::Animation::easeOut(0.12) : windowShelfTimingCurve();
        ui::withAnimation(animation, [&] { opening->isOpen = true; });
    });
}

void EdgeDockWindowShelf::dismiss(bool animated) {
    if (!panel || !presentation) return;
    // The members are emptied before the close begins, so a new shelf can be shown while the old
    // one is still animating.
    auto old = std::move(panel);
    auto shown = std::move(presentation);
    panel.reset();
    presentation.reset();
    lastHoveredSurface.reset();
    old->setIgnoresMouseEvents(true);
    // A panel that may no longer take the keys hands them back to the window that had them.
    old->setCanBecomeKeyWindow(false);
    // The timer below holds just a weak reference to the panel; this list is what keeps it alive
    // until the close ends.
    closingPanels.push_back(old);
    if (animated && !edgeShelfReducesMotion()) {
        ui::withAnimation(windowShelfTimingCurve(), [&] { shown->isOpen = false; });
        // The presentation stays with the panel's views until the close has run.
        MainQueue::shared()
            .after(windowShelfTimingCurveDuration, [weak = std::weak_ptr(m_alive), closing = std::weak_ptr(old), shown] {
                const auto self = weak.lock();
                const auto p = closing.lock();
                if (self && p) (*self)->finishClosing(p);
            })
            .detach();
    } else {
        shown->isOpen = false;
        finishClosing(old);
    }
}

// Callers pass their own pointer, not an element of closingPanels, because erase compares against
// it while it moves the elements.
void EdgeDockWindowShelf::finishClosing(const std::shared_ptr<platform::Panel>& closing) {
    closing->orderOut();
    std::erase(closingPanels, closing);
    // If another shelf opened during the close, the selection is now its own and must stay.
    if (!panel) releaseSelection();
}

void EdgeDockWindowShelf::releaseSelection() {
    releaseTask.cancel();
    releaseTask = {};
    if (!service->isActionInFlight()) {
        service->clearSelection();
        return;
    }
    releaseTask = releaseWhenIdle(m_alive);
}

// It looks at most 40 times, 0.1 s apart, so for about four seconds. After that the selection is
// cleared even if an action is still running.
Task<> EdgeDockWindowShelf::releaseWhenIdle(std::weak_ptr<EdgeDockWindowShelf*> weak) {
    // A raise, close or New Window the user started here is not cut off by the shelf's own closing.
    for (int round = 0; round < 40; ++round) {
        bool busy = false;
        {
            // The strong handle lives only in this block. Held across the sleep, it would keep the
            // liveness handle valid after the shelf's destruction, and the pointer inside would
            // dangle.
            const auto self = weak.lock();
            if (!self) co_return;
            const auto& s = *(*self)->service;
            busy = s.activatingWindowID.get() || s.closingWindowID.get() || s.isOpeningNewWindow.get();
        }
        if (!busy) break;
        co_await sleep(0.1);
    }
    const auto self = weak.lock();
    // Everything is checked again after the wait, as the shelf may have been destroyed, the task
    // cancelled or a new panel opened.
    if (!self || currentTaskIsCancelled() || (*self)->panel) co_return;
    (*self)->releaseTask = {};
    (*self)->service->clearSelection();
}

bool EdgeDockWindowShelf::containsPointer(double x, double y, double margin) {
    const auto frame = panelFrame();
    if (!frame) return false;
    const Point p { x, y };
    if (frame->insetBy(-margin, -margin).contains(p)) {
        lastHoveredSurface = frame;
        return true;
    }
    // When the shelf shrinks, the last frame that held the pointer still counts. If a centred
    // length goes from 400 to 300, a pointer in the 50 points lost at either end stays inside
    // until it leaves that old frame too.
    if (lastHoveredSurface && lastHoveredSurface->insetBy(-margin, -margin).contains(p)) return true;
    lastHoveredSurface.reset();
    return false;
}

// A press that begins on the shelf keeps the panel active until release, even if the drag leaves
// the frame. One that begins outside is not held, so the panel is active only while the pointer is
// over the shelf.
void EdgeDockWindowShelf::trackMouse(bool isDown, double x, double y) {
    if (!panel) return;
    const auto frame = panelFrame();
    bool active = false;
    if (!frame) {
        mouseCapture = { isDown, false };
    } else {
        const bool inside = frame->contains({ x, y });
        if (!isDown) mouseCapture.holdsPress = false;
        else if (inside && !mouseCapture.wasPressed) mouseCapture.holdsPress = true;
        // The previous state is updated after the test above, which needs it to tell a new press
        // from one already under way.
        mouseCapture.wasPressed = isDown;
        active = inside || mouseCapture.holdsPress;
        // Only the visible shelf takes clicks; the rest of the panel lets them through.
        const std::optional<std::vector<Rect>> regions { { *frame } };
        if (panel->inputRegions() != regions) panel->setInputRegions(regions);
    }
    if (panel->ignoresMouseEvents() != !active) panel->setIgnoresMouseEvents(!active);
}

// Follows the chain of parent windows, so a child of the shelf's panel counts as its own, as does
// a panel that is still closing. A null window gives false.
bool EdgeDockWindowShelf::ownsWindow(const std::shared_ptr<platform::Panel>& window) const {
    for (auto w = window; w; w = w->parentWindow()) {
        if (panel && w == panel) return true;
        if (std::find(closingPanels.begin(), closingPanels.end(), w) != closingPanels.end()) return true;
    }
    return false;
}

RecentAppsDockWindowCounts EdgeDockWindowShelf::windowCounts() const { return windowShelfDockCounts(service); }

ui::View EdgeDockWindowShelf::countBadge(int count, bool isPartial, bool isSelected) const {
    return ui::View(WindowShelfCountBadge { .count = count, .isPartial = isPartial, .isSelected = isSelected });
}

std::unique_ptr<EdgeDockWindowShelfHandle> makeEdgeDockWindowShelf(AppDockEdge edge) {
    // Only the running-application lookup is the dock's own; every other operation keeps its default.
    return std::make_unique<EdgeDockWindowShelf>(edge, std::make_shared<WindowShelfService>());
}

}
