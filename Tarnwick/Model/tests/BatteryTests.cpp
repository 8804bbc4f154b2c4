/*
 * Drives the battery part of the island model against a simulated power service and checks the
 * reading, the events and the texts. A test sets the power sources, lets the main loop run so that
 * the change notice arrives, and then looks at the model's battery and its active event. The rules
 * of a single reading are checked directly through the static readBatterySnapshot. In the event
 * tests the order matters: the first real reading is the baseline, and a later charging change is
 * measured against it.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Model/tests/StartedModelFixture.hpp"

namespace tarnwick {
namespace {

using Fixture = test::StartedModelFixture;

// An empty timeToEmpty stands for a source that reports no time of its own. Charging tests set
// isCharging on the returned source themselves.
platform::PowerSource battery(int capacity, const char* state = "Battery Power", std::optional<int> timeToEmpty = {}) {
    return test::internalBattery(capacity, false, state, timeToEmpty);
}

// The fallback is 100 percent without a battery. Its last field tells the two cases apart: false
// when the service does not answer, true when it answers but has no present battery, as for a
// machine on external power.
TEST_F(Fixture, WithoutAPowerSourceServiceOrABatteryTheReadingFallsBack) {
    sim.power.setAnswers(false);
    EXPECT_EQ(IslandViewModel::readBatterySnapshot(), (BatterySnapshot { 100, false, std::nullopt, false, false }));
    sim.power.setAnswers(true);
    EXPECT_EQ(IslandViewModel::readBatterySnapshot(), (BatterySnapshot { 100, false, std::nullopt, false, true }));
    auto absent = battery(40);
    absent.isPresent = false;
    sim.power.setPowerSources({ absent });
    EXPECT_EQ(IslandViewModel::readBatterySnapshot(), (BatterySnapshot { 100, false, std::nullopt, false, true }));
}

// Percentages are clamped to 0 to 100, and a usable time of the source's own wins over the
// estimate: 95 is kept although 7200 s would give 120 minutes. The estimate is turned from seconds
// into whole minutes, 90 into 2 and 30 into 1. A negative estimate or external power leaves the
// time empty.
TEST_F(Fixture, TheReadingTakesTheFirstPresentBatteryWithItsRules) {
    const struct {
        const char* name;
        platform::PowerSource source;
        std::optional<double> estimate;
        BatterySnapshot expected;
    } cases[] = {
        { "empty", battery(0), std::nullopt, { 0, false, std::nullopt, true, false } },
        { "over full", battery(104), std::nullopt, { 100, false, std::nullopt, true, false } },
        { "below zero", battery(-3), std::nullopt, { 0, false, std::nullopt, true, false } },
        { "its own time to empty", battery(50, "Battery Power", 95), 7200, { 50, false, 95, true, false } },
        { "time to empty 0: the estimate", battery(50, "Battery Power", 0), 90, { 50, false, 2, true, false } },
        { "time to empty 5000: the estimate", battery(50, "Battery Power", 5000), 30, { 50, false, 1, true, false } },
        { "no estimate", battery(50), std::nullopt, { 50, false, std::nullopt, true, false } },
        { "a negative estimate", battery(50), -1, { 50, false, std::nullopt, true, false } },
        { "on external power", battery(50, "AC Power", 95), 600, { 50, false, std::nullopt, true, true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.power.setPowerSources({ c.source });
        sim.power.setTimeRemainingEstimate(c.estimate);
        EXPECT_EQ(IslandViewModel::readBatterySnapshot(), c.expected);
    }
}

TEST_F(Fixture, ChargingChangesAnnounceThemselvesAndOtherChangesOnlyPublish) {
    auto source = battery(80, "AC Power");
    source.isCharging = true;
    sim.power.setPowerSources({ source });
    loop.runUntilIdle();
    model->start();
    ASSERT_FALSE(model->activeEvent.get());

    source.currentCapacity = 81;
    sim.power.setPowerSources({ source });
    loop.runUntilIdle();
    EXPECT_EQ(model->battery->percentage, 81);
    EXPECT_FALSE(model->activeEvent.get()) << "a percentage change alone";

    source.isCharging = false;
    source.powerSourceState = "Battery Power";
    sim.power.setPowerSources({ source });
    loop.runUntilIdle();
    ASSERT_TRUE(model->activeEvent.get());
    auto event = *model->activeEvent.get();
    EXPECT_EQ(event.title, "On Battery");
    EXPECT_EQ(event.systemImage, "powerplug.fill");
    EXPECT_EQ(event.detail, "81%");
    EXPECT_EQ(event.tint, IslandEvent::Tint::amber);
    EXPECT_EQ(event.duration, 2.4);

    // The source string still says Battery Power here, so the new event follows isCharging and not
    // the string.
    source.isCharging = true;
    sim.power.setPowerSources({ source });
    loop.runUntilIdle();
    ASSERT_TRUE(model->activeEvent.get());
    event = *model->activeEvent.get();
    EXPECT_EQ(event.title, "Charging");
    EXPECT_EQ(event.systemImage, "bolt.fill");
    EXPECT_EQ(event.tint, IslandEvent::Tint::green);
    EXPECT_EQ(event.duration, 2.8);

    auto counts = countAnnouncements();
    model->refreshBattery();
    EXPECT_EQ(counts->model, 0) << "an equal reading is not published";
}

TEST_F(Fixture, APowerServiceThatFirstAnswersAfterStartGivesTheFirstReadingWithoutAnEvent) {
    sim.power.setAnswers(false);
    // The setup notice is drained before start(), which then finds no service. The fallback must
    // not count as the baseline, or the change to charging below would be announced.
    loop.runUntilIdle();
    model->start();
    auto source = battery(70, "AC Power");
    source.isCharging = true;
    sim.power.setPowerSources({ source });
    sim.power.setAnswers(true);
    loop.runUntilIdle();
    EXPECT_TRUE(model->battery->isCharging);
    EXPECT_FALSE(model->activeEvent.get()) << "a charger plugged in before launch";

    source.isCharging = false;
    source.powerSourceState = "Battery Power";
    sim.power.setPowerSources({ source });
    loop.runUntilIdle();
    ASSERT_TRUE(model->activeEvent.get());
    EXPECT_EQ(model->activeEvent.get()->title, "On Battery");
}

TEST_F(Fixture, EveryBatteryRefreshAlsoReadsTheLowPowerMode) {
    model->start();
    sim.power.setLowPowerModeEnabled(true);
    EXPECT_FALSE(model->isLowPowerModeEnabled.get());
    loop.runUntilIdle();
    EXPECT_TRUE(model->isLowPowerModeEnabled.get()) << "its change notice";
    // Observing a second time must not connect a second slot, or one change would be handled
    // twice.
    model->observeLowPowerMode();
    EXPECT_EQ(sim.power.powerStateDidChange.slotCount(), 1u);
}

// Charging wins over a known time, and minutes are split by 60: 247 is 4 h and 7 min, and a full
// hour keeps its 0m.
TEST(BatteryTexts, DetailAndTimeTexts) {
    EXPECT_EQ(batteryDetailText(80, true, 30), "80% and climbing");
    EXPECT_EQ(batteryDetailText(80, false, 30), "30m remaining");
    EXPECT_EQ(batteryDetailText(80, false, std::nullopt), "80% available");
    EXPECT_EQ(batteryTimeText(45), "45m");
    EXPECT_EQ(batteryTimeText(60), "1h 0m");
    EXPECT_EQ(batteryTimeText(120), "2h 0m");
    EXPECT_EQ(batteryTimeText(247), "4h 7m");
}

}
}
