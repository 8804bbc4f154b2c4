#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Geometry.hpp"
#include "Platform/Screens.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockConfiguration.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick::platform {
class Panel;
}

namespace tarnwick {

class IslandViewModel;

// What the window shelf beside a dock asks of the dock; each closure holds the dock weakly.
struct EdgeDockWindowShelfActions {
    std::function<void()> back;
    std::function<void()> chose;
    std::function<void()> openApp;
};

// The window shelf a dock opens beside itself. Its views sit above the docks, so the shell installs the
// factory that makes it; the dock only drives it.
class EdgeDockWindowShelfHandle {
public:
    virtual ~EdgeDockWindowShelfHandle() = default;
    virtual void show(const Tile& tile, const platform::Screen& screen, IslandViewModel* model,
                      DockSurfaceAdaptiveOpacityKey::Value adaptiveOpacity, EdgeDockWindowShelfActions actions, double scale,
                      double displayScale) = 0;
    virtual void dismiss(bool animated) = 0;
    // The visible shelf in screen points; none while no shelf is open.
    virtual std::optional<Rect> panelFrame() const = 0;
    virtual bool containsPointer(double x, double y, double margin) = 0;
    virtual void trackMouse(bool isDown, double x, double y) = 0;
    virtual bool hasPanel() const = 0;
    // A press that began on the shelf is still held.
    virtual bool holdsPress() const = 0;
    // The shelf's panel, a closing one, or a window whose parents reach one of them.
    virtual bool ownsWindow(const std::shared_ptr<platform::Panel>& window) const = 0;
    // The dock's tiles show the window counts of the shelf's service, in the shelf's badge.
    virtual RecentAppsDockWindowCounts windowCounts() const = 0;
    virtual ui::View countBadge(int count, bool isPartial, bool isSelected) const = 0;
};

using EdgeDockWindowShelfFactory = std::function<std::unique_ptr<EdgeDockWindowShelfHandle>(AppDockEdge edge)>;

// Empty until the shell fills it: a dock without it opens no shelf.
inline EdgeDockWindowShelfFactory& edgeDockWindowShelfFactory() {
    static EdgeDockWindowShelfFactory factory;
    return factory;
}

}
