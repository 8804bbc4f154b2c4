#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// One access point of a scan.
struct WiFiScannedNetwork {
    // Absent for a hidden network.
    std::optional<std::string> ssid;
    // The access point's address; absent when the system gives none.
    std::optional<std::string> bssid;
    int rssiValue { 0 };
    // Whether the network offers the open mode (no security).
    bool supportsOpenMode { false };
    bool operator==(const WiFiScannedNetwork&) const = default;
};

// The networks a scan found, or the system's sentence for why it failed.
struct WiFiScanOutcome {
    std::vector<WiFiScannedNetwork> networks;
    std::optional<std::string> errorText;
};

// Ends a blocking join early, from any thread: the join undoes what it started and returns. A wait that
// began before `stop` wakes through the function it registered; that function may still run just after its
// token was dropped, so it holds what it touches.
class WiFiCallStop {
public:
    void stop() const;
    bool isStopped() const;
    // Runs `wake` (on the stopping thread) when stop comes, at once if it has; the token unregisters it.
    [[nodiscard]] Cancellable onStop(std::function<void()> wake) const;

private:
    struct State {
        std::mutex mutex;
        bool stopped { false };
        std::vector<std::shared_ptr<std::function<void()>>> wakes;
    };
    std::shared_ptr<State> m_state { std::make_shared<State>() };
};

// The Wi-Fi device. The readings answer at once from what the backend keeps (main thread); the other
// operations block and are called only from background work.
class WiFiInterface {
public:
    virtual ~WiFiInterface() = default;

    virtual bool powerOn() = 0;
    // The joined network's name.
    virtual std::optional<std::string> ssid() = 0;
    // In dBm; 0 is no reading.
    virtual int rssiValue() = 0;
    // The device's name ("wlan0").
    virtual std::optional<std::string> interfaceName() = 0;

    // The system's sentence when it refuses.
    virtual std::optional<std::string> setPower(bool on) = 0;
    // The names of the remembered networks; none without a configuration.
    virtual std::optional<std::vector<std::string>> rememberedNetworkNames() = 0;
    // A fresh scan, for one name when given.
    virtual WiFiScanOutcome scanForNetworks(const std::optional<std::string>& name) = 0;
    // The networks of the system's last scan; none when it has none.
    virtual std::optional<std::vector<WiFiScannedNetwork>> cachedScanResults() = 0;
    // Joins a network of a scan; the system's sentence on failure. The password goes to the system and
    // nowhere else.
    virtual std::optional<std::string> associate(const WiFiScannedNetwork& network,
                                                 const std::optional<std::string>& password, const WiFiCallStop& stop) = 0;
    // Joins a remembered network by name; whether it was joined.
    virtual bool joinRememberedNetwork(const std::string& ssid, const WiFiCallStop& stop) = 0;
};

// The machine's Wi-Fi: its interface, asked afresh each time, or none.
class WiFi {
public:
    virtual ~WiFi() = default;
    // Main thread.
    virtual std::shared_ptr<WiFiInterface> interface() = 0;
    // While the token lives the kept readings follow the hardware; at rest the backend does nothing.
    [[nodiscard]] virtual Cancellable monitor() = 0;
    // The kept readings or the interface changed (main thread).
    Signal<> readingsDidChange;
};

}
