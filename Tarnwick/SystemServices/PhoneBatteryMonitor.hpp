#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"

namespace tarnwick {

class SystemActivity;

// The battery of an iPhone or iPad attached to this computer. The device worker joins with the phone
// battery work; until then the monitor reads nothing and records its starts.
class PhoneBatteryMonitor {
public:
    enum class Kind { iphone, ipad, watch };
    enum class Connection { usb, wifi, viaPhone };

    struct Reading {
        std::string deviceID;
        Kind kind { Kind::iphone };
        std::string name;
        std::string productType;
        double level { 0 };
        bool isCharging { false };
        bool isFull { false };
        bool isExternalPower { false };
        Connection connection { Connection::usb };
        std::optional<int> healthPercent;
        std::optional<int> cycleCount;
        Date readAt;
        bool operator==(const Reading&) const = default;
    };

    static PhoneBatteryMonitor& shared();

    // Each accepted reading, on the main thread.
    std::function<void(const Reading&)> onReading;

    // Starts the device worker, paced by what the computer is doing.
    void start(SystemActivity& activity);
    int startCount() const { return m_starts; }

private:
    int m_starts { 0 };
};

}
