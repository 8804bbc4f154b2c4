#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWindowShelfHook.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

class WindowShelfService;

// The state of one opening of the shelf; the views animate on `isOpen`.
class EdgeDockWindowShelfPresentation : public ObservableObject {
public:
    Tile tile;
    std::string bundleIdentifier;
    Published<bool> isOpen { this, false };
    Published<bool> isAllWindowsExpanded { this, false };
    double maximumLength { 0 };  // unscaled
    double shellLength { 0 };    // unscaled; rewritten by the shelf view as its length changes
};

// The window shelf beside one edge dock: opens a panel out of the dock's screen edge with the chosen app's
// windows, gives it the keyboard, lets it take the mouse only over the visible shelf, and hands the
// service's selection back once it has closed. Main thread only.
class EdgeDockWindowShelf final : public EdgeDockWindowShelfHandle {
public:
    // Unscaled: the visible shelf and the panel across the edge.
    static double shelfDepth(AppDockEdge edge) { return edge == AppDockEdge::bottom ? 268 : 236; }
    static double panelDepth(AppDockEdge edge) { return edge == AppDockEdge::bottom ? 292 : 260; }

    EdgeDockWindowShelf(AppDockEdge edge, std::shared_ptr<WindowShelfService> service);
    ~EdgeDockWindowShelf() override;
    EdgeDockWindowShelf(const EdgeDockWindowShelf&) = delete;
    EdgeDockWindowShelf& operator=(const EdgeDockWindowShelf&) = delete;

    const AppDockEdge edge;
    const std::shared_ptr<WindowShelfService> service;
    std::shared_ptr<platform::Panel> panel;
    std::shared_ptr<EdgeDockWindowShelfPresentation> presentation;
    std::vector<std::shared_ptr<platform::Panel>> closingPanels;
    Rect screenFrame;
    double scale { 1 };
    EdgeAppDockMouseCapture mouseCapture;
    std::optional<Rect> lastHoveredSurface;
    Task<> releaseTask;

    void show(const Tile& tile, const platform::Screen& screen, IslandViewModel* model, DockSurfaceAdaptiveOpacityKey::Value adaptiveOpacity,
              EdgeDockWindowShelfActions actions, double scale, double displayScale) override;
    void dismiss(bool animated) override;
    std::optional<Rect> panelFrame() const override;
    bool containsPointer(double x, double y, double margin) override;
    void trackMouse(bool isDown, double x, double y) override;
    bool hasPanel() const override { return panel != nullptr; }
    bool holdsPress() const override { return mouseCapture.holdsPress; }
    bool ownsWindow(const std::shared_ptr<platform::Panel>& window) const override;
    RecentAppsDockWindowCounts windowCounts() const override;
    ui::View countBadge(int count, bool isPartial, bool isSelected) const override;

    // The panel's window: a strip of the screen along the edge, as deep as the panel.
    static Rect panelWindowFrame(AppDockEdge edge, const Rect& screenFrame, double scale);
    // The visible shelf: flush with the edge and centred along it.
    static Rect shelfFrame(AppDockEdge edge, const Rect& screenFrame, double scale, double shellLength);

private:
    void present();
    void finishClosing(const std::shared_ptr<platform::Panel>& closing);
    void releaseSelection();
    static Task<> releaseWhenIdle(std::weak_ptr<EdgeDockWindowShelf*> weak);

    std::shared_ptr<EdgeDockWindowShelf*> m_alive;
};

// The maker the shell installs for the docks: each shelf with its own service.
std::unique_ptr<EdgeDockWindowShelfHandle> makeEdgeDockWindowShelf(AppDockEdge edge);

}
