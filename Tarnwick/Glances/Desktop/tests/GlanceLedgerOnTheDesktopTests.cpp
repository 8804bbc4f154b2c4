// The home page's widget ledger in a panel of its own on a private Xvfb: an XTEST drag lifts the clock widget
// past the threshold (editing begins), carries it past the weather widget (the row reorders) and down onto the
// second widget row, where the release moves it to that page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/GlancesViews/HomeWidgetPaneView.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Materials.hpp"
#include "UI/Root.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

using Page = GlanceLayout::Page;

class GlanceLedgerOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::islandDesktop();
        const auto screens = platform::Services::current().screens->screens();
        ASSERT_FALSE(screens.empty());
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model, NotchGeometry(&screens.front()));
        auto prefs = model->surfacePreferences.get();
        for (bool dark : { false, true }) {
            auto s = prefs.settingsForMode(dark);
            s.usesNativeGlass = false;
            prefs.updateSettings(s, dark);
        }
        model->surfacePreferences = prefs;
        // Open, so the tiles swoop in.
        presentation->togglePin();
        presentation->expandedPage = IslandExpandedPage(2);
        model->setGlanceLayout(std::vector<Page> { { { GlanceModule::clock, 1 }, { GlanceModule::weather, 2 } },
                                                   { { GlanceModule::timer, 1 }, { GlanceModule::battery, 1 } } },
                               2);
        model->setWidgetsStacked(true, 2);

        panel = platform::Services::current().panels->makePanel({ .contentRect = { 100, 100, 660, 420 } });
        const ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 }).with<ui::ColorSchemeKey>(ui::ColorScheme::light);
        // On a plate of the island's light surface, as the open island holds it.
        root = makeIslandRoot(ui::View(HomeWidgetPaneView { model, presentation, 2 }).background(ui::Color(0.95, 0.96, 0.98)), panel, env);
        panel->setContent(root);
        panel->orderFrontRegardless();
        window = static_cast<platform::desktop::DesktopPanel&>(*panel).xWindow();
        ASSERT_TRUE(waitFor([&] { return test::geometryOf(window).viewable; }));
        pointer = XOpenDisplay(test::privateDisplayName().c_str());
        ASSERT_TRUE(pointer);
    }
    void TearDown() override {
        if (pointer) XCloseDisplay(pointer);
        if (panel) panel->orderOut();
        (void)UserDefaults::standard().synchronize();
    }
    static bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }
    // Where a widget is now, in the panel's points.
    Rect tile(const char* name) const {
        const auto found = ui::testing::findAll(*root, ui::testing::label(name));
        return found.empty() ? Rect {} : found.front().frame();
    }
    // A point of the panel's own space, through XTEST on a connection of its own; each move is awaited as
    // the pointer's arrival at the window.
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
    std::vector<GlanceModule> page(int i) const {
        std::vector<GlanceModule> modules;
        const GlanceLayout layout = model->glanceLayoutForPage(2);
        if (std::size_t(i) < layout.pages.size())
            for (const auto& e : layout.pages[std::size_t(i)]) modules.push_back(e.module);
        return modules;
    }
    // Moves in steps of a few points, as a hand does, until `done` holds after a step.
    bool glide(Point from, Point to, const std::function<bool()>& done) {
        const int steps = std::max(1, int(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / 6)));
        for (int i = 1; i <= steps; ++i) {
            if (!moveTo({ from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps })) return false;
            if (waitFor(done, 0.05)) return true;
        }
        return waitFor(done);
    }
    // Every step of the way, each awaited.
    bool glideAll(Point from, Point to) {
        const int steps = std::max(1, int(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / 6)));
        for (int i = 1; i <= steps; ++i)
            if (!moveTo({ from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps })) return false;
        return true;
    }

    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::shared_ptr<platform::Panel> panel;
    std::shared_ptr<ui::Root> root;
    unsigned long window { 0 };
    Display* pointer { nullptr };
};

TEST_F(GlanceLedgerOnTheDesktopTest, AWidgetIsReorderedThenMovedToTheNextPageByDragging) {
    ASSERT_TRUE(waitFor([&] { return !tile("Clock").isEmpty(); }));
    const Point grab = tile("Clock").center();
    // The panel takes the pointer where it has drawn: the widget is drawn there.
    ASSERT_TRUE(waitFor([&] { return test::covers(test::inputShape(window), int(grab.x), int(grab.y)); })) << "the panel takes the pointer";
    ASSERT_TRUE(moveTo(grab));
    button(true);
    // Past 14 points the widget lifts and editing begins.
    ASSERT_TRUE(glide(grab, { grab.x + 30, grab.y }, [&] { return presentation->isEditingGlanceLayout.get(); })) << "editing begins";
    ASSERT_TRUE(waitFor([&] { return !tile("Weather").isEmpty(); }));
    const Rect weather = tile("Weather");
    const Point past { weather.maxX() - 12, weather.midY() };
    ASSERT_TRUE(glide({ grab.x + 30, grab.y }, past, [&] { return page(0) == std::vector { GlanceModule::weather, GlanceModule::clock }; }))
        << "the row reorders while the widget passes";
    const Rect battery = tile("Battery");
    const Point over { battery.minX() + 10, battery.midY() };
    // The whole way there: the release lands where the pointer is, not where the preview first covers it.
    ASSERT_TRUE(glideAll(past, over));
    // The preview, drawn last, follows the pointer there.
    ASSERT_TRUE(waitFor([&] {
        const auto glass = ui::recordedGlass(*root);
        return !glass.empty() && glass.back().frame.contains(over) && !glass.back().frame.contains(past);
    })) << "the preview follows the pointer onto the second row";
    button(false);
    EXPECT_TRUE(waitFor([&] { return page(1) == std::vector { GlanceModule::timer, GlanceModule::clock, GlanceModule::battery }; }))
        << "the release puts it before the battery widget on the second page";
    EXPECT_EQ(page(0), std::vector { GlanceModule::weather });
}

}
}
