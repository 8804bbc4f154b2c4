// The volume slider, the combined menu's divider and the capture of right clicks, through the view layer and
// Sim events.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/IslandContent/CombinedMenuDivider.hpp"
#include "Tarnwick/IslandContent/SecondaryClick.hpp"
#include "Tarnwick/IslandContent/VolumeSliderView.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using platform::Event;
using platform::EventType;
using Direction = AccessibilityAdjustmentDirection;

// The slider's arithmetic is static, so it is checked without a view. level divides x by the width
// and clamps to 0…1: 50 / 200 is 0.25, 260 / 200 = 1.3 becomes 1, and -30 becomes 0. fillWidth
// goes the other way, 0.5 × 200 = 100, but leaves 4 points visible at level 0.
TEST(VolumeSlider, LevelsAndFill) {
    EXPECT_EQ(VolumeSliderView::level(0, 200), 0);
    EXPECT_EQ(VolumeSliderView::level(-30, 200), 0);
    EXPECT_EQ(VolumeSliderView::level(260, 200), 1) << "beyond the right edge";
    EXPECT_EQ(VolumeSliderView::level(50, 200), 0.25);
    EXPECT_EQ(VolumeSliderView::fillWidth(0, 200), 4) << "a stub at 0";
    EXPECT_EQ(VolumeSliderView::fillWidth(0.5, 200), 100);
    EXPECT_EQ(VolumeSliderView::fillWidth(1, 200), 200);
}

TEST(VolumeSlider, APressOrDragReportsEachLevel) {
    std::vector<double> reported;
    // The callback only records, so the slider's value stays at 0.5 throughout. The 200-point
    // frame matches the input area, which makes a level simply x / 200.
    testing::Input input(View(VolumeSliderView { .value = 0.5, .onChange = [&](double v) { reported.push_back(v); } }).frame(ui::width(200)),
                         { 200, 6 });
    input.down({ 0, 3 });
    input.drag({ 150, 3 });
    // x = 400 lies outside the 200-point view. The press began inside it, so the drag still
    // belongs to the slider and reports the clamped level 1.
    input.drag({ 400, 3 });
    input.up({ 400, 3 });
    // An assertion that stops the test, because front() and back() on an empty vector are
    // undefined. The exact number of reports is left open; the first and last levels are fixed.
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), 1);
    // The count taken here separates the click's reports from those of the drag before it. The
    // click at 100 / 200 gives 0.5, the value the slider was built with, and it is reported all
    // the same.
    const std::size_t before = reported.size();
    input.click({ 100, 3 });
    EXPECT_GT(reported.size(), before);
    EXPECT_DOUBLE_EQ(reported.back(), 0.5);
}

// dragged adds the movement, divided by the menu width less 44, to the starting fraction and
// clamps to 0.28…0.72. With 444 the divisor is 400: 40 / 400 adds 0.1, and 100 / 400 adds 0.25,
// which is cut to 0.72. A width of 30 would give a negative divisor and reverse the drag, hence
// the floor of 1.
TEST(CombinedMenuDivider, DragsAndAdjustmentsStayWithinTheLimits) {
    EXPECT_DOUBLE_EQ(CombinedMenuDivider::dragged(0.5, 100, 444), 0.72) << "0.75 is past the limit";
    EXPECT_DOUBLE_EQ(CombinedMenuDivider::dragged(0.5, 40, 444), 0.6);
    EXPECT_DOUBLE_EQ(CombinedMenuDivider::dragged(0.5, -1, 30), 0.28) << "a menu narrower than 45 divides by 1";
    EXPECT_DOUBLE_EQ(CombinedMenuDivider::dragged(0.5, 1, 30), 0.72);
    // NaN passes through ordinary comparisons unnoticed, so a movement that is not a number has to
    // leave the starting fraction as it was.
    EXPECT_DOUBLE_EQ(CombinedMenuDivider::dragged(0.5, NAN, 444), 0.5);
    EXPECT_DOUBLE_EQ(CombinedMenuDivider::adjusted(0.70, Direction::increment), 0.72);
    EXPECT_DOUBLE_EQ(CombinedMenuDivider::adjusted(0.72, Direction::increment), 0.72);
    EXPECT_DOUBLE_EQ(CombinedMenuDivider::adjusted(0.30, Direction::decrement), 0.28);
    EXPECT_EQ(CombinedMenuDivider::accessibilityValue(0.72), "Controls 72 percent");
    EXPECT_EQ(CombinedMenuDivider::accessibilityValue(0.5), "Controls 50 percent");
    // 0.125 is exact in binary, so 12.5 is a true half; rounding halves to even would give 12.
    EXPECT_EQ(CombinedMenuDivider::accessibilityValue(0.125), "Controls 13 percent") << "halves away from zero";
}

