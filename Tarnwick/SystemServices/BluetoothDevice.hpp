#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tarnwick {

// The form every Bluetooth address is compared and keyed in: lower case, "-" read as ":".
std::string normalizedBluetoothAddress(std::string_view address);

// One Bluetooth device as the island lists it; the address keeps the form its source reported.
struct BluetoothDeviceInfo {
    std::string address;
    std::string name;
    bool isConnected { false };
    std::uint32_t deviceClassMajor { 0 };
    std::uint32_t deviceClassMinor { 0 };
    bool hasLiveHIDConnection { false };

    bool operator==(const BluetoothDeviceInfo&) const = default;
    const std::string& id() const { return address; }
    // The symbol that draws it: words of its name first, then its class.
    std::string symbolName() const;
};

// A device search behind which the platform's search runs.
class BluetoothDiscoverySession {
public:
    virtual ~BluetoothDiscoverySession() = default;
    // 0 when the search runs.
    virtual std::int32_t start() = 0;
    // Asks the search to stop; its events keep coming until it has.
    virtual void requestStop() = 0;
    // Ends delivery and the search.
    virtual void stop() = 0;
};

// One pairing attempt.
class BluetoothPairingSession {
public:
    virtual ~BluetoothPairingSession() = default;
    virtual std::int32_t start() = 0;
    virtual void submitPIN(const std::string& pin) = 0;
    virtual void confirm(bool accept) = 0;
    // Detaches: no more events.
    virtual void invalidate() = 0;
    // Detaches and stops the attempt.
    virtual void cancel() = 0;
};

struct BluetoothDiscoveryEvent {
    struct Found {
        BluetoothDeviceInfo device;
        bool operator==(const Found&) const = default;
    };
    struct Finished {
        std::int32_t code { 0 };
        bool aborted { false };
        bool operator==(const Finished&) const = default;
    };
    struct Started {
        bool operator==(const Started&) const = default;
    };
    std::variant<Found, Finished, Started> value;
    bool operator==(const BluetoothDiscoveryEvent&) const = default;
};

struct BluetoothPairingEvent {
    struct Confirm {
        std::uint32_t value { 0 };
        bool operator==(const Confirm&) const = default;
    };
    struct Passkey {
        std::uint32_t value { 0 };
        bool operator==(const Passkey&) const = default;
    };
    // A PIN to type on the device, as the system gives it.
    struct PinCode {
        std::string code;
        bool operator==(const PinCode&) const = default;
    };
    struct SimplePairingComplete {
        std::int32_t status { 0 };
        bool operator==(const SimplePairingComplete&) const = default;
    };
    struct Finished {
        std::int32_t code { 0 };
        bool paired { false };
        bool connected { false };
        bool operator==(const Finished&) const = default;
    };
    enum class Signal { connecting, authenticating, requestPIN, confirmationReplyUnavailable };
    std::variant<Confirm, Passkey, PinCode, SimplePairingComplete, Finished, Signal> value;
    bool operator==(const BluetoothPairingEvent&) const = default;
};

// What a running pairing needs from the user.
struct BluetoothPairingPrompt {
    enum class Kind { confirmation, passkey, connecting, authenticating, pin, verifying };
    Kind kind { Kind::connecting };
    // The code of a confirmation or a passkey, six digits.
    std::string code;

    static BluetoothPairingPrompt confirmation(std::string code) { return { Kind::confirmation, std::move(code) }; }
    static BluetoothPairingPrompt passkey(std::string code) { return { Kind::passkey, std::move(code) }; }
    static BluetoothPairingPrompt connecting() { return { Kind::connecting, {} }; }
    static BluetoothPairingPrompt authenticating() { return { Kind::authenticating, {} }; }
    static BluetoothPairingPrompt pin() { return { Kind::pin, {} }; }
    static BluetoothPairingPrompt verifying() { return { Kind::verifying, {} }; }
    bool operator==(const BluetoothPairingPrompt&) const = default;
};

}
