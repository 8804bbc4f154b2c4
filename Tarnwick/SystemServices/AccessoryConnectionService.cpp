/*
 * Turns Bluetooth connections and disconnections into accessory announcements. Platform callbacks
 * hop to the main queue, where each event settles for a short delay under its device key; a newer
 * event for that device replaces it. What survives is classified by name and device class, held
 * back if it repeats too soon, and handed to onEvent. A connection then gets delayed battery
 * readings, which reach onBatteryUpdate. Delayed work holds a weak reference to m_alive and checks
 * it before touching the service.
 */
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

#include <cmath>

#include "Foundation/JsonWriter.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {

// Serves both directions of the raw name conversion, so a new family needs a row here: without one
// toRaw gives an empty view and the reverse finds nothing. Matching is exact, including case.
constexpr std::array familyNames {
    std::pair { AccessoryFamily::airPods, std::string_view("airPods") },
    std::pair { AccessoryFamily::airPodsPro, std::string_view("airPodsPro") },
    std::pair { AccessoryFamily::airPodsMax, std::string_view("airPodsMax") },
    std::pair { AccessoryFamily::beats, std::string_view("beats") },
    std::pair { AccessoryFamily::headphones, std::string_view("headphones") },
    std::pair { AccessoryFamily::speaker, std::string_view("speaker") },
    std::pair { AccessoryFamily::car, std::string_view("car") },
    std::pair { AccessoryFamily::other, std::string_view("other") },
};

// Brings two spellings of a name to one form: accents, character width, case and outer white space
// no longer count, and a curly apostrophe becomes a straight one. "Someone’s AirPods " becomes
// "someone's airpods".
std::string comparable(std::string_view name) {
    std::string text = text::folding(name, text::diacriticInsensitive | text::widthInsensitive);
    // The curly apostrophe takes three bytes in UTF-8 and its replacement one. Searching on from
    // the same position is enough, because the new character cannot match again.
    for (std::size_t at = text.find("\u2019"); at != std::string::npos; at = text.find("\u2019", at))
        text.replace(at, 3, "'");
    return text::trimmingWhitespaceAndNewlines(text::folding(text, text::caseInsensitive));
}

bool isAnnouncedFamily(AccessoryFamily family) { return family != AccessoryFamily::car && family != AccessoryFamily::other; }

const char* phaseName(AccessoryConnectionSnapshot::Phase phase) {
    return phase == AccessoryConnectionSnapshot::Phase::connected ? "connected" : "disconnected";
}

}

std::string_view toRaw(AccessoryFamily family) {
    for (const auto& [value, raw] : familyNames)
        if (value == family) return raw;
    return {};
}

std::optional<AccessoryFamily> accessoryFamilyFromRaw(std::string_view raw) {
    for (const auto& [value, text] : familyNames)
        if (text == raw) return value;
    return std::nullopt;
}

// One name may contain the other, so "AirPods" matches "Someone's AirPods Pro". Empty names are
// refused first, because an empty string is found in every string and would match all devices.
bool AccessoryConnectionService::namesMatch(std::string_view a, std::string_view b) {
    const std::string x = comparable(a), y = comparable(b);
    if (x.empty() || y.empty()) return false;
    return x == y || x.find(y) != std::string::npos || y.find(x) != std::string::npos;
}

// Joins address, phase and start, as in "address|up|1700000000.0". Battery updates copy all three
// from the announcement, so they keep its id, while a later connection gets a new one.
std::string AccessoryConnectionSnapshot::id() const {
    // The start as the platform prints a double: a whole number keeps its ".0".
    std::string seconds = jsonNumberText(startedAt.timeIntervalSince1970()).value_or("0");
    if (seconds.find_first_of(".e") == std::string::npos) seconds += ".0";
    return address + (phase == Phase::connected ? "|up|" : "|down|") + seconds;
}

