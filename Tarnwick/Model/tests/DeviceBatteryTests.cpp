/*
 * Checks how battery readings of phones, tablets and the companion are accepted, published and
 * merged into one list for display. The fixture tests feed readings into a model and watch its
 * published state and its confirmation times, which record a repeated reading without a new
 * announcement. The merge tests call mergeDeviceBatteryReadings directly with fixed dates, so
 * freshness depends on the numbers given and not on a clock.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Model/tests/StartedModelFixture.hpp"

namespace tarnwick {
namespace {

using Fixture = test::StartedModelFixture;
using Kind = PhoneBatteryMonitor::Kind;
using Connection = PhoneBatteryMonitor::Connection;

PhoneBatteryMonitor::Reading monitorReading(Date at, double level = 0.8, Kind kind = Kind::iphone,
                                            std::string id = "phone-1") {
    PhoneBatteryMonitor::Reading r;
    r.deviceID = std::move(id);
    r.kind = kind;
    r.name = "Sam’s iPhone";
    r.level = level;
    r.connection = Connection::usb;
    r.readAt = at;
    return r;
}

// The level is left at its default. The merge tests use that: a merged level of 0 means that the
// companion's value was not taken over.
PhoneBatteryReading reading(std::string id, Kind kind, std::optional<std::string> name, Date at) {
    PhoneBatteryReading r;
    r.deviceID = std::move(id);
    r.kind = kind;
    r.deviceName = std::move(name);
    r.receivedAt = at;
    r.source = PhoneBatteryReading::Source::mac(Connection::wifi);
    return r;
}

TEST_F(Fixture, AnUnchangedReadingWithinItsWindowOnlyMovesTheConfirmation) {
    // Only the batteries' announcements are counted: the notification capture's reports stay out.
    model->notificationIntegrationEnabled = false;
    model->start();
    // Counts every announcement of the model, so one reading for a phone adds two: one for the
    // device entry and one for the phone.
    int published = 0;
    auto counting = model->objectWillChange.connect([&] { ++published; });
    const Date t0 = Date::now();
    PhoneBatteryMonitor::shared().onReading(monitorReading(t0));
    EXPECT_EQ(published, 2) << "the device entry and the phone";
    // Ten equal readings a minute apart move the confirmation to t0 + 600 s, and the count stays
    // at 2.
    for (int minute = 1; minute <= 10; ++minute) {
        loop.advance(60);
        PhoneBatteryMonitor::shared().onReading(monitorReading(Date::now()));
    }
    EXPECT_EQ(published, 2);
    EXPECT_EQ(model->deviceBatteryConfirmedAt.at("phone-1"), t0.addingTimeInterval(600));
    EXPECT_EQ(model->phoneBatteryConfirmedAt, t0.addingTimeInterval(600));
    // The getter reports the confirmed time as the time of receipt, so a device that keeps
    // answering does not look old.
    EXPECT_EQ(model->phoneBatteryReading()->receivedAt, t0.addingTimeInterval(600));

    // 901 s after the last confirmation the same values are announced again. The new entry carries
    // its own time, so the separate confirmations are dropped.
    loop.advance(901);
    PhoneBatteryMonitor::shared().onReading(monitorReading(Date::now()));
    EXPECT_EQ(published, 4) << "the same values after the window are published anew";
    EXPECT_FALSE(model->deviceBatteryConfirmedAt.contains("phone-1"));
    EXPECT_FALSE(model->phoneBatteryConfirmedAt);

    // No time has passed since the last reading: a changed level does not wait for the window.
    PhoneBatteryMonitor::shared().onReading(monitorReading(Date::now(), 0.79));
    EXPECT_EQ(published, 6) << "a level change at once";
    auto health = monitorReading(Date::now(), 0.79);
    health.healthPercent = 91;
    PhoneBatteryMonitor::shared().onReading(health);
    EXPECT_EQ(published, 8) << "health counts as a change";
    PhoneBatteryMonitor::shared().onReading(monitorReading(Date::now(), 0.5, Kind::watch, "watch"));
    EXPECT_EQ(published, 8) << "a watch is set aside";
    EXPECT_FALSE(model->publishedDeviceBatteries->contains("watch"));
}

// A tablet gets a device entry only; the separate phone battery stays empty.
TEST_F(Fixture, AnIPadReadingLeavesThePhoneAlone) {
    model->receiveDeviceBatteryReading(monitorReading(Date::now(), 0.5, Kind::ipad, "pad"));
    EXPECT_TRUE(model->publishedDeviceBatteries->contains("pad"));
    EXPECT_FALSE(model->publishedPhoneBattery.get());
}

TEST_F(Fixture, ACompanionReadingAlwaysPublishesAndJoinsTheOnlyIPhone) {
    // Dated 300 s back so that the companion readings that follow are the newer ones.
    model->receiveDeviceBatteryReading(monitorReading(Date::now().addingTimeInterval(-300)));
    model->receiveCompanionPhoneBattery(0.64, false, false);
    model->receiveCompanionPhoneBattery(0.64, false, false);
    ASSERT_TRUE(model->publishedPhoneBattery.get());
    EXPECT_EQ(model->publishedPhoneBattery.get()->deviceID, "companion.iphone");
    // The published phone battery keeps the companion's id, but the list joins it to the one known
    // iPhone: id and name come from the device, level and source from the companion.
    const auto shown = model->deviceBatteryReadings();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().deviceID, "phone-1");
    EXPECT_EQ(shown.front().deviceName, "Sam’s iPhone");
    EXPECT_DOUBLE_EQ(shown.front().level, 0.64);
    EXPECT_EQ(shown.front().source, PhoneBatteryReading::Source::companion());
}

TEST(DeviceBatteryMerge, TheFreshCompanionReadingJoinsOneIPhoneAndOnlyOne) {
    const Date ten { 1'800'000'000 };
    const auto phone = reading("phone", Kind::iphone, "iPhone 15", ten);
    // Received 300 s after the device's own reading and 100 s before now, so it is both newer and
    // fresh.
    auto companion = reading("companion.iphone", Kind::iphone, std::nullopt, ten.addingTimeInterval(300));
    companion.source = PhoneBatteryReading::Source::companion();
    companion.level = 0.5;
    const Date now = ten.addingTimeInterval(400);

    auto merged = mergeDeviceBatteryReadings({ phone }, companion, now);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].deviceID, "phone");
    EXPECT_EQ(merged[0].deviceName, "iPhone 15");
    EXPECT_DOUBLE_EQ(merged[0].level, 0.5);

    // With two iPhones it cannot be told which one the companion belongs to, so neither takes its
    // level.
    merged = mergeDeviceBatteryReadings({ phone, reading("phone-2", Kind::iphone, "Work", ten) }, companion, now);
    EXPECT_EQ(merged.size(), 2u) << "two iPhones: the phone reading is left out";
    EXPECT_EQ(merged[0].level, 0);

    // The age is exactly 3600 s here, and that already counts as stale.
    merged = mergeDeviceBatteryReadings({ phone }, companion, ten.addingTimeInterval(300 + 3600));
    EXPECT_EQ(merged[0].level, 0) << "a stale companion reading";

    // With no device to join, the companion reading stands as an entry of its own.
    merged = mergeDeviceBatteryReadings({}, companion, now);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].deviceID, "companion.iphone");

    auto older = companion;
    older.receivedAt = ten.addingTimeInterval(-10);
    EXPECT_EQ(mergeDeviceBatteryReadings({ phone }, older, now)[0].level, 0) << "older than the device's own";

    auto later = phone;
    later.level = 0.3;
    later.receivedAt = ten.addingTimeInterval(5);
    // Two readings share an id: the later one wins although it comes first in the list. Two
    // identical ones, in the next check, collapse into one.
    EXPECT_DOUBLE_EQ(mergeDeviceBatteryReadings({ later, phone }, std::nullopt, now)[0].level, 0.3);
    EXPECT_DOUBLE_EQ(mergeDeviceBatteryReadings({ phone, phone }, std::nullopt, now).size(), 1u);
}

// Phones come first, then tablets, then watches. Among the tablets, those without a name lead,
// sorted by identifier, and "iPad 2" comes before "iPad 10" because the digits compare as numbers.
TEST(DeviceBatteryMerge, DisplayOrderIsKindThenNameByNumberThenIdentifier) {
    const Date at { 1'800'000'000 };
    const auto merged = mergeDeviceBatteryReadings(
        { reading("w", Kind::watch, std::nullopt, at), reading("p10", Kind::ipad, "iPad 10", at),
          reading("p2", Kind::ipad, "iPad 2", at), reading("b", Kind::ipad, std::nullopt, at),
          reading("a", Kind::ipad, std::nullopt, at), reading("phone", Kind::iphone, "Zed", at) },
        std::nullopt, at);
    std::vector<std::string> ids;
    for (const auto& r : merged) ids.push_back(r.deviceID);
    EXPECT_EQ(ids, (std::vector<std::string> { "phone", "a", "b", "p2", "p10", "w" }));
}

// The connection is part of a source's identity, so the same device read over USB and over Wi-Fi
// has two different sources.
TEST(DeviceBatteryMerge, SourcesDifferByConnection) {
    using Source = PhoneBatteryReading::Source;
    EXPECT_NE(Source::mac(Connection::usb), Source::mac(Connection::wifi));
    EXPECT_EQ(Source::mac(Connection::usb), Source::mac(Connection::usb));
    EXPECT_NE(Source::companion(), Source::mac(Connection::usb));
}

}
}
