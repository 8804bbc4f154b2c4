/*
 * Turns attach and detach notifications and a repeating poll into battery readings, reported
 * through `onUpdate`. Notifications are handed from the library's callback to the serial queue,
 * where the entries, known kinds, set-aside devices and health cache are used without a lock. One
 * reading connects, works out the kind, checks pairing, opens a session, asks for the values and
 * closes everything again. `api` has to be set before `subscribe`, which otherwise does nothing,
 * and the worker must be owned by a shared pointer, because posted work reaches it through
 * `weak_from_this`.
 */
#include "Tarnwick/SystemServices/PhoneBatteryWorker.hpp"

#include <charconv>
#include <cmath>

#include "Foundation/RunLoop.hpp"

namespace tarnwick {

namespace {

constexpr const char* batteryDomain = "com.apple.mobile.battery";
constexpr const char* diagnosticsRelay = "com.apple.mobile.diagnostics_relay";

std::optional<std::string> stringValue(const std::optional<PlistValue>& v) {
    if (v && v->string()) return *v->string();
    return std::nullopt;
}

std::optional<bool> boolValue(const std::optional<PlistValue>& v) {
    if (v && v->boolean()) return *v->boolean();
    return std::nullopt;
}

// The cast to unsigned prints a negative status as its 32-bit pattern: -1 gives "ffffffff", not
// "-1".
std::string hex(std::int32_t status) { return fmt::format("{:x}", std::uint32_t(status)); }

}

// The first path that opens wins, and each required function is then looked up, so a returned
// value means that all the calls made through `lib()` are there. The subscription with options is
// merely recorded, since `subscribe` can do without it.
std::optional<MobileDeviceAPI> MobileDeviceAPI::load(std::shared_ptr<platform::MobileDevice> library) {
    if (!library) return std::nullopt;
    bool opened = false;
    for (const char* path : paths)
        if (library->open(path)) {
            opened = true;
            break;
        }
    if (!opened) return std::nullopt;
    for (const char* function : requiredFunctions)
        if (!library->provides(function)) return std::nullopt;
    MobileDeviceAPI api;
    api.hasSubscribeWithOptions = library->provides(subscribeWithOptionsFunction);
    api.library = std::move(library);
    return api;
}

PhoneBatteryWorker::PhoneBatteryWorker() : PhoneBatteryWorker(RunLoop::main()) {}

PhoneBatteryWorker::PhoneBatteryWorker(RunLoop& loop) : m_loop(&loop) {}

// The timers go before the queue is drained, so they post nothing new. Blocks still queued find
// their weak pointer expired, and a queued notification then just releases its device. Each entry
// owns one retain, given back last.
PhoneBatteryWorker::~PhoneBatteryWorker() {
    m_timer.reset();
    m_emptyCheck.reset();
    m_retries.clear();
    m_queue.drain();
    if (api)
        for (auto& [key, entry] : m_entries) lib().release(entry.device);
}

// The connection is part of the key because one device can be attached twice: "abc#USB" and
// "abc#Wi-Fi" are separate entries, and losing one leaves the other.
std::string PhoneBatteryWorker::entryKey(const std::string& identifier, Connection connection) {
    return identifier + "#" + std::string(PhoneBatteryMonitor::toRaw(connection));
}

std::unique_ptr<QueueTimer> PhoneBatteryWorker::oneShot(double seconds, std::function<void()> fn) {
    auto timer = std::make_unique<QueueTimer>(*m_loop, m_queue, std::move(fn));
    timer->schedule(seconds, std::nullopt, 0);
    return timer;
}

void PhoneBatteryWorker::send(const Update& update) {
    if (onUpdate) onUpdate(update);
}

// Tries the full options, then a reduced set, and uses the plain call only when the library lacks
// the one with options. The raw `this` given as context is turned into a weak pointer by the
// callback before any work is posted.
void PhoneBatteryWorker::subscribe() {
    if (!api) return;
    auto& l = lib();
    m_notification = nullptr;
    std::int32_t status = 0;
    if (api->hasSubscribeWithOptions) {
        const PlistValue first(PlistValue::Dictionary { { "NotificationOptionEnableRemoteXPC", true },
                                                        { "NotificationOptionSearchForPairedDevices", true },
                                                        { "NotificationOptionSearchForWiFiPairableDevices", true },
                                                        { "NotificationOptionEnableUSBMux", true } });
        status = l.subscribeWithOptions(&notificationCallback, 0, 0, this, &m_notification, first);
        if (status != 0) {
            // Cleared so that nothing left by the refused attempt stays in the handle before the
            // second try.
            m_notification = nullptr;
            const PlistValue reduced(PlistValue::Dictionary { { "NotificationOptionEnableRemoteXPC", false },
                                                              { "NotificationOptionEnableUSBMux", true } });
            status = l.subscribeWithOptions(&notificationCallback, 0, 0, this, &m_notification, reduced);
        }
    } else {
        status = l.subscribe(&notificationCallback, 0, 0, this, &m_notification);
    }
    // A failure is logged and nothing more: the timers below are still set up, so `noDevices` is
    // reported when no entry turns up.
    if (status != 0) m_log.error("AMDeviceNotificationSubscribe failed: {}", status);
    const std::weak_ptr<PhoneBatteryWorker> weak = weak_from_this();
    m_timer = std::make_unique<QueueTimer>(*m_loop, m_queue, [weak] {
        if (auto w = weak.lock()) w->readDevices();
    });
    // Polls each minute until `setPolling` changes it. The last argument is a sixth of the
    // interval, as there: 60 gives 10.
    m_timer->schedule(60, 60, 10);
    // With nothing attached no notification need come, so this single check makes sure listeners
    // still hear `noDevices` after 8 seconds.
    m_emptyCheck = oneShot(emptyListCheck, [weak] {
        if (auto w = weak.lock())
            if (w->m_entries.empty()) w->send(Update::noDevices());
    });
}

// Without the timer made by `subscribe` the whole call is dropped, `readNow` included. Pausing
// parks the timer instead of destroying it, so a later call can schedule it again, and `readNow`
// works while paused too. An interval of 45 gives a last argument of 7.
void PhoneBatteryWorker::setPolling(double interval, bool paused, bool readNow) {
    m_queue.async([weak = weak_from_this(), interval, paused, readNow] {
        auto w = weak.lock();
        if (!w || !w->m_timer) return;
        if (paused) w->m_timer->parkAtDistantFuture();
        else w->m_timer->schedule(interval, interval, std::floor(interval / 6));
        if (readNow) w->readDevices();
    });
}

void PhoneBatteryWorker::refresh() {
    m_queue.async([weak = weak_from_this()] {
        if (auto w = weak.lock()) w->readDevices();
    });
}

// The device is retained before posting, because the block runs after this call has returned; for
// the same reason device and message are copied out of the record. The block owns that retain: it
// releases it if the worker is gone, else passes it to `handleNotification`. Holding the library
// itself lets it release without the worker.
void PhoneBatteryWorker::notificationCallback(const platform::MobileDevice::NotificationRecord* record, void* context) {
    if (!record || !context || !record->device) return;
    auto* worker = static_cast<PhoneBatteryWorker*>(context);
    if (!worker->api) return;
    auto library = worker->api->library;
    library->retain(record->device);
    const auto device = record->device;
    const auto message = record->message;
    worker->m_queue.async([weak = worker->weak_from_this(), library, device, message] {
        auto w = weak.lock();
        if (!w) {
            library->release(device);
            return;
        }
        w->handleNotification(device, message);
    });
}

// Takes over one retain of `device`. An attach (1) stores it in the entry; a detach (2) or any
// other message gives it back.
void PhoneBatteryWorker::handleNotification(platform::MobileDevice::Device device, std::uint32_t message) {
    auto& l = lib();
    const std::int32_t type = l.interfaceType(device);
    const Connection connection = type == platform::MobileDevice::cable     ? Connection::usb
                                  : type == platform::MobileDevice::relayed ? Connection::viaPhone
                                                                            : Connection::wifi;
    const std::string identifier = l.copyIdentifier(device).value_or("unknown");
    const std::string key = entryKey(identifier, connection);
    if (message == 2) {
        if (auto it = m_entries.find(key); it != m_entries.end()) {
            l.release(it->second.device);
            m_entries.erase(it);
        }
        l.release(device);
        // The departed entry is already erased, so the loop sees what is left. An iPhone on cable
        // and Wi-Fi that loses its cable still has the Wi-Fi entry, so no `notFound` is sent. When
        // the last entry of all goes, `notFound` is followed by `noDevices`.
        if (const auto known = m_knownKinds.find(identifier); known != m_knownKinds.end() && known->second != Kind::watch) {
            bool another = false;
            for (const auto& [k, e] : m_entries) {
                const auto other = m_knownKinds.find(e.identifier);
                another = another || (other != m_knownKinds.end() && other->second == known->second);
            }
            if (!another) send(Update::notFound(known->second));
        }
        if (m_entries.empty()) send(Update::noDevices());
    } else if (message == 1) {
        // A second attach under the same key replaces the entry, so the retain held by the old one
        // is given back first.
        if (auto it = m_entries.find(key); it != m_entries.end()) l.release(it->second.device);
        m_entries[key] = Entry { device, identifier, connection };
        if (!readBattery(device, identifier, connection)) {
            // Each retry has its own number, so a device that attaches again gets a new timer
            // without overwriting one still waiting.
            const std::uint64_t id = m_nextRetry++;
            m_retries[id] = oneShot(attachRetry, [weak = weak_from_this(), key, id] {
                auto w = weak.lock();
                if (!w) return;
                // Looked up again by key, as the device may have left or been replaced in those 5
                // seconds. The result is ignored: after one retry the poll takes over.
                if (const auto it = w->m_entries.find(key); it != w->m_entries.end()) {
                    const Entry e = it->second;
                    w->readBattery(e.device, e.identifier, e.connection);
                }
                w->m_retries.erase(id);
            });
        }
    } else {
        l.release(device);
    }
}

// Reads each device once, however many ways it is attached. The first entry in key order is kept
// unless a later one is by cable, so a device on both USB and Wi-Fi is read over USB.
void PhoneBatteryWorker::readDevices() {
    if (!api) return;
    std::map<std::string, Entry> chosen;
    for (const auto& [key, entry] : m_entries) {
        auto it = chosen.find(entry.identifier);
        if (it == chosen.end()) chosen.emplace(entry.identifier, entry);
        else if (entry.connection == Connection::usb) it->second = entry;
    }
    for (const auto& [identifier, entry] : chosen) readBattery(entry.device, entry.identifier, entry.connection);
}

// Returns true when a retry would gain nothing: the values were read or the device is set aside.
// False makes the attach path try once more. After a successful connect each exit disconnects, and
// after a successful `startSession` it stops the session first.
bool PhoneBatteryWorker::readBattery(platform::MobileDevice::Device device, const std::string& identifier, Connection connection) {
    if (!api) return false;
    // Nothing takes an identifier out of this set, so a device set aside is not contacted again
    // while the worker lives.
    if (m_unsupportedDevices.count(identifier)) return true;
    auto& l = lib();
    // The kind learned in an earlier reading lets a failed connect be reported for the right kind.
    // A device not yet identified fails without an update.
    const auto knownKind = [&]() -> std::optional<Kind> {
        const auto it = m_knownKinds.find(identifier);
        if (it == m_knownKinds.end() || it->second == Kind::watch) return std::nullopt;
        return it->second;
    };
    const std::int32_t connected = l.connect(device);
    if (connected != 0) {
        m_log.info("Connect to device over {} failed: {}", publicValue(std::string(PhoneBatteryMonitor::toRaw(connection))), publicValue(hex(connected)));
        if (const auto k = knownKind()) send(Update::unreadable(*k, connection));
        return false;
    }
    // Ends the reading for a device that is not tracked. `inSession` says whether a session is
    // open and must be stopped before disconnecting.
    const auto setAside = [&](bool inSession) {
        m_unsupportedDevices.insert(identifier);
        if (inSession) l.stopSession(device);
        l.disconnect(device);
        return true;
    };
    // Asked before pairing is checked, so that an untrusted device can be reported under its kind.
    std::optional<std::string> deviceClass = stringValue(l.copyValue(device, std::nullopt, "DeviceClass"));
    m_lastProductType = stringValue(l.copyValue(device, std::nullopt, "ProductType"));
    std::optional<Kind> kind = PhoneBatteryMonitor::kind(deviceClass, m_lastProductType);
    if (!kind)
        if (const auto it = m_knownKinds.find(identifier); it != m_knownKinds.end()) kind = it->second;
    if (kind == Kind::watch) return setAside(false);
    // A class that is present but not tracked settles the matter. Without a class the kind stays
    // open and is asked for again inside the session.
    if (kind) m_knownKinds[identifier] = *kind;
    else if (deviceClass) return setAside(false);
    if (l.isPaired(device) != 1) {
        if (kind) send(Update::untrusted(*kind, connection));
        l.disconnect(device);
        return false;
    }
    // The session is started only once the pairing has been validated. Whichever of the two fails,
    // no session is open, so disconnecting is enough.
    if (l.validatePairing(device) != 0 || l.startSession(device) != 0) {
        m_log.error("Lockdown session refused for a trusted device");
        if (kind) send(Update::unreadable(*kind, connection));
        l.disconnect(device);
        return false;
    }
    // The second and last attempt to learn the kind, now inside the session; a device still
    // unknown here is set aside.
    if (!kind) {
        deviceClass = stringValue(l.copyValue(device, std::nullopt, "DeviceClass"));
        m_lastProductType = stringValue(l.copyValue(device, std::nullopt, "ProductType"));
        kind = PhoneBatteryMonitor::kind(deviceClass, m_lastProductType);
        if (!kind || kind == Kind::watch) return setAside(true);
    }
    m_knownKinds[identifier] = *kind;
    const auto capacityValue = l.copyValue(device, std::string(batteryDomain), "BatteryCurrentCapacity");
    const std::optional<std::int64_t> capacity = capacityValue ? intValue(*capacityValue) : std::nullopt;
    // A value outside 0 to 100 is refused, not clamped: 101 is reported as unreadable, while 0 is
    // a valid reading.
    if (!capacity || *capacity < 0 || *capacity > 100) {
        send(Update::unreadable(*kind, connection));
        l.stopSession(device);
        l.disconnect(device);
        return false;
    }
    const bool charging = boolValue(l.copyValue(device, std::string(batteryDomain), "BatteryIsCharging")).value_or(false);
    // When the device does not say, charging implies outside power: charging true with no answer
    // here gives true.
    const bool external = boolValue(l.copyValue(device, std::string(batteryDomain), "ExternalConnected")).value_or(charging);
    const bool full = boolValue(l.copyValue(device, std::string(batteryDomain), "FullyCharged")).value_or(false);
    const std::string name = stringValue(l.copyValue(device, std::nullopt, "DeviceName")).value_or(*kind == Kind::iphone ? "iPhone" : "iPad");

    const Date now = Date::now();
    const auto cached = m_health.find(identifier);
    // Diagnostics need a service of their own, so their result is reused for 1800 seconds per
    // device. A failed attempt stores nothing: older numbers stay in use and the next reading
    // tries again.
    if (cached == m_health.end() || !(now.timeIntervalSince(cached->second.at) < healthLifetime)) {
        if (const auto fresh = readDiagnostics(device)) m_health[identifier] = Health { fresh->first, fresh->second, Date::now() };
    }
    std::optional<int> healthPercent, cycles;
    if (const auto it = m_health.find(identifier); it != m_health.end()) {
        healthPercent = it->second.percent;
        cycles = it->second.cycles;
    }
    if (onUpdate) {
        PhoneBatteryMonitor::Reading r;
        r.deviceID = identifier;
        r.kind = *kind;
        r.name = name;
        r.productType = m_lastProductType;
        r.level = double(*capacity) / 100;
        r.isCharging = charging;
        r.isExternalPower = external;
        r.isFull = full;
        r.connection = connection;
        r.healthPercent = healthPercent;
        r.cycleCount = cycles;
        r.readAt = Date::now();
        send(Update::read(std::move(r)));
    }
    l.stopSession(device);
    l.disconnect(device);
    return true;
}

// Called while `readBattery` has a session open. An empty result means the exchange failed; a pair
// with empty members means the device answered without usable numbers, and that answer is cached
// like any other.
std::optional<std::pair<std::optional<int>, std::optional<int>>> PhoneBatteryWorker::readDiagnostics(platform::MobileDevice::Device device) {
    auto& l = lib();
    platform::MobileDevice::ServiceConnection connection = nullptr;
    const std::int32_t started = l.secureStartService(device, diagnosticsRelay, &connection);
    if (started != 0 || !connection) {
        m_log.info("Diagnostics relay unavailable: {}", started);
        return std::nullopt;
    }
    // Each exit after the service has started must call this, since nothing else closes the
    // connection.
    const auto farewell = [&] {
        l.sendMessage(connection, PlistValue(PlistValue::Dictionary { { "Request", "Goodbye" } }), platform::MobileDevice::xmlFormat);
        l.invalidate(connection);
    };
    const PlistValue request(PlistValue::Dictionary { { "Request", "IORegistry" }, { "EntryClass", "IOPMPowerSource" } });
    if (l.sendMessage(connection, request, platform::MobileDevice::xmlFormat) != 0) {
        farewell();
        return std::nullopt;
    }
    std::optional<PlistValue> reply;
    int format = platform::MobileDevice::xmlFormat;
    if (l.receiveMessage(connection, &reply, &format) != 0 || !reply || !reply->dictionary()) {
        farewell();
        return std::nullopt;
    }
    const auto diagnostics = reply->dictionary()->find("Diagnostics");
    if (diagnostics == reply->dictionary()->end() || !diagnostics->second.dictionary()) {
        farewell();
        return std::nullopt;
    }
    const auto registry = diagnostics->second.dictionary()->find("IORegistry");
    if (registry == diagnostics->second.dictionary()->end() || !registry->second.dictionary()) {
        farewell();
        return std::nullopt;
    }
    const auto result = parseBatteryHealth(*registry->second.dictionary());
    farewell();
    return result;
}

std::optional<std::int64_t> PhoneBatteryWorker::intValue(const PlistValue& value) {
    if (const auto* i = value.integer()) return i->int64();
    if (const auto* r = value.real()) {
        // 9.2e18 lies just below the 64-bit limit of about 9.223e18, so the cast cannot overflow.
        // The fraction is cut off: 87.9 gives 87.
        if (!std::isfinite(*r) || std::fabs(*r) >= 9.2e18) return std::nullopt;
        return std::int64_t(*r);
    }
    if (const auto* s = value.string()) {
        std::string_view text = *s;
        std::string_view digits = text;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        // `from_chars` accepts a minus but no plus, so "+42" is passed on as "42" and "-7" as it
        // is. Empty text, a bare sign and "4 2" were refused above; digits too large for 64 bits
        // fail below.
        if (text.front() == '+') text.remove_prefix(1);
        std::int64_t out = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// Key order outranks the dictionary: an earlier key found in `fallback` beats a later key in
// `primary`. A value that is no integer is passed over and the search goes on.
std::optional<std::int64_t> PhoneBatteryWorker::firstInt(const std::vector<std::string>& keys, const PlistValue::Dictionary& primary,
                                                         const PlistValue::Dictionary& fallback) {
    for (const auto& key : keys)
        for (const auto* dict : { &primary, &fallback })
            if (const auto it = dict->find(key); it != dict->end())
                if (const auto v = intValue(it->second)) return v;
    return std::nullopt;
}

// Looks at the top level first, then in the nested `BatteryData`. A stated percentage is
// preferred; otherwise health is the present capacity over the design capacity. The cycle count is
// returned even when no percentage can be had.
std::pair<std::optional<int>, std::optional<int>> PhoneBatteryWorker::parseBatteryHealth(const PlistValue::Dictionary& registry) {
    static const PlistValue::Dictionary none;
    const auto data = registry.find("BatteryData");
    const PlistValue::Dictionary& fallback = data != registry.end() && data->second.dictionary() ? *data->second.dictionary() : none;
    const auto clampInt = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
    std::optional<int> cycles;
    if (const auto c = firstInt({ "CycleCount" }, registry, fallback)) cycles = clampInt(*c);
    // 104 is reported as 100, while 0 or less counts as no answer and falls through to the
    // calculation.
    if (const auto max = firstInt({ "MaximumCapacityPercent" }, registry, fallback); max && *max >= 1)
        return { int(std::min<std::int64_t>(*max, 100)), cycles };
    const auto design = firstInt({ "DesignCapacity" }, registry, fallback);
    // Also keeps the division below from dividing by zero.
    if (!design || *design < 1) return { std::nullopt, cycles };
    const auto nominal = firstInt({ "NominalChargeCapacity", "AppleRawMaxCapacity" }, registry, fallback);
    if (!nominal) return { std::nullopt, cycles };
    // 4000 of 5000 gives 80; 5100 of 5000 gives 102, cut to 100. The lower bound keeps the
    // conversion to int within range.
    const double percent = std::round(double(*nominal) / double(*design) * 100);
    return { int(std::clamp(percent, -2147483648.0, 100.0)), cycles };
}

}
