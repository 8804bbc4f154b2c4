// The Wi-Fi ear panel of the real island on a private Xvfb, with a system bus of the test's own on which no
// network service runs: an XTEST click on the panel's power switch reaches the service, which has no
// interface to switch, and the panel's status line says so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Tests/Support/UI/ViewHarness.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Shell/IslandPanel.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tarnwick {
namespace {

using platform::desktop::DesktopPanel;
using platform::desktop::DesktopScreens;

bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

// Made before anything in this process opens the system bus, and kept for the process: Qt keeps its one
// connection to it. Its daemon ends with the process.
test::PrivateBus& systemBus() {
    static test::PrivateBus bus;
    static const bool announced = [] { return setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1) == 0; }();
    (void)announced;
    return bus;
}

class EarPanelsOnTheDesktop : public testing::Test {
protected:
    void SetUp() override {
        if (systemBus().address().empty()) GTEST_SKIP() << "no dbus-daemon";
        test::islandDesktop();
        UserDefaults::standard().set(setupKeys::completed, true);
        app = std::make_unique<TarnwickApp>(*test::islandDesktop().loop, [] {});
        ASSERT_TRUE(waitFor([] { return IslandController::hasShared() && IslandController::shared().hasStarted(); }));
        const auto& sp = IslandController::shared().screenPanels().front();
        presentation = sp.presentation.get();
        panel = &static_cast<DesktopPanel&>(sp.panel->window());
        xScreen = test::geometryOf(panel->xWindow()).screen;
        pointer = XOpenDisplay(test::privateDisplayName().c_str());
        ASSERT_TRUE(pointer);
        ASSERT_TRUE(waitFor([&] { return test::geometryOf(panel->xWindow()).viewable; }));
    }
    void TearDown() override {
        if (pointer) XCloseDisplay(pointer);
        if (app) app->applicationWillTerminate();
    }
    const DesktopScreens& screens() const { return static_cast<const DesktopScreens&>(*test::islandDesktop().services->screens); }
    void moveToX(Point x) {
        XTestFakeMotionEvent(pointer, xScreen, int(std::lround(x.x)), int(std::lround(x.y)), CurrentTime);
        XSync(pointer, False);
    }
    void clickAtX(Point x) {
        moveToX(x);
        XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
        XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
        XSync(pointer, False);
    }
    Point toX(Point global) const { return screens().layout().toX(xScreen, Rect { global, {} }).bounds.origin; }
    bool settled() const {
        const auto& sp = IslandController::shared().screenPanels().front();
        return panel->frame() == IslandController::shared().panelTargetEnvelopes().at(sp.displayID);
    }
    std::vector<ui::testing::Match> inRoot(const ui::testing::Query& query) const {
        auto* content = dynamic_cast<IslandHitTargetView*>(panel->content().get());
        auto root = content && content->hostingView() ? std::dynamic_pointer_cast<ui::Root>(content->hostingView()->root()) : nullptr;
        if (!root) return {};
        return ui::testing::findAll(*root, query);
    }
    Point inX(const ui::testing::Match& m) const {
        const Point c = m.frame().center();
        const auto g = test::geometryOf(panel->xWindow());
        return { g.x + c.x, g.y + c.y };
    }

    std::unique_ptr<TarnwickApp> app;
    IslandPresentation* presentation { nullptr };
    DesktopPanel* panel { nullptr };
    int xScreen { 0 };
    Display* pointer { nullptr };
};

TEST_F(EarPanelsOnTheDesktop, ThePowerSwitchWithoutANetworkServiceSaysThereIsNoInterface) {
    // The pointer rests on the island, which opens, and the test opens the Wi-Fi panel.
    moveToX(toX(islandRect(*presentation).center()));
    ASSERT_TRUE(waitFor([&] { return presentation->isExpanded(); })) << "the hover dwell opens it";
    presentation->toggleCrownSlot(EarSlot::wifi);
    ASSERT_TRUE(waitFor([&] { return presentation->activeCrownSlot.get() == EarSlot::wifi && settled(); }));
    ASSERT_TRUE(waitFor([&] { return !inRoot(ui::testing::text("Wi-Fi is off")).empty(); })) << "no interface: off";
    // The switch says its state in its label; the panel has settled once it
    // stays put (the island resizes to the height the panel reports).
    const auto powerSwitch = [&]() -> std::optional<Point> {
        const auto labelled = inRoot(ui::testing::label("Wi-Fi: off"));
        if (labelled.empty()) return std::nullopt;
        const auto trailing = *std::max_element(labelled.begin(), labelled.end(), [](const auto& a, const auto& b) {
            return a.frame().midX() < b.frame().midX();
        });
        return inX(trailing);
    };
    std::optional<Point> last;
    ASSERT_TRUE(waitFor([&] {
        const auto now = powerSwitch();
        const bool still = now && last && *now == *last;
        last = now;
        if (!still) waitFor([] { return false; }, 0.3);
        return still;
    }));
    ASSERT_TRUE(last);
    clickAtX(*last);
    EXPECT_TRUE(waitFor([&] {
        return presentation->model().wifi->lastAssociationError.get() == std::string(WiFiService::noInterface)
            && !inRoot(ui::testing::text(WiFiService::noInterface)).empty();
    })) << "the status line says why";
    EXPECT_FALSE(presentation->model().wifi->isPoweredOn.get());
}

}
}
