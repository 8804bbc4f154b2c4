// The window-shelf pane of an application tile and what its callbacks do. A sample window of a practice
// only tells the practice; a real one is brought forward by the service.
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tarnwick/WindowShelf/WindowShelfView.hpp"
#include "UI/UI.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {

// Takes the view and the tile by value, so that the coroutine owns copies and does not depend on
// the caller's objects. It has no suspension point of its own.
Task<> loadShelfWindows(ContentView view, Tile tile) {
    view.loadShelfWindowsTask(tile);
    co_return;
}

// Compares ids, so a copy of the tile captured earlier by a callback still matches the active one.
bool isActive(const IslandPresentation& p, const Tile& tile) {
    const auto& active = p.activeWindowShelfTile.get();
    return active && active->id == tile.id;
}

// Checks first because it can be called late: if another tile's shelf has opened in the meantime,
// that one stays.
void closeShelfIfShowing(IslandPresentation& p, const Tile& tile) {
    if (isActive(p, tile)) p.activeWindowShelfTile = std::nullopt;
}

}

// Divides the notch width by the expanded scale to get unscaled units, then adds fixed widths that
// sum to 324. A notch of 200 at scale 1.25 gives 160 + 324 = 484.
double ContentView::windowShelfMinimumPaneWidth() const {
    const NotchGeometry& g = presentation->geometry.get();
    return g.notchRect.width() / g.expandedScale + 104 + 28 + 192;
}

double ContentView::windowShelfTopContentInset() const {
    const NotchGeometry& g = presentation->geometry.get();
    return g.notchRect.height() / g.expandedScale + 14;
}

// Most callbacks capture a copy of this view, since they can run after this method has returned.
// The width callback holds the presentation weakly and does nothing once it is gone; it passes the
// tile's id along with the width.
ui::View ContentView::windowShelfPane(const Tile& tile) const {
    const ContentView self = *this;
    std::weak_ptr<IslandPresentation> weak = presentation;
    WindowShelfView pane {
        .tile = tile,
        .appTiles = recentAppTilesForDock(tile),
        .service = windowShelf.get(),
        .crownMinimumPaneWidth = windowShelfMinimumPaneWidth(),
        .isPinned = presentation->isPinned.get(),
        .isMuted = model->isMuted.get(),
        .onActivate = [self, tile](const WindowShelfItem& item) { self.chooseShelfWindow(item, tile); },
        .onClose = [self](const WindowShelfItem& item) { self.closeShelfWindow(item); },
        .onOpenApp = [self, tile] { self.launchFromWindowShelf(tile); },
        .onRequestAccessibility = [self, tile] {
            self.withShelfApp(tile, [](WindowShelfService& s, const std::string& app) { s.requestAccessibility(app); });
        },
        .onRetry = [self, tile] { self.withShelfApp(tile, [](WindowShelfService& s, const std::string& app) { s.loadWindows(app); }); },
        .onFittedPaneWidthChange = [weak, tile](std::optional<double> width) {
            if (auto p = weak.lock()) p->setWindowShelfFittedPaneWidth(width, tile.id);
        },
        .onDismiss = [self] { self.closeWindowShelf(); },
        .topContentInset = windowShelfTopContentInset(),
    };
    // The application is the task's key. On disappearance the selection is cleared only if it
    // still belongs to this tile's app.
    return ui::View(std::move(pane))
        .task(tile.action.application(), [self, tile] { return loadShelfWindows(self, tile); })
        .onDisappear([self, tile] { self.clearShelfSelection(tile); });
}

// The completion captures copies of the view, the item and the tile, because references to them
// might not outlive the activation.
void ContentView::chooseShelfWindow(const WindowShelfItem& item, const Tile& tile) const {
    const ContentView self = *this;
    windowShelf.get()->activate(item, [self, item, tile](bool success) { self.windowActivationDidFinish(success, item, tile); });
}

void ContentView::windowActivationDidFinish(bool success, const WindowShelfItem& item, const Tile& tile) const {
    // A failed activation leaves the shelf as it is, with no signal and no hook call.
    if (!success) return;
    if (windowShelf.get()->isSampleWindow(item)) {
        presentation->recordPracticeSignal(IslandPracticeSignal::windowChosen);
        // Holds the presentation weakly: a closed island is not kept for its shelf.
        std::weak_ptr<IslandPresentation> weak = presentation;
        // The tile is checked again after the delay, so a shelf opened for another tile during the
        // wait is not closed.
        MainQueue::shared()
            .after(sampleWindowCloseDelay,
                   [weak, tile] {
                       if (auto p = weak.lock()) closeShelfIfShowing(*p, tile);
                   })
            .detach();
        return;
    }
    // The user may have left this shelf before the activation finished; the hook is then not
    // called. The hook is optional, and without one the shelf is not closed from here.
    if (!isActive(*presentation, tile)) return;
    if (IslandControllerHooks::windowSelectionDidFinish)
        IslandControllerHooks::windowSelectionDidFinish(*presentation, tile.id);
}

void ContentView::closeWindowShelfIfShowing(const Tile& tile) const { closeShelfIfShowing(*presentation, tile); }

// A sample window is reported to the practice as well, but the service closes both kinds.
void ContentView::closeShelfWindow(const WindowShelfItem& item) const {
    if (windowShelf.get()->isSampleWindow(item)) presentation->recordPracticeSignal(IslandPracticeSignal::windowClosed);
    windowShelf.get()->close(item);
}

// Goes through the practice gate, so during a practice the launch may be refused; the shelf closes
// either way. Closing last also clears a shelf tile set during the run.
void ContentView::launchFromWindowShelf(const Tile& tile) const {
    runTileFromPracticeGate(tile);
    closeWindowShelf();
}

// Does nothing for a tile without an application. The string passed on is a local of this call, so
// the callee must copy it to keep it.
void ContentView::withShelfApp(const Tile& tile, const std::function<void(WindowShelfService&, const std::string&)>& perform) const {
    if (const auto app = tile.action.application()) perform(*windowShelf.get(), *app);
}

void ContentView::loadShelfWindowsTask(const Tile& tile) const {
    const auto app = tile.action.application();
    if (!app) return;
    auto& service = *windowShelf.get();
    // Skips the load when the service already has this app selected, for example after
    // openWindowSwitcher has loaded it.
    if (service.selectedBundleIdentifier.get() != app) service.loadWindows(*app);
}

// Clears only this tile's own app. If the pane of app A disappears after app B was selected, B's
// selection must survive.
void ContentView::clearShelfSelection(const Tile& tile) const {
    const auto app = tile.action.application();
    auto& service = *windowShelf.get();
    if (app && service.selectedBundleIdentifier.get() == app) service.clearSelection();
}

}
