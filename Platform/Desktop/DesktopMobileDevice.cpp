#include "Platform/Desktop/DesktopMobileDevice.hpp"

#include <plist/plist.h>
#include <usbmuxd.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Foundation/Logger.hpp"
#include "Platform/Desktop/MobileDeviceLockdown.hpp"
#include "Foundation/ModuleBesideExecutable.hpp"

namespace tarnwick::platform::desktop {

namespace {

// Non-zero statuses keep libimobiledevice's own (negative) error numbers; these stand for "no such thing".
constexpr std::int32_t noDevice = -1;
constexpr std::int32_t noConnection = -2;

// One device on one connection, with our own reference count; the lockdown client lives while connected.
struct Handle {
    std::string udid;
    int connectionType { CONNECTION_TYPE_USB };
    std::atomic<int> references { 1 };
    // Set by a connection, which loaded the module.
    MobileDeviceLockdown* library { nullptr };
    void* device { nullptr };
    void* lockdown { nullptr };
    std::string sessionID;
};

struct Service {
    MobileDeviceLockdown* library { nullptr };
    void* client { nullptr };
};


}

bool DesktopMobileDevice::listensAt(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    if (!table) return true;
    constexpr unsigned long acceptsConnections = 0x10000;
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, name;
        if (!(fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> name)) continue;
        if (name == path && (std::strtoul(flags.c_str(), nullptr, 16) & acceptsConnections)) return true;
    }
    return false;
}

namespace {

Handle* handleOf(MobileDevice::Device d) { return static_cast<Handle*>(d); }

void closeDevice(Handle& h) {
    if (h.library) h.library->close(h.device, h.lockdown, h.sessionID);
    h.lockdown = nullptr;
    h.sessionID.clear();
    h.device = nullptr;
}

// The subscription has one receiver per process.
std::mutex& subscriberMutex() {
    static auto* m = new std::mutex;
    return *m;
}
DesktopMobileDevice*& subscriber() {
    static DesktopMobileDevice* s = nullptr;
    return s;
}

usbmuxd_subscription_context_t& subscription() {
    static usbmuxd_subscription_context_t context = nullptr;
    return context;
}

void trampoline(const usbmuxd_event_t* event, void*) {
    if (!event) return;
    std::lock_guard lock(subscriberMutex());
    if (auto* s = subscriber()) s->deliver(event->device.udid, int(event->device.conn_type), event->event);
}

std::optional<plist_t> pairRecord(const std::string& udid) {
    char* data = nullptr;
    std::uint32_t size = 0;
    if (usbmuxd_read_pair_record(udid.c_str(), &data, &size) < 0 || !data) return std::nullopt;
    plist_t record = nullptr;
    if (plist_is_binary(data, size)) plist_from_bin(data, size, &record);
    else plist_from_xml(data, size, &record);
    std::free(data);
    if (!record) return std::nullopt;
    return record;
}

}

PlistValue plistValueOf(const void* n) {
    auto* node = static_cast<plist_t>(const_cast<void*>(n));
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // libplist keeps negative integers as their two's complement.
        return PlistValue(PlistInteger { static_cast<std::int64_t>(v), false });
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return PlistValue(d);
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        std::string out = s ? s : "";
        std::free(s);
        return PlistValue(std::move(out));
    }
    case PLIST_DATA: {
        char* d = nullptr;
        std::uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        Bytes bytes(d, d + len);
        std::free(d);
        return PlistValue(std::move(bytes));
    }
    case PLIST_ARRAY: {
        PlistValue::Array a;
        for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i) a.push_back(plistValueOf(plist_array_get_item(node, i)));
        return PlistValue(std::move(a));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        while (it) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!key) break;
            if (item) d[key] = plistValueOf(item);
            std::free(key);
        }
        std::free(it);
        return PlistValue(std::move(d));
    }
    default: return PlistValue(std::string());
    }
}

void* plistNodeOf(const PlistValue& v) {
    if (const auto* b = v.boolean()) return plist_new_bool(*b);
    if (const auto* i = v.integer()) return plist_new_uint(std::uint64_t(i->bits));
    if (const auto* r = v.real()) return plist_new_real(*r);
    if (const auto* s = v.string()) return plist_new_string(s->c_str());
    if (const auto* d = v.data()) return plist_new_data(reinterpret_cast<const char*>(d->data()), d->size());
    if (const auto* a = v.array()) {
        plist_t out = plist_new_array();
        for (const auto& item : *a) plist_array_append_item(out, plistNodeOf(item));
        return out;
    }
    plist_t out = plist_new_dict();
    if (const auto* d = v.dictionary())
        for (const auto& [key, item] : *d) plist_dict_set_item(out, key.c_str(), plistNodeOf(item));
    return out;
}

