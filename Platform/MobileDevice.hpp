#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/PlistValue.hpp"

namespace tarnwick::platform {

// The device library of attached iPhones and iPads: its notifications, lockdown values and services, as
// calls with the library's own meaning. Devices, notifications and service connections are opaque
// references of the library. Calls come from one serial queue; notifications on the library's thread.
class MobileDevice {
public:
    using Device = void*;
    using Notification = void*;
    using ServiceConnection = void*;
    // What a notification carries: the device and 1 (attached) or 2 (detached).
    struct NotificationRecord {
        Device device { nullptr };
        std::uint32_t message { 0 };
    };
    using Callback = void (*)(const NotificationRecord* record, void* context);

    // Interface types and the property-list format of service messages.
    static constexpr std::int32_t cable = 1;
    static constexpr std::int32_t relayed = 3;
    static constexpr int xmlFormat = 100;

    virtual ~MobileDevice() = default;

    // Opens the library at `path`; false when nothing loadable is there.
    virtual bool open(const std::string& path) = 0;
    // Whether the opened library has the function of this name.
    virtual bool provides(std::string_view function) const = 0;

    virtual std::int32_t subscribe(Callback callback, std::uint32_t unused1, std::uint32_t unused2, void* context, Notification* out) = 0;
    virtual std::int32_t subscribeWithOptions(Callback callback, std::uint32_t unused1, std::uint32_t unused2, void* context,
                                              Notification* out, const PlistValue& options) = 0;
    virtual std::int32_t connect(Device device) = 0;
    virtual std::int32_t disconnect(Device device) = 0;
    // 1 when the device is paired with this computer.
    virtual std::int32_t isPaired(Device device) = 0;
    virtual std::int32_t validatePairing(Device device) = 0;
    virtual std::int32_t startSession(Device device) = 0;
    virtual std::int32_t stopSession(Device device) = 0;
    virtual std::int32_t interfaceType(Device device) = 0;
    // A lockdown value by domain (none: the default one) and key.
    virtual std::optional<PlistValue> copyValue(Device device, const std::optional<std::string>& domain, const std::string& key) = 0;
    virtual std::optional<std::string> copyIdentifier(Device device) = 0;
    virtual void retain(Device device) = 0;
    virtual void release(Device device) = 0;
    // Starts a named service over the open session.
    virtual std::int32_t secureStartService(Device device, const std::string& service, ServiceConnection* out) = 0;
    virtual std::int32_t sendMessage(ServiceConnection connection, const PlistValue& message, int format) = 0;
    virtual std::int32_t receiveMessage(ServiceConnection connection, std::optional<PlistValue>* message, int* format) = 0;
    // Ends the connection and releases it.
    virtual void invalidate(ServiceConnection connection) = 0;
};

}
