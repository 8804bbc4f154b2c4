/*
 * Moves a real X pointer on the private test display and checks that the left dock reveals and
 * hides in answer to it. Motion goes in through a separate X connection and comes back through the
 * desktop services to the dock controller. The result is read in two ways, from the reveal flag
 * and from the input shape of the dock's window. The effects arrive later, so each step waits for
 * its condition before the next one starts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/Signal.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

// A view model with no services behind the widgets.
class QuietDockModel final : public EdgeDockModelLink {
public:
    EdgeDockServiceDemand demand;
    EdgeDockServiceDemand edgeDockDemand() const override { return demand; }
    // Demand is merely stored and handed back; nothing is started for it.
    void setEdgeDockDemand(const EdgeDockServiceDemand& d) override { demand = d; }
    bool isDormant() const override { return false; }
    // The callback is dropped, so dormancy never changes during the test.
    Cancellable observeDormancy(std::function<void(bool)>) override { return {}; }
    Cancellable observePresenceSources(std::function<void()>) override { return {}; }
    EdgeDockWidgetPresence presence(EdgeDockWidget, const std::vector<EdgeDockBatteryEntry>&, const DockDownloadsService*) const override {
        return EdgeDockWidgetPresence::steady;
    }
};

bool waitUntil(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

TEST(EdgeDockOnTheDesktop, ThePointerPushedAgainstTheLeftEdgeRevealsTheDockAndMovingAwayHidesIt) {
    auto& desktop = test::islandDesktop();
    const auto& layout = static_cast<const platform::desktop::DesktopScreens&>(*desktop.services->screens).layout();
    Display* pointer = XOpenDisplay(test::privateDisplayName().c_str());
    ASSERT_TRUE(pointer);
    // A zero-size rectangle carries the point through the layout, which gives the X screen and its
    // pixel position.
    const auto moveTo = [&](Point global) {
        const auto x = layout.toX(Rect { global, {} });
        XTestFakeMotionEvent(pointer, x.xScreen, int(std::lround(x.bounds.minX())), int(std::lround(x.bounds.minY())), CurrentTime);
        // Sends the queued motion and returns once the server has processed it.
        XSync(pointer, False);
    };
    const auto screens = desktop.services->screens->screens();
    ASSERT_FALSE(screens.empty());
    const Rect screen = screens.front().frame;
    moveTo(screen.center());
    // Starting from the centre makes the later push a real arrival at the edge. The tolerance
    // covers rounding to whole pixels.
    ASSERT_TRUE(waitUntil([&] {
        const Point p = desktop.services->events->mouseLocation();
        return std::abs(p.x - screen.midX()) < 1 && std::abs(p.y - screen.midY()) < 1;
    }));

    // Only the left dock is on: a first start.
    EdgeAppDockManager manager(UserDefaults::standard());
    manager.startEdgeDocks(std::make_shared<QuietDockModel>());
    auto& dock = *manager.controller(AppDockEdge::left);
    // The panel must exist before it is dereferenced below.
    ASSERT_TRUE(dock.panel());
    const auto window = static_cast<platform::desktop::DesktopPanel&>(*dock.panel()).xWindow();
    const Rect surface = *dock.dockSurfaceFrame();
    const Rect panel = dock.panel()->frame();
    // The middle of the surface in the window's own X pixels.
    const int localX = int(std::lround(surface.midX() - panel.minX()));
    // Global y grows upward and window y downward, so the offset is measured from the panel's top:
    // top 800 and middle 500 give 300.
    const int localY = int(std::lround(panel.maxY() - surface.midY()));
    // Reads the window's shape anew on each call, so it can be polled.
    const auto takesPointerAtSurface = [&] { return test::covers(test::inputShape(window), localX, localY); };
    EXPECT_FALSE(takesPointerAtSurface()) << "the hidden dock takes no clicks";

    moveTo({ screen.minX(), surface.midY() });
    // Fatal, because the later steps mean nothing with a hidden dock.
    ASSERT_TRUE(waitUntil([&] { return dock.isRevealed.get(); })) << "the push against the edge reveals the dock";
    moveTo(surface.center());
    EXPECT_TRUE(waitUntil(takesPointerAtSurface)) << "over the revealed surface the dock takes the pointer";

    moveTo(screen.center());
    EXPECT_TRUE(waitUntil([&] { return !dock.isRevealed.get(); })) << "moving away hides the dock";
    // The flag and the window's shape are separate results, so each gets its own wait.
    EXPECT_TRUE(waitUntil([&] { return !takesPointerAtSurface(); }));
    manager.setDocksEnabled(false);
    XCloseDisplay(pointer);
}

}
}
