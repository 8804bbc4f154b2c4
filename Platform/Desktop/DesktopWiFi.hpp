#pragma once
#include <filesystem>
#include <memory>

#include "Platform/Location.hpp"
#include "Platform/WiFi.hpp"

namespace tarnwick::platform::desktop {

// Wi-Fi through NetworkManager on the system bus: the first Wi-Fi device is the interface; none without
// NetworkManager or such a device. The readings are kept from NetworkManager's property changes, which are
// followed only while something monitors or one of the blocking calls runs; at rest nothing is sent. The
// blocking calls talk to the bus from their own thread and wait for NetworkManager's signals, which the
// main thread receives.
class DesktopWiFi final : public WiFi {
public:
    // `wirelessStatistics`: the kernel's link levels, read for the signal of the device it lists.
    explicit DesktopWiFi(std::filesystem::path wirelessStatistics = "/proc/net/wireless");
    ~DesktopWiFi() override;
    DesktopWiFi(const DesktopWiFi&) = delete;
    DesktopWiFi& operator=(const DesktopWiFi&) = delete;

    std::shared_ptr<WiFiInterface> interface() override;
    Cancellable monitor() override;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

// Linux asks no permission for network names: always authorised, never changing. Locations come from
// GeoClue, and only while a weather service is set (weather is their one use).
class DesktopLocation final : public Location {
public:
    explicit DesktopLocation(bool weatherConfigured = false) : m_weatherConfigured(weatherConfigured) {}
    std::shared_ptr<LocationManager> makeManager() override;

private:
    bool m_weatherConfigured;
};

}
