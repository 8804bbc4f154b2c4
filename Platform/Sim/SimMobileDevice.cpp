/*
 * Stands in for a device library whose phones are objects a test sets up by name. A phone's
 * address serves both as its Device handle and as its ServiceConnection, and at turns either back
 * into the phone. Calls answer with the statuses and values stored on the phone, and many also
 * leave a line in its call log. One non-recursive mutex guards it all, so methods that lock must
 * not be called with it held.
 */
#include "Platform/Sim/SimMobileDevice.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

// Matches whole log lines: "value" alone does not count "value Level".
int SimPhone::count(std::string_view call) const { return int(std::count(calls.begin(), calls.end(), call)); }

bool SimMobileDevice::open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    opened.push_back(path);
    // The latest open decides: failing on an unknown path also undoes an earlier success.
    m_opened = paths.count(path) != 0;
    return m_opened;
}

bool SimMobileDevice::provides(std::string_view function) const {
    std::lock_guard lock(m_mutex);
    return m_opened && !missing.count(std::string(function));
}

// Forwards with empty options, so this form also adds an entry to subscribeOptions and uses up a
// scripted status. It takes no lock because the callee does.
std::int32_t SimMobileDevice::subscribe(Callback callback, std::uint32_t, std::uint32_t, void* context, Notification* out) {
    return subscribeWithOptions(callback, 0, 0, context, out, PlistValue {});
}

std::int32_t SimMobileDevice::subscribeWithOptions(Callback callback, std::uint32_t, std::uint32_t, void* context, Notification* out,
                                                   const PlistValue& options) {
    std::lock_guard lock(m_mutex);
    subscribeOptions.push_back(options);
    std::int32_t status = 0;
    // One status is used per call, and an empty queue means success. With {5, 0} the first call
    // fails with 5 and the second subscribes.
    if (!subscribeStatuses.empty()) {
        status = subscribeStatuses.front();
        subscribeStatuses.pop_front();
    }
    if (status == 0) {
        // There is room for one subscriber: a later success replaces it, a failure leaves it in
        // place.
        m_callback = callback;
        m_context = context;
        if (out) *out = this;
    } else if (out) {
        *out = nullptr;
    }
    return status;
}

// Unchecked cast without a lock; callers hold the mutex and pass a handle that came from this
// object.
SimPhone* SimMobileDevice::at(Device device) const { return static_cast<SimPhone*>(device); }

// Makes the phone on first mention. Each is allocated separately, so its address stays valid as a
// handle when others are added.
SimPhone& SimMobileDevice::phone(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto& p = m_phones[name];
    if (!p) {
        p = std::make_unique<SimPhone>();
        p->identifier = name;
    }
    return *p;
}

void SimMobileDevice::attach(const std::string& name) { notify(name, 1); }
void SimMobileDevice::detach(const std::string& name) { notify(name, 2); }

// Calls the subscriber outside the lock, because it will usually call back into these methods. An
// unknown name is created here, even for a detach.
void SimMobileDevice::notify(const std::string& name, std::uint32_t message) {
    Callback callback = nullptr;
    void* context = nullptr;
    SimPhone* p = &phone(name);
    {
        std::lock_guard lock(m_mutex);
        callback = m_callback;
        context = m_context;
        // The library holds its reference for the length of the call.
        ++p->retains;
    }
    if (callback) {
        // The record lives only for this call; a subscriber that keeps the device must retain it.
        const NotificationRecord record { p, message };
        callback(&record, context);
    }
    // Balances the reference taken above, leaving only what the subscriber retained itself.
    release(p);
}

std::int32_t SimMobileDevice::connect(Device device) {
    std::lock_guard lock(m_mutex);
    auto* p = at(device);
    p->calls.push_back("connect");
    // A failed connect also clears an earlier connection.
    p->connected = p->connectStatus == 0;
    return p->connectStatus;
}

std::int32_t SimMobileDevice::disconnect(Device device) {
    std::lock_guard lock(m_mutex);
    at(device)->calls.push_back("disconnect");
    at(device)->connected = false;
    return 0;
}

std::int32_t SimMobileDevice::isPaired(Device device) {
    std::lock_guard lock(m_mutex);
    at(device)->calls.push_back("isPaired");
    return at(device)->paired ? 1 : 0;
}

std::int32_t SimMobileDevice::validatePairing(Device device) {
    std::lock_guard lock(m_mutex);
    at(device)->calls.push_back("validate");
    return at(device)->validateStatus;
}

std::int32_t SimMobileDevice::startSession(Device device) {
    std::lock_guard lock(m_mutex);
    auto* p = at(device);
    p->calls.push_back("session");
    // Not refused when unconnected; the flag shows up in the log lines of copyValue.
    p->inSession = p->sessionStatus == 0;
    return p->sessionStatus;
}

std::int32_t SimMobileDevice::stopSession(Device device) {
    std::lock_guard lock(m_mutex);
    at(device)->calls.push_back("stopSession");
    at(device)->inSession = false;
    return 0;
}

std::int32_t SimMobileDevice::interfaceType(Device device) {
    std::lock_guard lock(m_mutex);
    return at(device)->interfaceType;
}

std::optional<PlistValue> SimMobileDevice::copyValue(Device device, const std::optional<std::string>& domain, const std::string& key) {
    std::lock_guard lock(m_mutex);
    auto* p = at(device);
    // Domain "battery" and key "Level" log "value battery Level", plus " in session" during one;
    // the lookup key is "battery|Level", or "|Level" without a domain.
    p->calls.push_back("value " + (domain ? *domain + " " : std::string()) + key + (p->inSession ? " in session" : ""));
    const auto it = p->values.find(domain.value_or("") + "|" + key);
    if (it == p->values.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> SimMobileDevice::copyIdentifier(Device device) {
    std::lock_guard lock(m_mutex);
    return at(device)->identifier;
}

void SimMobileDevice::retain(Device device) {
    std::lock_guard lock(m_mutex);
    ++at(device)->retains;
}

void SimMobileDevice::release(Device device) {
    std::lock_guard lock(m_mutex);
    --at(device)->retains;
}

std::int32_t SimMobileDevice::secureStartService(Device device, const std::string& service, ServiceConnection* out) {
    std::lock_guard lock(m_mutex);
    auto* p = at(device);
    p->calls.push_back("relay " + service);
    if (p->relayStartStatus != 0) {
        if (out) *out = nullptr;
        return p->relayStartStatus;
    }
    // The connection is the phone itself and takes no extra reference.
    if (out) *out = p;
    return 0;
}

std::int32_t SimMobileDevice::sendMessage(ServiceConnection connection, const PlistValue& message, int) {
    std::lock_guard lock(m_mutex);
    auto* p = at(connection);
    // Recorded even when the status returned is a failure.
    p->sent.push_back(message);
    return p->sendStatus;
}

std::int32_t SimMobileDevice::receiveMessage(ServiceConnection connection, std::optional<PlistValue>* message, int*) {
    std::lock_guard lock(m_mutex);
    auto* p = at(connection);
    // On failure the caller's message is left untouched. The reply is copied, so repeated receives
    // get the same one.
    if (p->receiveStatus == 0 && message) *message = p->relayReply;
    return p->receiveStatus;
}

void SimMobileDevice::invalidate(ServiceConnection connection) {
    std::lock_guard lock(m_mutex);
    at(connection)->calls.push_back("invalidate");
}

int SimMobileDevice::heldReferences() const {
    std::lock_guard lock(m_mutex);
    int held = 0;
    // Sums over all phones: counts of 2 and 1 give 3.
    for (const auto& [name, p] : m_phones) held += p->retains;
    return held;
}

}
