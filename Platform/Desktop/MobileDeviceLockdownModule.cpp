// The mobile-device module: libimobiledevice's connections, lockdown and services (MobileDeviceLockdown.hpp).
#include "Platform/Desktop/MobileDeviceLockdown.hpp"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/property_list_service.h>

#include <cstdlib>

namespace tarnwick::platform::desktop {

namespace {

constexpr const char* clientLabel = "tarnwick";

// Keeps no state of its own: devices, clients and nodes pass through as opaque pointers that the
// caller holds and hands back.
class LibMobileDeviceLockdown final : public MobileDeviceLockdown {
public:
    // The outputs are written only once both steps succeed, so after an error the caller has
    // nothing to close. The error may come from either of two enumerations, so its number alone
    // does not tell which step failed.
    std::int32_t connect(const std::string& udid, bool network, void** device, void** lockdown) override {
        idevice_t d = nullptr;
        const int lookup = network ? IDEVICE_LOOKUP_NETWORK : IDEVICE_LOOKUP_USBMUX;
        if (const auto e = idevice_new_with_options(&d, udid.c_str(), idevice_options(lookup)); e != IDEVICE_E_SUCCESS)
            return std::int32_t(e);
        lockdownd_client_t l = nullptr;
        if (const auto e = lockdownd_client_new(d, &l, clientLabel); e != LOCKDOWN_E_SUCCESS) {
            // The device is already open here and the caller never receives it, so it is freed
            // before returning.
            idevice_free(d);
            return std::int32_t(e);
        }
        *device = d;
        *lockdown = l;
        return 0;
    }

    // Goes inward to outward: the session ends while its client still exists, and the client is
    // freed before the device it connects through.
    void close(void* device, void* lockdown, const std::string& sessionID) override {
        if (auto* l = static_cast<lockdownd_client_t>(lockdown)) {
            if (!sessionID.empty()) lockdownd_stop_session(l, sessionID.c_str());
            lockdownd_client_free(l);
        }
        if (device) idevice_free(static_cast<idevice_t>(device));
    }

    std::int32_t validatePair(void* lockdown) override {
        // With no pair record given, the library uses the one stored on this host.
        return std::int32_t(lockdownd_validate_pair(static_cast<lockdownd_client_t>(lockdown), nullptr));
    }

    std::int32_t startSession(void* lockdown, const char* hostID, std::string& sessionID) override {
        char* session = nullptr;
        const auto e = lockdownd_start_session(static_cast<lockdownd_client_t>(lockdown), hostID, &session, nullptr);
        // A null session becomes an empty string, since std::string cannot be built from null. On
        // failure the caller's sessionID stays as it was.
        if (e == LOCKDOWN_E_SUCCESS) sessionID = session ? session : "";
        // The library allocates this string and leaves it to the caller; free accepts null, so the
        // failure path needs no test.
        std::free(session);
        return std::int32_t(e);
    }

    void stopSession(void* lockdown, const std::string& sessionID) override {
        lockdownd_stop_session(static_cast<lockdownd_client_t>(lockdown), sessionID.c_str());
    }

    // The error code is dropped, so a missing value and a broken connection both come back as
    // null.
    void* copyValue(void* lockdown, const char* domain, const char* key) override {
        plist_t node = nullptr;
        if (lockdownd_get_value(static_cast<lockdownd_client_t>(lockdown), domain, key, &node) != LOCKDOWN_E_SUCCESS) {
            if (node) plist_free(node);
            return nullptr;
        }
        return node;
    }

    std::int32_t startService(void* device, void* lockdown, const std::string& name, void** client) override {
        lockdownd_service_descriptor_t descriptor = nullptr;
        if (const auto e = lockdownd_start_service(static_cast<lockdownd_client_t>(lockdown), name.c_str(), &descriptor);
            e != LOCKDOWN_E_SUCCESS)
            return std::int32_t(e);
        property_list_service_client_t c = nullptr;
        const auto e = property_list_service_client_new(static_cast<idevice_t>(device), descriptor, &c);
        // The descriptor is needed only to build the client, so it is freed before the result is
        // checked, on success and failure alike.
        lockdownd_service_descriptor_free(descriptor);
        if (e != PROPERTY_LIST_SERVICE_E_SUCCESS) return std::int32_t(e);
        *client = c;
        return 0;
    }

    // The node is only read for sending; it stays the caller's to free.
    std::int32_t sendXml(void* client, void* node) override {
        return std::int32_t(property_list_service_send_xml_plist(static_cast<property_list_service_client_t>(client),
                                                                 static_cast<plist_t>(node)));
    }

    // On success the node becomes the caller's to free; on failure `node` is left unwritten.
    std::int32_t receive(void* client, void** node) override {
        plist_t received = nullptr;
        const auto e = property_list_service_receive_plist(static_cast<property_list_service_client_t>(client), &received);
        if (e != PROPERTY_LIST_SERVICE_E_SUCCESS) {
            if (received) plist_free(received);
            return std::int32_t(e);
        }
        *node = received;
        return 0;
    }

    void freeService(void* client) override {
        if (client) property_list_service_client_free(static_cast<property_list_service_client_t>(client));
    }
};

}

}

// C linkage keeps the symbol's name unmangled and default visibility exports it, so it can be
// looked up by name in the loaded module.
extern "C" __attribute__((visibility("default"))) tarnwick::platform::desktop::MobileDeviceLockdown*
tarnwickMobileDeviceLockdown() {
    // Made on the first call and shared by all later ones; the module owns it, so callers must not
    // delete it.
    static tarnwick::platform::desktop::LibMobileDeviceLockdown lockdown;
    return &lockdown;
}
