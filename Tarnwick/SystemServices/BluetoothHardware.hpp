#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Task.hpp"
#include "Platform/Bluetooth.hpp"
#include "Platform/Permissions.hpp"
#include "Tarnwick/SystemServices/BluetoothDevice.hpp"

namespace tarnwick {

class UserDefaults;

// A device's name and class as a metadata source reports them.
struct BluetoothDeviceMetadata {
    std::string address;
    std::string name;
    std::uint32_t major { 0 };
    std::uint32_t minor { 0 };
    bool operator==(const BluetoothDeviceMetadata&) const = default;
};

// Keyed by normalised address.
using BluetoothMetadataMap = std::map<std::string, BluetoothDeviceMetadata>;

struct BluetoothConnectionResult {
    std::int32_t code { 0 };
    bool isConnected { false };
    bool operator==(const BluetoothConnectionResult&) const = default;
};

struct BluetoothForgetResult {
    std::int32_t code { 0 };
    bool confirmed { false };
    bool operator==(const BluetoothForgetResult&) const = default;
};

// The Bluetooth operations the service calls. The live value works through the platform's Bluetooth; any
// other value (fixed lists, no system events) can stand in for it.
struct BluetoothHardware {
    using DiscoveryHandler = std::function<void(const BluetoothDiscoveryEvent&)>;
    using PairingHandler = std::function<void(const BluetoothPairingEvent&)>;

    std::function<std::vector<BluetoothDeviceInfo>()> pairedDevices;
    std::function<std::optional<bool>()> powerState;
    std::function<platform::BluetoothAuthorization()> authorization;
    std::function<Task<BluetoothConnectionResult>(std::string address, bool connect)> changeConnection;
    std::function<Task<std::optional<bool>>(bool on)> changePower;
    std::function<std::unique_ptr<BluetoothDiscoverySession>(DiscoveryHandler)> makeDiscovery;
    std::function<std::unique_ptr<BluetoothPairingSession>(std::string address, PairingHandler)> makePairing;
    std::function<BluetoothMetadataMap()> liveHIDDevices;
    std::function<Task<BluetoothMetadataMap>()> refreshMetadata;
    std::function<Task<BluetoothForgetResult>(std::string address)> forgetDevice;
    std::function<std::set<std::string>()> explicitlySelectedAddresses;
    std::function<void(std::string address, bool selected)> rememberAccessory;
    bool observesSystemEvents { false };
    // Where the service registers for connection notifications; only a value that observes system events has one.
    std::shared_ptr<platform::Bluetooth> notifications;

    // Over the installed platform services and the standard defaults.
    static BluetoothHardware live();
    // Over the given ones; what `live` is made of.
    static BluetoothHardware over(std::shared_ptr<platform::Bluetooth> bluetooth, std::shared_ptr<platform::Permissions> permissions,
                                  UserDefaults& defaults, bool observesSystemEvents = true);
};

inline constexpr const char* bluetoothExplicitAccessoriesKey = "tarnwick.bluetooth.explicitAccessories.v1";

// The device with the metadata of a profile entry and a live input entry merged in; entries of another
// address count as absent.
BluetoothDeviceInfo mergedBluetoothDevice(const BluetoothDeviceInfo& device, const std::optional<BluetoothDeviceMetadata>& profiler,
                                          const std::optional<BluetoothDeviceMetadata>& liveHID);

// The class of a device kind word ("mouse", "headphones"…), (0, 0) for an unknown one; case is ignored.
std::pair<std::uint32_t, std::uint32_t> bluetoothClassOfMinorType(std::string_view minorType);
// The kind word of a desktop icon name ("input-mouse" → "mouse"); empty for an unknown icon.
std::string bluetoothMinorTypeOfIcon(std::string_view icon);
// Metadata of a device inventory in the profiler's JSON form; empty for anything else.
BluetoothMetadataMap bluetoothProfilerMetadata(std::string_view json);
// Metadata of the system's device facts: the class when it has one, else the kind of its icon.
BluetoothMetadataMap bluetoothFactsMetadata(const std::vector<platform::BluetoothDeviceFacts>& facts);
// The live input devices as metadata: keyboards (5, 16), the rest pointing devices (5, 32).
BluetoothMetadataMap bluetoothInputMetadata(const std::vector<platform::BluetoothInputDevice>& inputs);

// The sentence for a failed connect or disconnect.
std::string bluetoothConnectionErrorMessage(const std::string& name, bool connecting, std::int32_t code);
// What a refusal of the Bluetooth service (its access rules, not the device) says.
constexpr const char* bluetoothNotAllowedMessage =
    "Bluetooth didn't allow Tarnwick to do this. Check that your user account may use Bluetooth on this computer, then try again.";
// "0x%08X" of the code's unsigned 32-bit pattern.
std::string bluetoothHexCode(std::int32_t code);

// Awaits a platform call that answers through a callback on the main queue.
template <class T> struct BluetoothCallAwaiter {
    std::function<void(std::function<void(T)>)> call;
    std::shared_ptr<std::optional<T>> result { std::make_shared<std::optional<T>>() };
    bool await_ready() const noexcept { return false; }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        auto frame = tarnwick::detail::promiseOf(h).self();
        call([result = result, frame](T value) mutable {
            if (!frame) return;
            *result = std::move(value);
            tarnwick::detail::postResume(std::move(frame));
        });
    }
    T await_resume() { return std::move(**result); }
};

}
