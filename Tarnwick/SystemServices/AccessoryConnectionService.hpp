#pragma once
#include <array>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/Bluetooth.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"

namespace tarnwick {

// Connections and disconnections of Bluetooth audio accessories, each announced once as a card after the
// device settles, with its battery read again three times after a connection. Main thread only; it acts
// only on the controller's notifications, and its delays exist only after one.
class AccessoryConnectionService {
public:
    // A paired accessory that reports a battery now.
    struct LiveAccessory {
        platform::BluetoothDeviceRecord device;
        AccessoryIdentity identity;
        AccessoryBattery battery;
    };

    static constexpr double settleDelay = 0.8;
    static constexpr double repeatInterval = 5;
    static constexpr std::array<double, 3> followUpDelays { 0.7, 1.6, 2.8 };

    AccessoryConnectionService() = default;
    AccessoryConnectionService(const AccessoryConnectionService&) = delete;
    AccessoryConnectionService& operator=(const AccessoryConnectionService&) = delete;

    // On the main queue: a connection or disconnection, and a later battery reading of the same connection.
    std::function<void(const AccessoryConnectionSnapshot&)> onEvent;
    std::function<void(const AccessoryConnectionSnapshot&)> onBatteryUpdate;
    // Display names of devices whose connection is settling, about to be announced.
    std::vector<std::string> pendingAnnouncementNames;

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    // The paired devices that report a battery, in the system's order; needs no running service.
    static std::vector<LiveAccessory> batteryAccessories();

    // Equal or one containing the other, after folding diacritics, widths and case, with ’ read as ' and
    // surrounding white space trimmed; an empty name matches nothing.
    static bool namesMatch(std::string_view a, std::string_view b);

    // The name to show for a device: the display name of a fresh look-up, then of the device itself
    // (trimmed), else its own name, else its address, else "Bluetooth Device".
    static std::string displayName(const platform::BluetoothDeviceRecord& device, platform::Bluetooth* bluetooth);
    // Its four levels; where the case level is missing, a fresh look-up fills it and any other gap.
    static AccessoryBattery readBattery(const platform::BluetoothDeviceRecord& device, platform::Bluetooth* bluetooth);
    // A level within 1...100 under one key, else none.
    static std::optional<int> batteryPercent(const platform::BluetoothDeviceRecord& device, const char* key);
    // The address; without one the name; without that a new random text, so such a device never repeats.
    static std::string deviceKey(const platform::BluetoothDeviceRecord& device);

    // What is pending now, for the owner and tests.
    bool isSettling(const std::string& key) const { return m_settling.count(key) != 0; }
    std::size_t pendingFollowUps() const { return m_followUps.size(); }
    std::size_t watchedDisconnections() const { return m_disconnectNotifications.size(); }

private:
    struct Settle {
        WorkItem item;
        std::optional<std::string> name;
    };
    using Phase = AccessoryConnectionSnapshot::Phase;

    platform::Bluetooth* bluetooth() const;
    void watchDisconnection(const platform::BluetoothDeviceRecord& device);
    void deviceConnected(const std::string& address);
    void deviceDisconnected(const std::string& address);
    platform::BluetoothDeviceRecord recordFor(const std::string& address) const;
    void scheduleAnnouncement(const platform::BluetoothDeviceRecord& device, Phase phase);
    void announce(const platform::BluetoothDeviceRecord& device, Phase phase, const std::string& key);
    void scheduleBatteryFollowUps(const AccessoryConnectionSnapshot& snapshot);
    void refreshBattery(const AccessoryConnectionSnapshot& announced);
    void cancelFollowUps() { m_followUps.clear(); }
    void removePendingName(const std::string& name);

    bool m_running { false };
    std::optional<Cancellable> m_connectNotification;
    std::map<std::string, Cancellable> m_disconnectNotifications;
    // When each device key and phase was last announced; kept across a restart.
    std::map<std::string, Date> m_lastAnnounced;
    std::map<std::string, Settle> m_settling;
    std::vector<WorkItem> m_followUps;
    // Tasks posted from the controller's notifications hold this weakly.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
