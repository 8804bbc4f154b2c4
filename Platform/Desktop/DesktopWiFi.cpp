/*
 * Reads and drives Wi-Fi through NetworkManager on the system bus, and makes the location manager.
 * A shared core lives on the main thread: a property-change signal starts a fresh read, whose
 * answers arrive one by one and are kept together as one snapshot. The interface object answers
 * simple questions from that snapshot and makes blocking bus calls for power, scans and joins.
 * Scans and joins post work to the main thread and sleep on a condition variable until the core
 * has news, so they need a background thread. Following is counted: monitors, scans and joins
 * retain the core, and the last release drops the subscriptions.
 */
#include "Platform/Desktop/DesktopWiFi.hpp"
#include "Platform/Desktop/GeoClueLocation.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Desktop/DBusSignal.hpp"

// A connection's settings as NetworkManager spells them: a{sa{sv}}.
using NetworkManagerSettings = QMap<QString, QVariantMap>;
// Stands at global scope because the macro specializes a Qt template there; without it the map
// could not travel in a QVariant.
Q_DECLARE_METATYPE(NetworkManagerSettings)

namespace tarnwick::platform::desktop {

namespace {

using Bus = DBusSignal::Bus;

const QString kNM = "org.freedesktop.NetworkManager";
const QString kNMPath = "/org/freedesktop/NetworkManager";
const QString kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
const QString kDevice = "org.freedesktop.NetworkManager.Device";
const QString kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
const QString kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
const QString kActive = "org.freedesktop.NetworkManager.Connection.Active";
const QString kSettings = "org.freedesktop.NetworkManager.Settings";
const QString kConnection = "org.freedesktop.NetworkManager.Settings.Connection";
// Serves twice: as the value of a connection's "type" and as the name of its Wi-Fi settings group.
const QString kWirelessSetting = "802-11-wireless";
const QString kSecuritySetting = "802-11-wireless-security";

constexpr uint kDeviceTypeWiFi = 2;
// The states of an active connection are ordered, so everything from kDeactivating up counts as
// ended.
constexpr uint kActivated = 2;
constexpr uint kDeactivating = 3;
constexpr auto kScanWait = std::chrono::seconds(10);
// The longest a blocking call waits for the first full read; after that it goes on with what is
// kept.
constexpr auto kListeningWait = std::chrono::seconds(5);
// The AP flags: privacy; the key management bits of the WPA and RSN flags: a password (PSK, SAE) and a
// sign-in (802.1X, and its 192-bit suite).
constexpr uint kPrivacy = 0x1;
constexpr uint kKeyManagementPSK = 0x100;
constexpr uint kKeyManagementSAE = 0x400;
constexpr uint kKeyManagementEnterprise = 0x200 | 0x2000;
constexpr const char* kEnterpriseSentence = "This network needs a sign-in that Tarnwick cannot set up. Use your desktop's network settings.";

// NetworkManager makes strengths from -100 to -40 dBm, linearly onto 0 to 100; this turns one back.
int dBmOfStrength(int strength) { return int(std::lround(strength * 0.6 - 100)); }

// Our own words for NetworkManager's reasons an activation ended.
std::string reasonSentence(uint reason) {
    // A state learned only from the read in followActivation carries no reason, so it stays 0 and
    // gets the default sentence.
    switch (reason) {
    case 2: return "The join was cancelled.";
    case 3: return "The Wi-Fi device disconnected.";
    case 4: return "The network service stopped.";
    case 5: return "The network gave no usable address.";
    case 6: return "The network did not answer in time.";
    case 7: return "The network service did not start in time.";
    case 8: return "The network service could not start.";
    case 9: return "The password is missing or incorrect.";
    case 10: return "The login to the network failed.";
    case 11: return "The saved network was removed.";
    case 12: return "A connection this one needs failed.";
    case 13: return "The Wi-Fi device could not be set up.";
    case 14: return "The Wi-Fi device was removed.";
    default: return "The network could not be joined.";
    }
}

// A D-Bus container may arrive still packed in a QDBusArgument or already converted, and both
// forms are accepted. A value of another kind gives an empty map.
QVariantMap mapOf(const QVariant& v) {
    const QVariant u = unwrap(v);
    if (u.userType() == qMetaTypeId<QDBusArgument>()) return qdbus_cast<QVariantMap>(u.value<QDBusArgument>());
    return u.toMap();
}

QList<QDBusObjectPath> pathsOf(const QVariant& v) {
    const QVariant u = unwrap(v);
    if (u.userType() == qMetaTypeId<QDBusArgument>()) return qdbus_cast<QList<QDBusObjectPath>>(u.value<QDBusArgument>());
    return u.value<QList<QDBusObjectPath>>();
}

// Empty when the value is missing or is no object path, so callers test for that as well as for
// "/".
QString pathOf(const QVariant& v) { return unwrap(v).value<QDBusObjectPath>().path(); }

// An SSID is raw bytes, so the length is passed on and a zero byte inside the name does not cut it
// short.
std::string text(const QByteArray& bytes) { return std::string(bytes.constData(), std::size_t(bytes.size())); }

// The error's own message, or its name when it has none.
std::string sentenceOf(const QDBusMessage& reply) {
    const QString m = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return m.toStdString();
}

// Blocking calls, for the background threads only.
QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    // A refusal or a timeout comes back as an ErrorMessage reply, so callers must look at the type
    // before they use the arguments.
    QDBusMessage m = QDBusMessage::createMethodCall(kNM, path, interface, method);
    m.setArguments(arguments);
    return QDBusConnection::systemBus().call(m, QDBus::Block, kDBusReplyTimeoutMs);
}

// An empty map stands for a failed read; callers leave out the object or keep their old values
// then.
QVariantMap getAll(const QString& path, const QString& interface) {
    const QDBusMessage reply = call(path, kProperties, "GetAll", { interface });
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() ? mapOf(reply.arguments().at(0)) : QVariantMap();
}

// The nested map is taken only in its packed form; any other reply counts as unreadable.
std::optional<NetworkManagerSettings> settingsOf(const QString& connectionPath) {
    const QDBusMessage reply = call(connectionPath, kConnection, "GetSettings");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    const QVariant a = reply.arguments().at(0);
    if (a.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
    return qdbus_cast<NetworkManagerSettings>(a.value<QDBusArgument>());
}

// The path is what ActivateConnection needs; the timestamp picks among several connections for one
// SSID and is 0 when the settings have none.
struct SavedNetwork {
    QString path;
    std::string ssid;
    qulonglong timestamp { 0 };
};

// The saved Wi-Fi connections; none when NetworkManager does not answer.
std::optional<std::vector<SavedNetwork>> savedNetworks() {
    // Makes one blocking call for the list and one more for each connection. A connection that
    // cannot be read, or is not Wi-Fi, is skipped, so an empty list means that no Wi-Fi connection
    // was found, while nullopt means the list itself failed.
    const QDBusMessage reply = call(kSettingsPath, kSettings, "ListConnections");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    std::vector<SavedNetwork> saved;
    for (const QDBusObjectPath& p : pathsOf(reply.arguments().at(0))) {
        const auto settings = settingsOf(p.path());
        if (!settings || settings->value("connection").value("type").toString() != kWirelessSetting) continue;
        saved.push_back({ p.path(), text(settings->value(kWirelessSetting).value("ssid").toByteArray()),
                          settings->value("connection").value("timestamp").toULongLong() });
    }
    return saved;
}

// A scanned network together with the path and flags that associate needs to pick the security
// settings; callers of the interface get only the network.
struct AccessPoint {
    QString path;
    WiFiScannedNetwork network;
    uint flags { 0 };
    uint wpaFlags { 0 };
    uint rsnFlags { 0 };
};

AccessPoint accessPointOf(const QString& path, const QVariantMap& p) {
    AccessPoint a { path, {}, p.value("Flags").toUInt(), p.value("WpaFlags").toUInt(), p.value("RsnFlags").toUInt() };
    const QByteArray ssid = p.value("Ssid").toByteArray();
    // A hidden network sends an empty SSID; leaving the field unset keeps it from matching a name.
    if (!ssid.isEmpty()) a.network.ssid = text(ssid);
    const QString address = p.value("HwAddress").toString();
    if (!address.isEmpty()) a.network.bssid = address.toStdString();
    // Strength 70 becomes 70 * 0.6 - 100 = -58 dBm; 0 gives -100 and 100 gives -40.
    a.network.rssiValue = dBmOfStrength(int(p.value("Strength").toUInt()));
    // All three must be clear. An access point with only the privacy bit set has no WPA or RSN
    // flags but still wants a key.
    a.network.supportsOpenMode = !(a.flags & kPrivacy) && a.wpaFlags == 0 && a.rsnFlags == 0;
    return a;
}

// The device's current access points; none when they cannot be listed.
std::optional<std::vector<AccessPoint>> accessPoints(const QString& device) {
    const QDBusMessage reply = call(device, kWireless, "GetAllAccessPoints");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    std::vector<AccessPoint> points;
    for (const QDBusObjectPath& p : pathsOf(reply.arguments().at(0))) {
        // An access point can vanish between the listing and this read; its properties are then
        // empty and it is left out.
        const QVariantMap properties = getAll(p.path(), kAccessPoint);
        if (!properties.isEmpty()) points.push_back(accessPointOf(p.path(), properties));
    }
    return points;
}

// The kernel's link level of one device in dBm, when its statistics list it.
std::optional<int> kernelLevel(const std::filesystem::path& statistics, const std::string& device) {
    if (device.empty()) return std::nullopt;
    std::ifstream in(statistics);
    std::string line;
    // Lines without a colon, such as headings, are skipped. From "wlan0: 0000 54. -56. -256" the
    // name is wlan0 and the third field, "-56.", gives -56.
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        if (name != device) continue;
        std::istringstream fields(line.substr(colon + 1));
        std::string status, link, level;
        // The device was found but its line is too short; the caller then falls back on
        // NetworkManager's strength.
        if (!(fields >> status >> link >> level)) return std::nullopt;
        try {
            return int(std::lround(std::stod(level)));
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}

// Receives an active connection's StateChanged with its arguments (state, reason).
class ActiveConnectionRelay : public QObject {
    Q_OBJECT
public:
    std::function<void(uint, uint)> handler;
public Q_SLOTS:
    void relay(const QDBusMessage& m) {
        const auto a = m.arguments();
        if (handler && a.size() >= 2) handler(a[0].toUInt(), a[1].toUInt());
    }
};

// State shared by the main thread, which receives signals and answers, and the threads of blocking
// calls. It must be owned by a shared_ptr, as its callbacks hold weak references to it.
struct DesktopWiFi::Core : std::enable_shared_from_this<Core> {
    // One complete reading. A strength or lastScan of -1 means not known, which keeps it apart
    // from a real 0.
    struct Kept {
        bool present { false };
        bool wirelessEnabled { false };
        bool hardwareEnabled { false };
        QString device;
        std::string interfaceName;
        QString accessPoint;
        std::optional<std::string> ssid;
        int strength { -1 };
        qlonglong lastScan { -1 };
        // Compares every field, so a field added here also takes part in deciding whether a change
        // is announced.
        bool operator==(const Kept&) const = default;
    };
    // State 0 means that nothing has been heard yet; followActivation relies on this to tell a
    // signal's value from an empty entry.
    struct Activation {
        uint state { 0 };
        uint reason { 0 };
    };

    std::filesystem::path statistics;
    const RunLoop* loop { &RunLoop::main() };

    // Shared with the blocking calls' threads.
    mutable std::mutex mutex;
    // Serves three different waits: for listening, for a new lastScan and for an activation. Hence
    // notify_all, as notify_one could wake the wrong waiter.
    std::condition_variable changed;
    Kept kept;
    // True once a full read has been kept while somebody listens; a new Following waits for it.
    bool listening { false };
    std::map<QString, Activation> activations;

    // Main thread only.
    bool gone { false };
    // Monitors and blocking calls under way. The subscriptions exist while this is above 0.
    int listeners { 0 };
    // Numbers the passes of refresh, so that an answer belonging to an older pass can be told and
    // dropped.
    int generation { 0 };
    // The property changes followed: NetworkManager's own, and one each of the device and its access point,
    // moved when either changes.
    struct Watched {
        QString path;
        std::unique_ptr<DBusSignal> signal;
    };
    std::unique_ptr<DBusSignal> managerSignal;
    Watched watchedDevice, watchedAccessPoint;
    std::vector<Cancellable> reads;
    std::map<QString, std::unique_ptr<ActiveConnectionRelay>> relays;
    std::map<QString, Cancellable> activationReads;
    // Called by keep on the main thread when a reading differs; shutDown clears it because it
    // points into the owner.
    std::function<void()> announce;
    // The interface holds the core and the core holds the interface, a cycle that lasts until
    // shutDown resets this pointer.
    std::shared_ptr<WiFiInterface> interface;
    QString interfaceDevice;

    // Copies everything under one lock, so the fields a caller compares come from the same moment.
    Kept snapshot() const {
        std::lock_guard lock(mutex);
        return kept;
    }

    // Posted work holds only a weak reference and checks gone when it runs, so work still queued
    // at shutdown does nothing.
    void onMain(std::function<void(Core&)> fn) {
        RunLoop::postIfAlive(loop, [weak = weak_from_this(), fn = std::move(fn)] {
            if (auto core = weak.lock(); core && !core->gone) fn(*core);
        });
    }

    // Main thread only, since the count has no lock. Only the first listener subscribes; later
    // ones share what is there.
    void retain() {
        if (listeners++ == 0) startListening();
    }
    // Must match one earlier retain. The last one raises the generation so that answers still on
    // their way are ignored, and clears listening so that the next blocking call waits for a fresh
    // read. The kept readings stay as they are.
    void release() {
        if (--listeners > 0) return;
        managerSignal.reset();
        watchedDevice = {};
        watchedAccessPoint = {};
        reads.clear();
        ++generation;
        std::lock_guard lock(mutex);
        listening = false;
    }

    void startListening() {
        // Subscribes before reading: a change that falls between the two then starts another pass
        // instead of being missed.
        managerSignal = propertyChanges(kNMPath);
        refresh();
    }

    // The signal serves only as a nudge. Its contents are not looked at; each one starts a whole
    // new pass.
    std::unique_ptr<DBusSignal> propertyChanges(const QString& path) {
        return std::make_unique<DBusSignal>(Bus::system, kNM.toStdString(), path.toStdString(), kProperties.toStdString(),
                                            "PropertiesChanged", [weak = weak_from_this()] {
                                                if (auto core = weak.lock(); core && !core->gone && core->listeners > 0)
                                                    core->refresh();
                                            });
    }

    // Reads NetworkManager, its first Wi-Fi device and that device's access point afresh, one answer after
    // another, and keeps what they say once all have answered.
    void refresh() {
        // A newer pass replaces the one under way, so a burst of signals ends in one result and
        // not in a mix of several.
        const int g = ++generation;
        reads.clear();
        auto weak = weak_from_this();
        // Each answer asks this first. It gives null once the core is gone or a newer pass has
        // begun, and the chain stops there.
        const auto current = [weak, g]() -> std::shared_ptr<Core> {
            auto core = weak.lock();
            return core && !core->gone && core->generation == g ? core : nullptr;
        };
        reads.push_back(readAllProperties(Bus::system, kNM, kNMPath, kNM, [current](const QVariantMap& nm) {
            auto core = current();
            if (!core) return;
            // No properties means NetworkManager is not answering. The blank reading is still
            // kept, which also releases a call waiting for listening.
            if (nm.isEmpty()) return core->keep(Kept {});
            Kept k;
            k.present = true;
            k.wirelessEnabled = nm.value("WirelessEnabled").toBool();
            k.hardwareEnabled = nm.value("WirelessHardwareEnabled").toBool();
            core->reads.push_back(callAsync(Bus::system, QDBusMessage::createMethodCall(kNM, kNMPath, kNM, "GetDevices"),
                                            [current, k](const QDBusMessage& reply) {
                auto core = current();
                if (!core) return;
                QList<QDBusObjectPath> devices;
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    devices = pathsOf(reply.arguments().at(0));
                // The reading travels by value from answer to answer, so nobody sees it half
                // filled. A failed GetDevices gives an empty list and ends as a reading without a
                // device.
                core->findDevice(current, k, devices, 0);
            }));
        }));
    }

    void findDevice(std::function<std::shared_ptr<Core>()> current, Kept k, QList<QDBusObjectPath> devices, int index) {
        // No Wi-Fi device in the list: the power flags are kept and the device stays empty, for
        // which interface() returns null.
        if (index >= devices.size()) return keep(k);
        const QString path = devices[index].path();
        reads.push_back(readAllProperties(Bus::system, kNM, path, kDevice, [current, k, devices, index, path](const QVariantMap& d) mutable {
            auto core = current();
            if (!core) return;
            // Goes on to the next device only after this answer. With a wired device at index 0
            // and Wi-Fi at 1, two reads are made and a third device is not asked.
            if (d.value("DeviceType").toUInt() != kDeviceTypeWiFi) return core->findDevice(current, k, devices, index + 1);
            k.device = path;
            k.interfaceName = d.value("Interface").toString().toStdString();
            // Watched before its wireless properties are read, so that a change during that read
            // starts a new pass.
            core->watch(core->watchedDevice, path);
            core->reads.push_back(readAllProperties(Bus::system, kNM, path, kWireless, [current, k](const QVariantMap& w) mutable {
                auto core = current();
                if (!core) return;
                k.lastScan = w.value("LastScan").toLongLong();
                const QString ap = pathOf(w.value("ActiveAccessPoint"));
                // NetworkManager writes "/" for no access point, and the path is empty when the
                // property is missing. Both mean not joined, and the old access point is no longer
                // followed.
                if (ap.isEmpty() || ap == "/") {
                    core->watchedAccessPoint = {};
                    return core->keep(k);
                }
                k.accessPoint = ap;
                core->watch(core->watchedAccessPoint, ap);
                core->reads.push_back(readAllProperties(Bus::system, kNM, ap, kAccessPoint, [current, k](const QVariantMap& a) mutable {
                    auto core = current();
                    if (!core) return;
                    const QByteArray ssid = a.value("Ssid").toByteArray();
                    if (!ssid.isEmpty()) k.ssid = text(ssid);
                    // Checked for presence because a missing value would read as 0, which is a
                    // valid strength.
                    if (a.contains("Strength")) k.strength = int(a.value("Strength").toUInt());
                    core->keep(k);
                }));
            }));
        }));
    }

    // Follows the property changes of one more object (the device, its access point) while listening.
    void watch(Watched& watched, const QString& path) {
        // Passes mostly find the same object again; its subscription is left in place instead of
        // being dropped and remade each time.
        if (watched.path == path) return;
        watched.path = path;
        watched.signal = propertyChanges(path);
    }

    void keep(const Kept& k) {
        bool differs = false;
        {
            // The lock ends before announce is called: a listener may ask for a reading at once,
            // and snapshot takes this same mutex, which cannot be locked twice by one thread.
            std::lock_guard lock(mutex);
            differs = !(kept == k);
            kept = k;
            if (listeners > 0) listening = true;
        }
        // Wakes waiters even when nothing differs, since the first full read may equal the old one
        // and a Following still waits for listening.
        changed.notify_all();
        if (differs && announce) announce();
    }

    // An activation's state, from its signal and from one read made after subscribing (it may have moved
    // before the subscription was made).
    void followActivation(const QString& path) {
        auto relay = std::make_unique<ActiveConnectionRelay>();
        relay->handler = [weak = weak_from_this(), path](uint state, uint reason) {
            if (auto core = weak.lock()) core->setActivation(path, state, reason);
        };
        QDBusConnection bus = connection(Bus::system);
        // Connected before the state is read below; the other order could lose a change that came
        // in between.
        bus.connect(kNM, path, kActive, "StateChanged", relay.get(), SLOT(relay(QDBusMessage)));
        relays[path] = std::move(relay);
        activationReads[path] = readProperty(Bus::system, kNM, path, kActive, "State", [weak = weak_from_this(), path](const QVariant& v) {
            auto core = weak.lock();
            if (!core || !v.isValid()) return;
            std::lock_guard lock(core->mutex);
            auto& a = core->activations[path];
            // The signal wins over the read. If it has already stored 2 and the read then answers
            // 1, the entry stays 2; only an untouched 0 is filled in.
            if (a.state == 0) a.state = v.toUInt();
            core->changed.notify_all();
        });
    }
    void leaveActivation(const QString& path) {
        // Undoes followActivation. It is posted after the waiting call has copied its result,
        // because the entry is erased here.
        if (auto it = relays.find(path); it != relays.end()) {
            connection(Bus::system).disconnect(kNM, path, kActive, "StateChanged", it->second.get(), SLOT(relay(QDBusMessage)));
            relays.erase(it);
        }
        activationReads.erase(path);
        // The relays and reads belong to the main thread; only the activations are shared and need
        // the lock.
        std::lock_guard lock(mutex);
        activations.erase(path);
    }
    void setActivation(const QString& path, uint state, uint reason) {
        {
            std::lock_guard lock(mutex);
            activations[path] = { state, reason };
        }
        changed.notify_all();
    }

    void shutDown() {
        // Set first, so that posted work and late answers that check it find the core closed while
        // the rest is taken down. A blocking call may still hold the core after the owner is gone.
        gone = true;
        announce = nullptr;
        for (auto& [path, relay] : relays)
            connection(Bus::system).disconnect(kNM, path, kActive, "StateChanged", relay.get(), SLOT(relay(QDBusMessage)));
        relays.clear();
        activationReads.clear();
        managerSignal.reset();
        watchedDevice = {};
        watchedAccessPoint = {};
        reads.clear();
        interface.reset();
        std::lock_guard lock(mutex);
        listening = false;
        changed.notify_all();
    }
};

namespace {

// While it lives, NetworkManager's changes are followed for a blocking call; made on the call's thread,
// it waits (a little) until the main thread has read everything afresh.
class Following {
public:
    // Retain runs on the main thread while this thread sleeps. Made on the main thread, it would
    // block the loop that has to run the retain and use up the whole wait. When the time runs out
    // the call goes on all the same.
    explicit Following(std::shared_ptr<DesktopWiFi::Core> core) : m_core(std::move(core)) {
        m_core->onMain([](DesktopWiFi::Core& c) { c.retain(); });
        std::unique_lock lock(m_core->mutex);
        m_core->changed.wait_for(lock, kListeningWait, [&] { return m_core->listening; });
    }
    // Pairs with the retain of the constructor. Copying is deleted because a copy would release a
    // second time and upset the count.
    ~Following() {
        m_core->onMain([](DesktopWiFi::Core& c) { c.release(); });
    }
    Following(const Following&) = delete;
    Following& operator=(const Following&) = delete;

private:
    std::shared_ptr<DesktopWiFi::Core> m_core;
};

// Power state, SSID, signal and interface name come from the snapshot without a bus call. The
// other methods block for replies.
class DesktopWiFiInterface final : public WiFiInterface {
public:
    DesktopWiFiInterface(std::shared_ptr<DesktopWiFi::Core> core, QString device) : m_core(std::move(core)), m_device(std::move(device)) {}

    bool powerOn() override {
        // Both the software and the hardware switch must be on; with NetworkManager absent the
        // answer is false.
        const auto k = m_core->snapshot();
        return k.present && k.wirelessEnabled && k.hardwareEnabled;
    }
    std::optional<std::string> ssid() override { return m_core->snapshot().ssid; }
    int rssiValue() override {
        const auto k = m_core->snapshot();
        // 0 stands for no reading. Otherwise the kernel's level is preferred, and NetworkManager's
        // strength, turned back into dBm, is the fallback: 50 gives -70.
        if (k.accessPoint.isEmpty()) return 0;
        if (const auto level = kernelLevel(m_core->statistics, k.interfaceName)) return *level;
        return k.strength < 0 ? 0 : dBmOfStrength(k.strength);
    }
    std::optional<std::string> interfaceName() override {
        const auto name = m_core->snapshot().interfaceName;
        return name.empty() ? std::nullopt : std::optional(name);
    }

    std::optional<std::string> setPower(bool on) override {
        // The Set call expects a variant as its third argument, so the bool is wrapped in a
        // QDBusVariant and not sent as a plain bool.
        const QDBusMessage reply = call(kNMPath, kProperties, "Set", { kNM, "WirelessEnabled", QVariant::fromValue(QDBusVariant(on)) });
        if (reply.type() == QDBusMessage::ErrorMessage) return sentenceOf(reply);
        // What NetworkManager now says, kept before the service reads it back.
        const QVariantMap nm = getAll(kNMPath, kNM);
        // Replaces only the two power flags, so powerOn() agrees with the service as soon as this
        // returns. After a failed read the old flags stay.
        if (!nm.isEmpty()) {
            std::lock_guard lock(m_core->mutex);
            m_core->kept.wirelessEnabled = nm.value("WirelessEnabled").toBool();
            m_core->kept.hardwareEnabled = nm.value("WirelessHardwareEnabled").toBool();
        }
        return std::nullopt;
    }

    std::optional<std::vector<std::string>> rememberedNetworkNames() override {
        const auto saved = savedNetworks();
        if (!saved) return std::nullopt;
        std::vector<std::string> names;
        // Names keep the order of the listing, and a name appears twice when two saved connections
        // share it.
        for (const auto& s : *saved) names.push_back(s.ssid);
        return names;
    }

    WiFiScanOutcome scanForNetworks(const std::optional<std::string>& name) override {
        Following following(m_core);
        // Read before the scan is requested, because its end is recognized by LastScan moving away
        // from this value. Read afterwards, a quick scan could already be counted in and the wait
        // would run its full time.
        const qlonglong before = unwrap(call(m_device, kProperties, "Get", { kWireless, "LastScan" }).arguments().value(0)).toLongLong();
        QVariantMap options;
        // Asks for this SSID by name, which a hidden network needs before it answers. The type is
        // a list of byte arrays, registered in the constructor.
        if (name) options["ssids"] = QVariant::fromValue(QList<QByteArray> { QByteArray::fromStdString(*name) });
        const QDBusMessage reply = call(m_device, kWireless, "RequestScan", { options });
        if (reply.type() == QDBusMessage::ErrorMessage) return { {}, sentenceOf(reply) };
        {
            std::unique_lock lock(m_core->mutex);
            // With 52000 before, the wait goes on while 52000 is kept and ends when a refresh
            // brings 61000. If the time runs out, the current access points are listed anyway.
            m_core->changed.wait_for(lock, kScanWait, [&] { return m_core->kept.lastScan != before && m_core->kept.lastScan > 0; });
        }
        WiFiScanOutcome outcome;
        const auto points = accessPoints(m_device);
        if (!points) return { {}, "The access points could not be listed." };
        // With a name given, other networks and those without an SSID are dropped; without one,
        // everything listed is returned.
        for (const auto& p : *points)
            if (!name || p.network.ssid == name) outcome.networks.push_back(p.network);
        return outcome;
    }

    std::optional<std::vector<WiFiScannedNetwork>> cachedScanResults() override {
        // Asks for no scan and lists what NetworkManager holds now; this is still a blocking call.
        const auto points = accessPoints(m_device);
        if (!points) return std::nullopt;
        std::vector<WiFiScannedNetwork> networks;
        for (const auto& p : *points) networks.push_back(p.network);
        return networks;
    }

    std::optional<std::string> associate(const WiFiScannedNetwork& network, const std::optional<std::string>& password,
                                         const WiFiCallStop& stop) override {
        const std::vector<AccessPoint> points = accessPoints(m_device).value_or(std::vector<AccessPoint>());
        const AccessPoint* chosen = nullptr;
        // The first access point with the SSID is taken and gives way to one whose BSSID matches
        // too. For A, B and C with C asked for, A is chosen, B passes and C replaces it. If the
        // asked one has gone, another of the same network serves.
        for (const auto& p : points)
            if (p.network.ssid == network.ssid && (!chosen || p.network.bssid == network.bssid)) chosen = &p;
        // Two missing SSIDs compare equal above, so a network without a name is turned away here.
        if (!chosen || !network.ssid) return "The network is no longer in range.";
        // A sign-in needs an account, a method and a certificate check that one typed password cannot set
        // up; sent as a pre-shared key the password would only fail.
        const uint keys = chosen->rsnFlags | chosen->wpaFlags;
        // Refused only when a sign-in is the sole way in: 0x200 alone is refused, while 0x300 also
        // offers a password and goes on.
        if ((keys & kKeyManagementEnterprise) && !(keys & (kKeyManagementPSK | kKeyManagementSAE))) return kEnterpriseSentence;

        NetworkManagerSettings settings;
        settings["connection"] = QVariantMap { { "type", kWirelessSetting }, { "id", QString::fromStdString(*network.ssid) } };
        QVariantMap wireless { { "ssid", QByteArray::fromStdString(*network.ssid) }, { "mode", "infrastructure" } };
        if (!chosen->network.supportsOpenMode) {
            // SAE is used only where RSN does not offer a pre-shared key as well: 0x400 gives
            // "sae", while 0x500 gives "wpa-psk".
            const bool sae = (keys & kKeyManagementSAE) && !(chosen->rsnFlags & kKeyManagementPSK);
            // The network is not open here, so having no WPA or RSN flags leaves only WEP, whose
            // key management is "none" and whose key has its own field.
            const bool wep = chosen->wpaFlags == 0 && chosen->rsnFlags == 0;
            QVariantMap security { { "key-mgmt", wep ? "none" : sae ? "sae" : "wpa-psk" } };
            // Without a password the key is left out, and the outcome is up to NetworkManager.
            if (password) security[wep ? "wep-key0" : "psk"] = QString::fromStdString(*password);
            settings[kSecuritySetting] = security;
            wireless["security"] = kSecuritySetting;
        }
        settings[kWirelessSetting] = wireless;

        Following following(m_core);
        const QDBusMessage reply = call(kNMPath, kNM, "AddAndActivateConnection",
                                        { QVariant::fromValue(settings), QVariant::fromValue(QDBusObjectPath(m_device)),
                                          QVariant::fromValue(QDBusObjectPath(chosen->path)) });
        // Two paths are expected: the saved connection, needed to delete it after a failure, and
        // the active one, needed to follow it.
        if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().size() < 2) return sentenceOf(reply);
        const QString added = pathOf(reply.arguments().at(0));
        const QString active = pathOf(reply.arguments().at(1));
        const auto ended = waitForActivation(active, stop);
        if (ended.state == kActivated) return std::nullopt;
        // A failed join leaves no saved network behind.
        call(added, kConnection, "Delete");
        // Stopping is checked first, since a stopped wait returns no reason of its own.
        return stop.isStopped() ? "The join was stopped." : reasonSentence(ended.reason);
    }

    bool joinRememberedNetwork(const std::string& ssid, const WiFiCallStop& stop) override {
        const std::vector<SavedNetwork> saved = savedNetworks().value_or(std::vector<SavedNetwork>());
        const SavedNetwork* latest = nullptr;
        // The most recently used connection wins: timestamps 100, 300 and 200 choose the second.
        // On a tie the first one listed stays.
        for (const auto& s : saved)
            if (s.ssid == ssid && (!latest || s.timestamp > latest->timestamp)) latest = &s;
        if (!latest) return false;
        Following following(m_core);
        // The last path, "/", names no access point and leaves that choice to NetworkManager.
        const QDBusMessage reply = call(kNMPath, kNM, "ActivateConnection",
                                        { QVariant::fromValue(QDBusObjectPath(latest->path)), QVariant::fromValue(QDBusObjectPath(m_device)),
                                          QVariant::fromValue(QDBusObjectPath("/")) });
        if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return false;
        // Unlike associate, a failed join deletes nothing, because the network was saved before
        // this call.
        return waitForActivation(pathOf(reply.arguments().at(0)), stop).state == kActivated;
    }

private:
    // Until the activation is activated or goes down, or the call is stopped, which deactivates it.
    DesktopWiFi::Core::Activation waitForActivation(const QString& active, const WiFiCallStop& stop) {
        // Signals are received on the main thread, so the subscription is posted there and its
        // results come back through activations.
        m_core->onMain([active](DesktopWiFi::Core& c) { c.followActivation(active); });
        // Taking the mutex keeps the wake-up from falling between the waiter's check and its
        // sleep, where it would be lost. The handle stays in scope for the whole wait.
        auto wake = stop.onStop([weak = std::weak_ptr(m_core)] {
            if (auto core = weak.lock()) {
                std::lock_guard lock(core->mutex);
                core->changed.notify_all();
            }
        });
        DesktopWiFi::Core::Activation ended;
        {
            std::unique_lock lock(m_core->mutex);
            // Has no time limit of its own. A missing entry or a state of 0 or 1 keeps waiting; 2
            // ends it as joined, 3 and above as failed.
            m_core->changed.wait(lock, [&] {
                if (stop.isStopped()) return true;
                const auto it = m_core->activations.find(active);
                return it != m_core->activations.end() && (it->second.state == kActivated || it->second.state >= kDeactivating);
            });
            if (const auto it = m_core->activations.find(active); it != m_core->activations.end()) ended = it->second;
        }
        // A stop that comes after the network was joined does not undo it. Otherwise the
        // activation is taken down, with the mutex already released so that the blocking call does
        // not hold up the main thread.
        if (stop.isStopped() && ended.state != kActivated) {
            ended = {};
            call(kNMPath, kNM, "DeactivateConnection", { QVariant::fromValue(QDBusObjectPath(active)) });
        }
        m_core->onMain([active](DesktopWiFi::Core& c) { c.leaveActivation(active); });
        return ended;
    }

    std::shared_ptr<DesktopWiFi::Core> m_core;
    QString m_device;
};

}

DesktopWiFi::DesktopWiFi(std::filesystem::path wirelessStatistics) : m_core(std::make_shared<Core>()) {
    // Both types are sent as call arguments, the settings for a join and the SSID list for a scan,
    // and Qt can marshal them only once they are registered.
    qDBusRegisterMetaType<NetworkManagerSettings>();
    qDBusRegisterMetaType<QList<QByteArray>>();
    m_core->statistics = std::move(wirelessStatistics);
    // Captures the bare owner, which holds because the destructor clears it through shutDown.
    // Nothing is read here; the readings stay blank until a monitor or a blocking call retains the
    // core.
    m_core->announce = [this] { readingsDidChange.emit(); };
}

DesktopWiFi::~DesktopWiFi() { m_core->shutDown(); }

// Main thread only, as the cached interface has no lock. Null until a pass has found a Wi-Fi
// device. The same object is returned while the device stays the same, and a new one is made when
// its path changes.
std::shared_ptr<WiFiInterface> DesktopWiFi::interface() {
    const auto k = m_core->snapshot();
    if (!k.present || k.device.isEmpty()) return nullptr;
    if (!m_core->interface || m_core->interfaceDevice != k.device) {
        m_core->interface = std::make_shared<DesktopWiFiInterface>(m_core, k.device);
        m_core->interfaceDevice = k.device;
    }
    return m_core->interface;
}

Cancellable DesktopWiFi::monitor() {
    m_core->retain();
    // The handle may outlive this object, so it holds the core weakly and does nothing after
    // shutDown.
    return Cancellable([weak = std::weak_ptr(m_core)] {
        if (auto core = weak.lock(); core && !core->gone) core->release();
    });
}

std::shared_ptr<LocationManager> DesktopLocation::makeManager() {
    // Makes a new manager on each call; unlike the Wi-Fi interface, it is not cached.
    return std::make_shared<GeoClueLocationManager>(m_weatherConfigured);
}

}

#include "DesktopWiFi.moc"
