#pragma once
#include <QString>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/Bluetooth.hpp"

namespace tarnwick::platform::desktop {

// Bluetooth through BlueZ on the system bus. A copy of BlueZ's object tree (one GetManagedObjects, then its
// signals) answers the reads without a round trip; it is kept only while something observes connections or
// a search or pairing runs, and at rest nothing is sent. The adapter is the first Adapter1 by object path;
// paired devices are its Device1 objects with Paired. Input devices are the kernel's on the Bluetooth bus.
class DesktopBluetooth final : public Bluetooth {
public:
    explicit DesktopBluetooth(std::filesystem::path inputDevices = "/proc/bus/input/devices");
    ~DesktopBluetooth() override;
    DesktopBluetooth(const DesktopBluetooth&) = delete;
    DesktopBluetooth& operator=(const DesktopBluetooth&) = delete;

    std::vector<BluetoothDeviceRecord> pairedDevices() override;
    std::optional<BluetoothDeviceRecord> device(const std::string& address) override;
    std::optional<bool> powerState() override;
    void setPower(bool on, std::function<void()> done) override;
    void openConnection(const std::string& address, std::function<void(std::int32_t)> done) override;
    void closeConnection(const std::string& address, std::function<void(std::int32_t)> done) override;
    Cancellable observeConnections(std::function<void(const std::string&)> connected) override;
    std::optional<Cancellable> observeDisconnection(const std::string& address, std::function<void(const std::string&)> disconnected) override;
    std::vector<BluetoothInputDevice> inputDevices() override;
    void deviceFacts(std::function<void(std::vector<BluetoothDeviceFacts>)> done) override;
    std::unique_ptr<BluetoothSearch> makeSearch(BluetoothSearch::Handlers handlers) override;
    std::unique_ptr<BluetoothPairingAttempt> makePairing(const std::string& address, BluetoothPairingAttempt::Handlers handlers) override;

    // Whether the object tree has been read since something began to use it.
    bool isFollowing() const;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

// The Bluetooth input devices of the kernel's input device list (its "I:", "N:", "U:" and "B: KEY=" lines).
std::vector<BluetoothInputDevice> parseBluetoothInputDevices(std::string_view text);

// The status a BlueZ error stands for.
std::int32_t bluezStatus(const QString& errorName, const QString& message = {});

}
