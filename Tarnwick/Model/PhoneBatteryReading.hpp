#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"

namespace tarnwick {

// The battery of a paired iPhone, iPad or Watch, as this computer read it or the companion sent it.
struct PhoneBatteryReading {
    // Read by this computer over a connection, or sent by the companion.
    struct Source {
        enum class Kind { mac, companion };
        Kind kind { Kind::companion };
        PhoneBatteryMonitor::Connection connection { PhoneBatteryMonitor::Connection::usb };

        static Source mac(PhoneBatteryMonitor::Connection connection) { return { Kind::mac, connection }; }
        static Source companion() { return {}; }
        // How long a reading from this source stays fresh, in seconds.
        double freshnessWindow() const { return kind == Kind::companion ? 3600 : 900; }
        bool operator==(const Source& o) const {
            return kind == o.kind && (kind == Kind::companion || connection == o.connection);
        }
    };

    double level { 0 };
    bool isCharging { false };
    bool isFull { false };
    Date receivedAt;
    Source source;
    std::optional<std::string> deviceName;
    std::optional<int> healthPercent;
    std::optional<int> cycleCount;
    std::string deviceID;
    PhoneBatteryMonitor::Kind kind { PhoneBatteryMonitor::Kind::iphone };

    bool operator==(const PhoneBatteryReading&) const = default;
    // Equal in every field but the arrival date.
    bool sameValues(const PhoneBatteryReading& other) const;
    // Its name, else "iPhone", "iPad" or "Watch".
    std::string displayName() const;
};

// One reading per device for display, the fresh phone reading joined to the only iPhone (or added when
// there is none), sorted by deviceBatteryDisplayOrder.
std::vector<PhoneBatteryReading> mergeDeviceBatteryReadings(const std::vector<PhoneBatteryReading>& readings,
                                                            const std::optional<PhoneBatteryReading>& phoneReading,
                                                            Date now);
// iPhones, then iPads, then Watches; by name (numbers by value), then by device identifier.
bool deviceBatteryDisplayOrder(const PhoneBatteryReading& a, const PhoneBatteryReading& b);

}