// The name is tried before the device class, so AirPods are recognised even with class 0. Longer
// names must come first: "airpod" is also found in "airpods max" and "airpods pro", and would
// claim both if tested earlier.
AccessoryIdentity AccessoryIdentity::classify(std::string_view name, int majorClass, int minorClass) {
    const std::string lower = text::folding(name, text::caseInsensitive);
    const auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
    AccessoryIdentity id;
    id.name = std::string(name);
    const auto set = [&](AccessoryFamily family, const char* hero, std::optional<std::string> caseSymbol, bool pair) {
        id.family = family;
        id.heroSymbol = hero;
        id.caseSymbol = std::move(caseSymbol);
        id.wearsPair = pair;
    };
    // Audio/video is major class 4; loudspeakers are minor 5, hi-fi audio 10 and car audio 8.
    if (has("airpods max") || has("airpod max")) set(AccessoryFamily::airPodsMax, "airpods.max", std::nullopt, false);
    else if (has("airpods pro") || has("airpod pro"))
        set(AccessoryFamily::airPodsPro, "airpods.pro", "airpods.pro.chargingcase.wireless.fill", true);
    else if (has("airpod")) set(AccessoryFamily::airPods, "airpods", "airpods.chargingcase.wireless.fill", true);
    else if (has("beats")) set(AccessoryFamily::beats, "beats.headphones", std::nullopt, true);
    else if (majorClass == 4 && (minorClass == 5 || minorClass == 10)) set(AccessoryFamily::speaker, "hifispeaker.fill", std::nullopt, false);
    else if (majorClass == 4 && minorClass == 8) set(AccessoryFamily::car, "car.fill", std::nullopt, false);
    else if (majorClass == 4) set(AccessoryFamily::headphones, "headphones", std::nullopt, false);
    else set(AccessoryFamily::other, "wave.3.forward", std::nullopt, false);
    return id;
}

// Tries a newly read record, then the one passed in, then the address, then a fixed text, so the
// result is never empty. Within a record a blank display name falls back to the plain name before
// the next record is tried.
std::string AccessoryConnectionService::displayName(const platform::BluetoothDeviceRecord& device, platform::Bluetooth* bluetooth) {
    std::vector<platform::BluetoothDeviceRecord> candidates;
    if (!device.address.empty() && bluetooth)
        if (auto fresh = bluetooth->device(device.address)) candidates.push_back(*fresh);
    candidates.push_back(device);
    for (const auto& candidate : candidates) {
        const std::string shown = text::trimmingWhitespaceAndNewlines(candidate.displayName);
        if (!shown.empty()) return shown;
        if (!candidate.name.empty()) return candidate.name;
    }
    if (!device.address.empty()) return device.address;
    return "Bluetooth Device";
}

std::optional<int> AccessoryConnectionService::batteryPercent(const platform::BluetoothDeviceRecord& device, const char* key) {
    const auto it = device.battery.find(key);
    // Checked before the conversion, because converting a non-finite or far too large double to
    // int is undefined.
    if (it == device.battery.end() || !std::isfinite(it->second) || std::fabs(it->second) > 1e9) return std::nullopt;
    const int value = int(it->second);  // a number's integer value, as the system gives it
    // Zero counts as no reading. The fraction is cut off first, so 0.9 is dropped and 100.7 is
    // kept as 100.
    if (value < 1 || value > 100) return std::nullopt;
    return value;
}

AccessoryBattery AccessoryConnectionService::readBattery(const platform::BluetoothDeviceRecord& device, platform::Bluetooth* bluetooth) {
    namespace key = platform::batteryKey;
    const auto read = [](const platform::BluetoothDeviceRecord& d) {
        return AccessoryBattery { batteryPercent(d, key::left), batteryPercent(d, key::right), batteryPercent(d, key::enclosure),
                                  batteryPercent(d, key::single) };
    };
    AccessoryBattery battery = read(device);
    // Only a missing case level is worth a second look-up; missing ear levels alone do not cause
    // one.
    if (battery.enclosure || device.address.empty() || !bluetooth) return battery;
    // The case level often reaches only a newly read device object.
    const auto fresh = bluetooth->device(device.address);
    if (!fresh) return battery;
    const AccessoryBattery again = read(*fresh);
    battery.enclosure = again.enclosure;
    // Levels already read win over the second reading, which only fills gaps. With left 80 at
    // first and left 78, right 79 afterwards, the result is 80 and 79.
    if (!battery.left) battery.left = again.left;
    if (!battery.right) battery.right = again.right;
    if (!battery.single) battery.single = again.single;
    return battery;
}

// Keys the watch, settling and repeat maps. The address comes first because names can be shared or
// changed; a device with neither gets a new key on every call.
std::string AccessoryConnectionService::deviceKey(const platform::BluetoothDeviceRecord& device) {
    if (!device.address.empty()) return device.address;
    if (!device.name.empty()) return device.name;
    return Uuid::random().uuidString();
}

