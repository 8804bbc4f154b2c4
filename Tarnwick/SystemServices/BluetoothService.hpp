#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/SystemServices/BluetoothDevice.hpp"
#include "Tarnwick/SystemServices/BluetoothHardware.hpp"

namespace tarnwick {

// The sentence of a failed search or pairing step.
std::string bluetoothOperationErrorMessage(std::int32_t code, const std::string& action);

// The one model of Bluetooth in the island: power, permission, the paired devices and their connections,
// the operations in flight with their errors, and the flow that pairs a new device. It reads everything
// through its hardware value, refreshes on a timer only while started or shown, and publishes only values
// that changed. Main thread only.
class BluetoothService : public ObservableObject {
public:
    enum class ConnectionOperation { connecting, disconnecting, forgetting };

    explicit BluetoothService(BluetoothHardware hardware);
    ~BluetoothService() override;
    BluetoothService(const BluetoothService&) = delete;
    BluetoothService& operator=(const BluetoothService&) = delete;

    const BluetoothHardware hardware;

    Published<bool> isPoweredOn { this, false };
    Published<std::vector<BluetoothDeviceInfo>> devices { this, {} };
    Published<int> connectedDeviceCount { this, 0 };
    Published<int> pairedDeviceCount { this, 0 };
    Published<std::optional<std::string>> primaryDeviceName { this, std::nullopt };
    Published<std::map<std::string, ConnectionOperation>> operations { this, {} };
    Published<std::map<std::string, std::string>> deviceErrors { this, {} };
    Published<std::optional<BluetoothDeviceInfo>> pendingForgetDevice { this, std::nullopt };
    Published<bool> isPairing { this, false };
    Published<bool> isChangingPower { this, false };
    Published<bool> permissionDenied { this, false };
    Published<bool> showsNearbyDevices { this, false };
    Published<bool> isDiscovering { this, false };
    Published<std::vector<BluetoothDeviceInfo>> nearbyDevices { this, {} };
    Published<std::optional<BluetoothDeviceInfo>> pairingDevice { this, std::nullopt };
    Published<std::optional<BluetoothPairingPrompt>> pairingPrompt { this, std::nullopt };
    Published<std::optional<std::string>> pairingMessage { this, std::nullopt };
    Published<std::optional<std::string>> lastError { this, std::nullopt };

    // The island shows a Bluetooth readout.
    void start();
    void stop();
    bool isStarted() const { return m_started; }
    // The Bluetooth menu came on screen, or left it.
    void beginActiveRefresh();
    void endActiveRefresh();
    bool isActiveRefreshing() const { return m_activeRefreshing; }
    bool isDormant() const { return m_dormant; }
    // Re-reads permission, power and devices.
    void refresh();
    // A pairing, a forget confirmation or a forget keeps the Bluetooth panel open.
    bool holdsPanelOpen() const;

    // Power and connections.
    bool canChangePower() const;
    void setPower(bool on);
    Task<> toggleConnection(BluetoothDeviceInfo device);
    Task<> forgetPendingDevice();

    // Discovery and pairing.
    bool canPairNewDevice() const;
    void showNearbyDevices();
    void startDiscovery();
    void hideNearbyDevices();
    void pair(const BluetoothDeviceInfo& device);
    void submitPIN(const std::string& pin);
    void confirmPairing(bool accept);
    void cancelPairing() { finishPairing(std::nullopt); }
    void finishPairing(const std::optional<std::string>& message);
    void stopDiscoverySession();

    // Internal steps, also run by the operations.
    void observeActivity();
    void scheduleRefreshTimer();
    void installConnectionObserver();
    void refreshMetadataIfDue();
    void markConnectionState(const std::string& address, bool connected);

    // What the tests read of the private state.
    std::optional<double> timerInterval() const { return m_timerInterval; }
    bool hasConnectionObserver() const { return m_connectionObserver != nullptr; }
    int radioGeneration() const { return m_radioGeneration; }
    int connectionGeneration() const { return m_connectionGeneration; }
    const std::map<std::string, bool>& connectionStates() const { return m_connectionStates; }
    const std::map<std::string, int>& eventVersions() const { return m_eventVersions; }
    const BluetoothMetadataMap& deviceMetadata() const { return m_deviceMetadata; }
    // A connection notification as the observer of `generation` hands it over.
    void handleConnectionEvent(int generation, const std::string& address, bool connected);

    static constexpr double activeInterval = 2.0, activeTolerance = 0.4;
    static constexpr double startedInterval = 5.0, startedTolerance = 1.0;
    static constexpr double metadataInterval = 30;
    static constexpr double searchTimeout = 45, searchStopTimeout = 5, pairingTimeLimit = 90, verificationStep = 0.25;
    static constexpr int verificationRetries = 5;

private:
    struct Observer;
    void removeConnectionObserver();
    void registerDisconnect(const std::string& key, const std::string& address);
    void handleDiscoveryEvent(int generation, const BluetoothDiscoveryEvent& event);
    void handlePairingEvent(int generation, const BluetoothPairingEvent& event);
    void beginPairingSession(const BluetoothDeviceInfo& device);
    Task<> timeout(double seconds, std::function<void(BluetoothService&)> expire);
    Task<> verify(int generation, bool paired, bool connected);
    template <class T> static void publish(Published<T>& property, const T& value) {
        if (!(property.get() == value)) property.set(value);
    }

    std::unique_ptr<BluetoothDiscoverySession> m_discovery;
    std::unique_ptr<BluetoothPairingSession> m_pairing;
    int m_discoveryGeneration { 0 };
    int m_pairingGeneration { 0 };
    int m_pairingConnectionVersion { 0 };
    Task<> m_discoveryTimeout, m_pairingTimeout, m_pairingVerification;
    BluetoothMetadataMap m_deviceMetadata;
    Task<> m_metadataRefresh;
    bool m_metadataRunning { false };
    double m_nextMetadataRefresh { -1e300 };
    Timer m_timer;
    std::optional<double> m_timerInterval;
    bool m_started { false };
    bool m_activeRefreshing { false };
    bool m_dormant { false };
    Cancellable m_activityObserver;
    bool m_observingActivity { false };
    std::map<std::string, bool> m_connectionStates;
    std::map<std::string, int> m_eventVersions;
    int m_radioGeneration { 0 };
    std::unique_ptr<Observer> m_connectionObserver;
    std::map<std::string, Cancellable> m_disconnectNotifications;
    int m_connectionGeneration { 0 };
    std::shared_ptr<BluetoothService*> m_alive { std::make_shared<BluetoothService*>(this) };
};

}
