/*
 * Checks how wheel events over a horizontal scrolling area are turned sideways, passed on or left
 * alone. Bridges are placed in a simulated panel through the same host calls the view layer uses,
 * and events are then either posted to the simulator, so that the panel's received event can be
 * read back, or handed straight to the coordinator and the static route. Bridges share one
 * registry, so a test has to dismantle what it places before the next can count on an empty one.
 * Wheel points are given from the panel's top left and converted to screen points measured from
 * the bottom.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"
#include "Platform/Sim/FixedMetricTextShaper.hpp"
#include "UI/Root.hpp"

namespace tarnwick {
namespace {

using platform::Event;
using platform::EventRecord;
using Coordinator = HorizontalMouseWheelBridge::Coordinator;

// A panel at (100, 100) 400 × 200 with bridges placed in it through the view layer's wrapped view.
struct MouseWheelBridgeTest : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<platform::Panel> panel = makePanel({ 100, 100, 400, 200 });
    std::vector<Event> received;
    // The last member, so it is destroyed before the vector its callback writes to and before the
    // panel it listens to.
    Cancellable receiving = panel->didReceiveEvent.connect([this](const Event& e) { received.push_back(e); });

    std::shared_ptr<platform::Panel> makePanel(Rect frame) {
        platform::PanelConfiguration configuration;
        configuration.contentRect = frame;
        auto p = sim.panels.makePanel(configuration);
        // A panel that ignores the mouse would not be the one to receive the posted wheels.
        p->setIgnoresMouseEvents(false);
        p->orderFrontRegardless();
        return p;
    }
    // Keeps the host together with what it made, because dismantling needs all three; letting a
    // Placed go does not dismantle it.
    struct Placed {
        std::shared_ptr<Coordinator> coordinator;
        std::shared_ptr<ui::PlatformView> view;
        ui::PlatformViewHost host;
    };
    // Made and placed as the view layer does: a coordinator, the view, its frame in the panel's content.
    Placed place(HorizontalMouseWheelBridge value, Rect frame, const std::shared_ptr<platform::Panel>& in) {
        Placed placed { nullptr, nullptr, value.host() };
        // The coordinator comes first because the view is made from it; the frame and window then
        // give the bridge a place over which it can accept wheels.
        auto coordinator = placed.host.makeCoordinator();
        placed.view = placed.host.make(coordinator);
        // The host hands the coordinator out under a general type. The cast is unchecked and
        // relies on this host making a Coordinator.
        placed.coordinator = std::static_pointer_cast<Coordinator>(coordinator);
        placed.view->setFrame(frame);
        placed.view->setWindow(in);
        return placed;
    }
    void dismantle(Placed& placed) { placed.host.dismantle(*placed.view, placed.coordinator); }
    // A notched wheel over a point of the panel's content (top left, y down).
    Event wheelAt(Point content, double dx, double dy, bool precise = false, unsigned phase = 0) {
        // For the panel at (100, 100) sized 400 × 200, content (50, 50) becomes screen (150, 300 -
        // 50) = (150, 250).
        const Point screen { panel->frame().minX() + content.x, panel->frame().maxY() - content.y };
        return Event::scroll(screen, dx, dy, precise, phase);
    }
    const Event& deliver(const Event& e) {
        // Posting delivers before it returns, so the last received event is this one. The
        // reference lasts until the next event is received, since the vector may then move its
        // elements.
        sim.events.post(e);
        return received.back();
    }
};

TEST_F(MouseWheelBridgeTest, AVerticalNotchOverAMappingBridgeArrivesSidewaysAndCallsThePaneOnce) {
    int wheels = 0;
    auto bridge = place({ true, false, true, [&] { ++wheels; } }, { 0, 0, 200, 200 }, panel);
    const Event& e = deliver(wheelAt({ 50, 50 }, 0, 1));
    EXPECT_EQ(wheels, 1);
    EXPECT_EQ(e.scrollingDeltaX, 1);
    EXPECT_EQ(e.scrollingDeltaY, 0);
    const auto record = e.cgEvent();
    // The underlying record has to agree with the event, because code may read either: axis 2 is
    // sideways and axis 1 is up and down.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->integerValue(EventRecord::scrollLineDeltaAxis2), 1);
    EXPECT_EQ(record->integerValue(EventRecord::scrollLineDeltaAxis1), 0);
    EXPECT_EQ(e.deltaY, 0);
    dismantle(bridge);
}

TEST_F(MouseWheelBridgeTest, WhatPassesUnchangedAndWhetherThePaneHearsOfIt) {
    struct Case {
        const char* what;
        bool maps;
        Event event;
        bool calls;
        bool sideways;
    };
    // A notch or a tilt step calls the pane whether or not it is mapped; the precise trackpad
    // scroll stays vertical and does not call it even with mapping on.
    const Case cases[] = {
        { "not mapping", false, wheelAt({ 50, 50 }, 0, 1), true, false },
        { "a tilt wheel already sideways", true, wheelAt({ 50, 50 }, 1, 0), true, true },
        { "a trackpad swipe", true, wheelAt({ 50, 50 }, 0, 12, true, platform::eventPhase::changed), false, false },
    };
    for (const auto& c : cases) {
        int wheels = 0;
        auto bridge = place({ true, false, c.maps, [&] { ++wheels; } }, { 0, 0, 200, 200 }, panel);
        const Event& e = deliver(c.event);
        EXPECT_EQ(wheels, c.calls ? 1 : 0) << c.what;
        EXPECT_EQ(e.scrollingDeltaX, c.event.scrollingDeltaX) << c.what;
        EXPECT_EQ(e.scrollingDeltaY, c.event.scrollingDeltaY) << c.what;
        EXPECT_EQ(e.scrollingDeltaX != 0, c.sideways) << c.what;
        // A bridge left in place would cover the same area as the next case's bridge and could
        // hear its wheel too.
        dismantle(bridge);
    }
}

TEST_F(MouseWheelBridgeTest, ABridgeAcceptsOnlyItsOwnVisibleShownPart) {
    auto other = makePanel({ 600, 100, 200, 200 });
    auto bridge = place({ true, true, true, nullptr }, { 0, 0, 200, 200 }, panel);
    // The coordinator is asked directly here, so the window and the point in it, which posting
    // would otherwise settle, are filled in by hand.
    const Event inside = [&] {
        Event e = wheelAt({ 50, 50 }, 0, 1);
        e.window = panel;
        e.locationInWindow = panel->convertPointFromScreen(e.screenLocation);
        return e;
    }();
    EXPECT_TRUE(bridge.coordinator->accepts(inside));
    Event elsewhere = inside;
    elsewhere.window = other;
    EXPECT_FALSE(bridge.coordinator->accepts(elsewhere)) << "another window";
    // From here one condition is broken at a time and restored before the next, so each refusal
    // has one cause.
    bridge.view->setHiddenOrHasHiddenAncestor(true);
    EXPECT_FALSE(bridge.coordinator->accepts(inside)) << "a hidden ancestor";
    bridge.view->setHiddenOrHasHiddenAncestor(false);
    // The visible part runs from y 100 to 200 counted from the top, and the wheel is at y 50:
    // inside the frame but outside what shows.
    bridge.view->setVisibleRect(Rect { 0, 100, 200, 100 });
    EXPECT_FALSE(bridge.coordinator->accepts(inside)) << "scrolled out of view";
    EXPECT_FALSE(HorizontalMouseWheelBridge::route(inside)) << "nor does route answer for it";
    // No visible rectangle set means that the view is not clipped, so the refusal below comes from
    // isEnabled alone.
    bridge.view->setVisibleRect(std::nullopt);
    bridge.coordinator->isEnabled = false;
    EXPECT_FALSE(bridge.coordinator->accepts(inside)) << "disabled";
    EXPECT_FALSE(HorizontalMouseWheelBridge::route(inside));
    dismantle(bridge);
}

TEST_F(MouseWheelBridgeTest, RouteAnswersForTheFirstOwningBridgeAndNothingAfterDismantling) {
    // The second flag is off, so route passes this bridge over although it was placed first and
    // maps.
    auto listening = place({ true, false, true, nullptr }, { 0, 0, 400, 200 }, panel);
    auto first = place({ true, true, false, nullptr }, { 0, 0, 400, 200 }, panel);
    auto second = place({ true, true, true, nullptr }, { 0, 0, 400, 200 }, panel);
    Event e = wheelAt({ 50, 50 }, 0, 1);
    e.window = panel;
    e.locationInWindow = panel->convertPointFromScreen(e.screenLocation);
    const auto routed = HorizontalMouseWheelBridge::route(e);
    ASSERT_TRUE(routed);
    // A mapping bridge would have moved the 1 to the x axis, so an unchanged y shows that neither
    // the listener nor the second owner answered.
    EXPECT_EQ(routed->scrollingDeltaY, 1) << "the first owner, which does not map, answers unchanged";
    EXPECT_FALSE(HorizontalMouseWheelBridge::route(Event::mouse(platform::EventType::leftMouseDown, {}))) << "not a wheel";
    // Counted before dismantling, so that the check is the drop of three, one monitor for each
    // bridge, whatever else is listening.
    const auto monitors = sim.events.localMonitorCount();
    for (auto* b : { &listening, &first, &second }) dismantle(*b);
    EXPECT_EQ(sim.events.localMonitorCount(), monitors - 3);
    EXPECT_FALSE(HorizontalMouseWheelBridge::route(e));
    EXPECT_EQ(HorizontalMouseWheelBridge::registeredCount(), 0u);
}

TEST_F(MouseWheelBridgeTest, InTheViewTreeTheBridgeTakesNoClickAndLeavesNothingWhenItGoes) {
    platform::sim::FixedMetricTextShaper shaper;
    const auto before = HorizontalMouseWheelBridge::registeredCount();
    {
        // The root lives in its own block so that its end, with no explicit dismantle call, is
        // what must take the bridge out of the registry.
        ui::Root root(ui::View(HorizontalMouseWheelBridge { true, true, true, nullptr }.host()), shaper, nullptr);
        // Without the host panel the bridge would have no window to compare the wheel's window
        // with, and without the layout no area to own.
        root.setHostPanel(panel);
        root.layout({ 400, 200 });
        EXPECT_EQ(HorizontalMouseWheelBridge::registeredCount(), before + 1) << "made with the view";
        EXPECT_FALSE(root.hitTest({ 200, 100 })) << "a click goes to what lies behind it";
        Event e = wheelAt({ 200, 100 }, 0, 1);
        e.window = panel;
        e.locationInWindow = panel->convertPointFromScreen(e.screenLocation);
        const auto routed = HorizontalMouseWheelBridge::route(e);
        ASSERT_TRUE(routed) << "placed in its root's panel, it owns the wheel over it";
        EXPECT_EQ(routed->scrollingDeltaX, 1);
    }
    HorizontalMouseWheelBridge::route(wheelAt({ 50, 50 }, 0, 1));
    EXPECT_EQ(HorizontalMouseWheelBridge::registeredCount(), before);
}

}
}
