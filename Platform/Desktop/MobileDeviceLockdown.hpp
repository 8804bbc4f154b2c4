#pragma once
#include <cstdint>
#include <string>

namespace tarnwick::platform::desktop {

// What DesktopMobileDevice asks of libimobiledevice past the subscription: connecting to a device, its lockdown
// session and values, and a service's property lists. libimobiledevice links OpenSSL, 1.5 MB of a resting app
// that has no device attached, so these live in a module (tarnwick-mobiledevice.so) loaded by the first
// connection; the subscription is libusbmuxd's, in the app. Devices, clients and services are the library's
// own, as opaque pointers; property lists are libplist nodes.
class MobileDeviceLockdown {
public:
    virtual ~MobileDeviceLockdown() = default;
    // 0 and both set, or libimobiledevice's error.
    virtual std::int32_t connect(const std::string& udid, bool network, void** device, void** lockdown) = 0;
    // Ends the session (when one is open) and frees what connect made; either may be null.
    virtual void close(void* device, void* lockdown, const std::string& sessionID) = 0;
    virtual std::int32_t validatePair(void* lockdown) = 0;
    virtual std::int32_t startSession(void* lockdown, const char* hostID, std::string& sessionID) = 0;
    virtual void stopSession(void* lockdown, const std::string& sessionID) = 0;
    // A node the caller frees, or null.
    virtual void* copyValue(void* lockdown, const char* domain, const char* key) = 0;
    virtual std::int32_t startService(void* device, void* lockdown, const std::string& name, void** client) = 0;
    virtual std::int32_t sendXml(void* client, void* node) = 0;
    virtual std::int32_t receive(void* client, void** node) = 0;
    virtual void freeService(void* client) = 0;
};

}
