#pragma once
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/MobileDevice.hpp"

namespace tarnwick::platform::sim {

// An attached phone a test scripts: what each call answers, and what was asked of it.
struct SimPhone {
    std::optional<std::string> identifier;
    std::int32_t interfaceType { MobileDevice::cable };
    // Lockdown values by "domain|key" (an empty domain for the default one).
    std::map<std::string, PlistValue> values;
    std::int32_t connectStatus { 0 };
    bool paired { true };
    std::int32_t validateStatus { 0 }, sessionStatus { 0 };
    // The diagnostics relay: its start, send and receive statuses and the reply.
    std::int32_t relayStartStatus { 0 }, sendStatus { 0 }, receiveStatus { 0 };
    std::optional<PlistValue> relayReply;

    // What happened, in order ("connect", "session", "relay", …) and the references held.
    std::vector<std::string> calls;
    std::vector<PlistValue> sent;
    int retains { 0 };
    bool connected { false }, inSession { false };

    void set(const std::string& domain, const std::string& key, PlistValue value) { values[domain + "|" + key] = std::move(value); }
    int count(std::string_view call) const;
};

// The device library with nothing attached until a test attaches phones. Its library loads from the first
// of the system's paths unless told otherwise; `missing` names functions it lacks.
class SimMobileDevice final : public MobileDevice {
public:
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

    // A phone under a name of the test's, and its notifications through the subscription (on the caller's
    // thread, as the library's own thread would).
    SimPhone& phone(const std::string& name);
    void attach(const std::string& name);
    void detach(const std::string& name);
    void notify(const std::string& name, std::uint32_t message);

    // The script.
    std::set<std::string> paths { "/Library/Apple/System/Library/PrivateFrameworks/MobileDevice.framework/MobileDevice" };
    std::set<std::string> missing;
    // Statuses of the subscription calls, in turn (0 once they run out).
    std::deque<std::int32_t> subscribeStatuses;

    // What was asked.
    std::vector<std::string> opened;
    std::vector<PlistValue> subscribeOptions;  // an empty dictionary stands for the plain call
    // Retains minus releases over every phone.
    int heldReferences() const;

private:
    SimPhone* at(Device device) const;
    mutable std::recursive_mutex m_mutex;
    std::map<std::string, std::unique_ptr<SimPhone>> m_phones;
    Callback m_callback { nullptr };
    void* m_context { nullptr };
    bool m_opened { false };
};

}
