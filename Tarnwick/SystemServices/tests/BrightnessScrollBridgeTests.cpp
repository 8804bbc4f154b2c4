/*
 * Tests how scrolling over a brightness control becomes whole steps, first as arithmetic and then
 * through real event delivery. The accumulator turns deltas into steps of 2.5 points and carries
 * the rest to the next event. The fixture hosts the bridge's view in the left half of a panel and
 * posts scrolls at points of that panel. A scroll the bridge consumes does not arrive at the
 * panel's own event signal, so a test can tell consumed from passed on by whether that list grew.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/SystemServices/BrightnessScrollBridge.hpp"

namespace tarnwick {
namespace {

using platform::Event;
namespace phase = platform::eventPhase;

TEST(BrightnessScrollSteps, WholeStepsOfTwoAndAHalfPointsKeepTheirSignAndTheRest) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, bool>> events;  // delta, restarts
        std::vector<int> steps;
        double rest;
    };
    // The rest is what remains after whole steps: 2.0 + 2.0 = 4.0 gives one step and leaves 1.5,
    // and another 2.0 makes 3.5, one more step and 1.0 left. Downwards, -6.0 / 2.5 = -2.4
    // truncates to -2 and leaves -1.0.
    const std::vector<Case> cases {
        { "short of a step", { { 2.4, false } }, { 0 }, 2.4 },
        { "the rest carries on", { { 2.0, false }, { 2.0, false }, { 2.0, false } }, { 0, 1, 1 }, 1.0 },
        { "several at once", { { 7.6, false } }, { 3 }, 0.1 },
        { "downwards truncates towards zero", { { -6.0, false } }, { -2 }, -1.0 },
        { "a turn back uses up the rest", { { 2.0, false }, { -3.0, false } }, { 0, 0 }, -1.0 },
        { "a new gesture drops the rest", { { 2.0, false }, { 2.0, true } }, { 0, 0 }, 2.0 },
    };
    for (const auto& c : cases) {
        BrightnessScrollBridge::Accumulator acc;
        std::vector<int> steps;
        for (const auto& [delta, restarts] : c.events) steps.push_back(acc.add(delta, restarts));
        EXPECT_EQ(steps, c.steps) << c.what;
        EXPECT_NEAR(acc.remainder, c.rest, 1e-9) << c.what;
    }
}

// A bridge placed in a panel at (100, 100) 400 × 200, covering its left half, as the view layer places it.
struct BrightnessScrollBridgeTest : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // Initialised from sim, which therefore has to be declared first. The panel must accept mouse
    // events and be in front for posted scrolls to land on it.
    std::shared_ptr<platform::Panel> panel = [&] {
        platform::PanelConfiguration configuration;
        configuration.contentRect = { 100, 100, 400, 200 };
        auto p = sim.panels.makePanel(configuration);
        p->setIgnoresMouseEvents(false);
        p->orderFrontRegardless();
        return p;
    }();
    // Declared before the connection that appends to it, so it outlives that connection.
    std::vector<Event> reachedPanel;
    Cancellable receiving = panel->didReceiveEvent.connect([this](const Event& e) { reachedPanel.push_back(e); });
    std::vector<int> steps;
    std::optional<ui::PlatformViewHost> host;
    std::shared_ptr<void> coordinator;
    std::shared_ptr<ui::PlatformView> view;

    // Follows the order of hosting: coordinator first, then the view made with it, then its frame,
    // and the window last. Calling it again replaces host, coordinator and view, so an earlier
    // view has to be dismantled beforehand.
    void place(bool enabled, bool withAction = true) {
        BrightnessScrollBridge bridge;
        bridge.isEnabled = enabled;
        if (withAction) bridge.onStep = [this](int n) { steps.push_back(n); };
        host.emplace(bridge.host());
        coordinator = host->makeCoordinator();
        view = host->make(coordinator);
        view->setFrame({ 0, 0, 200, 200 });
        view->setWindow(panel);
    }
    void TearDown() override {
        if (view) host->dismantle(*view, coordinator);
    }
    // A scroll over a point of the panel's content (top left, y down); true when it reached the panel.
    bool scroll(Point content, double dx, double dy, bool precise = true, unsigned p = phase::changed) {
        // Content y runs down and screen y runs up, so y is subtracted from the top edge: content
        // (50, 50) becomes screen (150, 250).
        const auto before = reachedPanel.size();
        sim.events.post(Event::scroll({ panel->frame().minX() + content.x, panel->frame().maxY() - content.y }, dx, dy, precise, p));
        return reachedPanel.size() > before;
    }
};

TEST_F(BrightnessScrollBridgeTest, VerticalScrollingOverItIsConsumedAndStepped) {
    place(true);
    EXPECT_FALSE(scroll({ 50, 50 }, 0, 2, true, phase::began)) << "consumed without a whole step";
    EXPECT_TRUE(steps.empty());
    // The 2 points left from the first event add to these 4, and 6 points make two steps with 1
    // left over. The small sideways part does not matter while the vertical part is larger.
    EXPECT_FALSE(scroll({ 50, 50 }, 0.5, 4));
    EXPECT_EQ(steps, std::vector<int> { 2 });
    EXPECT_FALSE(scroll({ 50, 50 }, 0, -6, true, phase::mayBegin)) << "a gesture that may begin starts afresh";
    EXPECT_EQ(steps, (std::vector<int> { 2, -2 }));
}

TEST_F(BrightnessScrollBridgeTest, OtherScrollingPassesOn) {
    place(true);
    EXPECT_TRUE(scroll({ 300, 50 }, 0, 5)) << "outside the view";
    // A tie counts as sideways: the vertical part has to be strictly larger to be consumed.
    EXPECT_TRUE(scroll({ 50, 50 }, 5, 5)) << "as much sideways as up";
    EXPECT_TRUE(scroll({ 50, 50 }, -6, 2)) << "mostly sideways";
    view->setHiddenOrHasHiddenAncestor(true);
    EXPECT_TRUE(scroll({ 50, 50 }, 0, 5)) << "hidden";
    EXPECT_TRUE(steps.empty());
}

TEST_F(BrightnessScrollBridgeTest, WithoutAnActionItStillConsumesAndDisabledItNeitherWatchesNorConsumes) {
    // Taken as a baseline, so the checks below count just the monitors the bridge adds.
    const auto monitors = sim.events.localMonitorCount();
    place(false);
    EXPECT_EQ(sim.events.localMonitorCount(), monitors) << "nothing watched while disabled";
    EXPECT_TRUE(scroll({ 50, 50 }, 0, 10));
    host->dismantle(*view, coordinator);
    place(true, false);
    EXPECT_EQ(sim.events.localMonitorCount(), monitors + 1);
    EXPECT_FALSE(scroll({ 50, 50 }, 0, 10, false, phase::none)) << "a notched wheel's plain delta";
    EXPECT_TRUE(steps.empty());
}

}
}
