// The drawn Home widget against a scripted helper over loopback: what a click on each part reaches.
#include <sstream>

#include <gtest/gtest.h>

#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Home/HomeKitWidget.hpp"
#include "Tarnwick/Home/HomeKitWidgetParts.hpp"
#include "Tarnwick/Home/tests/HomeTestSupport.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using ui::testing::label;
using ui::testing::symbol;
using ui::testing::LaidOutView;
using ui::testing::text;

// One step of the fake helper's script. The pieces join into a single line, which they must, since
// the helper reads its script line by line and takes the first word as the verb.
const char* homeViewSnapshot =
    R"(snapshot {"homeName":"Flat","accessories":[{"id":"t1","name":"Hall","kind":"thermostat","isReachable":true,)"
    R"("targetTemperatureC":20,"currentTemperatureC":19},{"id":"l1","name":"Desk Lamp","kind":"light","isReachable":true,)"
    R"("isOn":false}],"scenes":[],"capturedAt":1})";

// Lets a test draw the widget against the fixture's service and then look in the helper's log for
// what a click really sent.
struct HomeWidgetViewTest : test::HomeBridgeFixture, ::testing::Test {
    // Shares no ownership: the pointer aliases an empty shared_ptr, so the fixture's service has
    // to outlive the views made from it.
    std::shared_ptr<HomeGlanceService> home() const { return { std::shared_ptr<HomeGlanceService> {}, service.get() }; }
    std::unique_ptr<LaidOutView> laidOut(int span, bool editing = false) {
        const ui::View widget = ui::View(HomeKitWidget { home(), span, [](double c) {
            // A stream prints 20 as "20" and 20.5 as "20.5", without the trailing zeros of
            // std::to_string; the tests search for exactly these texts.
            std::ostringstream out;
            out << c << "°";
            return out.str();
        }, 0.5 })
                                    .frame(ui::size(span == 1 ? 140 : 292, 140))
                                    .observe(*service);
        return std::make_unique<LaidOutView>(glanceWidgetEditingFace(widget, editing), ui::ProposedSize {}, ui::Environment {}, nullptr,
                                             &loop.main());
    }
    // serve comes last because the helper exits once it returns; until then it logs each command.
    // Waiting for the snapshot makes sure that there are tiles to click.
    void connect() {
        ASSERT_TRUE(started());
        runHelper("helper", { "connect", "hello", homeViewSnapshot, "serve" });
        ASSERT_TRUE(waitFor([&] { return service->snapshot.get().has_value(); }));
    }
    // The helper logs a command as it came over the wire, so the expected JSON must match the
    // service's spelling and member order.
    bool received(const std::string& line) {
        return waitFor([&] { return logHas("helper", "received " + line); });
    }
};

TEST_F(HomeWidgetViewTest, ALightTileTogglesAThermostatTileOnlyStepsAndAnEditedWidgetSendsNothing) {
    connect();
    auto editing = laidOut(2, true);
    // The result isn't asserted, as this click should reach nothing; the count of toggles at the
    // end proves it.
    editing->click(text("Desk Lamp"));
    auto view = laidOut(2);
    view->click(text("Hall"));
    ASSERT_TRUE(view->click(text("Desk Lamp")));
    ASSERT_TRUE(received(R"({"op":"toggle","id":"l1"})"));
    EXPECT_FALSE(logHas("helper", R"("id":"t1")")) << "a thermostat's tile is not a button";

    EXPECT_TRUE(view->find(text("SET 20°")).has_value());
    ASSERT_TRUE(view->click(label("Warmer")));
    EXPECT_TRUE(view->find(text("SET 20.5°")).has_value()) << "shown at once";
    // A new target is shown at once but sent only after targetPause, so the clock is moved just
    // past it.
    loop.advance(HomeGlanceService::targetPause + 0.01);
    // Sent after the toggle on the one connection: every earlier command has arrived with it.
    ASSERT_TRUE(received(R"({"op":"setTarget","id":"t1","celsius":20.5})"));
    const auto log = logOf("helper");
    // Equal first and last positions mean a single toggle in the log, the one already awaited
    // above.
    EXPECT_EQ(log.find(R"("op":"toggle")"), log.rfind(R"("op":"toggle")")) << "the edited widget sent nothing";
}

// No helper script runs here. The service's fields are set by hand, and the view follows because
// it observes the service.
TEST_F(HomeWidgetViewTest, TheCardsStandInForContentAndTheUnresponsiveOneRestartsTheLink) {
    ASSERT_TRUE(started());
    service->state = HomeGlanceService::State::unresponsive;
    service->lastError = std::string("The helper stopped answering.");
    auto view = laidOut(1);
    ASSERT_TRUE(view->click(text("Home helper isn't answering")));
    EXPECT_EQ(service->state.get(), HomeGlanceService::State::connecting);
    EXPECT_EQ(service->lastError.get(), std::nullopt);
    EXPECT_TRUE(view->find(text("Connecting\u2026")).has_value());

    // A restricted access hides the snapshot the helper still holds.
    service->state = HomeGlanceService::State::connected;
    service->access = HomeBridgeMessage::Access::restricted;
    service->snapshot = HomeSnapshot { "Flat", { HomeAccessorySnapshot { "l1", "Desk Lamp" } }, {}, {} };
    // Gives the observing view its turn to redraw before it is searched.
    loop.runUntilIdle();
    EXPECT_TRUE(view->find(text("Home access needed")).has_value());
    EXPECT_FALSE(view->find(text("DESK")).has_value());
    service->access = HomeBridgeMessage::Access::authorized;
    loop.runUntilIdle();
    EXPECT_TRUE(view->find(text("DESK")).has_value());
}

// The factor 1.25 scales every measure: a width of 150 becomes 187.5, rows of 28 become 35 and
// paddings of 6 become 7.5, which makes a height of 155.
TEST_F(HomeWidgetViewTest, ThePickerScalesWithTheLayoutFactorAndMarksOnlyTheTargetMode) {
    HomeAccessorySnapshot hall { "t1", "Hall" };
    hall.kind = HomeAccessorySnapshot::Kind::thermostat;
    hall.targetMode = HomeAccessorySnapshot::ClimateMode::heat;
    const HomeWidgetDraw draw { HomeKitWidget { home(), 3, {}, 0.5 }, { 1.25, 2 }, ui::ColorScheme::dark, false };
    LaidOutView picker(draw.climateModePicker(hall), {}, ui::Environment {}.with<IslandLayoutScaleKey>({ 1.25, 2 }), nullptr, &loop.main());
    EXPECT_DOUBLE_EQ(picker.size().width, 187.5);
    EXPECT_DOUBLE_EQ(picker.size().height, 4 * 35 + 2 * 7.5) << "rows 35 high between paddings of 7.5";
    const auto marks = picker.findAll(symbol("checkmark"));
    ASSERT_EQ(marks.size(), 4u);
    // Each row has a checkmark, and only opacity tells them apart. Row 1 is Heat, the target mode.
    for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i].opacity(), i == 1 ? 1.0 : 0.0) << "row " << i;
    EXPECT_EQ(picker.frameOf(text("Off")).minX(), picker.frameOf(text("Heat")).minX()) << "an invisible mark keeps its place";
}

}
}
