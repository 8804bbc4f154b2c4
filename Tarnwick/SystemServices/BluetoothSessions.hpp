#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Bluetooth.hpp"
#include "Tarnwick/SystemServices/BluetoothDevice.hpp"

namespace tarnwick {

// The UTF-8 bytes of a PIN when there are 1 to 16 of them and none is zero.
std::optional<std::vector<std::uint8_t>> bluetoothPINBytes(const std::string& pin);

// A device search over the platform's. Events reach the handler on the main thread until `stop`.
class BluetoothNativeDiscovery final : public BluetoothDiscoverySession {
public:
    BluetoothNativeDiscovery(std::shared_ptr<platform::Bluetooth> bluetooth, std::function<void(const BluetoothDiscoveryEvent&)> handler);
    ~BluetoothNativeDiscovery() override;
    std::int32_t start() override;
    void requestStop() override;
    void stop() override;

    static constexpr double inquiryLength = 10;

private:
    void deliver(const BluetoothDiscoveryEvent& event);

    std::shared_ptr<platform::Bluetooth> m_bluetooth;
    std::function<void(const BluetoothDiscoveryEvent&)> m_handler;
    std::unique_ptr<platform::BluetoothSearch> m_inquiry;
    std::shared_ptr<BluetoothNativeDiscovery*> m_alive { std::make_shared<BluetoothNativeDiscovery*>(this) };
};

// The one reply a numeric comparison may get: the platform's pending confirmation of the attempt.
struct BluetoothPairingConfirmation {
    class Request {
    public:
        Request(platform::BluetoothPairingAttempt& attempt, std::uint32_t value) : m_attempt(&attempt), m_value(value) {}
        bool replied() const { return m_replied; }
        std::uint32_t value() const { return m_value; }
        // Sends the answer once; whether it was sent.
        bool reply(bool accept);

    private:
        platform::BluetoothPairingAttempt* m_attempt;
        std::uint32_t m_value;
        bool m_replied { false };
    };
    // A request when the attempt holds a comparison that waits for its answer.
    static std::unique_ptr<Request> makeRequest(platform::BluetoothPairingAttempt* attempt, std::uint32_t value);
};

// One pairing attempt over the platform's. Events reach the handler on the main thread until
// `invalidate` or `cancel`.
class BluetoothNativePairing final : public BluetoothPairingSession {
public:
    // None when the device is unknown or the platform can't pair it.
    static std::unique_ptr<BluetoothNativePairing> make(std::shared_ptr<platform::Bluetooth> bluetooth, const std::string& address,
                                                        std::function<void(const BluetoothPairingEvent&)> handler);
    ~BluetoothNativePairing() override;
    std::int32_t start() override;
    void submitPIN(const std::string& pin) override;
    void confirm(bool accept) override;
    void invalidate() override;
    void cancel() override;

    bool hasConfirmationRequest() const { return m_confirmationRequest != nullptr; }

    explicit BluetoothNativePairing(std::function<void(const BluetoothPairingEvent&)> handler);

private:
    void handle(const BluetoothPairingEvent& event);

    std::unique_ptr<platform::BluetoothPairingAttempt> m_pair;
    std::unique_ptr<platform::BluetoothPairingAttempt> m_retired;
    bool m_proxy { false };
    std::unique_ptr<BluetoothPairingConfirmation::Request> m_confirmationRequest;
    std::function<void(const BluetoothPairingEvent&)> m_handler;
    std::shared_ptr<BluetoothNativePairing*> m_alive { std::make_shared<BluetoothNativePairing*>(this) };
};

}