TEST(CombinedMenuDivider, ADragInItsSpaceMovesTheFractionAndTellsItsStartAndEnd) {
    double fraction = 0.5;
    std::vector<bool> told;
    // The binding reads and writes the local variable, so a later drag sees what an earlier one
    // left. The name passed to the divider must equal the one on the enclosing view, since the
    // drag is measured in that space.
    const View divider = View(CombinedMenuDivider { .fraction = Binding<double>([&] { return fraction; }, [&](double v) { fraction = v; }),
                                                    .menuWidth = 444,
                                                    .coordinateSpace = "tarnwick.combinedmenu.1",
                                                    .onDraggingChanged = [&](bool d) { told.push_back(d); } })
                             .frame(ui::height(100))
                             .coordinateSpace("tarnwick.combinedmenu.1");
    testing::Input input(divider, { 20, 100 });
    input.down({ 10, 50 });
    input.drag({ 50, 50 });
    EXPECT_DOUBLE_EQ(fraction, 0.6);
    // Movement counts from the press, not from the previous event: 210 − 10 = 200, and 200 / 400
    // would bring 0.5 to 1.0, which is clamped to 0.72.
    input.drag({ 210, 50 });
    EXPECT_DOUBLE_EQ(fraction, 0.72);
    input.up({ 210, 50 });
    // Two drag events came in between, yet the callback hears one true and one false.
    EXPECT_EQ(told, (std::vector<bool> { true, false }));
    // A second drag starts from the fraction it finds.
    input.down({ 10, 50 });
    // The start is the clamped 0.72, not the 1.0 the first drag reached for: -40 / 400 takes off
    // 0.1 and leaves 0.62.
    input.drag({ -30, 50 });
    EXPECT_DOUBLE_EQ(fraction, 0.62);
    input.up({ -30, 50 });
}

// Right clicks

struct SecondaryClickTest : ::testing::Test {
    // Member order matters here: the machine is built on the loop, the panels come from the
    // machine through makePanel, and the handler writes to received. Each must be declared after
    // what it uses.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<platform::Panel> panel = makePanel({ 100, 100, 400, 200 });
    std::shared_ptr<platform::Panel> other = makePanel({ 600, 100, 400, 200 });
    std::vector<Event> received;
    Cancellable receiving = panel->didReceiveEvent.connect([this](const Event& e) { received.push_back(e); });

    std::shared_ptr<platform::Panel> makePanel(Rect frame) {
        platform::PanelConfiguration configuration;
        configuration.contentRect = frame;
        auto p = sim.panels.makePanel(configuration);
        p->setIgnoresMouseEvents(false);
        p->orderFrontRegardless();
        return p;
    }
    // Holds the coordinator and view strongly, standing in for the view layer. The region registry
    // keeps weak references, so dropping these pointers is what lets an entry expire.
    template <class Wrapper> struct Placed {
        std::shared_ptr<void> coordinator;
        std::shared_ptr<ui::PlatformView> view;
        ui::PlatformViewHost host;
        void dismantle() { host.dismantle(*view, coordinator); }
    };
    // Goes through the host's steps by hand: the coordinator comes first because make takes it,
    // then the view gets its frame and its window, against which a click's position and window are
    // judged.
    template <class Wrapper> Placed<Wrapper> place(const Wrapper& w, Rect frame, const std::shared_ptr<platform::Panel>& in) {
        Placed<Wrapper> p { nullptr, nullptr, w.host() };
        p.coordinator = p.host.makeCoordinator();
        p.view = p.host.make(p.coordinator);
        p.view->setFrame(frame);
        p.view->setWindow(in);
        return p;
    }
    // Takes a point measured from the panel's top left and fills in both bottom-up positions. For
    // (50, 50) in the panel at (100, 100, 400, 200), the screen point is (150, 250) and the window
    // point is (50, 150).
    Event rightAt(const std::shared_ptr<platform::Panel>& in, Point content, EventType type = EventType::rightMouseDown) {
        const Point screen { in->frame().minX() + content.x, in->frame().maxY() - content.y };
        Event e = Event::mouse(type, screen, type == EventType::rightMouseDown ? 1 : 0);
        e.window = in;
        e.locationInWindow = { content.x, in->frame().height() - content.y };
        return e;
    }
};

