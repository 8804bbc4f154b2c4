/*
 * Checks how PhoneBatteryMonitor turns device events into the states and readings it publishes.
 * Some tests attach a simulated phone and let the worker read it on its queue; others pass an
 * Update straight to handle and so skip the device. Results cross between the worker queue and the
 * loop, so tests settle after each device or activity change. The wall clock, which gives readings
 * their age, can be moved apart from the timers.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryWorker.hpp"

namespace tarnwick {
namespace phonebatterymonitortests {
namespace {

using M = PhoneBatteryMonitor;
using Kind = M::Kind;
using Connection = M::Connection;
using Update = M::Update;
using State = M::State;

// The level is a fraction, so 0.8 means 80 percent. readAt is the current wall date, so a reading
// made after a call to later is younger than one made before it.
M::Reading reading(const std::string& id, Kind kind = Kind::iphone, double level = 0.8, const std::string& name = "iPhone") {
    M::Reading r;
    r.deviceID = id;
    r.kind = kind;
    r.name = name;
    r.level = level;
    r.readAt = Date::now();
    return r;
}

// The members build on each other in this order: the machine needs the loop, and the activity
// needs the machine.
struct Monitor : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    SystemActivity activity { sim.workspace, sim.session };
    std::unique_ptr<M> monitor = std::make_unique<M>();
    std::vector<M::Reading> delivered;

    Monitor() {
        monitor->onReading = [this](const M::Reading& r) { delivered.push_back(r); };
    }
    // The queue is drained and the monitor destroyed here, before the members go. Otherwise
    // delivered, declared last, would be destroyed first while the monitor's callback still refers
    // to it.
    ~Monitor() override {
        monitor->worker().queue().drain();
        monitor.reset();
    }
    void start() {
        monitor->start(activity, std::shared_ptr<platform::MobileDevice>(sim.services().mobileDevice));
        settle();
    }
    // The loop runs first so that pending changes reach the worker queue, and again after the
    // drain so that the worker's results reach the monitor.
    void settle() {
        loop.runUntilIdle();
        monitor->worker().queue().drain();
        loop.runUntilIdle();
    }
    // The wall clock moves without the timers.
    void later(double seconds) { loop.setWallDate(Date::now().addingTimeInterval(seconds)); }
};

TEST_F(Monitor, WithoutTheLibraryBothKindsAreUnavailableForGood) {
    // Has to come before start, which is when the library is looked for.
    sim.mobileDevice.paths.clear();
    start();
    EXPECT_EQ(monitor->stateFor(Kind::iphone), State::unavailable());
    EXPECT_EQ(monitor->stateFor(Kind::ipad), State::unavailable());
    EXPECT_EQ(monitor->stateFor(Kind::watch), State::searching());
    EXPECT_TRUE(sim.mobileDevice.subscribeOptions.empty());
    // Locking normally speeds up polling. Here it must not create a timer, as there is nothing to
    // poll with.
    activity.update(&SystemActivity::isLocked, true);
    settle();
    EXPECT_FALSE(monitor->worker().pollTimer());
    EXPECT_TRUE(monitor->readings.get().empty());
}

// startCount goes up with each call, the ignored one included, while the device subscription is
// made only once.
TEST_F(Monitor, ASecondStartChangesNothing) {
    start();
    monitor->start(activity);
    settle();
    EXPECT_EQ(sim.mobileDevice.subscribeOptions.size(), 1u);
    EXPECT_EQ(monitor->startCount(), 2);
}

// The steps build on one another, each changing one flag. An inactive session stops polling
// whatever else holds; otherwise a lock gives 60 seconds even with the display asleep, and an
// unlocked computer 300 seconds, or none while the display sleeps. A read follows at once when
// polling speeds up or resumes, but not when it stops or stays the same.
TEST_F(Monitor, TheCadenceFollowsTheComputersActivity) {
    auto& phone = sim.mobileDevice.phone("A");
    phone.set("", "DeviceClass", "iPhone");
    phone.set("com.apple.mobile.battery", "BatteryCurrentCapacity", 50);
    start();
    sim.mobileDevice.attach("A");
    settle();
    // The pointer is kept through all steps, so the timer has to be changed or parked in place,
    // not replaced.
    const auto* timer = monitor->worker().pollTimer();
    ASSERT_TRUE(timer);
    struct Step { const char* what; std::function<void()> change; std::optional<double> interval; bool readsNow; };
    // flag and on are copied into the inner lambda because they are parameters of the outer one
    // and gone once it returns.
    const auto set = [&](Published<bool> SystemActivity::*flag, bool on) { return [&, flag, on] { activity.update(flag, on); }; };
    int reads = phone.count("connect");
    for (const Step& s : std::vector<Step> {
             { "unlocked at start", [] {}, 300, false },
             { "locked", set(&SystemActivity::isLocked, true), 60, true },
             { "locked with the display asleep", set(&SystemActivity::isDisplayAsleep, true), 60, false },
             { "unlocked, display asleep", set(&SystemActivity::isLocked, false), std::nullopt, false },
             { "awake", set(&SystemActivity::isDisplayAsleep, false), 300, true },
             { "inactive session", set(&SystemActivity::isSessionInactive, true), std::nullopt, false },
             { "inactive even when locked", set(&SystemActivity::isLocked, true), std::nullopt, false },
             { "active and locked", set(&SystemActivity::isSessionInactive, false), 60, true },
         }) {
        s.change();
        settle();
        EXPECT_EQ(timer->interval(), s.interval) << s.what;
        EXPECT_EQ(timer->isParked(), !s.interval) << s.what;
        // A sixth of the interval, rounded down: 50 for 300 seconds and 10 for 60.
        if (s.interval) EXPECT_EQ(timer->leeway(), std::floor(*s.interval / 6)) << s.what;
        const int now = phone.count("connect");
        EXPECT_EQ(now - reads, s.readsNow ? 1 : 0) << s.what;
        reads = now;
    }
}

// The untrusted state is shown only while there is no reading. Once a level is known, a message
// over another connection does not take it away.
TEST_F(Monitor, UntrustedKeepsAShownReading) {
    start();
    monitor->handle(Update::untrusted(Kind::iphone, Connection::usb));
    EXPECT_EQ(monitor->state.get(), State::untrusted(Connection::usb));
    const auto r = reading("A");
    monitor->handle(Update::read(r));
    monitor->handle(Update::untrusted(Kind::iphone, Connection::wifi));
    EXPECT_EQ(monitor->state.get(), State::of(r));
}

// The grace period is three polling intervals: 3 × 60 = 180 seconds when locked, 3 × 300 = 900
// otherwise. At 179 seconds the reading stays; at 181 it gives way.
TEST_F(Monitor, UnreadableWaitsOutTheGracePeriodOfTheCadence) {
    for (const bool locked : { true, false }) {
        auto m = std::make_unique<M>();
        activity.update(&SystemActivity::isLocked, locked);
        m->start(activity, sim.services().mobileDevice);
        settle();
        const double grace = locked ? 180 : 900;
        m->handle(Update::read(reading("A")));
        later(grace - 1);
        m->handle(Update::unreadable(Kind::iphone, Connection::usb));
        EXPECT_EQ(m->state.get().kind, State::Case::reading) << grace;
        // The age still counts from the reading itself. The failed attempt a moment earlier did
        // not extend it.
        later(2);
        m->handle(Update::unreadable(Kind::iphone, Connection::usb));
        EXPECT_EQ(m->state.get(), State::unreadable(Connection::usb)) << grace;
        // Each pass has its own monitor, so the fixture's destructor does not drain this one.
        m->worker().queue().drain();
    }
}

TEST_F(Monitor, TheSameValuesWithinThreeHundredSecondsChangeNothingButStillArrive) {
    start();
    const auto first = reading("A");
    monitor->handle(Update::read(first));
    later(299);
    auto again = first;
    again.readAt = Date::now();
    int announced = 0;
    // Connected after the first reading, so that only the repeat is counted.
    const auto token = monitor->objectWillChange.connect([&] { ++announced; });
    monitor->handle(Update::read(again));
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(monitor->state.get(), State::of(first));
    EXPECT_EQ(monitor->lastReading.get(), first);
    EXPECT_EQ(monitor->readings.get(), std::vector { first });
    EXPECT_EQ(delivered.size(), 2u);
    // Now 300 seconds after the first reading, which is enough. The repeat at 299 was not
    // published and so did not restart the period.
    later(1);
    again.readAt = Date::now();
    monitor->handle(Update::read(again));
    EXPECT_EQ(monitor->state.get(), State::of(again));
    EXPECT_EQ(monitor->readings.get(), std::vector { again });
}

// state and lastReading follow the iPhone alone. An iPad shows in readings and under its own kind,
// and a watch reading changes nothing.
TEST_F(Monitor, IPadAndWatchReadingsGoTheirOwnWays) {
    start();
    const auto pad = reading("T", Kind::ipad, 0.4, "iPad");
    monitor->handle(Update::read(pad));
    EXPECT_EQ(monitor->state.get(), State::searching());
    EXPECT_FALSE(monitor->lastReading.get());
    EXPECT_EQ(monitor->stateFor(Kind::ipad), State::of(pad));
    EXPECT_EQ(monitor->readings.get(), std::vector { pad });
    monitor->handle(Update::read(reading("W", Kind::watch)));
    EXPECT_EQ(monitor->readings.get().size(), 1u);
    EXPECT_EQ(delivered.size(), 1u) << "a watch reading is not delivered";
    EXPECT_EQ(monitor->stateFor(Kind::watch), State::searching());
}

// Numbers in names compare by value, so "Kim 2" comes before "Kim 10", where plain text order
// would reverse them. The iPad is last despite its "A", because the kind is compared first.
TEST_F(Monitor, ReadingsSortByKindThenNameByNumberValueThenID) {
    start();
    for (const auto& r : { reading("p", Kind::ipad, 0.5, "A iPad"), reading("b", Kind::iphone, 0.5, "Kim 10"),
                           reading("a", Kind::iphone, 0.5, "Kim 2"), reading("d", Kind::iphone, 0.5, "Same"),
                           reading("c", Kind::iphone, 0.5, "Same") })
        monitor->handle(Update::read(r));
    std::vector<std::string> order;
    for (const auto& r : monitor->readings.get()) order.push_back(r.deviceID);
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "c", "d", "p" }));
}

// Detaching resets the connection state but not the last known level, which stays in readings and
// lastReading.
TEST_F(Monitor, DetachingTheOnlyIPhoneSearchesAgainAndKeepsItsReading) {
    auto& phone = sim.mobileDevice.phone("A");
    phone.set("", "DeviceClass", "iPhone");
    // The device reports whole percent; 64 becomes the level 0.64.
    phone.set("com.apple.mobile.battery", "BatteryCurrentCapacity", 64);
    start();
    sim.mobileDevice.attach("A");
    settle();
    ASSERT_EQ(monitor->state.get().kind, State::Case::reading);
    EXPECT_DOUBLE_EQ(monitor->state.get().reading->level, 0.64);
    sim.mobileDevice.detach("A");
    settle();
    EXPECT_EQ(monitor->state.get(), State::searching());
    EXPECT_EQ(monitor->readings.get().size(), 1u);
    EXPECT_TRUE(monitor->lastReading.get());
}

TEST_F(Monitor, NothingAttachedReadsSearchingAfterTheEmptyListCheck) {
    start();
    // Sets a state that no attached device backs, so the later check has something to clear.
    monitor->handle(Update::untrusted(Kind::ipad, Connection::wifi));
    loop.advance(8);
    settle();
    EXPECT_EQ(monitor->stateFor(Kind::iphone), State::searching());
    EXPECT_EQ(monitor->stateFor(Kind::ipad), State::searching());
}

}
}  // namespace phonebatterymonitortests
}
