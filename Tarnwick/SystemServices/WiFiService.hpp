#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Location.hpp"
#include "Platform/WiFi.hpp"

namespace tarnwick {

// One nearby network: the strongest access point seen under its name.
struct WiFiNetwork {
    std::string ssid;
    std::optional<std::string> bssid;
    int rssi { 0 };
    bool isSecure { false };

    const std::string& id() const { return bssid ? *bssid : ssid; }
    bool operator==(const WiFiNetwork&) const = default;
};

// A join's own failure; its message is what the user reads.
struct WiFiAssociationError {
    enum class Kind { associationFailed };
    Kind kind { Kind::associationFailed };
    std::string message;
    const std::string& description() const { return message; }

    static constexpr const char* networkNotFound = "Network not found.";
};

// What a scan hands back to the main thread.
struct WiFiScanResult {
    // One per network name, strongest first.
    std::vector<WiFiNetwork> networks;
    std::set<std::string> known;
    std::optional<std::string> errorText;
};

// What the Wi-Fi hardware is polled for: the readout beside the notch needs samples, a view listing
// networks (a scan owner) needs samples and scans. While the Mac is dormant no timer runs.
class WiFiMonitoringSession {
public:
    WiFiMonitoringSession(std::function<void()> sample, std::function<void()> scan)
        : sample(std::move(sample)), scan(std::move(scan)) {}
    WiFiMonitoringSession(const WiFiMonitoringSession&) = delete;
    WiFiMonitoringSession& operator=(const WiFiMonitoringSession&) = delete;

    bool needsCrownStatus { false };
    std::set<Uuid> scanOwners;
    bool isPaused { false };
    double sampleInterval { 5 };
    double scanInterval { 8 };
    // The service's state refresh and network scan; both reach the service weakly.
    std::function<void()> sample;
    std::function<void()> scan;
    // Told whenever the sample timer starts or stops, so the hardware is followed only while sampled.
    std::function<void(bool sampling)> samplingDidChange;

    // Starts or stops the 5 s sample timer and the 8 s scan timer to fit the demand; a running one stays.
    void updateTimers();
    // Pausing stops both timers; resuming samples (and scans) at once when wanted and starts them anew.
    void setPaused(bool paused);
    bool isSampling() const { return m_sampleTimer.isValid(); }
    bool isScanning() const { return m_scanTimer.isValid(); }

private:
    bool wantsSamples() const { return needsCrownStatus || !scanOwners.empty(); }

    Timer m_sampleTimer;
    Timer m_scanTimer;
    std::shared_ptr<WiFiMonitoringSession*> m_alive { std::make_shared<WiFiMonitoringSession*>(this) };
};

// The one model of the machine's Wi-Fi: power, the joined network and its signal, the nearby and the
// remembered networks, scanning and joining progress, the last errors and the location permission. It
// polls through its monitoring session while something on screen needs it; the hardware calls that block
// run on background work. Main thread only, but for the location callback.
class WiFiService : public ObservableObject {
public:
    // Without a platform Wi-Fi there is no interface; without a location service the status stays undetermined.
    explicit WiFiService(std::shared_ptr<platform::WiFi> wifi = installedWiFi(),
                         std::shared_ptr<platform::LocationManager> locationManager = installedLocationManager());
    ~WiFiService() override;
    WiFiService(const WiFiService&) = delete;
    WiFiService& operator=(const WiFiService&) = delete;

    Published<bool> isPoweredOn { this, false };
    Published<std::optional<std::string>> ssid { this, std::nullopt };
    // The last raw reading in dBm; 0 is no reading.
    int rssi { 0 };
    Published<int> publishedRSSI { this, 0 };
    Published<bool> hasLink { this, false };
    Published<std::vector<WiFiNetwork>> scannedNetworks { this, {} };
    Published<std::set<std::string>> knownNetworkSSIDs { this, {} };
    Published<bool> isScanning { this, false };
    Published<bool> hasCompletedScan { this, false };
    Published<std::optional<std::string>> connectingSSID { this, std::nullopt };
    Published<platform::LocationAuthorization> locationAuthorization { this, platform::LocationAuthorization::notDetermined };
    Published<std::optional<std::string>> lastScanError { this, std::nullopt };
    Published<std::optional<std::string>> lastAssociationError { this, std::nullopt };

    // The polling session, created on first use (in practice during construction).
    WiFiMonitoringSession& monitoring();

    // Re-reads power, network name and signal; publishes what changed.
    void refreshState();
    // 5 dB steps, with -86 to -89 published as -89.
    static int quantizedRSSI(int rssi);
    // 0...1 for the readout.
    double signalStrength() const;
    // Clears at once when switching off; the hardware is asked on background work.
    void setPower(bool on);
    void requestLocationAccess();
    bool locationPromptAnswered() const;
    // The location manager's callback, on any thread.
    void locationManagerDidChangeAuthorization(platform::LocationManager& manager);

    // A view listing networks came on screen: sample and scan at once, then periodically.
    void beginScan(const Uuid& owner);
    // Lists the nearby networks on background work, one scan at a time.
    void scanNetworks();
    static WiFiScanResult collectScanResult(platform::WiFiInterface& interface);
    static std::vector<WiFiNetwork> networksFromScan(const std::vector<platform::WiFiScannedNetwork>& networks);
    void applyScanResult(const WiFiScanResult& result);

    // Joins by name, with the password given or none; failures land in `lastAssociationError`. Both joins
    // answer within `joinTimeLimit`.
    Task<> join(std::string ssid, std::optional<std::string> password);
    // Joins a remembered network; false when it could not (no sentence is published then).
    Task<bool> joinKnownNetwork(std::string ssid);
    // On background work: the first network of a scan for `ssid` with exactly that name, joined.
    static std::optional<std::string> associate(platform::WiFiInterface& interface, const std::string& ssid,
                                                const std::optional<std::string>& password, const platform::WiFiCallStop& stop);

    static constexpr double joinTimeLimit = 90;
    static constexpr const char* noInterface = "No Wi-Fi interface available.";
    static constexpr const char* powerChangeFailed = "Couldn't change Wi-Fi power: ";
    static constexpr const char* scanFailed = "Scan failed: ";
    static constexpr const char* joinTookTooLong = "Joining the network took too long.";

private:
    static std::shared_ptr<platform::WiFi> installedWiFi();
    static std::shared_ptr<platform::LocationManager> installedLocationManager();
    std::shared_ptr<platform::WiFiInterface> interface() const;
    void finishPowerChange(bool on, const std::optional<std::string>& error);
    void locationManagerDidChangeAuthorization(platform::LocationAuthorization status);
    void followHardware(bool sampling);

    std::shared_ptr<platform::WiFi> m_wifi;
    std::unique_ptr<WiFiMonitoringSession> m_monitoring;
    std::shared_ptr<platform::LocationManager> m_locationManager;
    Cancellable m_activityObserver;
    Cancellable m_hardwareFollowed;
    Cancellable m_readingsObserver;
    std::shared_ptr<WiFiService*> m_alive { std::make_shared<WiFiService*>(this) };
};

}