TEST_F(SecondaryClickTest, ARegionAnswersForLiveVisibleViewsOfTheEventsWindowOnly) {
    auto region = place(SecondaryClickRegion {}, { 0, 0, 200, 100 }, panel);
    EXPECT_FALSE(region.view->takesClicks());
    EXPECT_TRUE(SecondaryClickRegion::handleRightMouseDown(rightAt(panel, { 50, 50 })));
    EXPECT_FALSE(SecondaryClickRegion::handleRightMouseDown(rightAt(panel, { 300, 50 }))) << "outside it";
    EXPECT_FALSE(SecondaryClickRegion::handleRightMouseDown(rightAt(other, { 50, 50 }))) << "another window";
    EXPECT_FALSE(SecondaryClickRegion::handleRightMouseDown(rightAt(panel, { 50, 50 }, EventType::leftMouseDown))) << "a left click";
    region.view->setHiddenOrHasHiddenAncestor(true);
    EXPECT_FALSE(SecondaryClickRegion::handleRightMouseDown(rightAt(panel, { 50, 50 }))) << "a hidden view";
    region.view->setHiddenOrHasHiddenAncestor(false);
    // The view is made visible again first, so the clip alone explains the refusal: (50, 50) is
    // inside the 200 × 100 frame but outside the 20 × 20 part that shows.
    region.view->setVisibleRect(Rect(0, 0, 20, 20));
    EXPECT_FALSE(SecondaryClickRegion::handleRightMouseDown(rightAt(panel, { 50, 50 }))) << "clipped away";
}

TEST_F(SecondaryClickTest, ARemovedOrGoneRegionStopsAnsweringAndItsEntryIsPruned) {
    const auto entriesOf = [](const std::shared_ptr<void>& coordinator) {
        return std::ranges::count_if(SecondaryClickRegion::registry(),
                                     [&](const SecondaryClickRegion::WeakRegion& r) { return r.coordinator.lock() == coordinator; });
    };
    const auto anyGone = [] {
        return std::ranges::any_of(SecondaryClickRegion::registry(), [](const SecondaryClickRegion::WeakRegion& r) { return r.coordinator.expired(); });
    };
    auto region = place(SecondaryClickRegion {}, { 0, 0, 200, 100 }, panel);
    // The cast pointer shares ownership, so the coordinator outlives dismantle. The count of 0
    // afterwards therefore comes from removing the entry, not from its expiry.
    auto coordinator = std::static_pointer_cast<SecondaryClickRegion::Coordinator>(region.coordinator);
    SecondaryClickRegion::registerCoordinator(coordinator, region.view);
    EXPECT_EQ(entriesOf(region.coordinator), 1) << "registering again replaces the entry";
    region.dismantle();
    EXPECT_EQ(entriesOf(region.coordinator), 0);
    EXPECT_FALSE(SecondaryClickRegion::handleRightMouseDown(rightAt(panel, { 50, 50 })));

    auto stale = place(SecondaryClickRegion {}, { 0, 0, 200, 100 }, panel);
    // Dropping the last strong reference without dismantle leaves an expired entry behind. It
    // stays in the registry until the next right click walks through it.
    stale.coordinator.reset();
    EXPECT_TRUE(anyGone());
    EXPECT_FALSE(SecondaryClickRegion::handleRightMouseDown(rightAt(panel, { 50, 50 })));
    EXPECT_FALSE(anyGone()) << "pruned at the next right click";
}

TEST_F(SecondaryClickTest, ATargetSwallowsOnlyAnAcceptedAndPerformedClick) {
    // The closures read these flags by reference, so flipping one changes the answer of the target
    // already placed.
    bool accepts = true, performs = true;
    int actions = 0;
    auto target = place(SecondaryClickTarget { .acceptsEvent = [&](const Event&) { return accepts; },
                                               .action = [&] { ++actions; return performs; } },
                        { 0, 0, 200, 100 }, panel);
    sim.events.post(rightAt(panel, { 50, 50 }));
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(received.empty()) << "swallowed";
    const std::int64_t swallowed = SecondaryClickTarget::lastConsumedEventNumber;

    performs = false;
    sim.events.post(rightAt(panel, { 50, 50 }));
    EXPECT_EQ(actions, 2);
    ASSERT_EQ(received.size(), 1u) << "a refused action lets it through";
    // The recorded number moves only when a click is swallowed; a refused one reaches the panel
    // under its own number.
    EXPECT_EQ(SecondaryClickTarget::lastConsumedEventNumber, swallowed);
    EXPECT_NE(received.back().eventNumber, swallowed);

    accepts = false;
    performs = true;
    sim.events.post(rightAt(panel, { 50, 50 }));
    EXPECT_EQ(actions, 2) << "not accepted: the action does not run";
    sim.events.post(rightAt(panel, { 300, 50 }));
    sim.events.post(rightAt(panel, { 50, 50 }, EventType::leftMouseDown));
    EXPECT_EQ(actions, 2);
    // Four got through: the refused action, the unaccepted click, the one outside the view and the
    // left press.
    EXPECT_EQ(received.size(), 4u);

    // Both flags are true again, so only the dismantling can keep the action from running.
    accepts = true;
    target.dismantle();
    sim.events.post(rightAt(panel, { 50, 50 }));
    EXPECT_EQ(actions, 2) << "its monitor went with its view";
}

}
}
