/*
 * Runs the phone battery worker against a simulated MobileDevice library and a virtual run loop,
 * so attach, retry and poll delays are stepped by hand instead of waited for. The fixture loads
 * the library binding from the simulator, collects updates through a locked callback, and moves
 * time and queued work forward with settle(). A test usually prepares a phone, subscribes,
 * attaches, settles, and then compares the updates taken and the calls the phone recorded. The
 * tests at the end feed plain values straight into the parsing and classification functions, with
 * no device involved.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "Foundation/Logger.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMobileDevice.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryWorker.hpp"

namespace tarnwick {
namespace {

using Update = PhoneBatteryMonitor::Update;
using Kind = PhoneBatteryMonitor::Kind;
using Connection = PhoneBatteryMonitor::Connection;
using platform::sim::SimMobileDevice;
using platform::sim::SimPhone;
using Dict = PlistValue::Dictionary;

constexpr const char* battery = "com.apple.mobile.battery";

// Fills a phone that charges at 80 percent, with 91 percent health and 312 cycles behind the
// relay. Tests override single values after this call, and calling it again on the same phone puts
// the defaults back. The capacity is a PlistValue so that text and out-of-range numbers can be
// passed too.
void makePhone(SimPhone& p, const char* deviceClass = "iPhone", PlistValue capacity = 80) {
    p.set("", "DeviceClass", deviceClass);
    p.set("", "ProductType", "iPhone15,2");
    p.set("", "DeviceName", "Sam’s iPhone");
    p.set(battery, "BatteryCurrentCapacity", std::move(capacity));
    // ExternalConnected stays unset, so a reading's external power has to be derived from this
    // flag.
    p.set(battery, "BatteryIsCharging", true);
    p.relayReply = PlistValue(Dict { { "Diagnostics", Dict { { "IORegistry", Dict { { "CycleCount", 312 }, { "MaximumCapacityPercent", 91 } } } } } });
}

// Member order matters: the worker is built from the loop, so the loop must be declared before it.
struct Worker : ::testing::Test {
    VirtualRunLoop loop;
    std::shared_ptr<SimMobileDevice> sim = std::make_shared<SimMobileDevice>();
    std::shared_ptr<PhoneBatteryWorker> worker = std::make_shared<PhoneBatteryWorker>(loop);
    // Guards updates, which the worker's callback appends to and taken() empties.
    std::mutex mutex;
    std::vector<Update> updates;
    LogCapture log;

    Worker() {
        worker->api = MobileDeviceAPI::load(sim);
        worker->onUpdate = [this](const Update& u) {
            std::lock_guard lock(mutex);
            updates.push_back(u);
        };
    }
    // The drain lets queued work finish while the callback's mutex and vector still exist; both
    // are declared after the worker and would otherwise be destroyed before it. References are
    // counted last, once the fixture has let go of the worker.
    ~Worker() override {
        worker->queue().drain();
        worker.reset();
        EXPECT_EQ(sim->heldReferences(), 0) << "every retain is released";
    }
    // Timers that are due can put work on the queue, and that work can post back to the loop, so
    // both are emptied in turn, twice. With zero seconds it only flushes what is already waiting.
    // A failed ASSERT here leaves settle() but not the calling test.
    void settle(double seconds = 0) {
        loop.advance(seconds);
        ASSERT_TRUE(worker->queue().drain());
        loop.runUntilIdle();
        ASSERT_TRUE(worker->queue().drain());
    }
    // Hands over the collected updates and leaves the list empty, so each expectation sees only
    // what arrived since the previous call.
    std::vector<Update> taken() {
        std::lock_guard lock(mutex);
        return std::exchange(updates, {});
    }
    // Gives back the same phone for the same name, but resets its interface to the cable unless a
    // type is passed. A test that wants another interface on an existing phone must set it after
    // this call.
    SimPhone& phone(const std::string& name, std::int32_t type = platform::MobileDevice::cable) {
        auto& p = sim->phone(name);
        p.interfaceType = type;
        return p;
    }
};

TEST(MobileDeviceBinding, OpensTheFirstPathThatLoadsAndNeedsEveryRequiredCall) {
    auto sim = std::make_shared<SimMobileDevice>();
    // Only the second path exists, so the loader has to fail on the first one and carry on; the
    // opened list proves both the order and the stop at the first success.
    sim->paths = { MobileDeviceAPI::paths[1] };
    auto api = MobileDeviceAPI::load(sim);
    ASSERT_TRUE(api);
    EXPECT_EQ(sim->opened, (std::vector<std::string> { MobileDeviceAPI::paths[0], MobileDeviceAPI::paths[1] }));
    EXPECT_TRUE(api->hasSubscribeWithOptions);

    sim->paths.clear();
    EXPECT_FALSE(MobileDeviceAPI::load(sim));
    sim->paths = { MobileDeviceAPI::paths[0] };
    // The library opens, yet one absent required call makes the whole load fail. The options
    // subscription further down is the exception: without it the load succeeds and only the flag
    // turns false.
    sim->missing = { "AMDServiceConnectionInvalidate" };
    EXPECT_FALSE(MobileDeviceAPI::load(sim));
    sim->missing = { MobileDeviceAPI::subscribeWithOptionsFunction };
    api = MobileDeviceAPI::load(sim);
    ASSERT_TRUE(api);
    EXPECT_FALSE(api->hasSubscribeWithOptions);
}

TEST_F(Worker, WithoutTheOptionsCallThePlainSubscriptionIsUsed) {
    sim->missing = { MobileDeviceAPI::subscribeWithOptionsFunction };
    // The fixture loaded its binding before the function was marked missing, so it has to be
    // loaded again for the change to count.
    worker->api = MobileDeviceAPI::load(sim);
    worker->subscribe();
    ASSERT_EQ(sim->subscribeOptions.size(), 1u);
    EXPECT_EQ(sim->subscribeOptions[0], PlistValue {});
}

TEST_F(Worker, AFailedOptionsSubscriptionIsRetriedOnceWithReducedOptionsAndPollingStillStarts) {
    // One failing status for each attempt. Exactly two recorded option sets then show that the
    // worker gives up after a single retry.
    sim->subscribeStatuses = { -402653183, -402653183 };
    worker->subscribe();
    ASSERT_EQ(sim->subscribeOptions.size(), 2u);
    EXPECT_EQ(sim->subscribeOptions[0], PlistValue(Dict { { "NotificationOptionEnableRemoteXPC", true },
                                                          { "NotificationOptionSearchForPairedDevices", true },
                                                          { "NotificationOptionSearchForWiFiPairableDevices", true },
                                                          { "NotificationOptionEnableUSBMux", true } }));
    // The retry turns remote XPC off and drops both search options, keeping only USBMux enabled.
    EXPECT_EQ(sim->subscribeOptions[1], PlistValue(Dict { { "NotificationOptionEnableRemoteXPC", false }, { "NotificationOptionEnableUSBMux", true } }));
    EXPECT_TRUE(log.contains("AMDeviceNotificationSubscribe failed: -402653183"));
    ASSERT_TRUE(worker->pollTimer());
    EXPECT_EQ(worker->pollTimer()->interval(), 60);
    EXPECT_EQ(worker->pollTimer()->leeway(), 10);
}

TEST_F(Worker, NoDevicesIsSentEightSecondsAfterSubscribing) {
    worker->subscribe();
    // 7.9 and then 0.1 seconds bracket the eight-second delay from both sides.
    settle(7.9);
    EXPECT_TRUE(taken().empty());
    settle(0.1);
    EXPECT_EQ(taken(), std::vector<Update> { Update::noDevices() });
}

TEST_F(Worker, AnAttachedPhoneIsReadWithItsBatteryAndHealth) {
    makePhone(phone("A"));
    worker->subscribe();
    sim->attach("A");
    settle();
    const auto got = taken();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].kind, Update::Case::read);
    const auto& r = *got[0].reading;
    EXPECT_EQ(r.deviceID, "A");
    EXPECT_EQ(r.kind, Kind::iphone);
    EXPECT_EQ(r.name, "Sam’s iPhone");
    EXPECT_EQ(r.productType, "iPhone15,2");
    // The level is a fraction: a capacity of 80 becomes 0.8.
    EXPECT_DOUBLE_EQ(r.level, 0.8);
    EXPECT_TRUE(r.isCharging);
    EXPECT_TRUE(r.isExternalPower) << "absent ExternalConnected follows charging";
    EXPECT_FALSE(r.isFull);
    EXPECT_EQ(r.connection, Connection::usb);
    EXPECT_EQ(r.healthPercent, 91);
    EXPECT_EQ(r.cycleCount, 312);
    const auto& p = sim->phone("A");
    EXPECT_EQ(p.count("connect"), 1);
    EXPECT_EQ(p.count("stopSession"), 1);
    EXPECT_EQ(p.count("disconnect"), 1);
    // The relay conversation is one registry request followed by a farewell.
    ASSERT_EQ(p.sent.size(), 2u);
    EXPECT_EQ(p.sent[0], PlistValue(Dict { { "Request", "IORegistry" }, { "EntryClass", "IOPMPowerSource" } }));
    EXPECT_EQ(p.sent[1], PlistValue(Dict { { "Request", "Goodbye" } }));
    // This also passes the five-second retry mark, so the silence shows that a successful attach
    // read is not repeated.
    settle(8);
    EXPECT_TRUE(taken().empty()) << "a device is attached, so no empty list";
}

TEST_F(Worker, AFailedAttachReadIsRetriedOnceAfterFiveSeconds) {
    auto& p = phone("A");
    makePhone(p);
    // The cast is needed because the value does not fit a signed 32-bit integer as written; it
    // turns negative, and the log prints it as hex again.
    p.connectStatus = int32_t(0xE800002D);
    worker->subscribe();
    sim->attach("A");
    settle();
    EXPECT_TRUE(taken().empty()) << "no kind is known before a connection";
    EXPECT_TRUE(log.contains("Connect to device over USB failed: e800002d"));
    settle(4.9);
    EXPECT_EQ(p.count("connect"), 1);
    // The phone becomes reachable before the retry is due at 4.9 + 0.1 = 5 seconds, so the second
    // connection delivers the reading.
    p.connectStatus = 0;
    settle(0.1);
    EXPECT_EQ(p.count("connect"), 2);
    ASSERT_EQ(taken().size(), 1u);
    // Fifteen seconds in total is well past another retry delay but short of the 60-second poll,
    // so any third connection would have to be a second retry.
    settle(10);
    EXPECT_EQ(p.count("connect"), 2) << "a retry is not followed up";
}

// Attempts fall at 0, 5 and 60 seconds (5 + 55). The device class is readable without a session,
// which is why the update can name the kind although no session is ever started.
TEST_F(Worker, AnUntrustedPhoneIsReportedOnEveryAttempt) {
    auto& p = phone("A");
    makePhone(p);
    p.paired = false;
    worker->subscribe();
    sim->attach("A");
    settle();
    EXPECT_EQ(taken(), std::vector<Update> { Update::untrusted(Kind::iphone, Connection::usb) });
    settle(5);
    EXPECT_EQ(taken(), std::vector<Update> { Update::untrusted(Kind::iphone, Connection::usb) }) << "the retry";
    settle(55);
    EXPECT_EQ(taken(), std::vector<Update> { Update::untrusted(Kind::iphone, Connection::usb) }) << "the poll";
    EXPECT_EQ(p.count("session"), 0);
}

// The phone is paired here, so a refused session is reported as unreadable and not as untrusted.
// The connection must still be closed on this path.
TEST_F(Worker, ARefusedSessionIsUnreadable) {
    auto& p = phone("A");
    makePhone(p);
    p.sessionStatus = 5;
    worker->subscribe();
    sim->attach("A");
    settle();
    EXPECT_EQ(taken(), std::vector<Update> { Update::unreadable(Kind::iphone, Connection::usb) });
    EXPECT_TRUE(log.contains("Lockdown session refused for a trusted device"));
    EXPECT_EQ(p.count("disconnect"), 1);
}

TEST_F(Worker, OnCableAndWiFiAPassReadsOnceOverTheCable) {
    makePhone(phone("A", platform::MobileDevice::cable));
    worker->subscribe();
    sim->attach("A");
    settle();
    // The same phone seen over the network: a second entry.
    phone("A").interfaceType = 2;
    sim->attach("A");
    settle();
    // Drops the updates from both attaches, so that only the refresh pass is counted below.
    taken();
    worker->refresh();
    settle();
    auto got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reading->connection, Connection::usb);

    // The simulated detach goes by the phone's current interface, so the cable is set again first;
    // that removes the cable entry and leaves the Wi-Fi one.
    phone("A").interfaceType = platform::MobileDevice::cable;
    sim->detach("A");
    settle();
    EXPECT_TRUE(taken().empty()) << "still attached over Wi-Fi: no notFound";
    worker->refresh();
    settle();
    got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reading->connection, Connection::wifi);
}

// The order is part of the contract: first the kind that has gone, then the empty list.
TEST_F(Worker, DetachingTheLastIPadSendsNotFoundThenNoDevices) {
    auto& p = phone("T");
    makePhone(p, "iPad");
    worker->subscribe();
    sim->attach("T");
    settle();
    taken();
    sim->detach("T");
    settle();
    EXPECT_EQ(taken(), (std::vector<Update> { Update::notFound(Kind::ipad), Update::noDevices() }));
}

TEST_F(Worker, WatchesAndUnknownClassesAreSetAsideForGood) {
    makePhone(phone("W"), "Watch");
    makePhone(phone("X"), "AppleTV");
    auto& n = phone("N");
    makePhone(n);
    n.values.erase("|DeviceClass");  // no class outside the session: read again inside it
    // Replaces the iPhone product type, so that the iPad kind can only come from this value once
    // the class is missing.
    n.set("", "ProductType", "iPad13,1");
    worker->subscribe();
    for (const char* name : { "W", "X", "N" }) sim->attach(name);
    settle();
    const auto got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reading->kind, Kind::ipad);
    // Three more passes, yet the watch and the unknown device stay at one connection each, made
    // when they were attached.
    for (int i = 0; i < 3; ++i) {
        worker->refresh();
        settle();
    }
    EXPECT_EQ(sim->phone("W").count("connect"), 1);
    EXPECT_EQ(sim->phone("X").count("connect"), 1);
    EXPECT_EQ(sim->phone("W").count("session"), 0);
    sim->detach("W");
    settle();
    // Detaching a device that was set aside must not announce its kind. The refreshes above also
    // left readings of the iPad in this list, so it is searched and not expected to be empty.
    for (const auto& u : taken()) EXPECT_NE(u.deviceKind, Kind::watch);
}

TEST_F(Worker, CapacityOutsideTheRangeOrNotANumberIsUnreadable) {
    struct Case { PlistValue capacity; std::optional<double> level; };
    for (const Case& c : std::vector<Case> { { 101, std::nullopt }, { -1, std::nullopt }, { "many", std::nullopt }, { "57", 0.57 },
                                             { "+57", 0.57 }, { 0, 0.0 }, { 100, 1.0 } }) {
        auto& p = phone("A");
        makePhone(p, "iPhone", c.capacity);
        worker->refresh();
        // No calls means this is the first row, which has to subscribe and attach. In later rows
        // the phone is already attached and the refresh above does the reading.
        if (p.calls.empty()) {
            worker->subscribe();
            sim->attach("A");
        }
        settle();
        const auto got = taken();
        ASSERT_FALSE(got.empty());
        if (c.level) {
            ASSERT_EQ(got.back().kind, Update::Case::read);
            EXPECT_DOUBLE_EQ(got.back().reading->level, *c.level);
        } else {
            EXPECT_EQ(got.back(), Update::unreadable(Kind::iphone, Connection::usb));
        }
        // The first row is unreadable and schedules a retry five seconds after the attach. Letting
        // it run here keeps its update out of the next row.
        settle(5);  // the attach retry, if any
        taken();
    }
}

// The limit is measured on the wall date, which settle() does not move: 1799 seconds after the
// first run is too early, one more second makes 1800 and the relay runs again.
TEST_F(Worker, TheRelayRunsAtMostEveryHalfHourAndFailuresKeepTheOlderHealth) {
    auto& p = phone("A");
    makePhone(p);
    worker->subscribe();
    sim->attach("A");
    settle();
    EXPECT_EQ(p.count("relay com.apple.mobile.diagnostics_relay"), 1);
    loop.setWallDate(Date::now().addingTimeInterval(1799));
    worker->refresh();
    settle();
    EXPECT_EQ(p.count("relay com.apple.mobile.diagnostics_relay"), 1);
    loop.setWallDate(Date::now().addingTimeInterval(1));
    p.relayStartStatus = -1;
    worker->refresh();
    settle();
    EXPECT_EQ(p.count("relay com.apple.mobile.diagnostics_relay"), 2);
    EXPECT_TRUE(log.contains("Diagnostics relay unavailable: -1"));
    const auto got = taken();
    EXPECT_EQ(got.back().reading->healthPercent, 91) << "the older health stays";
    // A reply without the registry: farewell and invalidate, no result.
    p.relayStartStatus = 0;
    p.relayReply = PlistValue(Dict { { "Diagnostics", "none" } });
    p.sent.clear();
    // The clock has not moved since the failed start, yet the relay is asked again: a failed start
    // does not use up the half hour.
    worker->refresh();
    settle();
    ASSERT_EQ(p.sent.size(), 2u);
    EXPECT_EQ(p.sent.back(), PlistValue(Dict { { "Request", "Goodbye" } }));
    // One for the first successful run and one for this reply; the start that failed had no
    // connection to invalidate.
    EXPECT_EQ(p.count("invalidate"), 2);
}

TEST(BatteryHealth, FromTheRegistryAndItsFallback) {
    struct Case { const char* what; Dict registry; std::optional<int> health, cycles; };
    // A positive percentage is used directly, capped at 100; zero falls through to charge capacity
    // over design capacity. 2850 of 3000 gives 95, and 1911 of 2000 is 95.55, which rounds to 96.
    // Without a design capacity there is no health. BatteryData fills in what the top level lacks,
    // as with 2700 of 3000 for 90, but a top-level cycle count of 5 beats a nested 7.
    for (const Case& c : std::vector<Case> {
             { "percent", Dict { { "MaximumCapacityPercent", 96 }, { "CycleCount", "12" } }, 96, 12 },
             { "capped", Dict { { "MaximumCapacityPercent", 104 } }, 100, std::nullopt },
             { "nominal", Dict { { "MaximumCapacityPercent", 0 }, { "DesignCapacity", 3000 }, { "NominalChargeCapacity", 2850 } }, 95, std::nullopt },
             { "nominal capped", Dict { { "DesignCapacity", 3000 }, { "NominalChargeCapacity", 3100 } }, 100, std::nullopt },
             { "raw", Dict { { "DesignCapacity", 3000 }, { "AppleRawMaxCapacity", 2400 } }, 80, std::nullopt },
             { "halves up", Dict { { "DesignCapacity", 2000 }, { "NominalChargeCapacity", 1911 } }, 96, std::nullopt },
             { "no design", Dict { { "NominalChargeCapacity", 2850 } }, std::nullopt, std::nullopt },
             { "fallback", Dict { { "BatteryData", Dict { { "DesignCapacity", "3000" }, { "NominalChargeCapacity", 2700 }, { "CycleCount", 7 } } } }, 90, 7 },
             { "top wins", Dict { { "CycleCount", 5 }, { "BatteryData", Dict { { "CycleCount", 7 } } } }, std::nullopt, 5 },
         }) {
        const auto [health, cycles] = PhoneBatteryWorker::parseBatteryHealth(c.registry);
        EXPECT_EQ(health, c.health) << c.what;
        EXPECT_EQ(cycles, c.cycles) << c.what;
    }
}

TEST(BatteryHealth, IntegersFromNumbersAndDecimalText) {
    struct Case { PlistValue value; std::optional<std::int64_t> out; };
    // Fractions are cut, so 42.9 gives 42. Text may carry one sign and otherwise digits only. The
    // largest 64-bit value still parses, while one more gives nothing instead of wrapping, and a
    // boolean does not count as a number.
    for (const Case& c : std::vector<Case> { { 42, 42 }, { 42.9, 42 }, { "42", 42 }, { "+42", 42 }, { "-42", -42 }, { "", std::nullopt },
                                             { "+", std::nullopt }, { "4 2", std::nullopt }, { "+-4", std::nullopt }, { "0x10", std::nullopt },
                                             { "9223372036854775807", INT64_MAX }, { "9223372036854775808", std::nullopt }, { true, std::nullopt } })
        EXPECT_EQ(PhoneBatteryWorker::intValue(c.value), c.out);
}

// The product type is consulted only when there is no class at all; an unknown class gives no kind
// even beside an iPhone product type.
TEST(PhoneBatteryValues, KindFromClassThenProductType) {
    using M = PhoneBatteryMonitor;
    EXPECT_EQ(M::kind("iPhone", "iPad1,1"), Kind::iphone);
    EXPECT_EQ(M::kind("AppleWatch", std::nullopt), Kind::watch);
    EXPECT_EQ(M::kind("Watch", std::nullopt), Kind::watch);
    EXPECT_EQ(M::kind("AppleTV", "iPhone15,2"), std::nullopt) << "a class decides alone";
    EXPECT_EQ(M::kind(std::nullopt, "iPad13,1"), Kind::ipad);
    EXPECT_EQ(M::kind(std::nullopt, "Watch6,1"), Kind::watch);
    EXPECT_EQ(M::kind(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(M::toRaw(Connection::viaPhone), "Via iPhone");
    EXPECT_EQ(M::toRaw(Connection::wifi), "Wi-Fi");
    // Two readings that differ only in their time count as the same values but are not equal.
    M::Reading a;
    a.readAt = Date { 1 };
    M::Reading b = a;
    b.readAt = Date { 2 };
    EXPECT_TRUE(a.hasSameValues(b));
    EXPECT_FALSE(a == b);
}

}
}
