/*
 * Drives the accessory connection service against a simulated Bluetooth host on a virtual loop, so
 * that its delays can be checked to the hundredth of a second. A connection or disconnection first
 * settles for 0.8 s and is then announced through `onEvent`. A connection is followed by three
 * later readings, which reach `onBatteryUpdate` when they differ from what was announced. The
 * static helpers for names, families and battery levels are tested on their own. Tests that use
 * the fixture change the simulated devices in place and then advance the loop.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

namespace tarnwick {
namespace {

using Phase = AccessoryConnectionSnapshot::Phase;
using platform::BluetoothDeviceRecord;
namespace key = platform::batteryKey;

constexpr const char* pods = "AA-00-00-00-00-01";

// Members are built in the order declared: the simulated machine needs the loop, and the service
// comes after both. The three devices cover an accessory with levels, a keyboard that the service
// should ignore, and headphones without any level.
struct Accessories : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    AccessoryConnectionService service;
    std::vector<AccessoryConnectionSnapshot> events, updates;

    Accessories() {
        sim.bluetooth.devices = { { pods, "AirPods Pro", "Office’s AirPods Pro", 4, 6, false, true,
                                    { { key::left, 80 }, { key::right, 78 }, { key::enclosure, 60 } } },
                                  { "AA-00-00-00-00-02", "Keyboard", "", 5, 16, false, true, {} },
                                  { "AA-00-00-00-00-03", "Studio", "", 4, 6, false, true, {} } };
        service.onEvent = [this](const AccessoryConnectionSnapshot& s) { events.push_back(s); };
        service.onBatteryUpdate = [this](const AccessoryConnectionSnapshot& s) { updates.push_back(s); };
    }
    // Returns a reference into the simulated host's list, so a change made through it is what the
    // service reads next. An unknown address throws, so a mistyped one cannot pass unnoticed.
    BluetoothDeviceRecord& device(const char* address) {
        for (auto& d : sim.bluetooth.devices)
            if (d.address == address) return d;
        throw std::logic_error("no such device");
    }
    // Running until idle delivers the notification without using up any of the settle time, so the
    // tests count their seconds from this call.
    void connect(const char* address = pods) { sim.bluetooth.setConnected(address, true); loop.runUntilIdle(); }
    void disconnect(const char* address = pods) { sim.bluetooth.setConnected(address, false); loop.runUntilIdle(); }
};

// A known name decides even with class 0, and letter case or a missing "s" makes no difference.
// Otherwise the class does: under major 4, minors 5 and 10 give a speaker, 8 a car, and 1
// headphones, while major 5 falls to other.
TEST(AccessoryIdentity, ClassifiesByNameThenByClass) {
    struct Case { const char* name; int major, minor; AccessoryFamily family; const char* hero; std::optional<std::string> caseSymbol; bool pair; };
    for (const Case& c : std::vector<Case> {
             { "Office’s AirPods Pro", 4, 6, AccessoryFamily::airPodsPro, "airpods.pro", "airpods.pro.chargingcase.wireless.fill", true },
             { "AirPod Pro", 0, 0, AccessoryFamily::airPodsPro, "airpods.pro", "airpods.pro.chargingcase.wireless.fill", true },
             { "AirPods Max", 4, 6, AccessoryFamily::airPodsMax, "airpods.max", std::nullopt, false },
             { "airpod max", 0, 0, AccessoryFamily::airPodsMax, "airpods.max", std::nullopt, false },
             { "Kim's AIRPODS", 0, 0, AccessoryFamily::airPods, "airpods", "airpods.chargingcase.wireless.fill", true },
             { "Powerbeats Pro", 4, 6, AccessoryFamily::beats, "beats.headphones", std::nullopt, true },
             { "", 4, 5, AccessoryFamily::speaker, "hifispeaker.fill", std::nullopt, false },
             { "Hi-Fi", 4, 10, AccessoryFamily::speaker, "hifispeaker.fill", std::nullopt, false },
             { "Car", 4, 8, AccessoryFamily::car, "car.fill", std::nullopt, false },
             { "Headset", 4, 1, AccessoryFamily::headphones, "headphones", std::nullopt, false },
             { "Magic Keyboard", 5, 16, AccessoryFamily::other, "wave.3.forward", std::nullopt, false },
         }) {
        const auto id = AccessoryIdentity::classify(c.name, c.major, c.minor);
        EXPECT_EQ(id, (AccessoryIdentity { c.name, c.family, c.hero, c.caseSymbol, c.pair })) << c.name;
    }
    EXPECT_EQ(toRaw(AccessoryFamily::airPodsPro), "airPodsPro");
    // Raw values are matched with their case, so "Speaker" gives nothing.
    EXPECT_EQ(accessoryFamilyFromRaw("speaker"), AccessoryFamily::speaker);
    EXPECT_EQ(accessoryFamilyFromRaw("Speaker"), std::nullopt);
}

// Either name may contain the other. Apostrophe style, letter case, accents, full-width letters
// and surrounding white space are evened out first. A name that is empty after that matches
// nothing, not even another empty one, though an empty string is contained in any text.
TEST(AccessoryNames, MatchByContainmentAfterNormalising) {
    struct Case { const char* a; const char* b; bool match; };
    for (const Case& c : std::vector<Case> {
             { "Office’s AirPods", "office's airpods pro ", true },
             { "office's airpods pro\n", "Office’s AirPods", true },
             { "Café", "CAFE", true },
             { "ＡｉｒＰｏｄｓ", "airpods", true },
             { "AirPods", "Beats", false },
             { "", "", false },
             { " ", "AirPods", false },
         })
        EXPECT_EQ(AccessoryConnectionService::namesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
}

// The start keeps its fraction and shows at least one decimal, so two connections of one device
// within the same second still get different ids.
TEST(AccessorySnapshot, IdJoinsAddressPhaseAndStart) {
    AccessoryConnectionSnapshot s;
    s.address = "aa";
    s.startedAt = Date { 1798761600.0 };
    EXPECT_EQ(s.id(), "aa|up|1798761600.0");
    s.phase = Phase::disconnected;
    s.startedAt = Date { 1798761600.25 };
    EXPECT_EQ(s.id(), "aa|down|1798761600.25");
}

TEST_F(Accessories, BatteryValuesOutsideOneToAHundredAreAbsentAndAFreshObjectFillsGaps) {
    auto& d = device(pods);
    // Expected levels are listed as left, right, case, single. Here 0 and 101 drop out, while the
    // limits 1 and 100 are kept.
    d.battery = { { key::left, 0 }, { key::right, 101 }, { key::single, 100 }, { key::enclosure, 1 } };
    EXPECT_EQ(AccessoryConnectionService::readBattery(d, &sim.bluetooth),
              (AccessoryBattery { std::nullopt, std::nullopt, 1, 100 }));
    // 0.5 is below 1 and counts as absent, as a negative level does. Without a host there is no
    // fresh object to fill the gaps.
    d.battery = { { key::left, -5 }, { key::single, 0.5 } };
    EXPECT_TRUE(AccessoryConnectionService::readBattery(d, nullptr).isEmpty());

    // No case level: the fresh object gives its case level and fills only the gaps.
    d.battery = { { key::left, 75 } };
    const BluetoothDeviceRecord listed = d;
    sim.bluetooth.freshBattery[pods] = { { key::left, 80 }, { key::enclosure, 60 }, { key::right, 70 } };
    // The listed 75 wins over the fresh 80 for the left side, while the right and the case come
    // from the fresh object.
    EXPECT_EQ(AccessoryConnectionService::readBattery(listed, &sim.bluetooth), (AccessoryBattery { 75, 70, 60, std::nullopt }));
    // With a case level the first reading stands.
    d.battery = { { key::left, 75 }, { key::enclosure, 40 } };
    // The right side stays absent although the fresh object has 70 for it, because a listed case
    // level means the fresh object is not used.
    EXPECT_EQ(AccessoryConnectionService::readBattery(d, &sim.bluetooth), (AccessoryBattery { 75, std::nullopt, 40, std::nullopt }));
}

TEST_F(Accessories, BatteryAccessoriesLeaveOutDevicesWithoutABattery) {
    // A level of 0 reads as absent, so this device has a battery entry but no usable level and is
    // left out.
    device("AA-00-00-00-00-03").battery = { { key::single, 0 } };
    const auto live = AccessoryConnectionService::batteryAccessories();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].device.address, pods);
    EXPECT_EQ(live[0].identity.name, "Office’s AirPods Pro");
    EXPECT_EQ(live[0].identity.family, AccessoryFamily::airPodsPro);
    EXPECT_EQ(live[0].battery, (AccessoryBattery { 80, 78, 60, std::nullopt }));
}

// The settle ends at 0.8 s exactly: nothing at 0.79 s, the event 0.01 s later. The pending name is
// there from the notification until the announcement.
TEST_F(Accessories, AConnectionIsAnnouncedAfterItSettlesWithItsBattery) {
    service.start();
    EXPECT_EQ(sim.bluetooth.connectionObservers(), 1u);
    EXPECT_EQ(service.watchedDisconnections(), 1u) << "only the accessory with a battery is watched at start";
    connect();
    EXPECT_EQ(service.pendingAnnouncementNames, std::vector<std::string> { "Office’s AirPods Pro" });
    loop.advance(0.79);
    EXPECT_TRUE(events.empty());
    loop.advance(0.01);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(service.pendingAnnouncementNames.empty());
    const auto& e = events[0];
    EXPECT_EQ(e.address, pods);
    EXPECT_EQ(e.phase, Phase::connected);
    EXPECT_EQ(e.battery, (AccessoryBattery { 80, 78, 60, std::nullopt }));
    // The start is the moment of the announcement, not of the connection 0.8 s before it.
    EXPECT_EQ(e.startedAt, Date::now());
    EXPECT_FALSE(e.isPreview);
}

// The disconnection comes at 0.5 s and starts its own 0.8 s. Nothing is announced by 1.0 s, when
// the first settle would have ended, and the single event comes at 1.3 s.
TEST_F(Accessories, ADisconnectWithinTheSettleReplacesTheConnection) {
    service.start();
    connect();
    loop.advance(0.5);
    disconnect();
    EXPECT_TRUE(service.pendingAnnouncementNames.empty()) << "the replaced connection's name leaves";
    loop.advance(0.5);
    EXPECT_TRUE(events.empty()) << "the disconnection settles anew";
    loop.advance(0.3);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, Phase::disconnected);
    EXPECT_TRUE(events[0].battery.isEmpty());
}

TEST_F(Accessories, TheFiveSecondRuleHoldsPerPhaseAtItsBoundary) {
    for (const double gap : { 3.0, 4.9, 5.0 }) {
        // A loop, host and service of its own for each gap keep one pass's announcements from
        // holding back those of the next.
        VirtualRunLoop innerLoop;
        platform::sim::SimMachine innerSim { innerLoop };
        innerSim.bluetooth.devices = sim.bluetooth.devices;
        AccessoryConnectionService s;
        std::vector<AccessoryConnectionSnapshot> seen;
        s.onEvent = [&](const AccessoryConnectionSnapshot& e) { seen.push_back(e); };
        s.start();
        const auto toggle = [&](bool on) { innerSim.bluetooth.setConnected(pods, on); innerLoop.runUntilIdle(); };
        toggle(true);
        innerLoop.advance(0.8);           // connection announced at t
        // The 1.6 s taken off are the two settles still to come. For a gap of 5.0 this waits 3.4
        // s, so the disconnection is announced at t + 4.2 and the second connection at t + 5.0.
        innerLoop.advance(gap - 1.6);
        toggle(false);
        innerLoop.advance(0.8);           // disconnection, its own key
        toggle(true);
        innerLoop.advance(0.8);           // second connection at t + gap
        // Stops here if the disconnection was held back, since the next line reads the second
        // entry.
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[1].phase, Phase::disconnected) << gap;
        // At 4.9 s the second connection is dropped and at 5.0 s it is announced. The
        // disconnection in between is announced each time, because it is not measured against the
        // connection.
        EXPECT_EQ(seen.size(), gap >= 5.0 ? 3u : 2u) << "second connection " << gap << " s after the first";
    }
}

TEST_F(Accessories, TheRuleSpansARestartAndStopCancelsASettle) {
    service.start();
    connect();
    loop.advance(0.8);
    ASSERT_EQ(events.size(), 1u);
    service.stop();
    EXPECT_EQ(sim.bluetooth.connectionObservers(), 0u);
    EXPECT_EQ(sim.bluetooth.disconnectionObservers(), 0u);
    EXPECT_EQ(service.pendingFollowUps(), 0u);
    service.start();
    // The second connection would be announced 1.8 s after the first, so the service must remember
    // announcements across stop and start.
    loop.advance(1);
    connect();
    loop.advance(0.8);
    EXPECT_EQ(events.size(), 1u) << "within 5 s of the announcement before the restart";

    // This moves past the 5 s limit, so that a missing announcement below can only come from the
    // stop.
    loop.advance(5);
    connect();
    service.stop();
    EXPECT_TRUE(service.pendingAnnouncementNames.empty());
    loop.advance(2);
    EXPECT_EQ(events.size(), 1u) << "stop cancels the pending settle";
}

// Neither device has a battery, yet the headphones are announced. It is the family that silences
// the keyboard, not the lack of levels.
TEST_F(Accessories, DevicesClassifiedOtherAreNeverAnnounced) {
    service.start();
    connect("AA-00-00-00-00-02");
    loop.advance(1);
    EXPECT_TRUE(events.empty());
    connect("AA-00-00-00-00-03");  // audio class, no battery
    loop.advance(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].identity.family, AccessoryFamily::headphones);
    EXPECT_TRUE(events[0].battery.isEmpty());
}

// The follow-ups run 0.7, 1.6 and 2.8 s after the announcement. Each compares with the announced
// snapshot and not with the previous update, so a left level that falls from 80 to 70 is reported
// twice.
TEST_F(Accessories, FollowUpsReportOnlyDifferencesFromTheAnnouncement) {
    service.start();
    connect();
    loop.advance(0.8);
    ASSERT_EQ(events.size(), 1u);
    loop.advance(0.7);
    EXPECT_TRUE(updates.empty()) << "same battery, same name";
    device(pods).battery[key::left] = 70;
    loop.advance(0.9);  // 1.6 s
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].battery.left, 70);
    // An update keeps the id of its announcement, so the receiver can tell which connection it
    // belongs to.
    EXPECT_EQ(updates[0].id(), events[0].id());
    loop.advance(1.2);  // 2.8 s: still differs from the announcement, so reported again
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].battery.left, 70);
    // The third follow-up was the last, so the difference that remains is not reported again.
    loop.advance(5);
    EXPECT_EQ(updates.size(), 2u);
}

TEST_F(Accessories, AFollowUpWithANewNameReportsItEvenWithoutABattery) {
    service.start();
    connect();
    loop.advance(0.8);
    auto& d = device(pods);
    // With no levels left to compare, the new name alone has to cause the update.
    d.battery.clear();
    d.displayName = "Kim’s AirPods Max";
    loop.advance(0.7);
    ASSERT_EQ(updates.size(), 1u);
    // The family is worked out again from the new name, so it changes from AirPods Pro to AirPods
    // Max.
    EXPECT_EQ(updates[0].identity.family, AccessoryFamily::airPodsMax);
    EXPECT_EQ(updates[0].battery, events[0].battery) << "the announced battery stays";
}

TEST_F(Accessories, ADisconnectionCancelsTheFollowUps) {
    service.start();
    connect();
    loop.advance(0.8);
    EXPECT_EQ(service.pendingFollowUps(), 3u);
    // The first follow-up has run by now and found no difference. The disconnection has to cancel
    // the two that are left.
    loop.advance(1.2);
    disconnect();
    EXPECT_EQ(service.pendingFollowUps(), 0u);
    // A follow-up still alive at 1.6 or 2.8 s would report this level, so the empty list at the
    // end shows that both were cancelled.
    device(pods).battery[key::left] = 50;
    loop.advance(0.8);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].phase, Phase::disconnected);
    loop.advance(3);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(sim.bluetooth.disconnectionObservers(), 0u) << "the watch ends with the disconnection";
}

// The order is the fresh object's name, then the device's display name, its plain name and last
// its address. Blank names are skipped, as the two spaces here show. Address "CC" is not on the
// host, so no fresh object answers for it.
TEST_F(Accessories, DisplayNamesComeFromTheFreshObjectThenTheDevice) {
    BluetoothDeviceRecord d { pods, "AirPods", "  ", 4, 6, true, false, {} };
    EXPECT_EQ(AccessoryConnectionService::displayName(d, &sim.bluetooth), "Office’s AirPods Pro");
    d.address = "CC";
    EXPECT_EQ(AccessoryConnectionService::displayName(d, &sim.bluetooth), "AirPods");
    d.name.clear();
    EXPECT_EQ(AccessoryConnectionService::displayName(d, &sim.bluetooth), "CC");
}

}
}
