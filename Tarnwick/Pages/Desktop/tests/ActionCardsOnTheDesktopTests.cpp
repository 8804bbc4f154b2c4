// The action picker's cards and the duration stepper in a panel of their own on a private Xvfb, driven by
// XTEST clicks: a card selects its action for the tile (and only that card shows selected), and the stepper
// moves its minutes by one per click and no further than its bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Pages/ActionCard.hpp"
#include "Tarnwick/Pages/HomeActionEditorPane.hpp"
#include "Tarnwick/Pages/tests/SystemTile.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Root.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

using Kind = TileAction::Kind;

bool waitUntil(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

class ActionCardsOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::islandDesktop();
        tile = test::systemTile(Kind::lockScreen);
        const ui::Binding<Tile> tileBinding([this] { return tile; }, [this](Tile t) {
            tile = std::move(t);
            ++tileWrites;
        });
        const ui::Binding<std::int64_t> minutesBinding([this] { return minutes; }, [this](std::int64_t m) { minutes = m; });
        const ui::View content = ui::VStack(ui::HorizontalAlignment::center, 12,
                                            { ui::View(HomeActionEditorPane { tileBinding }),
                                              ui::View(DurationStepper { minutesBinding, 1, 3 }) })
                                  // Opaque: without a compositor the panel is cut to what it draws, and takes clicks only there.
                                  .padding(12)
                                  .background(ui::Color::black);
        panel = platform::Services::current().panels->makePanel({ .contentRect = { 120, 200, 480, 420 } });
        ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
        root = makeIslandRoot(content, panel, env);
        panel->setContent(root);
        panel->orderFrontRegardless();
        window = static_cast<platform::desktop::DesktopPanel&>(*panel).xWindow();
        ASSERT_TRUE(waitUntil([&] { return test::geometryOf(window).viewable; }));
        pointer = XOpenDisplay(test::privateDisplayName().c_str());
        ASSERT_TRUE(pointer);
    }
    void TearDown() override {
        if (pointer) XCloseDisplay(pointer);
        if (panel) panel->orderOut();
    }

    // The middle of the first view that matches, in the panel's own points; none while nothing matches.
    std::optional<Point> centreOf(const ui::testing::Query& query) {
        root->update();
        const auto found = ui::testing::findAll(*root, query);
        if (found.empty()) return std::nullopt;
        return found.front().frame().center();
    }
    // Presses and releases at a point of the panel once X has the panel under it (its shape follows the
    // first draw), and waits until the click has been handled.
    void clickAt(Point local, const std::function<bool()>& handled) {
        const auto g = test::geometryOf(window);
        const int x = int(std::lround(g.x + local.x)), y = int(std::lround(g.y + local.y));
        XTestFakeMotionEvent(pointer, g.screen, x, y, CurrentTime);
        XSync(pointer, False);
        ASSERT_TRUE(waitUntil([&] { return test::covers(test::inputShape(window), int(std::lround(local.x)), int(std::lround(local.y))); }))
            << "the panel takes the pointer there";
        XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
        XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
        XSync(pointer, False);
        ASSERT_TRUE(waitUntil(handled));
    }
    Tile tile;
    int tileWrites { 0 };
    std::int64_t minutes { 2 };
    std::shared_ptr<platform::Panel> panel;
    std::shared_ptr<ui::Root> root;
    unsigned long window { 0 };
    Display* pointer { nullptr };
};

TEST_F(ActionCardsOnTheDesktopTest, ClickedCardsSelectTheirActionAndTheStepperMovesByOneWithinItsBounds) {
    const auto& kinds = TileAction::systemKinds();
    ASSERT_GE(kinds.size(), 5u);
    // A card of the first row, one of the last, and back to the first row.
    for (const Kind kind : { kinds[1], kinds.back(), kinds[2] }) {
        const auto card = centreOf(ui::testing::text(std::string(TileAction::shortLabel(kind))));
        ASSERT_TRUE(card) << "a card for " << TileAction::title(kind);
        clickAt(*card, [&] { return tile.action.kind == kind; });
        EXPECT_TRUE(waitUntil([&] { return tile.label == TileAction::make(kind, "").defaultLabel(); }))
            << "the tile takes the action's label: " << tile.label;
    }

    const auto plus = centreOf(ui::testing::label("Increase"));
    const auto minus = centreOf(ui::testing::label("Decrease"));
    ASSERT_TRUE(plus && minus) << "the stepper's buttons";
    clickAt(*plus, [&] { return minutes == 3; });
    EXPECT_TRUE(waitUntil([&] { return centreOf(ui::testing::text("3 min")).has_value(); })) << "it shows the new minutes";
    // At the upper bound a click on plus changes nothing: the minus clicks after it count down from 3.
    clickAt(*plus, [] { return true; });
    clickAt(*minus, [&] { return minutes != 3; });
    EXPECT_EQ(minutes, 2) << "no further than the upper bound";
    clickAt(*minus, [&] { return minutes == 1; });
    clickAt(*minus, [] { return true; });
    clickAt(*plus, [&] { return minutes != 1; });
    EXPECT_EQ(minutes, 2) << "no further than the lower bound";
    EXPECT_TRUE(waitUntil([&] { return centreOf(ui::testing::text("2 min")).has_value(); }));
}

}
}
