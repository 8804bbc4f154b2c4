// The batteries of the user's other devices: readings from this computer's monitor and from the companion.
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

namespace {
// Keeps the latest battery reading per device and one for the phone. A reading that repeats the
// published values within the freshness window just moves a separate confirmation time, and the
// published value stays untouched; any other reading is published and clears that time. The two
// getters put the confirmation time back into the copies they return, so readers see the current
// age.
constexpr const char* companionPhoneID = "companion.iphone";

// Whether `fresh` only repeats `published` within the freshness window of the published reading's source.
bool confirms(const PhoneBatteryReading& published, const PhoneBatteryReading& fresh, Date now) {
    if (!published.sameValues(fresh)) return false;
    // Age is measured from the later of the two times: published at 100, received at 130 with the
    // clock at 120, it is 30 seconds.
    const Date latest = std::max(fresh.receivedAt, now);
    return latest.timeIntervalSince(published.receivedAt) < published.source.freshnessWindow();
}
}

void IslandViewModel::receiveDeviceBatteryReading(const PhoneBatteryMonitor::Reading& reading) {
    if (reading.kind == PhoneBatteryMonitor::Kind::watch) return;
    PhoneBatteryReading fresh;
    fresh.level = reading.level;
    fresh.isCharging = reading.isCharging;
    fresh.isFull = reading.isFull;
    fresh.receivedAt = reading.readAt;
    fresh.source = PhoneBatteryReading::Source::mac(reading.connection);
    fresh.deviceName = reading.name;
    fresh.healthPercent = reading.healthPercent;
    fresh.cycleCount = reading.cycleCount;
    fresh.deviceID = reading.deviceID;
    fresh.kind = reading.kind;
    const Date now = clock.now.get();

    std::optional<PhoneBatteryReading> published;
    if (const auto it = publishedDeviceBatteries->find(fresh.deviceID); it != publishedDeviceBatteries->end()) {
        published = it->second;
        // The map still holds the time of first publication, so the last confirmation is put in
        // before comparing. Steady repeats thus keep extending the window.
        if (const auto at = deviceBatteryConfirmedAt.find(fresh.deviceID); at != deviceBatteryConfirmedAt.end())
            published->receivedAt = at->second;
    }
    if (published && confirms(*published, fresh, now)) {
        deviceBatteryConfirmedAt[fresh.deviceID] = fresh.receivedAt;
    } else {
        // A leftover confirmation time would replace the new reading's own time in
        // deviceBatteryReadings.
        deviceBatteryConfirmedAt.erase(fresh.deviceID);
        publishedDeviceBatteries.modify([&](auto& map) { map.insert_or_assign(fresh.deviceID, fresh); });
    }

    // From here on the single phone reading is updated, by the same rule but with its own
    // confirmation time.
    if (fresh.kind != PhoneBatteryMonitor::Kind::iphone) return;
    if (const auto phone = phoneBatteryReading(); phone && confirms(*phone, fresh, now)) {
        phoneBatteryConfirmedAt = fresh.receivedAt;
        return;
    }
    phoneBatteryConfirmedAt.reset();
    publishedPhoneBattery = fresh;
}

void IslandViewModel::receiveCompanionPhoneBattery(double level, bool isCharging, bool isFull) {
    // The confirmation belonged to the previous reading and must not date this one.
    phoneBatteryConfirmedAt.reset();
    PhoneBatteryReading reading;
    reading.level = level;
    reading.isCharging = isCharging;
    reading.isFull = isFull;
    reading.receivedAt = clock.now.get();
    reading.source = PhoneBatteryReading::Source::companion();
    reading.deviceID = companionPhoneID;
    reading.kind = PhoneBatteryMonitor::Kind::iphone;
    publishedPhoneBattery = reading;
}

std::optional<PhoneBatteryReading> IslandViewModel::phoneBatteryReading() const {
    auto reading = publishedPhoneBattery.get();
    if (reading && phoneBatteryConfirmedAt) reading->receivedAt = *phoneBatteryConfirmedAt;
    return reading;
}

std::vector<PhoneBatteryReading> IslandViewModel::deviceBatteryReadings() const {
    std::vector<PhoneBatteryReading> readings;
    // Iterates over copies, so the corrected time does not reach the published map.
    for (auto [id, reading] : publishedDeviceBatteries.get()) {
        if (const auto at = deviceBatteryConfirmedAt.find(id); at != deviceBatteryConfirmedAt.end())
            reading.receivedAt = at->second;
        readings.push_back(std::move(reading));
    }
    auto phone = phoneBatteryReading();
    // A companion reading is held back from the merge; the phone reading passed on comes from this
    // computer's monitor.
    if (phone && phone->source.kind != PhoneBatteryReading::Source::Kind::companion) phone.reset();
    return mergeDeviceBatteryReadings(readings, phone, clock.now.get());
}

}
