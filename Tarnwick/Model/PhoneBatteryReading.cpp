/*
 * Reduces battery readings that may repeat a device to one entry per device, sorted for display.
 * The merge first keeps the latest reading per identifier, then works in the separate phone
 * reading if it is still fresh, and sorts last, with an order that compares the names displayName
 * gives.
 */
#include "Tarnwick/Model/PhoneBatteryReading.hpp"

#include <algorithm>
#include <map>

#include "Foundation/Text.hpp"

namespace tarnwick {

bool PhoneBatteryReading::sameValues(const PhoneBatteryReading& other) const {
    PhoneBatteryReading copy = other;
    // With the dates made equal, the defaulted comparison covers the remaining fields, including
    // any added later.
    copy.receivedAt = receivedAt;
    return copy == *this;
}

std::string PhoneBatteryReading::displayName() const {
    if (deviceName) return *deviceName;
    switch (kind) {
    case PhoneBatteryMonitor::Kind::iphone: return "iPhone";
    case PhoneBatteryMonitor::Kind::ipad: return "iPad";
    case PhoneBatteryMonitor::Kind::watch: return "Watch";
    }
    return "iPhone";
}

std::vector<PhoneBatteryReading> mergeDeviceBatteryReadings(const std::vector<PhoneBatteryReading>& readings,
                                                            const std::optional<PhoneBatteryReading>& phoneReading,
                                                            Date now) {
    std::map<std::string, PhoneBatteryReading> keyed;
    for (const auto& r : readings) {
        const auto it = keyed.find(r.deviceID);
        // On equal dates the reading later in the list wins.
        if (it == keyed.end() || r.receivedAt >= it->second.receivedAt) keyed.insert_or_assign(r.deviceID, r);
    }
    // The limit is exclusive: a companion reading counts at 3599 seconds and is dropped at 3600.
    if (phoneReading && now.timeIntervalSince(phoneReading->receivedAt) < phoneReading->source.freshnessWindow()) {
        std::vector<PhoneBatteryReading*> phones;
        for (auto& [id, r] : keyed)
            if (r.kind == PhoneBatteryMonitor::Kind::iphone) phones.push_back(&r);
        if (phones.empty()) {
            keyed.insert_or_assign(phoneReading->deviceID, *phoneReading);
        } else if (phones.size() == 1 && phoneReading->receivedAt > phones.front()->receivedAt) {
            PhoneBatteryReading joined = *phoneReading;
            // The listed identifier must stay, since it is the key this entry is stored under.
            joined.deviceID = phones.front()->deviceID;
            joined.deviceName = phones.front()->deviceName;
            *phones.front() = std::move(joined);
        }
    }
    std::vector<PhoneBatteryReading> out;
    for (auto& [id, r] : keyed) out.push_back(std::move(r));
    std::sort(out.begin(), out.end(), deviceBatteryDisplayOrder);
    return out;
}

bool deviceBatteryDisplayOrder(const PhoneBatteryReading& a, const PhoneBatteryReading& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    const std::string an = a.displayName(), bn = b.displayName();
    if (an != bn) {
        // A comparison that finds two different names equal falls through to the identifiers, so the order
        // stays strict.
        if (const int order = text::localizedStandardCompare(an, bn); order != 0) return order < 0;
    }
    return a.deviceID < b.deviceID;
}

}
