#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Platform/MobileDevice.hpp"

namespace tarnwick::platform::desktop {

// The device library on libusbmuxd and libimobiledevice, so it always opens: devices come from usbmuxd's
// subscription (by cable, or over the network where usbmuxd finds them), the pairing check is the presence of
// the pair record usbmuxd keeps, the session is lockdown's, and the service is the diagnostics relay over
// lockdown's service start, these three through the module that the first connection loads
// (MobileDeviceLockdown.hpp). Devices always carry their identifier; nothing is relayed through a phone.
// Its set socket follows USBMUXD_SOCKET_ADDRESS, as libusbmuxd reads it.
class MobileDeviceLockdown;
inline constexpr const char* kMobileDeviceModule = "tarnwick-mobiledevice.so";

class DesktopMobileDevice final : public MobileDevice {
public:
    // The module at `module` in place of the one beside the executable (tests).
    explicit DesktopMobileDevice(std::filesystem::path module = {}) : m_module(std::move(module)) {}
    ~DesktopMobileDevice() override;
    DesktopMobileDevice(const DesktopMobileDevice&) = delete;
    DesktopMobileDevice& operator=(const DesktopMobileDevice&) = delete;

    bool open(const std::string& path) override;
    bool provides(std::string_view function) const override;
    std::int32_t subscribe(Callback callback, std::uint32_t, std::uint32_t, void* context, Notification* out) override;
    std::int32_t subscribeWithOptions(Callback callback, std::uint32_t, std::uint32_t, void* context, Notification* out,
                                      const PlistValue& options) override;
    std::int32_t connect(Device device) override;
    std::int32_t disconnect(Device device) override;
    std::int32_t isPaired(Device device) override;
    std::int32_t validatePairing(Device device) override;
    std::int32_t startSession(Device device) override;
    std::int32_t stopSession(Device device) override;
    std::int32_t interfaceType(Device device) override;
    std::optional<PlistValue> copyValue(Device device, const std::optional<std::string>& domain, const std::string& key) override;
    std::optional<std::string> copyIdentifier(Device device) override;
    void retain(Device device) override;
    void release(Device device) override;
    std::int32_t secureStartService(Device device, const std::string& service, ServiceConnection* out) override;
    std::int32_t sendMessage(ServiceConnection connection, const PlistValue& message, int format) override;
    std::int32_t receiveMessage(ServiceConnection connection, std::optional<PlistValue>* message, int* format) override;
    void invalidate(ServiceConnection connection) override;

    // What libusbmuxd hands over, for the subscription's trampoline.
    void deliver(const char* udid, int connectionType, int event);

    // usbmuxd's socket as libusbmuxd finds it; none for a network address.
    static std::optional<std::string> socketPath();
    // Whether a socket listens at `path`, as the kernel lists it (the listening flag of /proc/net/unix); true
    // when the list cannot be read, so that nothing waits on it.
    static bool listensAt(const std::string& path);

private:
    void subscribeNow();
    // The module, loaded by the first connection; null (and said once) when it cannot be.
    MobileDeviceLockdown* lockdown();
    const std::filesystem::path m_module;
    std::once_flag m_loadOnce;
    MobileDeviceLockdown* m_lockdown { nullptr };
    std::mutex m_mutex;
    Callback m_callback { nullptr };
    void* m_context { nullptr };
    bool m_subscribed { false };
    // While usbmuxd's socket does not exist yet, a thread of ours waits for it on inotify (libusbmuxd
    // itself would retry every second).
    std::thread m_waiter;
    int m_wakeFd { -1 };
};

// Property-list nodes of libplist and our values, both ways.
PlistValue plistValueOf(const void* node);
void* plistNodeOf(const PlistValue& value);
void freePlistNode(void* node);

}
