/*
 * Drives the model's timed events, its accessory card and its dark mode flag on a virtual run
 * loop, where time passes only when a test advances it. Work put on the loop stays pending until
 * then, so a test can look at the state just before and just after it runs. Publishes are counted
 * by sinks on the model's fields; a sink is called once on subscribing, which dropFirst leaves
 * out.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

using Model = IslandViewModel;

// The random id makes two calls two different events even when title and duration match. A test
// that needs the same event twice keeps the returned value.
IslandEvent event(const char* title, double duration) {
    IslandEvent e;
    e.id = Uuid::random();
    e.systemImage = "bolt.fill";
    e.title = title;
    e.duration = duration;
    return e;
}

std::string shown(const Model& model) { return model.activeEvent.get() ? model.activeEvent.get()->title : "none"; }

// Members are built in this order: the machine needs the loop, and the model comes after both.
// `model` refers into `owned`, so it dangles once a test resets `owned`.
struct Events : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<Model> owned = std::make_unique<Model>();
    Model& model = *owned;
};

TEST_F(Events, ALaterEventReplacesTheFirstAndKeepsItsOwnFullDuration) {
    model.showEvent(event("first", 2));
    EXPECT_EQ(shown(model), "first");
    loop.advance(1);
    model.showEvent(event("second", 2));
    EXPECT_EQ(shown(model), "second");
    loop.advance(1.5);  // the first one's removal would have come at 2 s
    EXPECT_EQ(shown(model), "second");
    // The second event was shown at 1 s and ends at 1 + 2 = 3 s. This step reaches 2.99 s, the
    // next one 3 s.
    loop.advance(0.49);
    EXPECT_EQ(shown(model), "second");
    loop.advance(0.01);
    EXPECT_EQ(shown(model), "none");
}

TEST_F(Events, ShowingTheSameEventAgainRestartsItsTime) {
    const auto e = event("again", 2);
    model.showEvent(e);
    loop.advance(1.5);
    model.showEvent(e);
    // Shown again at 1.5 s, the event now ends at 3.5 s instead of 2 s; here the clock is at 3.4
    // s.
    loop.advance(1.9);
    EXPECT_EQ(model.activeEvent.get(), e);
    loop.advance(0.1);
    EXPECT_EQ(shown(model), "none");
}

TEST_F(Events, AnOlderRemovalLeavesANewerEventInPlace) {
    model.showEvent(event("first", 2));
    // A newer event put in place without going through showEvent: the first event's removal must not
    // take it away, since it carries the first event's id.
    model.activeEvent = event("newer", 10);
    loop.advance(2);
    EXPECT_EQ(shown(model), "newer");
}

TEST_F(Events, ARemovalDueAfterTheModelHasGoneDoesNothing) {
    model.showEvent(event("first", 2));
    int published = 0;
    const auto watch = model.activeEvent.publisher().dropFirst().sink([&](const auto&) { ++published; });
    owned.reset();
    loop.advance(3);
    EXPECT_EQ(published, 0) << "the removal reached the released model";
}

TEST_F(Events, DismissingTheAccessoryCardCancelsItsPendingRemoval) {
    model.accessoryCard = AccessoryConnectionSnapshot {};
    bool removedLater = false;
    // The test plants its own work item in the field, so the flag tells whether the cancelled
    // block still ran.
    model.accessoryCardDismissWorkItem = loop.main().after(1, [&] { removedLater = true; });
    model.dismissAccessoryCard();
    EXPECT_FALSE(model.accessoryCard.get());
    EXPECT_FALSE(model.accessoryCardDismissWorkItem.isPending());
    loop.advance(2);
    EXPECT_FALSE(removedLater);

    int announced = 0;
    const auto watch = model.accessoryCard.publisher().sink([&](const auto&) { ++announced; });
    model.dismissAccessoryCard();
    // One call comes from subscribing, the other from the dismissal.
    EXPECT_EQ(announced, 2) << "with no card it sets the empty card again";
}

struct Appearance : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
};

TEST_F(Appearance, TheModelStartsWithTheSystemsLook) {
    EXPECT_FALSE(Model().isSystemDarkMode.get());
    sim.appearance.setDark(true);
    EXPECT_TRUE(Model().isSystemDarkMode.get());
}

TEST_F(Appearance, TheFlagFollowsTheChangeSignalOnly) {
    Model model;
    model.observeSystemAppearance();
    sim.appearance.setDark(true);
    // setDark changes the system's state at once, but its signal waits on the loop.
    EXPECT_FALSE(model.isSystemDarkMode.get()) << "not before the system announces it";
    loop.runUntilIdle();
    EXPECT_TRUE(model.isSystemDarkMode.get());

    int published = 0;
    const auto watch = model.isSystemDarkMode.publisher().sink([&](bool) { ++published; });
    sim.appearance.didChangeEffectiveAppearance.emit(platform::AppearanceName::darkAqua);
    // The one call is the subscription's; the flag was already true.
    EXPECT_EQ(published, 1) << "an announcement that changes nothing publishes nothing";
    sim.appearance.setDark(false);
    loop.runUntilIdle();
    EXPECT_EQ(published, 2);
    EXPECT_FALSE(model.isSystemDarkMode.get());
}

TEST_F(Appearance, ObservingTwiceInstallsOneObserver) {
    Model model;
    model.observeSystemAppearance();
    model.observeSystemAppearance();
    // This reaches only the observer held in the field. A second one left installed would still
    // set the flag below.
    model.systemAppearanceObserver.cancel();
    sim.appearance.setDark(true);
    loop.runUntilIdle();
    EXPECT_FALSE(model.isSystemDarkMode.get()) << "an observer was left that the model does not hold";
}

TEST_F(Appearance, TheSwitchAsksTheSystemAndLeavesTheFlagToItsSignal) {
    Model model;
    model.observeSystemAppearance();
    Model::setSystemDarkMode(true);
    Model::setSystemDarkMode(false);
    EXPECT_EQ(sim.appearance.darkModeRequests, (std::vector<bool> { true, false }));
    loop.runUntilIdle();
    // Both requests have been announced by now, and the last one asked for light.
    EXPECT_FALSE(model.isSystemDarkMode.get());
}

TEST_F(Appearance, AReleasedModelNoLongerFollows) {
    auto model = std::make_unique<Model>();
    model->observeSystemAppearance();
    int published = 0;
    const auto watch = model->isSystemDarkMode.publisher().dropFirst().sink([&](bool) { ++published; });
    model.reset();
    sim.appearance.setDark(true);
    loop.runUntilIdle();
    EXPECT_EQ(published, 0) << "the change reached the released model";
}

}
}
