// The settings dock in a panel of its own on a private Xvfb: an XTEST drag carries a tab several places down
// in one press, as a hand does, with the ghost under the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsNavigationDock.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Root.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

using S = SettingsSection;

// Puts the dock in a real panel and drives it through a second X connection, so the input passes
// through the X server and is not handed to the view directly.
class SettingsDockOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, since the panel below is made by the current platform services and pointer
        // connects to the private display.
        test::islandDesktop();
        for (const auto& [key, value] : UserDefaults::standard().dictionaryRepresentation()) UserDefaults::standard().removeObject(key);
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model);
        // tab() looks a tab up by its title text, so the dock has to be wide before anything is
        // searched.
        presentation->settingsNavigationDock.pointerEntered();  // wide, so the titles show
        panel = platform::Services::current().panels->makePanel({ .contentRect = { 100, 100, 300, 480 } });
        const ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 }).with<ui::ColorSchemeKey>(ui::ColorScheme::light);
        root = makeIslandRoot(ui::View(SettingsNavigationDock { .model = model,
                                                                .presentation = presentation,
                                                                .dockState = &presentation->settingsNavigationDock,
                                                                .height = 440 })
                                  .background(ui::Color(0.95, 0.96, 0.98)),
                              panel, env);
        panel->setContent(root);
        panel->orderFrontRegardless();
        // The cast is unchecked and holds only while the panels service is the desktop one.
        window = static_cast<platform::desktop::DesktopPanel&>(*panel).xWindow();
        // Mapping a window is asynchronous, so its geometry is used only after the server reports
        // it viewable.
        ASSERT_TRUE(waitFor([&] { return test::geometryOf(window).viewable; }));
        pointer = XOpenDisplay(test::privateDisplayName().c_str());
        ASSERT_TRUE(pointer);
    }
    // GoogleTest runs this even when an assertion in SetUp() failed, so the connection and the
    // panel may still be null.
    void TearDown() override {
        if (pointer) XCloseDisplay(pointer);
        if (panel) panel->orderOut();
        (void)UserDefaults::standard().synchronize();
    }
    static bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }
    // A title that is not found gives an empty rectangle, not a failure, which lets the test poll
    // until the tab appears.
    Rect tab(const char* title) const {
        const auto found = ui::testing::findAll(*root, ui::testing::text(title));
        return found.empty() ? Rect {} : found.front().frame();
    }
    // Turns a point of the panel into a root position and waits until the server reports the
    // pointer exactly there. With the window at (100, 100), the local point (40.4, 60) becomes
    // (140, 160). Adding the values directly relies on one layout point being one pixel. The
    // result is false if the wait runs out.
    bool moveTo(Point local) {
        const auto g = test::geometryOf(window);
        const int x = int(std::lround(g.x + local.x)), y = int(std::lround(g.y + local.y));
        XTestFakeMotionEvent(pointer, g.screen, x, y, CurrentTime);
        XSync(pointer, False);
        return waitFor([&] {
            Window rootWindow, child;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(pointer, DefaultRootWindow(pointer), &rootWindow, &child, &rx, &ry, &wx, &wy, &mask);
            return rx == x && ry == y;
        });
    }
    void button(bool down) {
        XTestFakeButtonEvent(pointer, 1, down ? True : False, CurrentTime);
        XSync(pointer, False);
    }
    std::vector<S> order() const { return model->settingsTabOrder->resolved(1); }

    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::shared_ptr<platform::Panel> panel;
    std::shared_ptr<ui::Root> root;
    unsigned long window { 0 };
    Display* pointer { nullptr };
};

TEST_F(SettingsDockOnTheDesktopTest, OnePressCarriesATabSeveralPlacesDown) {
    ASSERT_TRUE(waitFor([&] { return !tab("Appearance").isEmpty(); }));
    // The dock settles into the panel first: its place is read once it holds still.
    Rect settled;
    // Passes only when two polls in a row find the same frame and the window's input shape covers
    // its middle. The first poll compares with an empty rectangle, so at least two are needed.
    ASSERT_TRUE(waitFor([&] {
        const Rect now = tab("Appearance");
        const bool still = now == settled;
        settled = now;
        return still && test::covers(test::inputShape(window), int(now.midX()), int(now.midY()));
    })) << "the panel takes the pointer where the tab is";
    const Point from = settled.center();
    ASSERT_TRUE(moveTo(from));
    button(true);
    // Forty moves of 3 points each, every one confirmed before the next, so the drag travels
    // through the places between and does not jump to the end.
    for (int dy = 3; dy <= 120; dy += 3) {
        ASSERT_TRUE(moveTo({ from.x, from.y + dy }));
        // Checked once, at the fourth move, when the press has travelled 12 points.
        if (dy == 12) EXPECT_TRUE(waitFor([&] { return presentation->settingsNavigationDock.isReordering; })) << "a drag, not a click";
    }
    button(false);
    // The release reaches the dock asynchronously, so the order is read only after the reordering
    // has ended.
    EXPECT_TRUE(waitFor([&] { return !presentation->settingsNavigationDock.isReordering; }));
    EXPECT_EQ(order().back(), S::general) << "carried to the end in one press";
}

}
}