std::vector<AccessoryConnectionService::LiveAccessory> AccessoryConnectionService::batteryAccessories() {
    std::vector<LiveAccessory> out;
    if (!platform::Services::isInstalled()) return out;
    platform::Bluetooth* bt = platform::Services::current().bluetooth.get();
    if (!bt) return out;
    for (const auto& device : bt->pairedDevices()) {
        const AccessoryBattery battery = readBattery(device, bt);
        if (battery.isEmpty()) continue;
        out.push_back({ device, AccessoryIdentity::classify(displayName(device, bt), int(device.classMajor), int(device.classMinor)), battery });
    }
    return out;
}

platform::Bluetooth* AccessoryConnectionService::bluetooth() const {
    return platform::Services::isInstalled() ? platform::Services::current().bluetooth.get() : nullptr;
}

// A second call does nothing. The running flag is set even when Bluetooth is absent, so trying
// again takes a stop first.
void AccessoryConnectionService::start() {
    if (m_running) return;
    m_running = true;
    platform::Bluetooth* bt = bluetooth();
    if (!bt) return;
    // The weak reference is checked when the queued block runs, not when it is queued, so a
    // service destroyed in between is not touched.
    m_connectNotification = bt->observeConnections([weak = std::weak_ptr<bool>(m_alive), this](const std::string& address) {
        MainQueue::shared().async([weak, this, address] {
            if (weak.lock()) deviceConnected(address);
        });
    });
    // At start only accessories that report a battery are watched; any other from its next connection on.
    for (const auto& accessory : batteryAccessories()) watchDisconnection(accessory.device);
}

// Blocks already on the main queue can still run after this, which is why the device handlers
// check m_running themselves. The announcement times are kept, so a quick restart does not repeat
// a recent announcement.
void AccessoryConnectionService::stop() {
    if (!m_running) return;
    m_running = false;
    m_connectNotification.reset();
    m_disconnectNotifications.clear();
    m_settling.clear();
    pendingAnnouncementNames.clear();
    cancelFollowUps();
}

void AccessoryConnectionService::watchDisconnection(const platform::BluetoothDeviceRecord& device) {
    platform::Bluetooth* bt = bluetooth();
    const std::string key = deviceKey(device);
    // One watch per device: a repeated connection event keeps the existing token. When no token
    // comes back nothing is stored, so the next connection tries again.
    if (!bt || m_disconnectNotifications.count(key)) return;
    auto token = bt->observeDisconnection(device.address, [weak = std::weak_ptr<bool>(m_alive), this](const std::string& address) {
        MainQueue::shared().async([weak, this, address] {
            if (weak.lock()) deviceDisconnected(address);
        });
    });
    if (token) m_disconnectNotifications.emplace(key, std::move(*token));
}

// A device the platform no longer returns still gets a record with its address, enough to find its
// watch and settling entry.
platform::BluetoothDeviceRecord AccessoryConnectionService::recordFor(const std::string& address) const {
    if (platform::Bluetooth* bt = bluetooth())
        if (auto record = bt->device(address)) return *record;
    platform::BluetoothDeviceRecord record;
    record.address = address;
    return record;
}

void AccessoryConnectionService::deviceConnected(const std::string& address) {
    if (!m_running) return;
    const auto device = recordFor(address);
    watchDisconnection(device);
    scheduleAnnouncement(device, Phase::connected);
}

void AccessoryConnectionService::deviceDisconnected(const std::string& address) {
    if (!m_running) return;
    const auto device = recordFor(address);
    // Forgetting the watch lets the next connection register a new one; otherwise the key would
    // still count as watched.
    m_disconnectNotifications.erase(deviceKey(device));
    cancelFollowUps();
    scheduleAnnouncement(device, Phase::disconnected);
}

// Removes one entry only, so two devices of the same name waiting together each keep their own.
void AccessoryConnectionService::removePendingName(const std::string& name) {
    const auto it = std::find(pendingAnnouncementNames.begin(), pendingAnnouncementNames.end(), name);
    if (it != pendingAnnouncementNames.end()) pendingAnnouncementNames.erase(it);
}

