#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"

namespace tarnwick::platform {

// Status codes of the Bluetooth calls: 0 is success, small positive numbers are Bluetooth controller
// (HCI) statuses, the rest keep the values of the I/O status constants they stand for, since the
// user-facing sentences print them.
namespace bluetoothStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t unknownConnection = 2;
inline constexpr std::int32_t pageTimeout = 4;
inline constexpr std::int32_t authenticationFailure = 5;
inline constexpr std::int32_t connectionTimeout = 8;
inline constexpr std::int32_t connectionExists = 11;
inline constexpr std::int32_t rejectedForSecurity = 14;
inline constexpr std::int32_t acceptTimeout = 16;
inline constexpr std::int32_t pairingNotAllowed = 24;
inline constexpr std::int32_t error = std::int32_t(0xE00002BC);
inline constexpr std::int32_t notPrivileged = std::int32_t(0xE00002C1);
inline constexpr std::int32_t unsupported = std::int32_t(0xE00002C7);
inline constexpr std::int32_t notOpen = std::int32_t(0xE00002CD);
inline constexpr std::int32_t busy = std::int32_t(0xE00002D5);
inline constexpr std::int32_t timeout = std::int32_t(0xE00002D6);
inline constexpr std::int32_t notPermitted = std::int32_t(0xE00002E2);
inline constexpr std::int32_t aborted = std::int32_t(0xE00002EB);
inline constexpr std::int32_t notFound = std::int32_t(0xE00002F0);
}

// A device the controller knows, as the system reports it.
struct BluetoothDeviceRecord {
    std::string address;
    // The device's own name; empty when it gave none.
    std::string name;
    // The name the user or the system chose for it; empty when there is none.
    std::string displayName;
    std::uint32_t classMajor { 0 };
    std::uint32_t classMinor { 0 };
    bool connected { false };
    bool paired { false };
    // The battery levels the system kept for it when the record was read, under the `batteryKey` names; a
    // level the device does not report is absent.
    std::map<std::string, double> battery {};
    bool operator==(const BluetoothDeviceRecord&) const = default;
};

// The names a device's battery levels go by.
namespace batteryKey {
inline constexpr const char* left = "batteryPercentLeft";
inline constexpr const char* right = "batteryPercentRight";
inline constexpr const char* enclosure = "batteryPercentCase";
inline constexpr const char* single = "batteryPercentSingle";
}

// An input device of the Bluetooth bus that is present now.
struct BluetoothInputDevice {
    std::string address;
    std::string product;
    // Its reported usage is a keyboard's.
    bool keyboardUsage { false };
    bool operator==(const BluetoothInputDevice&) const = default;
};

// What the system keeps about a device's kind: its class of device when it has one, else its icon name.
struct BluetoothDeviceFacts {
    std::string address;
    std::string name;
    std::optional<std::uint32_t> classOfDevice;
    std::string icon;
    bool operator==(const BluetoothDeviceFacts&) const = default;
};

// A running device search. Events come on the main queue while it lives and until `stop`.
class BluetoothSearch {
public:
    struct Handlers {
        // A device seen: first seen, or seen again with a new name or signal.
        std::function<void(const BluetoothDeviceRecord&)> found;
        // The search ended with this status; `aborted` when it was stopped early.
        std::function<void(std::int32_t code, bool aborted)> finished;
    };
    virtual ~BluetoothSearch() = default;
    // 0 when the search was asked to run; a later failure comes as `finished`.
    virtual std::int32_t start() = 0;
    // Asks the search to end; the code of a refusal, else 0 (then `finished` follows).
    virtual void requestStop(std::function<void(std::int32_t)> done) = 0;
    // Ends delivery and the search.
    virtual void stop() = 0;
};

// One attempt to pair a device. Events come on the main queue until `stop`.
class BluetoothPairingAttempt {
public:
    struct Handlers {
        std::function<void()> started;
        std::function<void()> connecting;
        // The link is up; authentication runs.
        std::function<void()> connected;
        std::function<void()> pinRequested;
        // A numeric comparison waits for `replyConfirmation`.
        std::function<void(std::uint32_t value)> confirmationRequested;
        std::function<void(std::uint32_t passkey)> passkeyShown;
        // A PIN for the user to type on the device, as the system gives it ("0000" keeps its zeros).
        std::function<void(const std::string& pin)> pinCodeShown;
        std::function<void(std::int32_t status)> simplePairingComplete;
        std::function<void(std::int32_t code, bool paired, bool connected)> finished;
    };
    virtual ~BluetoothPairingAttempt() = default;
    // 0 when the attempt runs; a later failure comes as `finished`.
    virtual std::int32_t start() = 0;
    // Answers a PIN request with these bytes (1 to 16).
    virtual void replyPIN(const std::vector<std::uint8_t>& bytes) = 0;
    // Whether a numeric comparison waits for its answer now.
    virtual bool hasPendingConfirmation() const = 0;
    // Answers it; false when none waits.
    virtual bool replyConfirmation(bool accept) = 0;
    // Ends delivery and the attempt.
    virtual void stop() = 0;
};

// The machine's Bluetooth controller and its devices. Reads answer at once from what the backend keeps
// (main thread); the calls that take time answer on the main queue.
class Bluetooth {
public:
    virtual ~Bluetooth() = default;

    // The paired devices, in the system's order.
    virtual std::vector<BluetoothDeviceRecord> pairedDevices() = 0;
    // A fresh look-up of any known device.
    virtual std::optional<BluetoothDeviceRecord> device(const std::string& address) = 0;
    // None without a controller.
    virtual std::optional<bool> powerState() = 0;
    // Switches the controller; `done` when the system answered (its result says nothing of the outcome).
    virtual void setPower(bool on, std::function<void()> done) = 0;
    // Opens or closes a device's connection; `done` gets the status.
    virtual void openConnection(const std::string& address, std::function<void(std::int32_t)> done) = 0;
    virtual void closeConnection(const std::string& address, std::function<void(std::int32_t)> done) = 0;
    // Any device's connection, on the main queue while the token lives; the address of the device.
    [[nodiscard]] virtual Cancellable observeConnections(std::function<void(const std::string&)> connected) = 0;
    // One device's disconnection; none when the device is unknown.
    [[nodiscard]] virtual std::optional<Cancellable> observeDisconnection(const std::string& address,
                                                                          std::function<void(const std::string&)> disconnected) = 0;
    // The Bluetooth input devices present now.
    virtual std::vector<BluetoothInputDevice> inputDevices() = 0;
    // The kind facts of the known devices, read afresh; `done` on the main queue.
    virtual void deviceFacts(std::function<void(std::vector<BluetoothDeviceFacts>)> done) = 0;
    // A new search, not yet started.
    virtual std::unique_ptr<BluetoothSearch> makeSearch(BluetoothSearch::Handlers handlers) = 0;
    // A new pairing attempt for a known device, not yet started; none for an unknown one.
    virtual std::unique_ptr<BluetoothPairingAttempt> makePairing(const std::string& address, BluetoothPairingAttempt::Handlers handlers) = 0;
};

}
