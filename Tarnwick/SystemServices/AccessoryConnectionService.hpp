#pragma once
#include <utility>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Bluetooth.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"

namespace tarnwick {

// Connections of audio accessories, announced as cards. Its notifications join with the accessories work;
// until then it records whether it runs.
class AccessoryConnectionService {
public:
    AccessoryConnectionService() = default;
    AccessoryConnectionService(const AccessoryConnectionService&) = delete;
    AccessoryConnectionService& operator=(const AccessoryConnectionService&) = delete;

    // On the main queue: a connection or disconnection, and a later battery reading of the same connection.
    std::function<void(const AccessoryConnectionSnapshot&)> onEvent;
    std::function<void(const AccessoryConnectionSnapshot&)> onBatteryUpdate;
    // Accessories whose card is about to be announced.
    std::vector<std::string> pendingAnnouncementNames;

    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

    // The paired accessories that report a battery, in the service's order. Reading the paired devices joins
    // with the accessories work; until then it holds what it is given.
    std::vector<std::pair<AccessoryIdentity, AccessoryBattery>> batteryAccessories() const { return m_batteryAccessories; }
    void setBatteryAccessories(std::vector<std::pair<AccessoryIdentity, AccessoryBattery>> accessories) {
        m_batteryAccessories = std::move(accessories);
    }

    // Equal after folding diacritics, widths and case, with ’ read as ' and surrounding white space trimmed.
    static bool namesMatch(std::string_view a, std::string_view b);

    // The name to show for a device: the display name of a fresh look-up, then of the device itself
    // (trimmed), else its own name, else its address, else "Bluetooth Device".
    static std::string displayName(const platform::BluetoothDeviceRecord& device, platform::Bluetooth* bluetooth);

private:
    bool m_running { false };
    std::vector<std::pair<AccessoryIdentity, AccessoryBattery>> m_batteryAccessories;
};

}
