// The dock's hand-over to the window shelf beside it: opening it for an app tile, giving way while it shows,
// and its back, choice and launch requests.
#include <memory>

#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick {

namespace {

// Answers false while no platform services are installed, so the change below is then animated.
bool dockShelfReducesMotion() {
    return platform::Services::isInstalled() && platform::services().workspace->accessibilityDisplayShouldReduceMotion();
}

// An unchanged flag returns before any animation starts. With reduced motion the flag flips at
// once and the duration goes unused.
void setDockYield(Published<bool>& yields, bool on, double duration) {
    if (yields.get() == on) return;
    if (dockShelfReducesMotion()) yields = on;
    else ui::withAnimation(ui::Animation::easeOut(duration), [&] { yields = on; });
}

}

EdgeDockWindowShelfHandle* EdgeAppDockController::windowShelf() {
    // The shelf is made on first need and kept for later openings. Without a factory the result
    // stays null, so a caller has to check it.
    if (!windowShelfAtEdge)
        if (const auto& make = edgeDockWindowShelfFactory()) windowShelfAtEdge = make(edge);
    return windowShelfAtEdge.get();
}

void EdgeAppDockController::openWindowShelf(const Tile& tile) {
    if (tile.action.kind != TileAction::Kind::openApp || !isRevealed.get() || isResizing.get() || isReorderingWidgets.get() || !m_model)
        return;
    const auto screen = dockScreen();
    if (!screen || !platform::Services::isInstalled()) return;
    auto* shelf = windowShelf();
    if (!shelf) return;
    setWidgetDetail(std::nullopt);
    // A hide already counting down would otherwise take the dock, and the shelf with it, off the
    // screen.
    hideTask.reset();
    // What the pointer may cross on its way to the shelf keeps the dock up.
    std::optional<Rect> surfaces = dockSurfaceFrame();
    const auto add = [&surfaces](const Rect& r) { surfaces = surfaces ? surfaces->united(r) : r; };
    // The menu's frame has to be read before closeMenu below. The inset leaves out the 24-point
    // margin around its content.
    if (m_menuPanel) add(m_menuPanel->frame().insetBy(24, 24));
    const Point pointer = platform::services().events->mouseLocation();
    add(Rect(pointer.x, pointer.y, 1, 1));
    if (m_menuPanel || m_menuTile) closeMenu(true);
    setDockYield(yieldsToWindowShelf, true, 0.18);
    // The callbacks hold a weak handle, because the shelf may call them after the controller has
    // gone; lock() then fails and nothing runs.
    const std::weak_ptr<EdgeAppDockController*> weak = m_self;
    EdgeDockWindowShelfActions actions {
        .back = [weak] {
            if (const auto self = weak.lock()) (*self)->closeWindowShelf();
        },
        .chose = [weak] {
            if (const auto self = weak.lock()) (*self)->windowShelfDidChooseWindow();
        },
        .openApp = [weak, tile] {
            if (const auto self = weak.lock()) (*self)->launchFromWindowShelf(tile);
        },
    };
    shelf->show(tile, *screen, m_model->islandViewModel(), adaptiveSurfaces(), std::move(actions), scale.get(), screen->backingScaleFactor);
    if (const auto frame = shelf->panelFrame()) add(*frame);
    // The union now spans dock, menu, pointer and shelf. updateReveal counts it as inside until
    // the pointer first leaves it, then drops it.
    shrunkFromSurface = surfaces;
    updateMouseInteraction();
}

void EdgeAppDockController::closeWindowShelf() {
    if (!windowShelfAtEdge || !windowShelfAtEdge->hasPanel()) return;
    // Read before the dismissal, so a pointer resting where the shelf stood still keeps the dock
    // up.
    shrunkFromSurface = windowShelfAtEdge->panelFrame();
    windowShelfAtEdge->dismiss(true);
    setDockYield(yieldsToWindowShelf, false, 0.22);
    updateMouseInteraction();
    later([](EdgeAppDockController& c) { c.updateReveal(); });
}

void EdgeAppDockController::windowShelfDidChooseWindow() {
    if (!windowShelfAtEdge || !windowShelfAtEdge->hasPanel()) return;
    const IslandViewModel* viewModel = m_model ? m_model->islandViewModel() : nullptr;
    // Without a view model the dock hides; with one, its setting decides.
    if (!viewModel || viewModel->compactAfterWindowSelection.get()) hideDock();
}

void EdgeAppDockController::launchFromWindowShelf(const Tile& tile) {
    // The tile belongs to the shelf's own callback, so it is used before hideDock dismisses that
    // shelf.
    openApp(tile);
    hideDock();
}

}
