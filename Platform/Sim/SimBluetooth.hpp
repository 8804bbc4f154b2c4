#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Bluetooth.hpp"

namespace tarnwick::platform::sim {

class SimBluetooth;

// A search a test drives: what it was asked, and the events it sends (on the main queue, until stopped).
class SimBluetoothSearch final : public BluetoothSearch {
public:
    SimBluetoothSearch(Handlers handlers, std::int32_t startCode, std::int32_t stopCode)
        : handlers(std::move(handlers)), startCode(startCode), stopCode(stopCode) {}
    ~SimBluetoothSearch() override;
    std::int32_t start() override;
    void requestStop(std::function<void(std::int32_t)> done) override;
    void stop() override;

    void find(const BluetoothDeviceRecord& device);
    void finish(std::int32_t code, bool aborted);

    Handlers handlers;
    std::int32_t startCode, stopCode;
    bool started { false }, stopRequested { false }, stopped { false };
    std::shared_ptr<bool> alive { std::make_shared<bool>(true) };
    SimBluetooth* owner { nullptr };
    std::weak_ptr<bool> ownerLife;
};

// A pairing attempt a test drives.
class SimBluetoothPairing final : public BluetoothPairingAttempt {
public:
    SimBluetoothPairing(std::string address, Handlers handlers, std::int32_t startCode)
        : address(std::move(address)), handlers(std::move(handlers)), startCode(startCode) {}
    ~SimBluetoothPairing() override;
    std::int32_t start() override;
    void replyPIN(const std::vector<std::uint8_t>& bytes) override { pins.push_back(bytes); }
    bool hasPendingConfirmation() const override { return pendingConfirmation; }
    bool replyConfirmation(bool accept) override;
    void stop() override { stopped = true; }

    // Sends one event through the handlers on the main queue, unless stopped by then.
    void emit(std::function<void(const Handlers&)> event);
    // Asks for a comparison and keeps it pending.
    void requestConfirmation(std::uint32_t value);

    std::string address;
    Handlers handlers;
    std::int32_t startCode;
    bool started { false }, stopped { false }, pendingConfirmation { false };
    std::vector<std::vector<std::uint8_t>> pins;
    std::vector<bool> confirmations;
    std::shared_ptr<bool> alive { std::make_shared<bool>(true) };
    SimBluetooth* owner { nullptr };
    std::weak_ptr<bool> ownerLife;
};

// The Bluetooth controller a test scripts. With nothing scripted there is no controller: power unknown,
// no devices. Answers and notifications come on the main queue.
class SimBluetooth final : public Bluetooth {
public:
    std::vector<BluetoothDeviceRecord> pairedDevices() override;
    std::optional<BluetoothDeviceRecord> device(const std::string& address) override;
    std::optional<bool> powerState() override { return power; }
    void setPower(bool on, std::function<void()> done) override;
    void openConnection(const std::string& address, std::function<void(std::int32_t)> done) override;
    void closeConnection(const std::string& address, std::function<void(std::int32_t)> done) override;
    Cancellable observeConnections(std::function<void(const std::string&)> connected) override;
    std::optional<Cancellable> observeDisconnection(const std::string& address, std::function<void(const std::string&)> disconnected) override;
    std::vector<BluetoothInputDevice> inputDevices() override { return inputs; }
    void deviceFacts(std::function<void(std::vector<BluetoothDeviceFacts>)> done) override;
    std::unique_ptr<BluetoothSearch> makeSearch(BluetoothSearch::Handlers handlers) override;
    std::unique_ptr<BluetoothPairingAttempt> makePairing(const std::string& address, BluetoothPairingAttempt::Handlers handlers) override;

    // Sets a device's connection as the system would and tells the observers.
    void setConnected(const std::string& address, bool connected);
    // The observers now registered: connections, and disconnections by address.
    std::size_t connectionObservers() const;
    std::size_t disconnectionObservers() const;

    // The script.
    std::optional<bool> power;
    // Every known device; the paired ones are listed.
    std::vector<BluetoothDeviceRecord> devices;
    // Battery levels a fresh look-up of an address reports in place of its record's, as when the system
    // has read the device again since the record was listed.
    std::map<std::string, std::map<std::string, double>> freshBattery;
    std::vector<BluetoothInputDevice> inputs;
    std::vector<BluetoothDeviceFacts> facts;
    // Whether a power switch lands.
    bool powerFollows { true };
    // How an open or close of a device answers: its code, and whether the device's state follows.
    struct ConnectionAnswer {
        std::int32_t code { 0 };
        bool follows { true };
    };
    std::map<std::string, ConnectionAnswer> connectionAnswers;
    // While set, opens and closes wait for `releaseConnectionAnswers`.
    bool holdsConnectionAnswers { false };
    void releaseConnectionAnswers();
    std::int32_t searchStartCode { 0 }, searchStopCode { 0 }, pairingStartCode { 0 };
    // Addresses that pair (makePairing answers none for the others unless they are known).
    bool pairingAvailable { true };

    // What was asked.
    std::vector<std::string> calls;
    int factsReads { 0 };
    SimBluetoothSearch* lastSearch { nullptr };
    SimBluetoothPairing* lastPairing { nullptr };
    // The sessions may outlive the machine (released from the loop); they look at this first.
    std::shared_ptr<bool> life { std::make_shared<bool>(true) };

private:
    void answer(std::function<void()> fn);
    std::vector<std::function<void()>> m_heldAnswers;
    struct Observers;
    std::shared_ptr<Observers> m_observers;
    Observers& observers();
};

}
