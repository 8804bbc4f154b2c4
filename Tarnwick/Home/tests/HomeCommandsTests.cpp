/*
 * Tests what the service does with user input: set point and brightness steps, favourites, the
 * dock selection and the order of widget accessories. A step changes a pending value that is
 * displayed at once, is sent after a pause, and goes away when a snapshot confirms it or 6 s after
 * the pause. Timers run on loop.advance, while commands cross a connection to a scripted helper
 * and are awaited with received(). A command that was not sent cannot be awaited, so the tests
 * send a toggle as a marker and count what arrived before it.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Home/tests/HomeTestSupport.hpp"

namespace tarnwick {
namespace {

using Kind = HomeAccessorySnapshot::Kind;
using Selection = EdgeDockHomeSelection;
using Target = EdgeDockHomeTarget;

// A reachable accessory with its optional values unset; without a name it takes its id.
HomeAccessorySnapshot accessory(std::string id, Kind kind, std::string name = "") {
    HomeAccessorySnapshot a;
    a.id = std::move(id);
    // The parameter id has been moved from by now, so the fallback name must be read from a.id.
    a.name = name.empty() ? a.id : std::move(name);
    a.kind = kind;
    a.isReachable = true;
    return a;
}

HomeAccessorySnapshot thermostat(std::string id, std::optional<double> target, std::optional<double> current = {}) {
    auto a = accessory(std::move(id), Kind::thermostat);
    a.targetTemperatureC = target;
    a.currentTemperatureC = current;
    return a;
}

HomeAccessorySnapshot light(std::string id, std::optional<bool> isOn, std::optional<std::int64_t> brightness) {
    auto a = accessory(std::move(id), Kind::light);
    a.isOn = isOn;
    a.brightness = brightness;
    return a;
}

// jsonNumberText returns an optional, so the target has to be a number JSON can write. The light
// starts at brightness 100, the top of the range, which the brightness test relies on.
std::string homeJson(double target) {
    return R"({"homeName":"Home","accessories":[{"id":"t1","name":"Hall","kind":"thermostat","isReachable":true,)"
           R"("targetTemperatureC":)" + *jsonNumberText(target) + R"(},{"id":"l1","name":"Desk","kind":"light","isReachable":true,)"
           R"("isOn":true,"brightness":100}],"scenes":[],"capturedAt":1})";
}

struct HomeCommandsTest : test::HomeBridgeFixture, ::testing::Test {
    // Puts the steps between the hello and "serve". They must include a snapshot, or the wait at
    // the end runs out.
    void connect(std::vector<std::string> steps) {
        ASSERT_TRUE(started());
        steps.insert(steps.begin(), { "connect", "hello" });
        steps.push_back("serve");
        runHelper("helper", steps);
        ASSERT_TRUE(waitFor([&] { return service->state.get() == HomeGlanceService::State::connected && service->snapshot.get(); }));
    }
    // Searches the current snapshot and returns a copy, so a test sees new values only by calling
    // it again. An unknown id gives a default accessory with an empty id instead of a failure, and
    // a snapshot must be present.
    HomeAccessorySnapshot byID(const std::string& id) const {
        for (const auto& a : service->snapshot.get()->accessories)
            if (a.id == id) return a;
        return {};
    }
    // Counts in the log as it stands and does not wait, so a later command must have been received
    // first. The closing quote in the search text keeps an op from matching a longer one that
    // begins with it.
    std::size_t receivedCount(const std::string& op) const {
        const auto log = logOf("helper");
        std::size_t count = 0;
        // Going on from at + 1 steps past the hit just counted; searching from at would find it
        // forever.
        for (auto at = log.find("\"op\":\"" + op + "\""); at != std::string::npos; at = log.find("\"op\":\"" + op + "\"", at + 1))
            ++count;
        return count;
    }
    bool received(const std::string& line) {
        return waitFor([&] { return logHas("helper", "received " + line); });
    }
};

TEST_F(HomeCommandsTest, SetPointStepsShowAtOnceAndSendOneCommandAfterThePause) {
    connect({ "snapshot " + homeJson(20) });
    // This copy keeps its set point of 20 throughout, yet the steps add up to 21.5: each one
    // starts from the pending value stored under the id, not from the accessory passed in.
    const auto hall = byID("t1");
    for (double expected : { 20.5, 21.0, 21.5 }) {
        service->adjustTarget(hall, 0.5);
        EXPECT_EQ(service->displayedTarget(hall), expected);
        loop.advance(0.2);
    }
    // 0.2 s have passed since the last step, so this makes 0.44 s, just short of the 0.45 s pause.
    // Each step restarted that pause, or 20.5 would have been sent by now.
    loop.advance(0.24);
    service->toggle(byID("l1"));  // a marker: whatever was sent before it has arrived when it arrives
    ASSERT_TRUE(received(R"({"op":"toggle","id":"l1"})"));
    EXPECT_EQ(receivedCount("setTarget"), 0u) << "0.45 s have not passed since the last step";
    // 0.46 s since the last step: the pause is over and the last value goes out alone.
    loop.advance(0.02);
    ASSERT_TRUE(received(R"({"op":"setTarget","id":"t1","celsius":21.5})"));
    EXPECT_EQ(receivedCount("setTarget"), 1u);
    // Unconfirmed, the value lives 6 s after it was sent, then the snapshot's value shows again.
    loop.advance(5.9);
    EXPECT_EQ(service->displayedTarget(hall), 21.5);
    loop.advance(0.2);
    EXPECT_EQ(service->displayedTarget(hall), 20.0);
    EXPECT_TRUE(service->pendingTargets->empty());
}

TEST_F(HomeCommandsTest, ASnapshotWithinFiveHundredthsOfADegreeConfirmsThePendingSetPoint) {
    // Names the files that hold the helper back between its snapshots, so each one is checked
    // before the next is sent.
    const auto go = [&](int n) { return (home.path() / ("go" + std::to_string(n))).string(); };
    connect({ "snapshot " + homeJson(20), "wait-for " + go(1), "snapshot " + homeJson(21.44), "wait-for " + go(2),
              "snapshot " + homeJson(21.46) });
    // 20 + 1.5 = 21.5 becomes pending. The clock stands still until the confirmation, so the pause
    // cannot run out in between.
    service->adjustTarget(byID("t1"), 1.5);
    std::ofstream(go(1)).put('\n');
    ASSERT_TRUE(waitFor([&] { return byID("t1").targetTemperatureC == 21.44; }));
    EXPECT_EQ(service->pendingTargets->at("t1"), 21.5) << "0.06 away is not a confirmation";
    std::ofstream(go(2)).put('\n');
    // 21.5 − 21.46 = 0.04 lies within 0.05 and confirms the value.
    ASSERT_TRUE(waitFor([&] { return byID("t1").targetTemperatureC == 21.46; }));
    EXPECT_TRUE(service->pendingTargets->empty());
    // Well past the 0.45 s pause: a send left scheduled after the confirmation would go out here,
    // ahead of the marker.
    loop.advance(1);
    service->toggle(byID("l1"));
    ASSERT_TRUE(received(R"({"op":"toggle","id":"l1"})"));
    EXPECT_EQ(receivedCount("setTarget"), 0u) << "a confirmed value is not sent";
}

TEST_F(HomeCommandsTest, BrightnessSendsOnceAfterItsPauseAndAnUnchangedStepDoesNothing) {
    connect({ "snapshot " + homeJson(20) });
    const auto desk = byID("l1");
    service->adjustBrightness(desk, 10);  // 100 stays 100, but is sent
    EXPECT_EQ(service->displayedBrightness(desk), 100);
    loop.advance(0.1);
    service->adjustBrightness(desk, 10);  // equal to the pending value: no new task
    // 0.1 + 0.13 = 0.23 s since the first step, just past the 0.22 s pause. Had the second step
    // restarted it, only 0.13 s would have passed and nothing would have been sent.
    loop.advance(0.13);
    ASSERT_TRUE(received(R"({"op":"setBrightness","id":"l1","brightness":100})"));
    // Starts from the pending 100 and gives 70, which differs and so begins a new pause.
    service->adjustBrightness(desk, -30);
    loop.advance(0.22);
    ASSERT_TRUE(received(R"({"op":"setBrightness","id":"l1","brightness":70})"));
    EXPECT_EQ(receivedCount("setBrightness"), 2u);
    loop.advance(5.9);
    EXPECT_EQ(service->displayedBrightness(desk), 70);
    // 6.1 s after sending without a confirming snapshot, the reported 100 shows again.
    loop.advance(0.2);
    EXPECT_EQ(service->displayedBrightness(desk), 100);

    // A mode has no pause: the command arrives without the clock moving, and no pending set point
    // is stored.
    service->setMode(HomeAccessorySnapshot::ClimateMode::automatic, byID("t1"));
    ASSERT_TRUE(received(R"({"op":"setMode","id":"t1","mode":"auto"})"));
    EXPECT_TRUE(service->pendingTargets->empty());
}

TEST_F(HomeCommandsTest, StepsAreClampedAndStartFromTheRightBase) {
    struct TargetCase { const char* name; HomeAccessorySnapshot a; std::vector<double> steps; double shown; };
    // Each case has its own id, because a pending value would otherwise be the base of the next
    // case. Traced: 33 + 5 = 38 is cut to 35, and a second step stays there; 12 − 5 = 7 is raised
    // to 10. Without a set point the base is the measured 18, and without either it is 21, so the
    // light shows 22.
    const std::vector<TargetCase> targets {
        { "raised to 35 and kept there", thermostat("a", 33), { 5, 5 }, 35 },
        { "lowered to 10", thermostat("b", 12), { -5 }, 10 },
        { "no values: from 21", thermostat("c", {}), { 0.5 }, 21.5 },
        { "the measured value without a set point", thermostat("d", {}, 18), { 1 }, 19 },
        { "any kind takes a set point", light("e", true, 50), { 1 }, 22 },
    };
    for (const auto& c : targets) {
        for (double s : c.steps) service->adjustTarget(c.a, s);
        EXPECT_EQ(service->displayedTarget(c.a), c.shown) << c.name;
    }
    struct BrightnessCase { const char* name; HomeAccessorySnapshot a; std::int64_t step; std::optional<std::int64_t> shown; };
    // Results stay within 0 to 100: 5 − 10 gives 0 and 95 + 10 gives 100. The outlet and the lock
    // store no pending value, which leaves four entries for the count below.
    const std::vector<BrightnessCase> brightness {
        { "on without a brightness: from 100", light("f", true, {}), -10, 90 },
        { "off state unknown: from 0", light("g", {}, {}), 10, 10 },
        { "below 0", light("h", true, 5), -10, 0 },
        { "above 100", light("i", true, 95), 10, 100 },
        { "not a light", accessory("j", Kind::outlet), 10, std::nullopt },
        { "a lock", accessory("k", Kind::lock), 10, std::nullopt },
    };
    for (const auto& c : brightness) {
        service->adjustBrightness(c.a, c.step);
        EXPECT_EQ(service->displayedBrightness(c.a), c.shown) << c.name;
    }
    // With the bridge stopped the values show and are forgotten 6 s after their pauses.
    loop.advance(6.21);
    // The clock has not moved since the steps, so all entries end together: brightness after 0.22
    // + 6 = 6.22 s. At 6.21 s they are there, at 6.23 s gone.
    EXPECT_EQ(service->pendingBrightness->size(), 4u);
    loop.advance(0.02);
    EXPECT_TRUE(service->pendingBrightness->empty());
    loop.advance(0.21);
    // Set points end after 0.45 + 6 = 6.45 s; the clock reads 6.44 s here and 6.46 s after the
    // next advance.
    EXPECT_EQ(service->pendingTargets->size(), 5u);
    loop.advance(0.02);
    EXPECT_TRUE(service->pendingTargets->empty());
}

TEST_F(HomeCommandsTest, FavouritesAndTheDockSelectionAreSavedOnlyWhenTheyChange) {
    auto& defaults = UserDefaults::standard();
    // Both keys are filled before makeService, because the service takes its saved values when it
    // is created.
    defaults.set(HomeGlanceService::favoritesKey, PlistValue(PlistValue::Array { PlistValue("l1"), PlistValue("t1") }));
    defaults.set(Selection::defaultsKey, PlistValue("scene:s1"));
    makeService();
    EXPECT_EQ(service->favoriteIDs.get(), (std::vector<std::string> { "l1", "t1" }));
    EXPECT_EQ(service->dockSelection.get(), Selection::scene("s1"));

    // A sentinel in the defaults shows whether an assignment wrote.
    defaults.set(HomeGlanceService::favoritesKey, PlistValue("untouched"));
    defaults.set(Selection::defaultsKey, PlistValue("untouched"));
    // Equal to the loaded values, so neither assignment may write; a write would replace the
    // sentinel.
    service->favoriteIDs = std::vector<std::string> { "l1", "t1" };
    service->dockSelection = Selection::scene("s1");
    EXPECT_EQ(defaults.string(HomeGlanceService::favoritesKey), "untouched");
    EXPECT_EQ(defaults.string(Selection::defaultsKey), "untouched");

    service->toggleFavorite("l1");
    EXPECT_EQ(defaults.stringArray(HomeGlanceService::favoritesKey), std::vector<std::string> { "t1" });
    defaults.set(HomeGlanceService::favoritesKey, PlistValue("untouched"));
    // A favourite that is added again goes to the end, so l1 now follows t1. The sentinel set just
    // before shows that this toggle wrote the list itself.
    service->toggleFavorite("l1");
    EXPECT_EQ(defaults.stringArray(HomeGlanceService::favoritesKey), (std::vector<std::string> { "t1", "l1" }));

    service->dockSelection = Selection::scene("s2");
    EXPECT_EQ(defaults.string(Selection::defaultsKey), "scene:s2");
    service->dockSelection = Selection::automatic();
    // Automatic is saved as an absent key, not as a text of its own.
    EXPECT_FALSE(defaults.object(Selection::defaultsKey));
}

TEST(HomeDockSelection, LoadsFromItsTextAndFallsBackToAutomatic) {
    test::TemporaryHome home;
    auto& defaults = UserDefaults::standard();
    // The text after the prefix is the id, further colons included, so "scene:s:1" means the scene
    // "s:1". An empty id, a prefix in other letter case or no text at all means automatic.
    const std::vector<std::pair<std::optional<std::string>, Selection>> cases {
        { "accessory:a1", Selection::accessory("a1") }, { "scene:s:1", Selection::scene("s:1") },
        { "accessory:", Selection::automatic() },       { "scene:", Selection::automatic() },
        { "Accessory:a1", Selection::automatic() },     { std::nullopt, Selection::automatic() },
    };
    for (const auto& [text, expected] : cases) {
        // The removal is needed for the case without text, since the case before it left its own
        // text under the key.
        if (text) defaults.set(Selection::defaultsKey, PlistValue(*text));
        else defaults.removeObject(Selection::defaultsKey);
        EXPECT_EQ(Selection::load(defaults), expected) << text.value_or("(none)");
    }
    Selection::accessory("x").save(defaults);
    EXPECT_EQ(defaults.string(Selection::defaultsKey), "accessory:x");
}

TEST(HomeDockSelection, ResolvesThroughTheFavouritesThermostatsAccessoriesAndScenes) {
    const auto lamp = light("lamp", true, 10);
    const auto heat = thermostat("heat", 20);
    const auto cool = thermostat("cool", 20);
    const auto lock = accessory("lock", Kind::lock);
    const HomeSceneSnapshot evening { "eve", "Evening", {} };
    // heat stands before cool, so a result of cool can only come from the favourites and a result
    // of heat from the order of the home.
    const HomeSnapshot full { "H", { lamp, heat, lock, cool }, { evening }, {} };
    const HomeSnapshot noThermostat { "H", { lamp, lock }, { evening }, {} };
    const HomeSnapshot onlyScenes { "H", {}, { evening }, {} };
    const auto accessoryTarget = [](const HomeAccessorySnapshot& a) { return Target { Target::Kind::accessory, a, {} }; };
    struct Case { const char* name; Selection selection; std::optional<HomeSnapshot> home; std::vector<std::string> favorites; Target expected; };
    // A chosen item that is gone resolves to missing and does not fall back to the automatic
    // order. Within that order a favourite id the home does not hold is skipped, so "gone" gives
    // way to "lock". Without a snapshot the result equals the default target, the same as for an
    // empty home.
    const std::vector<Case> cases {
        { "no snapshot", Selection::automatic(), std::nullopt, {}, {} },
        { "chosen accessory", Selection::accessory("lock"), full, {}, accessoryTarget(lock) },
        { "chosen accessory gone", Selection::accessory("gone"), full, {}, { Target::Kind::missing, {}, {} } },
        { "chosen scene", Selection::scene("eve"), full, {}, { Target::Kind::scene, {}, evening } },
        { "chosen scene gone", Selection::scene("x"), full, {}, { Target::Kind::missing, {}, {} } },
        { "favourite thermostat first", Selection::automatic(), full, { "lamp", "cool" }, accessoryTarget(cool) },
        { "else any thermostat", Selection::automatic(), full, { "lamp" }, accessoryTarget(heat) },
        { "else the first favourite", Selection::automatic(), noThermostat, { "gone", "lock" }, accessoryTarget(lock) },
        { "else the first accessory", Selection::automatic(), noThermostat, {}, accessoryTarget(lamp) },
        { "else the first scene", Selection::automatic(), onlyScenes, {}, { Target::Kind::scene, {}, evening } },
        { "else none", Selection::automatic(), HomeSnapshot {}, {}, {} },
    };
    for (const auto& c : cases) EXPECT_EQ(Target::resolve(c.selection, c.home, c.favorites), c.expected) << c.name;
}

TEST_F(HomeCommandsTest, TheWidgetListsFavouritesInOrderElseEveryAccessoryByKindThenName) {
    // The accessories are listed out of the expected order, so the result cannot come from passing
    // them through unsorted.
    connect({ R"(snapshot {"homeName":"H","accessories":[)"
              R"({"id":"k","name":"Front","kind":"lock","isReachable":true},)"
              R"({"id":"b","name":"b","kind":"light","isReachable":true,"isOn":true},)"
              R"({"id":"t","name":"Hall","kind":"thermostat","isReachable":true},)"
              R"({"id":"a","name":"A","kind":"light","isReachable":true,"isOn":false},)"
              R"({"id":"f","name":"Fan","kind":"fan","isReachable":true,"isOn":true},)"
              R"({"id":"o","name":"Plug","kind":"outlet","isReachable":true}],"scenes":[],"capturedAt":1})" });
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& a : service->widgetAccessories()) out.push_back(a.id);
        return out;
    };
    // The kinds run light, lock, thermostat, fan, outlet; the two lights are then ordered by name,
    // "A" before "b".
    EXPECT_EQ(ids(), (std::vector<std::string> { "a", "b", "k", "t", "f", "o" }));
    // The light b and the fan. Accessories without an on state do not count.
    EXPECT_EQ(service->accessoriesOnCount(), 2);
    // Favourites that match nothing in the home act like an empty list, so the widget shows
    // everything instead of nothing.
    service->favoriteIDs = std::vector<std::string> { "gone" };
    EXPECT_EQ(ids(), (std::vector<std::string> { "a", "b", "k", "t", "f", "o" }));
    // With at least one match the favourites' own order holds, not the order by kind: the outlet
    // comes before the lock, and the unknown id is left out.
    service->favoriteIDs = std::vector<std::string> { "o", "gone", "k" };
    EXPECT_EQ(ids(), (std::vector<std::string> { "o", "k" }));
    EXPECT_EQ(service->featuredThermostat()->id, "t") << "from all accessories when no favourite is one";
    // The automatic dock choice prefers the home's thermostat to the first favourite, the outlet
    // o.
    EXPECT_EQ(service->resolvedDockItem(), (Target { Target::Kind::accessory, byID("t"), {} }));
}

}
}
