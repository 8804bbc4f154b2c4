/*
 * Checks what the Home widget shows and what its controls send. The first tests build snapshots by
 * hand and need no service: symbols, button widths, menus, scroll steps, climate words, and the
 * hover and picker state. The fixture tests run a real service; in the first of them a scripted
 * helper delivers a snapshot, controls act on accessories taken from it, and the helper's log
 * shows which commands arrived. Target and brightness changes are sent after a pause, so the
 * virtual clock has to move before they can be seen.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Home/HomeKitWidget.hpp"
#include "Tarnwick/Home/HomeWidgetHelpers.hpp"
#include "Tarnwick/Home/tests/HomeTestSupport.hpp"

namespace tarnwick {
namespace {

using Kind = HomeAccessorySnapshot::Kind;
using Mode = HomeAccessorySnapshot::ClimateMode;
using SceneType = HomeSceneSnapshot::SceneType;

// Leaves the state fields at their defaults, so each test sets just the ones it examines.
// Reachable is set because an unreachable accessory loses controls, as the scroll test shows.
HomeAccessorySnapshot helperAccessory(std::string id, Kind kind) {
    HomeAccessorySnapshot a;
    a.id = id;
    a.name = id;
    a.kind = kind;
    a.isReachable = true;
    return a;
}

TEST(HomeWidgetSymbols, AccessoriesByKindAndState) {
    struct Case {
        Kind kind;
        std::optional<bool> state;
        const char* symbol;
    };
    // Unknown is not the same as false for each kind: an unknown lock looks locked while false
    // looks open, but an unknown light, television or garage door looks the same as off or closed.
    const Case cases[] = {
        { Kind::light, true, "lightbulb.fill" },        { Kind::light, false, "lightbulb" },
        { Kind::light, std::nullopt, "lightbulb" },     { Kind::powerSwitch, true, "switch.2" },
        { Kind::outlet, false, "poweroutlet.type.b.fill" }, { Kind::fan, std::nullopt, "fan.fill" },
        { Kind::lock, true, "lock.fill" },              { Kind::lock, std::nullopt, "lock.fill" },
        { Kind::lock, false, "lock.open.fill" },        { Kind::garageDoor, true, "door.garage.open" },
        { Kind::garageDoor, std::nullopt, "door.garage.closed" }, { Kind::garageDoor, false, "door.garage.closed" },
        { Kind::thermostat, true, "thermometer.medium" }, { Kind::tv, true, "tv.fill" },
        { Kind::tv, std::nullopt, "tv" },
    };
    for (const auto& c : cases) {
        auto a = helperAccessory("a", c.kind);
        // Each kind reads only its own state field.
        if (c.kind == Kind::lock) a.isLocked = c.state;
        else if (c.kind == Kind::garageDoor) a.isOpen = c.state;
        else a.isOn = c.state;
        EXPECT_EQ(homewidget::systemImage(a), c.symbol) << toRaw(c.kind) << " " << (c.state ? (*c.state ? "true" : "false") : "unknown");
    }
}

TEST(HomeWidgetSymbols, ScenesByTypeThenTheFirstKeywordRowTheirNameContains) {
    struct Case {
        const char* name;
        std::optional<SceneType> type;
        const char* symbol;
    };
    // A specific type beats the name: "Good Night" typed as an arrival gets the arrival symbol. A
    // custom or absent type falls through to the keywords, which ignore case, as "I'M HOME" shows,
    // and a name that matches no row ends at the house.
    const Case cases[] = {
        { "Movie Night", SceneType::sleep, "moon.stars.fill" },
        { "Good Night", SceneType::homeArrival, "figure.walk.arrival" },
        { "Anything", SceneType::homeDeparture, "figure.walk.departure" },
        { "Bed", SceneType::wakeUp, "sun.max.fill" },
        { "Movie Night", SceneType::custom, "moon.stars.fill" },  // the night row comes before the movie row
        { "Movie", std::nullopt, "tv.fill" },
        { "I'M HOME", std::nullopt, "figure.walk.arrival" },
        { "Workout", std::nullopt, "figure.walk.departure" },  // "out" inside a word
        { "Today", std::nullopt, "sun.max.fill" },
        { "Cook Dinner", std::nullopt, "fork.knife" },
        { "Reading Nook", std::nullopt, "book.fill" },
        { "Lights Off", std::nullopt, "lightbulb.slash.fill" },
        { "Coffee", std::nullopt, "lightbulb.slash.fill" },  // "off" anywhere no earlier row claimed
        { "", std::nullopt, "house.fill" },
        { "Focus", SceneType::custom, "house.fill" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(homewidget::systemImage(HomeSceneSnapshot { "s", c.name, c.type }), c.symbol) << c.name;
}

TEST(HomeWidgetHelpers, SceneButtonsShareTheRowFourPointsApart) {
    EXPECT_DOUBLE_EQ(homewidget::sceneButtonWidth(100, 1), 100);
    // Three buttons have two gaps of 4, so 100 - 8 = 92 is shared by three, about 30.67 each.
    EXPECT_DOUBLE_EQ(homewidget::sceneButtonWidth(100, 3), 92.0 / 3);
    // Two buttons have one gap: (100 - 4) / 2 = 48 each, and 48 * 2 + 4 fills the row again.
    EXPECT_DOUBLE_EQ(homewidget::sceneButtonWidth(100, 2) * 2 + 4, 100);
}

TEST(HomeWidgetHelpers, TheClimateMenuMarksOnlyTheTargetMode) {
    auto hall = helperAccessory("hall", Kind::thermostat);
    // Dividers become dashes so that one comparison covers titles, order and grouping. They also
    // count as positions, which matters for the indexes used below.
    const auto titles = [](const std::vector<ui::MenuEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.kind == ui::MenuEntry::Kind::divider ? "—" : e.title);
        return out;
    };
    // Made without a service: building a menu must not need one.
    const homewidget::HomeWidgetActions actions;
    EXPECT_EQ(titles(actions.climateMenu(hall)),
              (std::vector<std::string> { "Warmer", "Cooler", "—", "Off", "Heat", "Cool", "Auto", "—", "Adjust in Home" }));
    hall.targetMode = Mode::heat;
    EXPECT_EQ(titles(actions.climateMenu(hall)),
              (std::vector<std::string> { "Warmer", "Cooler", "—", "Off", "\u2713 Heat", "Cool", "Auto", "—", "Adjust in Home" }));
    // Setting the current mode with no target tells the two apart. Index 5 is Cool, after Warmer,
    // Cooler, a divider, Off and Heat.
    hall.currentMode = Mode::cool;
    hall.targetMode = std::nullopt;
    EXPECT_EQ(titles(actions.climateMenu(hall))[5], "Cool") << "what the device does now marks nothing";
}

TEST(HomeWidgetHelpers, TheScrollBridgeStepsOnlyAReachableLight) {
    auto lamp = helperAccessory("lamp", Kind::light);
    const homewidget::HomeWidgetActions actions;
    EXPECT_TRUE(actions.brightnessScroll(lamp).isEnabled);
    // A usable bridge is both enabled and has a step function; for an unreachable light both go,
    // so a caller testing either one gets the same answer.
    EXPECT_TRUE(actions.brightnessScroll(lamp).onStep);
    lamp.isReachable = false;
    EXPECT_FALSE(actions.brightnessScroll(lamp).isEnabled);
    EXPECT_FALSE(actions.brightnessScroll(lamp).onStep);
    // The fan is reachable, so its missing step function comes from its kind alone.
    EXPECT_FALSE(actions.brightnessScroll(helperAccessory("fan", Kind::fan)).onStep);
}

TEST(HomeWidgetHelpers, ClimateActivityFollowsWhatTheDeviceDoesThenItsTarget) {
    struct Case {
        std::optional<Mode> current, target;
        const char* word;
    };
    // A current mode of heat or cool decides the word, even against the target: heat with target
    // cool is HEATING. Otherwise the target decides, with off or none giving OFF and another mode
    // giving IDLE. Hence current off with target automatic is IDLE, while current automatic with
    // target off is OFF.
    const Case cases[] = {
        { Mode::heat, Mode::cool, "HEATING" }, { Mode::cool, std::nullopt, "COOLING" }, { Mode::off, Mode::automatic, "IDLE" },
        { std::nullopt, Mode::heat, "IDLE" },  { Mode::automatic, Mode::off, "OFF" },   { std::nullopt, std::nullopt, "OFF" },
    };
    for (const auto& c : cases) {
        auto t = helperAccessory("t", Kind::thermostat);
        t.currentMode = c.current;
        t.targetMode = c.target;
        EXPECT_EQ(homeClimateActivity(t), c.word);
    }
}

TEST(HomeWidgetHelpers, HoverAndThePickerEachHoldOneIdAndALateLeaveClearsNoOther) {
    const HomeKitWidget widget;
    widget.setHovered(true, "a");
    widget.setHovered(true, "b");
    // Moving from a to b can deliver a's leave after b's enter. A leave clears the id just when it
    // is the one held, so b stays hovered.
    widget.setHovered(false, "a");
    EXPECT_EQ(widget.hoveredID.get(), "b");
    widget.setHovered(false, "b");
    EXPECT_EQ(widget.hoveredID.get(), std::nullopt);

    const auto a = helperAccessory("A", Kind::thermostat), b = helperAccessory("B", Kind::thermostat);
    widget.openModePicker(a);
    EXPECT_TRUE(widget.isModePickerPresented(a).get());
    widget.openModePicker(b);
    // One id is held for all pickers, so opening B closes A without a separate dismissal.
    EXPECT_FALSE(widget.isModePickerPresented(a).get());
    // The binding's false follows the same rule as a late hover leave: it clears the id when that
    // id is its own, and here the id is B.
    widget.isModePickerPresented(a).set(false);
    EXPECT_EQ(widget.modePickerAccessoryID.get(), "B") << "A's late dismissal leaves B open";
    widget.isModePickerPresented(b).set(true);
    EXPECT_EQ(widget.modePickerAccessoryID.get(), "B");
    // Choosing a mode closes the picker even though this widget was given no service to send the
    // mode to.
    widget.chooseClimateMode(Mode::heat, b);
    EXPECT_EQ(widget.modePickerAccessoryID.get(), std::nullopt);
}

// The controls against a scripted helper: what each one sends.
struct HomeWidgetControlsTest : test::HomeBridgeFixture, ::testing::Test {
    // Needs a snapshot to have arrived, since the optional is dereferenced unchecked. It returns a
    // copy, so a later snapshot does not change what the test holds; an id that is not found gives
    // a default accessory.
    HomeAccessorySnapshot byID(const std::string& id) const {
        for (const auto& a : service->snapshot.get()->accessories)
            if (a.id == id) return a;
        return {};
    }
    // Looks in the log of the helper named "helper", so the test has to start one under that name.
    // The text is matched as a substring, so a line may be given in part.
    bool received(const std::string& line) {
        return waitFor([&] { return logHas("helper", "received " + line); });
    }
};

TEST_F(HomeWidgetControlsTest, EachControlSendsItsCommandAndAThermostatClickTogglesNothing) {
    // The service starts first, so the rendezvous file is there when the helper tries to connect.
    ASSERT_TRUE(started());
    runHelper("helper", { "connect", "hello",
                          R"(snapshot {"homeName":"Flat","accessories":[{"id":"t1","name":"Hall","kind":"thermostat","isReachable":true,)"
                          R"("targetTemperatureC":20,"targetMode":"heat"},{"id":"l1","name":"Desk Lamp","kind":"light","isReachable":true,)"
                          R"("isOn":true,"brightness":40}],"scenes":[{"id":"s1","name":"Evening"}],"capturedAt":1})",
                          "serve" });
    ASSERT_TRUE(waitFor([&] { return service->snapshot.get().has_value(); }));
    // The aliasing constructor with an empty owner gives a shared pointer that owns nothing. The
    // fixture's unique_ptr stays the sole owner, so the service is not deleted twice; this pointer
    // must not be used after the fixture's service is gone.
    const std::shared_ptr<HomeGlanceService> home(std::shared_ptr<HomeGlanceService> {}, service.get());
    // 5/9 of a degree Celsius is one degree Fahrenheit, the step for Warmer and Cooler.
    const homewidget::HomeWidgetActions actions { home, 5.0 / 9.0, &workspace };
    const auto hall = byID("t1"), lamp = byID("l1");

    // The thermostat is clicked before the lamp on purpose: once the lamp's toggle has arrived, a
    // command for t1 would be in the log already, so its absence below means something.
    actions.activate(hall);
    actions.activate(lamp);
    ASSERT_TRUE(received(R"({"op":"toggle","id":"l1"})"));
    EXPECT_FALSE(logHas("helper", R"("id":"t1")")) << "a thermostat's click opens the Home application instead";
    // The fake workspace reports no application for any scheme, so the click has nothing to open.
    EXPECT_TRUE(workspace.openedURLs.empty()) << "where none is installed nothing opens";

    // The heat item is sent again although heat is already the target.
    auto menu = actions.climateMenu(hall);
    // Index 4 is Heat, counting the divider at 2.
    menu[4].action();
    ASSERT_TRUE(received(R"({"op":"setMode","id":"t1","mode":"heat"})"));
    menu[0].action();
    // Warmer adds one step, 20 + 0.5556 = 20.5556. The new target is displayed at once, while the
    // command waits for the pause.
    EXPECT_NEAR(*service->displayedTarget(hall), 20 + 5.0 / 9.0, 1e-9) << "one Fahrenheit degree at once";
    // Just past the pause, so the pending target is due to be sent.
    loop.advance(HomeGlanceService::targetPause + 0.01);
    // Matches the command up to the id and leaves out the value, which is a long fraction.
    ASSERT_TRUE(waitFor([&] { return logHas("helper", R"("op":"setTarget","id":"t1")"); }));

    actions.brightnessScroll(lamp).onStep(-3);
    // Three steps down from the snapshot's 40 give 37, shown before anything is sent.
    EXPECT_EQ(service->displayedBrightness(lamp), 37);
    loop.advance(HomeGlanceService::brightnessPause + 0.01);
    ASSERT_TRUE(received(R"({"op":"setBrightness","id":"l1","brightness":37})"));

    actions.runScene(service->snapshot.get()->scenes.front());
    ASSERT_TRUE(received(R"({"op":"runScene","id":"s1"})"));
}

TEST_F(HomeWidgetControlsTest, TheRestartActsOnlyWhileTheBridgeListens) {
    const std::shared_ptr<HomeGlanceService> home(std::shared_ptr<HomeGlanceService> {}, service.get());
    const homewidget::HomeWidgetActions actions { home, 0.5, &workspace };
    // The error is planted by hand: if restartLink acted on an idle service, it would be cleared,
    // as it is in the second half.
    service->lastError = std::string("Earlier failure");
    actions.restartLink();
    EXPECT_EQ(service->state.get(), HomeGlanceService::State::idle);
    EXPECT_EQ(service->lastError.get(), "Earlier failure");
    ASSERT_TRUE(started());
    // Forces the state a silent helper would lead to, without waiting for the timeout.
    service->state = HomeGlanceService::State::unresponsive;
    service->lastError = std::string("Earlier failure");
    actions.restartLink();
    // Read without running the loop, so the restart has to set the state and clear the error
    // before it returns.
    EXPECT_EQ(service->state.get(), HomeGlanceService::State::connecting);
    EXPECT_EQ(service->lastError.get(), std::nullopt);
}

}
}
