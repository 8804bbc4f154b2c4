#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"

namespace tarnwick {

PhoneBatteryMonitor& PhoneBatteryMonitor::shared() {
    static auto* monitor = new PhoneBatteryMonitor;
    return *monitor;
}

void PhoneBatteryMonitor::start(SystemActivity&) { ++m_starts; }

}
