// The action dock in a panel of its own on a private Xvfb, rearranging over three tiles: an XTEST drag of
// the first row past the second row's centre reorders the tiles, and the stored list holds the new order.
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/ActionNavigationDock.hpp"
#include "Tarnwick/Pages/tests/SystemTile.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"
#include "UI/Root.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

using Kind = TileAction::Kind;

bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

Tile dockTileOf(Kind kind) { return test::systemTile(kind); }

class ActionDockOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::islandDesktop();
        const auto screens = platform::Services::current().screens->screens();
        ASSERT_FALSE(screens.empty());
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model, NotchGeometry(&screens.front()));
        model->actionDockTiles = std::vector<Tile> { dockTileOf(Kind::lockScreen), dockTileOf(Kind::openFiles), dockTileOf(Kind::togglePin) };
        model->saveActionDockTiles();
        model->loadActionDockTiles();  // as at launch: from here each change is stored
        presentation->beginActionDockEditing();

        const double height = ActionNavigationDock::hostHeight(int(model->actionDockTiles->size()) + 2);
        panel = platform::Services::current().panels->makePanel({ .contentRect = { 200, 200, 164, height } });
        ActionNavigationDock dock { .model = model,
                                    .presentation = presentation,
                                    .dockState = &presentation->actionNavigationDock,
                                    .activityState = &presentation->actionDockActivity,
                                    .height = height,
                                    .status = [](const Tile&) { return TileStatus::idle(); },
                                    .onRun = [](const Tile&) {} };
        ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
        root = makeIslandRoot(ui::View(dock), panel, env);
        panel->setContent(root);
        panel->orderFrontRegardless();
        window = static_cast<platform::desktop::DesktopPanel&>(*panel).xWindow();
        ASSERT_TRUE(waitFor([&] { return test::geometryOf(window).viewable; }));
        waitFor([] { return false; }, 1.2);  // the dock widens to its full width
        pointer = XOpenDisplay(test::privateDisplayName().c_str());
        ASSERT_TRUE(pointer);
    }
    void TearDown() override {
        if (pointer) XCloseDisplay(pointer);
        if (panel) panel->orderOut();
    }
    // A point of the dock's own space (top left, points), through XTEST on a connection of its own.
    void moveTo(Point local) {
        const auto g = test::geometryOf(window);
        XTestFakeMotionEvent(pointer, g.screen, int(std::lround(g.x + local.x)), int(std::lround(g.y + local.y)), CurrentTime);
        XSync(pointer, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(pointer, 1, down ? True : False, CurrentTime);
        XSync(pointer, False);
    }
    std::vector<Uuid> order(const std::vector<Tile>& tiles) const {
        std::vector<Uuid> ids;
        for (const auto& t : tiles) ids.push_back(t.id);
        return ids;
    }

    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::shared_ptr<platform::Panel> panel;
    std::shared_ptr<ui::Root> root;
    unsigned long window { 0 };
    Display* pointer { nullptr };
};

TEST_F(ActionDockOnTheDesktopTest, DraggingTheFirstRowPastTheSecondsCentreStoresTheNewOrder) {
    const auto before = order(model->actionDockTiles.get());
    // Rows are 39 apart from a centre of 29: grabbed 10 below its centre, the first row passes the second's
    // centre once the pointer is below 58.5.
    moveTo({ 40, 39 });
    waitFor([] { return false; }, 0.2);
    button(true);
    waitFor([] { return false; }, 0.2);
    for (double y = 42; y <= 66; y += 3) {
        moveTo({ 40, y });
        waitFor([] { return false; }, 0.05);
    }
    const bool moved = waitFor([&] { return order(model->actionDockTiles.get()) != before; });
    button(false);
    ASSERT_TRUE(moved) << "the drag reorders the rows";
    EXPECT_EQ(order(model->actionDockTiles.get()), (std::vector<Uuid> { before[1], before[0], before[2] }));

    IslandViewModel relaunched;
    relaunched.loadActionDockTiles();
    EXPECT_EQ(order(relaunched.actionDockTiles.get()), (std::vector<Uuid> { before[1], before[0], before[2] }))
        << "\"tarnwick.actionDockTiles.v1\" holds the new order";
    EXPECT_FALSE(presentation->editingActionDockTileID.get()) << "a drag opens no editor";
}

}
}