// Delays an event per device, so a connection followed by a disconnection within settleDelay
// announces only the disconnection. Connecting names stay in pendingAnnouncementNames until the
// event is replaced, runs or the service stops.
void AccessoryConnectionService::scheduleAnnouncement(const platform::BluetoothDeviceRecord& device, Phase phase) {
    const std::string key = deviceKey(device);
    if (auto it = m_settling.find(key); it != m_settling.end()) {
        // The newer event replaces the one still settling.
        const auto name = it->second.name;
        m_settling.erase(it);
        if (name) removePendingName(*name);
    }
    std::optional<std::string> name;
    if (phase == Phase::connected) {
        name = displayName(device, bluetooth());
        pendingAnnouncementNames.push_back(*name);
    }
    Settle settle;
    settle.name = name;
    settle.item = MainQueue::shared().after(settleDelay, [weak = std::weak_ptr<bool>(m_alive), this, key, name, device, phase] {
        if (!weak.lock()) return;
        // Keeps the work alive while its own entry goes.
        auto self = m_settling.extract(key);
        if (!self.empty()) self.mapped().item.detach();
        if (name) removePendingName(*name);
        if (m_running) announce(device, phase, key);
    });
    m_settling.insert_or_assign(key, std::move(settle));
}

// Looks the name up again, since a better one may have arrived while the event settled.
void AccessoryConnectionService::announce(const platform::BluetoothDeviceRecord& device, Phase phase, const std::string& key) {
    platform::Bluetooth* bt = bluetooth();
    const AccessoryIdentity identity = AccessoryIdentity::classify(displayName(device, bt), int(device.classMajor), int(device.classMinor));
    // Phase is part of the key, so a disconnection is not held back by the connection just before
    // it.
    const std::string announcementKey = key + "|" + phaseName(phase);
    const Date now = Date::now();
    // Major class 4 passes whatever the family; other classes pass only when the name gave a
    // family, such as Beats.
    if (!isAnnouncedFamily(identity.family) && device.classMajor != 4) return;
    if (const auto last = m_lastAnnounced.find(announcementKey); last != m_lastAnnounced.end()) {
        // Also when the clock went back; a hair below 5 s is the clock's rounding, not an earlier event.
        const double since = now.secondsSince1970 - last->second.secondsSince1970;
        if (since < repeatInterval - 1e-6) return;
    }
    // Recorded only for events that get through, so held back repeats do not extend the wait. With
    // a 5 s interval and connections at 0, 3 and 5.5 s, the second is dropped and the third is
    // announced.
    m_lastAnnounced[announcementKey] = now;
    AccessoryConnectionSnapshot snapshot;
    snapshot.address = key;
    snapshot.identity = identity;
    if (phase == Phase::connected) snapshot.battery = readBattery(device, bt);
    snapshot.phase = phase;
    snapshot.startedAt = now;
    // Calls a copy, so the handler may replace or clear onEvent while it runs.
    if (auto handler = onEvent) handler(snapshot);
    if (phase == Phase::connected) scheduleBatteryFollowUps(snapshot);
}

void AccessoryConnectionService::scheduleBatteryFollowUps(const AccessoryConnectionSnapshot& snapshot) {
    // One list serves all devices, so the latest announced connection replaces the follow-ups of
    // the one before.
    cancelFollowUps();
    for (const double delay : followUpDelays)
        m_followUps.push_back(MainQueue::shared().after(delay, [weak = std::weak_ptr<bool>(m_alive), this, snapshot] {
            if (weak.lock()) refreshBattery(snapshot);
        }));
}

void AccessoryConnectionService::refreshBattery(const AccessoryConnectionSnapshot& announced) {
    platform::Bluetooth* bt = bluetooth();
    if (!bt) return;
    const auto device = bt->device(announced.address);
    if (!device) return;
    const AccessoryBattery reading = readBattery(*device, bt);
    const std::string name = displayName(*device, bt);
    // An empty reading is not news, but a changed name is: then the update carries the new
    // identity with the announced battery.
    if (name == announced.identity.name && (reading == announced.battery || reading.isEmpty())) return;
    // Compared with the announcement, not the previous follow-up.
    AccessoryConnectionSnapshot update = announced;
    if (!reading.isEmpty()) update.battery = reading;
    if (name != announced.identity.name)
        update.identity = AccessoryIdentity::classify(name, int(device->classMajor), int(device->classMinor));
    if (auto handler = onBatteryUpdate) handler(update);
}

}