void freePlistNode(void* node) {
    if (node) plist_free(static_cast<plist_t>(node));
}

DesktopMobileDevice::~DesktopMobileDevice() {
    if (m_waiter.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
        m_waiter.join();
    }
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    bool subscribed = false;
    {
        std::lock_guard lock(subscriberMutex());
        if (subscriber() == this) subscriber() = nullptr;
    }
    {
        std::lock_guard lock(m_mutex);
        subscribed = m_subscribed;
    }
    if (subscribed) usbmuxd_events_unsubscribe(subscription());
}

// The linked library stands in for the framework at any of its paths, with every call.
bool DesktopMobileDevice::open(const std::string&) { return true; }

bool DesktopMobileDevice::provides(std::string_view function) const {
    // libimobiledevice has no subscription options.
    return function != "AMDeviceNotificationSubscribeWithOptions";
}

std::optional<std::string> DesktopMobileDevice::socketPath() {
    const char* address = std::getenv("USBMUXD_SOCKET_ADDRESS");
    if (!address || !*address) return std::string("/var/run/usbmuxd");
    const std::string_view a = address;
    if (a.rfind("UNIX:", 0) == 0) return std::string(a.substr(5));
    return std::nullopt;
}

std::int32_t DesktopMobileDevice::subscribe(Callback callback, std::uint32_t, std::uint32_t, void* context, Notification* out) {
    {
        std::lock_guard lock(m_mutex);
        m_callback = callback;
        m_context = context;
    }
    {
        std::lock_guard lock(subscriberMutex());
        subscriber() = this;
    }
    if (out) *out = this;
    const auto path = socketPath();
    std::error_code error;
    if (!path || std::filesystem::exists(*path, error)) {
        subscribeNow();
        return 0;
    }
    // Nobody answers yet: subscribe once the socket appears, and spend nothing until then.
    const int watch = inotify_init1(IN_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    const std::filesystem::path socket(*path);
    if (watch < 0 || m_wakeFd < 0 || inotify_add_watch(watch, socket.parent_path().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        if (watch >= 0) ::close(watch);
        subscribeNow();
        return 0;
    }
    m_waiter = std::thread([this, watch, socket] {
        while (true) {
            std::error_code e;
            if (std::filesystem::exists(socket, e)) {
                // A daemon binds its socket before it listens. The library's connection in between is refused,
                // and it then waits for the socket to be created again, which never comes: give the daemon up
                // to two seconds to listen (a stale socket of a daemon that is gone never will).
                bool woken = false;
                for (int step = 0; step < 40 && !listensAt(socket.string()); ++step) {
                    pollfd wake { m_wakeFd, POLLIN, 0 };
                    if (::poll(&wake, 1, 50) > 0) {
                        woken = true;
                        break;
                    }
                }
                if (!woken) subscribeNow();
                break;
            }
            pollfd fds[2] = { { watch, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents) break;
            if (fds[0].revents) {
                char buffer[4096];
                (void)!::read(watch, buffer, sizeof buffer);
            }
        }
        ::close(watch);
    });
    return 0;
}

void DesktopMobileDevice::subscribeNow() {
    // Returns at once: libusbmuxd listens on a thread of its own.
    if (usbmuxd_events_subscribe(&subscription(), &trampoline, nullptr) == 0) {
        std::lock_guard lock(m_mutex);
        m_subscribed = true;
    }
}

std::int32_t DesktopMobileDevice::subscribeWithOptions(Callback callback, std::uint32_t a, std::uint32_t b, void* context, Notification* out,
                                                       const PlistValue&) {
    return subscribe(callback, a, b, context, out);
}

void DesktopMobileDevice::deliver(const char* udid, int connectionType, int event) {
    Callback callback = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(m_mutex);
        callback = m_callback;
        context = m_context;
    }
    if (!callback || !udid) return;
    const std::uint32_t message = event == UE_DEVICE_ADD ? 1 : event == UE_DEVICE_REMOVE ? 2 : 0;
    if (message == 0) return;
    auto* h = new Handle;
    h->udid = udid;
    h->connectionType = connectionType;
    const NotificationRecord record { h, message };
    callback(&record, context);
    release(h);
}

MobileDeviceLockdown* DesktopMobileDevice::lockdown() {
    std::call_once(m_loadOnce, [this] {
        auto entry = moduleEntry(kMobileDeviceModule, "tarnwickMobileDeviceLockdown", m_module);
        if (!entry) {
            static const Logger log("Tarnwick", "MobileDevice");
            log.error("{}", publicValue(entry.error().message));
            return;
        }
        m_lockdown = reinterpret_cast<MobileDeviceLockdown* (*)()>(*entry)();
    });
    return m_lockdown;
}

std::int32_t DesktopMobileDevice::connect(Device d) {
    Handle& h = *handleOf(d);
    closeDevice(h);
    MobileDeviceLockdown* library = lockdown();
    if (!library) return noConnection;
    const auto e = library->connect(h.udid, h.connectionType == CONNECTION_TYPE_NETWORK, &h.device, &h.lockdown);
    if (e == 0) h.library = library;
    return e;
}

std::int32_t DesktopMobileDevice::disconnect(Device d) {
    closeDevice(*handleOf(d));
    return 0;
}

std::int32_t DesktopMobileDevice::isPaired(Device d) {
    const auto record = pairRecord(handleOf(d)->udid);
    if (!record) return 0;
    plist_free(*record);
    return 1;
}

std::int32_t DesktopMobileDevice::validatePairing(Device d) {
    Handle& h = *handleOf(d);
    if (!h.lockdown) return noConnection;
    return h.library->validatePair(h.lockdown);
}

std::int32_t DesktopMobileDevice::startSession(Device d) {
    Handle& h = *handleOf(d);
    if (!h.lockdown) return noConnection;
    const auto record = pairRecord(h.udid);
    if (!record) return noDevice;
    char* hostID = nullptr;
    if (plist_t id = plist_dict_get_item(*record, "HostID")) plist_get_string_val(id, &hostID);
    plist_free(*record);
    if (!hostID) return noDevice;
    const auto e = h.library->startSession(h.lockdown, hostID, h.sessionID);
    std::free(hostID);
    return e;
}

std::int32_t DesktopMobileDevice::stopSession(Device d) {
    Handle& h = *handleOf(d);
    if (h.lockdown && !h.sessionID.empty()) h.library->stopSession(h.lockdown, h.sessionID);
    h.sessionID.clear();
    return 0;
}

std::int32_t DesktopMobileDevice::interfaceType(Device d) {
    // Cable is usbmuxd's own; the rest are network devices.
    return handleOf(d)->connectionType == CONNECTION_TYPE_USB ? cable : 2;
}

std::optional<PlistValue> DesktopMobileDevice::copyValue(Device d, const std::optional<std::string>& domain, const std::string& key) {
    Handle& h = *handleOf(d);
    if (!h.lockdown) return std::nullopt;
    auto* node = static_cast<plist_t>(h.library->copyValue(h.lockdown, domain ? domain->c_str() : nullptr, key.c_str()));
    if (!node) return std::nullopt;
    PlistValue out = plistValueOf(node);
    plist_free(node);
    return out;
}

std::optional<std::string> DesktopMobileDevice::copyIdentifier(Device d) { return handleOf(d)->udid; }

void DesktopMobileDevice::retain(Device d) { ++handleOf(d)->references; }

void DesktopMobileDevice::release(Device d) {
    Handle* h = handleOf(d);
    if (--h->references == 0) {
        closeDevice(*h);
        delete h;
    }
}

std::int32_t DesktopMobileDevice::secureStartService(Device d, const std::string& name, ServiceConnection* out) {
    if (out) *out = nullptr;
    Handle& h = *handleOf(d);
    if (!h.lockdown) return noConnection;
    void* client = nullptr;
    if (const auto e = h.library->startService(h.device, h.lockdown, name, &client); e != 0) return e;
    auto* service = new Service { h.library, client };
    if (out) *out = service;
    return 0;
}

std::int32_t DesktopMobileDevice::sendMessage(ServiceConnection c, const PlistValue& message, int) {
    auto* service = static_cast<Service*>(c);
    plist_t node = static_cast<plist_t>(plistNodeOf(message));
    const auto e = service->library->sendXml(service->client, node);
    plist_free(node);
    return std::int32_t(e);
}

std::int32_t DesktopMobileDevice::receiveMessage(ServiceConnection c, std::optional<PlistValue>* message, int*) {
    auto* service = static_cast<Service*>(c);
    void* received = nullptr;
    if (const auto e = service->library->receive(service->client, &received); e != 0) return e;
    auto* node = static_cast<plist_t>(received);
    if (message) *message = node ? std::optional(plistValueOf(node)) : std::nullopt;
    if (node) plist_free(node);
    return 0;
}

void DesktopMobileDevice::invalidate(ServiceConnection c) {
    auto* service = static_cast<Service*>(c);
    if (service->client) service->library->freeService(service->client);
    delete service;
}

}
