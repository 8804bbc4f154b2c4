/*
 * Keeps a copy of BlueZ's D-Bus object tree in memory and answers questions about adapters,
 * devices and batteries from it, while changes to the hardware go out as asynchronous method
 * calls. A shared Core owns the copy and counts its users: the first token from use() subscribes
 * to the signals and loads the tree, and the release of the last one unsubscribes and empties it.
 * Searches and pairings take such a token and a listener; a signal is merged into the tree first
 * and then told to them. Both need an adapter in the tree before they start, so something else,
 * such as observeConnections, must already be following.
 */
#include "Platform/Desktop/DesktopBluetooth.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/DBusRead.hpp"

using BlueZInterfaces = QMap<QString, QVariantMap>;
using BlueZObjects = QMap<QDBusObjectPath, BlueZInterfaces>;
// The two map types need this to travel in a QVariant, and the macro has to stand in the global
// namespace. D-Bus learns of them separately, in registerTypes().
Q_DECLARE_METATYPE(BlueZInterfaces)
Q_DECLARE_METATYPE(BlueZObjects)

namespace tarnwick::platform::desktop {

namespace status = bluetoothStatus;
using Bus = DBusSignal::Bus;

namespace {

const QString kBlueZ = "org.bluez";
const QString kAdapter = "org.bluez.Adapter1";
const QString kDevice = "org.bluez.Device1";
const QString kAgentManager = "org.bluez.AgentManager1";
const QString kObjectManager = "org.freedesktop.DBus.ObjectManager";
const QString kBattery = "org.bluez.Battery1";
const QString kUPower = "org.freedesktop.UPower";
const QString kUPowerPath = "/org/freedesktop/UPower";
const QString kUPowerDevice = "org.freedesktop.UPower.Device";
// Two minutes, because BlueZ answers Pair after the person has typed or compared a code.
constexpr int kPairTimeoutMs = 120000;
// One minute, for Connect and Disconnect alike.
constexpr int kConnectTimeoutMs = 60000;
// Seconds, counted from BlueZ's successful answer to StartDiscovery and not from start().
constexpr double kInquiryLength = 10;

// Must run before a reply is cast to BlueZObjects or BlueZInterfaces. Both follow() and
// deviceFacts() call it, since either may come first; the static makes repeats free.
void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<BlueZInterfaces>();
        qDBusRegisterMetaType<BlueZObjects>();
        return true;
    }();
    (void)done;
}

// Unwraps the values of one property map, so that later reads such as value("Paired").toBool() see
// plain values and not D-Bus wrappers.
QVariantMap unwrapped(const QVariantMap& map) {
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), unwrap(it.value()));
    return out;
}

// Calls a copy: the handler may end the object that holds it.
template <class F, class... A> void notify(const F& handler, A... args) {
    // An empty handler is skipped. The arguments are passed by value for the same reason as the
    // copy: they may come from the object that ends.
    if (auto copy = handler) copy(args...);
}

// Gives both spellings of an address one form, "AA-BB-0C" becoming "aa:bb:0c". Both sides of a
// comparison must go through it; it checks nothing, and an empty address stays empty.
std::string normalized(std::string_view address) {
    std::string out(address);
    for (char& c : out) c = c == '-' ? ':' : char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A property BlueZ did not send reads as an empty string, zero or false. The battery is left out
// here; withBattery() adds it.
BluetoothDeviceRecord recordOf(const QVariantMap& p) {
    BluetoothDeviceRecord r;
    r.address = p.value("Address").toString().toStdString();
    r.name = p.value("Name").toString().toStdString();
    r.displayName = p.value("Alias").toString().toStdString();
    // The class packs its fields in bits: 8 to 12 hold the major class, 2 to 7 the minor one. For
    // 0x240404 that gives major 4 and minor 1.
    const std::uint32_t cod = p.value("Class").toUInt();
    r.classMajor = (cod >> 8) & 0x1F;
    r.classMinor = (cod >> 2) & 0x3F;
    r.connected = p.value("Connected").toBool();
    r.paired = p.value("Paired").toBool();
    return r;
}

// D-Bus errors carry their readable text as the first argument, when they carry any.
QString errorText(const QDBusMessage& reply) { return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString(); }

// Zero for a reply that is not an error, which lets callers write the test and the early return in
// one line.
std::int32_t statusOf(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage ? bluezStatus(reply.errorName(), errorText(reply)) : 0;
}

}

// For the two broad failure names the message is looked at first, then the table by name, then the
// general error. "ConnectionAttemptFailed" with an unknown message still becomes pageTimeout
// through the table, while "Failed" with one ends as status::error.
std::int32_t bluezStatus(const QString& name, const QString& message) {
    const QString m = message.toLower();
    static const std::map<QString, std::int32_t> table {
        { "org.bluez.Error.AuthenticationFailed", status::authenticationFailure },
        { "org.bluez.Error.AuthenticationRejected", status::rejectedForSecurity },
        { "org.bluez.Error.AuthenticationCanceled", status::pairingNotAllowed },
        { "org.bluez.Error.AuthenticationTimeout", status::acceptTimeout },
        { "org.bluez.Error.ConnectionAttemptFailed", status::pageTimeout },
        { "org.bluez.Error.AlreadyConnected", status::connectionExists },
        { "org.bluez.Error.AlreadyExists", status::connectionExists },
        { "org.bluez.Error.NotConnected", status::notOpen },
        { "org.bluez.Error.NotPermitted", status::notPermitted },
        { "org.bluez.Error.NotAuthorized", status::notPermitted },
        { "org.freedesktop.DBus.Error.AccessDenied", status::notPrivileged },
        { "org.bluez.Error.DoesNotExist", status::notFound },
        { "org.freedesktop.DBus.Error.UnknownObject", status::notFound },
        { "org.freedesktop.DBus.Error.UnknownMethod", status::unsupported },
        { "org.freedesktop.DBus.Error.ServiceUnknown", status::unsupported },
        { "org.bluez.Error.InProgress", status::busy },
        { "org.bluez.Error.Busy", status::busy },
        { "org.bluez.Error.NotSupported", status::unsupported },
        { "org.bluez.Error.NotAvailable", status::unsupported },
        { "org.freedesktop.DBus.Error.NoReply", status::timeout },
        { "org.freedesktop.DBus.Error.Timeout", status::timeout },
        { "org.freedesktop.DBus.Error.TimedOut", status::timeout },
    };
    // A failed connection names its cause only in its message.
    if (name == "org.bluez.Error.Failed" || name == "org.bluez.Error.ConnectionAttemptFailed") {
        // Must come before the next test, since "page-timeout" also contains "timeout" and would
        // be taken for a connection timeout.
        if (m.contains("page-timeout") || m.contains("page timeout")) return status::pageTimeout;
        if (m.contains("timeout") || m.contains("timed out")) return status::connectionTimeout;
        if (m.contains("already connected")) return status::connectionExists;
        // Tested after the timeouts, so "authentication timed out" counts as a connection timeout.
        if (m.contains("authentication") || m.contains("auth-failed")) return status::authenticationFailure;
    }
    if (const auto it = table.find(name); it != table.end()) return it->second;
    return status::error;
}

// Reads the kernel's input device listing, in which a block of lines describes one device and a
// blank line ends it. What a block says gathers in three variables until flush() keeps or drops
// it. Blocks are not merged, so two with the same address give two entries.
std::vector<BluetoothInputDevice> parseBluetoothInputDevices(std::string_view text) {
    std::vector<BluetoothInputDevice> out;
    std::istringstream in { std::string(text) };
    std::string line;
    bool bluetooth = false;
    BluetoothInputDevice current;
    std::vector<std::uint64_t> keyWords;
    // The key bitmap is printed as hexadecimal words of a long's size, the highest first, so words
    // count from the back. With 64-bit words and "3 fffe", code 65 is word 1, found at index 0,
    // and its bit 1 is set.
    const auto hasKey = [&](unsigned code) {
        const unsigned bits = sizeof(long) * 8;
        const std::size_t word = code / bits;
        // The kernel leaves out leading zero words, so a code past the printed ones is a key the
        // device lacks.
        if (word >= keyWords.size()) return false;
        return ((keyWords[keyWords.size() - 1 - word] >> (code % bits)) & 1) != 0;
    };
    // Keeps the block if it came over Bluetooth and has an address to match it by, then clears the
    // state for the next one.
    const auto flush = [&] {
        if (bluetooth && !current.address.empty()) {
            // The letter keys: Q–P, A–L, Z–M.
            bool letters = true;
            // All 10 + 9 + 7 = 26 codes must be present. Headsets and mice report some keys too,
            // and a looser test would take them for keyboards.
            for (const auto& [from, to] : { std::pair { 16u, 25u }, std::pair { 30u, 38u }, std::pair { 44u, 50u } })
                for (unsigned k = from; k <= to; ++k) letters = letters && hasKey(k);
            current.keyboardUsage = letters;
            out.push_back(current);
        }
        // Reset for dropped blocks as well; otherwise a block without its own bus or name line
        // would inherit the previous one's.
        bluetooth = false;
        current = {};
        keyWords.clear();
    };
    // Returns everything after the key up to the end of the line, following fields included, so
    // callers cut what they need.
    const auto value = [](const std::string& l, std::string_view key) -> std::optional<std::string> {
        const auto at = l.find(key);
        if (at == std::string::npos) return std::nullopt;
        return l.substr(at + key.size());
    };
    while (std::getline(in, line)) {
        if (line.empty()) {
            flush();
            continue;
        }
        if (line.rfind("I:", 0) == 0) {
            // The text here looks like "0005 Vendor=1234 ...", hence the cut to four characters.
            // 0005 is the kernel's bus number for Bluetooth.
            if (auto bus = value(line, "Bus=")) bluetooth = bus->substr(0, 4) == "0005";
        } else if (line.rfind("N:", 0) == 0) {
            if (auto name = value(line, "Name=")) {
                std::string n = *name;
                // The length test keeps a lone quotation mark from counting as both the opening
                // and the closing one.
                if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
                current.product = n;
            }
        } else if (line.rfind("U:", 0) == 0) {
            if (auto uniq = value(line, "Uniq=")) {
                // Kept in the kernel's spelling apart from trailing blanks. A device with nothing
                // after "Uniq=" ends up without an address and is dropped by flush().
                std::string u = *uniq;
                while (!u.empty() && std::isspace(static_cast<unsigned char>(u.back()))) u.pop_back();
                current.address = u;
            }
        } else if (line.rfind("B:", 0) == 0) {
            if (auto keys = value(line, "KEY=")) {
                // The words stay in printed order, highest first, as hasKey expects.
                std::istringstream words(*keys);
                std::string w;
                while (words >> w) keyWords.push_back(std::strtoull(w.c_str(), nullptr, 16));
            }
        }
    }
    // The last block may lack its blank line. If it had one, the state is already clear and this
    // adds nothing.
    flush();
    return out;
}

// Receives BlueZ's signals with their arguments.
class BlueZRelay : public QObject {
    Q_OBJECT
public:
    // Any of these may be empty. UPower's signals use the same relay: DeviceAdded arrives through
    // added and DeviceRemoved through removed.
    std::function<void(const QDBusMessage&)> added, removed, changed;
public Q_SLOTS:
    // Taking the whole message, and not typed arguments, suits signals of different signatures and
    // keeps the sender's object path, which the PropertiesChanged handlers need.
    void interfacesAdded(const QDBusMessage& m) {
        if (added) added(m);
    }
    void interfacesRemoved(const QDBusMessage& m) {
        if (removed) removed(m);
    }
    void propertiesChanged(const QDBusMessage& m) {
        if (changed) changed(m);
    }
};

// Owned jointly by DesktopBluetooth and the searches and pairings it made, so it can outlive the
// former. Its bus callbacks hold it weakly and do nothing once it is gone. It must live in a
// shared_ptr, or weak_from_this() gives them nothing to lock.
struct DesktopBluetooth::Core : std::enable_shared_from_this<Core> {
    explicit Core(std::filesystem::path inputs) : inputPath(std::move(inputs)) {}

    // What a tree change says to a search or a pairing: the object, its interface and the changed or new
    // properties (all of them when the interface was added).
    using Listener = std::function<void(const QString& path, const QString& interface, const QVariantMap& changed, bool added)>;

    std::filesystem::path inputPath;
    // Object path, then interface name, then properties. The order by path decides which adapter
    // adapterPath() picks.
    std::map<QString, std::map<QString, QVariantMap>> tree;
    // Set when the first read was answered, even by an error, and cleared by unfollow().
    bool loaded { false };
    // Tokens from use() still held; the signals are followed while it is above zero.
    int users { 0 };
    std::unique_ptr<BlueZRelay> relay;
    Cancellable connecting, loading;
    // UPower's devices by path: the normalised serial (a Bluetooth input device's address) and its level.
    // The kernel reports the batteries of Bluetooth input devices there, where BlueZ has none.
    std::unique_ptr<BlueZRelay> upowerRelay;
    std::map<QString, std::pair<std::string, std::optional<double>>> upower;
    // One read per path, so a newer read of a device takes the place of the earlier one.
    std::map<QString, Cancellable> upowerReads;
    Cancellable upowerListing;
    std::map<int, std::function<void(const std::string&)>> connectObservers;
    // The address is stored normalised, beside the handler to call.
    std::map<int, std::pair<std::string, std::function<void(const std::string&)>>> disconnectObservers;
    std::map<int, Listener> listeners;
    // Calls that answer whoever made them even after that one has gone; each leaves when answered.
    std::map<int, Cancellable> detachedCalls;
    // One counter serves observers, listeners and detached calls. It starts at 0, so holders can
    // use -1 for "no listener".
    int next { 0 };

    // Keeps the tree while the token lives.
    Cancellable use() {
        // Only the step from zero to one user starts following. The token holds the core weakly,
        // so releasing it after the core has gone does nothing.
        if (users++ == 0) follow();
        return Cancellable([weak = weak_from_this()] {
            if (auto core = weak.lock())
                if (--core->users == 0) core->unfollow();
        });
    }

    // Connecting is asynchronous: when use() returns the tree is usually still empty, and loaded
    // tells when it has been read.
    void follow() {
        registerTypes();
        connecting = whenConnected(Bus::system, [weak = weak_from_this()](const QDBusConnection& bus) {
            auto core = weak.lock();
            // The last user may have left while the bus was connecting; subscribing then would
            // leave a relay that no token takes down.
            if (!core || core->users == 0) return;
            core->relay = std::make_unique<BlueZRelay>();
            core->relay->added = [weak](const QDBusMessage& m) {
                if (auto c = weak.lock()) c->interfacesAdded(m);
            };
            core->relay->removed = [weak](const QDBusMessage& m) {
                if (auto c = weak.lock()) c->interfacesRemoved(m);
            };
            core->relay->changed = [weak](const QDBusMessage& m) {
                if (auto c = weak.lock()) c->propertiesChanged(m);
            };
            // The callback gets a const connection, but connect() is not const. Copies share the
            // same underlying connection.
            QDBusConnection b = bus;
            // The subscriptions come before load(), so a change made while the tree is being read
            // is not lost between the two.
            b.connect(kBlueZ, "/", kObjectManager, "InterfacesAdded", core->relay.get(), SLOT(interfacesAdded(QDBusMessage)));
            b.connect(kBlueZ, "/", kObjectManager, "InterfacesRemoved", core->relay.get(), SLOT(interfacesRemoved(QDBusMessage)));
            // The empty path takes the signal from every object of the service; m.path() later
            // says which one changed.
            b.connect(kBlueZ, QString(), kProperties, "PropertiesChanged", core->relay.get(), SLOT(propertiesChanged(QDBusMessage)));
            core->load();
            core->followUPower(b);
        });
    }

    // Subscribes first and lists afterwards, as with BlueZ. DeviceAdded and the listing give only
    // paths, so each device is then read on its own.
    void followUPower(QDBusConnection b) {
        const auto weak = weak_from_this();
        upowerRelay = std::make_unique<BlueZRelay>();
        upowerRelay->added = [weak](const QDBusMessage& m) {
            if (auto c = weak.lock(); c && !m.arguments().isEmpty()) c->readUPowerDevice(qdbus_cast<QDBusObjectPath>(m.arguments()[0]).path());
        };
        upowerRelay->removed = [weak](const QDBusMessage& m) {
            if (auto c = weak.lock(); c && !m.arguments().isEmpty()) {
                const QString path = qdbus_cast<QDBusObjectPath>(m.arguments()[0]).path();
                // The read in flight goes too, so that a late answer does not bring the removed
                // device back.
                c->upower.erase(path);
                c->upowerReads.erase(path);
            }
        };
        upowerRelay->changed = [weak](const QDBusMessage& m) {
            auto c = weak.lock();
            const auto a = m.arguments();
            // The devices may announce changes of other interfaces; only those of the device
            // interface carry the serial and the level.
            if (!c || a.size() < 2 || a[0].toString() != kUPowerDevice) return;
            const QVariantMap changed = unwrapped(qdbus_cast<QVariantMap>(a[1]));
            auto it = c->upower.find(m.path());
            // A change ahead of the device's first read can be dropped: messages from one sender
            // keep their order, so the answer that follows already includes it.
            if (it == c->upower.end()) return;
            // Normalised as in readUPowerDevice(), since withBattery() compares it with a
            // normalised address.
            if (changed.contains("Serial")) it->second.first = normalized(changed.value("Serial").toString().toStdString());
            if (changed.contains("Percentage")) it->second.second = changed.value("Percentage").toDouble();
        };
        b.connect(kUPower, kUPowerPath, kUPower, "DeviceAdded", upowerRelay.get(), SLOT(interfacesAdded(QDBusMessage)));
        b.connect(kUPower, kUPowerPath, kUPower, "DeviceRemoved", upowerRelay.get(), SLOT(interfacesRemoved(QDBusMessage)));
        b.connect(kUPower, QString(), kProperties, "PropertiesChanged", upowerRelay.get(), SLOT(propertiesChanged(QDBusMessage)));
        auto call = QDBusMessage::createMethodCall(kUPower, kUPowerPath, kUPower, "EnumerateDevices");
        upowerListing = callAsync(Bus::system, call, [weak](const QDBusMessage& reply) {
            auto c = weak.lock();
            // Without UPower the map stays empty, and batteries come from BlueZ alone.
            if (!c || reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return;
            for (const auto& path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first())) c->readUPowerDevice(path.path());
        });
    }

    void readUPowerDevice(const QString& path) {
        auto call = QDBusMessage::createMethodCall(kUPower, path, kProperties, "GetAll");
        call << kUPowerDevice;
        upowerReads[path] = callAsync(Bus::system, call, [weak = weak_from_this(), path](const QDBusMessage& reply) {
            auto c = weak.lock();
            if (!c || reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return;
            const QVariantMap p = unwrapped(qdbus_cast<QVariantMap>(reply.arguments().first()));
            std::optional<double> level;
            // Left unset without a percentage, which keeps "unknown" apart from an empty battery
            // at 0.
            if (p.contains("Percentage")) level = p.value("Percentage").toDouble();
            c->upower[path] = { normalized(p.value("Serial").toString().toStdString()), level };
        });
    }

    void unfollowUPower() {
        upowerListing.cancel();
        upowerReads.clear();
        upower.clear();
        // The relay exists only once the bus has connected; before that there are no subscriptions
        // to undo.
        if (!upowerRelay) return;
        QDBusConnection b = connection(Bus::system);
        // Each disconnect repeats the arguments of its connect in followUPower(), which Qt needs
        // to find the subscription; change them together.
        b.disconnect(kUPower, kUPowerPath, kUPower, "DeviceAdded", upowerRelay.get(), SLOT(interfacesAdded(QDBusMessage)));
        b.disconnect(kUPower, kUPowerPath, kUPower, "DeviceRemoved", upowerRelay.get(), SLOT(interfacesRemoved(QDBusMessage)));
        b.disconnect(kUPower, QString(), kProperties, "PropertiesChanged", upowerRelay.get(), SLOT(propertiesChanged(QDBusMessage)));
        upowerRelay.reset();
    }

    // The one level Linux reports for a device: BlueZ's battery on its object, else UPower's device of
    // its address. Left, right and case levels are never reported here.
    BluetoothDeviceRecord withBattery(const QString& path, BluetoothDeviceRecord record) const {
        if (const auto it = tree.find(path); it != tree.end())
            if (const auto b = it->second.find(kBattery); b != it->second.end() && b->second.contains("Percentage")) {
                // Both services give a percentage from 0 to 100, and it is passed on in that
                // scale: 80 stays 80.
                record.battery[batteryKey::single] = b->second.value("Percentage").toDouble();
                return record;
            }
        // UPower devices without a serial have an empty key too. The test for an empty key below
        // keeps a record without an address from taking the battery of one of them.
        const std::string key = normalized(record.address);
        for (const auto& [p, entry] : upower)
            if (!key.empty() && entry.first == key && entry.second) {
                record.battery[batteryKey::single] = *entry.second;
                // The first match that has a level wins; a match without one is passed over and
                // the search goes on.
                break;
            }
        return record;
    }

    // Undoes follow() at whatever stage it has reached, and may be called when nothing is
    // followed. Observers and listeners stay registered and hear signals again if someone follows
    // later.
    void unfollow() {
        connecting.cancel();
        loading.cancel();
        if (relay) {
            QDBusConnection b = connection(Bus::system);
            b.disconnect(kBlueZ, "/", kObjectManager, "InterfacesAdded", relay.get(), SLOT(interfacesAdded(QDBusMessage)));
            b.disconnect(kBlueZ, "/", kObjectManager, "InterfacesRemoved", relay.get(), SLOT(interfacesRemoved(QDBusMessage)));
            b.disconnect(kBlueZ, QString(), kProperties, "PropertiesChanged", relay.get(), SLOT(propertiesChanged(QDBusMessage)));
            relay.reset();
        }
        unfollowUPower();
        // Without signals the copy would go stale, so lookups find nothing from here on.
        tree.clear();
        loaded = false;
    }

    // Static, so deviceFacts() can parse its own reply without touching the kept tree. An error or
    // an empty reply gives an empty tree.
    static std::map<QString, std::map<QString, QVariantMap>> treeOf(const QDBusMessage& reply) {
        std::map<QString, std::map<QString, QVariantMap>> out;
        if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return out;
        const BlueZObjects objects = qdbus_cast<BlueZObjects>(reply.arguments().first());
        for (auto it = objects.begin(); it != objects.end(); ++it)
            for (auto i = it.value().begin(); i != it.value().end(); ++i) out[it.key().path()][i.key()] = unwrapped(i.value());
        return out;
    }

    // Reads all objects at once. Neither listeners nor observers are told of what it finds, so
    // devices already connected at this point are not announced.
    void load() {
        auto call = QDBusMessage::createMethodCall(kBlueZ, "/", kObjectManager, "GetManagedObjects");
        loading = callAsync(Bus::system, call, [weak = weak_from_this()](const QDBusMessage& reply) {
            auto core = weak.lock();
            if (!core) return;
            // Signals that came first are newer than nothing; the read replaces what they left.
            core->tree = treeOf(reply);
            // Set after an error too, when BlueZ is not running for instance; the tree is then
            // empty until signals fill it.
            core->loaded = true;
        });
    }

    // Stores each interface and then tells the listeners of it. The map runs in name order, so
    // Battery1 is in the tree before Device1 is told, and a record read at that moment already has
    // its battery.
    void interfacesAdded(const QDBusMessage& m) {
        const auto a = m.arguments();
        if (a.size() < 2) return;
        const QString path = qdbus_cast<QDBusObjectPath>(a[0]).path();
        const BlueZInterfaces interfaces = qdbus_cast<BlueZInterfaces>(a[1]);
        for (auto it = interfaces.begin(); it != interfaces.end(); ++it) {
            const QVariantMap props = unwrapped(it.value());
            // Merged into what is known and not replaced, so properties this signal leaves out
            // keep their values.
            auto& kept = tree[path][it.key()];
            for (auto p = props.begin(); p != props.end(); ++p) kept.insert(p.key(), p.value());
            tell(path, it.key(), props, true);
        }
    }

    // Changes the tree without telling listeners or observers; they find the object missing at
    // their next lookup.
    void interfacesRemoved(const QDBusMessage& m) {
        const auto a = m.arguments();
        if (a.size() < 2) return;
        const QString path = qdbus_cast<QDBusObjectPath>(a[0]).path();
        const QStringList interfaces = qdbus_cast<QStringList>(a[1]);
        auto it = tree.find(path);
        if (it == tree.end()) return;
        for (const auto& i : interfaces) it->second.erase(i);
        // An object lives as long as one of its interfaces does, so no empty entries stay behind.
        if (it->second.empty()) tree.erase(it);
    }

    void propertiesChanged(const QDBusMessage& m) {
        const auto a = m.arguments();
        if (a.size() < 2) return;
        const QString interface = a[0].toString();
        const QVariantMap changed = unwrapped(qdbus_cast<QVariantMap>(a[1]));
        const QString path = m.path();
        // Creates the entry for an object not seen before, so a change that arrives ahead of the
        // first read is kept until load() replaces the tree.
        auto& kept = tree[path][interface];
        for (auto p = changed.begin(); p != changed.end(); ++p) kept.insert(p.key(), p.value());
        // The third argument names properties that changed without giving a value. The old value
        // no longer holds, so it is removed.
        if (a.size() >= 3)
            for (const auto& gone : qdbus_cast<QStringList>(a[2])) kept.remove(gone);
        // Runs after the merge because the signal usually carries just "Connected"; the address
        // comes from the kept properties.
        if (interface == kDevice && changed.contains("Connected"))
            announceConnection(kept.value("Address").toString().toStdString(), changed.value("Connected").toBool());
        tell(path, interface, changed, false);
    }

    // Collects the listeners before calling any, since one may remove itself or add another while
    // it runs and so disturb the map.
    void tell(const QString& path, const QString& interface, const QVariantMap& changed, bool added) {
        std::vector<Listener> told;
        for (const auto& [id, l] : listeners) told.push_back(l);
        for (const auto& l : told) l(path, interface, changed, added);
    }

    // Connections go to every connect observer, disconnections to those waiting for this address.
    // Handlers get the address in BlueZ's spelling and stay registered until they are cancelled.
    // They are collected first, as in tell().
    void announceConnection(const std::string& address, bool connected) {
        if (address.empty()) return;
        std::vector<std::function<void(const std::string&)>> told;
        if (connected)
            for (const auto& [id, fn] : connectObservers) told.push_back(fn);
        else
            for (const auto& [id, entry] : disconnectObservers)
                if (entry.first == normalized(address)) told.push_back(entry.second);
        for (const auto& fn : told) fn(address);
    }

    // The caller must erase the returned id from listeners before whatever its function captures
    // goes away.
    int listen(Listener l) {
        const int id = next++;
        listeners[id] = std::move(l);
        return id;
    }

    // With several adapters the first by path is used, hci0 before hci1, and the lookups by
    // address or of paired devices are limited to it.
    std::optional<QString> adapterPath() const {
        for (const auto& [path, interfaces] : tree)
            if (interfaces.count(kAdapter)) return path;
        return std::nullopt;
    }
    // Goes by the device's own "Adapter" property, and by the path when that is missing. The added
    // slash matters: without it, devices under hci10 would also count as those of hci1.
    bool belongsToAdapter(const QString& path, const QVariantMap& device, const QString& adapter) const {
        const QVariant owner = device.value("Adapter");
        // The property may hold an object path or plain text after unwrapping, so both are
        // compared.
        if (owner.isValid()) return qdbus_cast<QDBusObjectPath>(owner).path() == adapter || owner.toString() == adapter;
        return path.startsWith(adapter + "/");
    }
    // Accepts either spelling of the address. Empty when there is no adapter or the device is not
    // in the tree.
    std::optional<QString> devicePath(const std::string& address) const {
        const auto adapter = adapterPath();
        if (!adapter) return std::nullopt;
        const std::string key = normalized(address);
        for (const auto& [path, interfaces] : tree) {
            const auto d = interfaces.find(kDevice);
            if (d == interfaces.end() || !belongsToAdapter(path, d->second, *adapter)) continue;
            if (normalized(d->second.value("Address").toString().toStdString()) == key) return path;
        }
        return std::nullopt;
    }
    // Built afresh from the tree at each call, so the record is a snapshot that later signals do
    // not change.
    std::optional<BluetoothDeviceRecord> recordAt(const QString& path) const {
        const auto it = tree.find(path);
        if (it == tree.end()) return std::nullopt;
        const auto d = it->second.find(kDevice);
        if (d == it->second.end()) return std::nullopt;
        return withBattery(path, recordOf(d->second));
    }

    // Makes the core hold the call, so the reply still reaches done when the search, pairing or
    // caller that sent it has gone. For that reason done must not rely on the sender being alive.
    void detached(const QDBusMessage& call, std::function<void(const QDBusMessage&)> done, int timeoutMs = kDBusReplyTimeoutMs) {
        const int id = next++;
        detachedCalls[id] = callAsync(
            Bus::system, call,
            [weak = weak_from_this(), id, done = std::move(done)](const QDBusMessage& reply) {
                // Called before the call is removed, as removal ends the entry this callback
                // belongs to.
                if (done) done(reply);
                if (auto core = weak.lock()) core->detachedCalls.erase(id);
            },
            timeoutMs);
    }
    // For requests whose outcome changes nothing; errors are ignored along with answers.
    void fireAndForget(const QDBusMessage& call) { detached(call, nullptr); }
};

namespace {

// A device search through the adapter's discovery.
class DesktopSearch final : public BluetoothSearch {
public:
    DesktopSearch(std::shared_ptr<DesktopBluetooth::Core> core, Handlers handlers) : m_core(std::move(core)), m_handlers(std::move(handlers)) {}
    ~DesktopSearch() override { stop(); }

    // Zero means the steps were set going: the filter, then the discovery, then the timer. A
    // failure after that comes through the finished handler.
    std::int32_t start() override {
        const auto adapter = m_core->adapterPath();
        // Checked before the token is taken, because a tree this search had just begun to load
        // would still be empty.
        if (!adapter) return status::unsupported;
        m_adapter = *adapter;
        m_use = m_core->use();
        // Holds this object by plain pointer; stop(), which the destructor also calls, takes the
        // listener out again.
        m_listener = m_core->listen([this](const QString& path, const QString& interface, const QVariantMap& changed, bool added) {
            onChange(path, interface, changed, added);
        });
        // Has to be answered before StartDiscovery goes out, so that the discovery begins with it
        // in force.
        auto filter = QDBusMessage::createMethodCall(kBlueZ, m_adapter, kAdapter, "SetDiscoveryFilter");
        filter << QVariantMap { { "Transport", QString("auto") } };
        m_call = callAsync(Bus::system, filter, [this](const QDBusMessage&) {
            // A filter BlueZ refuses leaves its default, which searches both transports too.
            auto discover = QDBusMessage::createMethodCall(kBlueZ, m_adapter, kAdapter, "StartDiscovery");
            m_call = callAsync(Bus::system, discover, [this](const QDBusMessage& reply) {
                if (const std::int32_t code = statusOf(reply)) return end(code, false);
                // Set only on success, so that stop() sends no StopDiscovery for a discovery that
                // did not begin.
                m_running = true;
                m_inquiry = Timer::scheduled(kInquiryLength, false, 0.5, [this] {
                    // Sent before end(), whose finished handler may destroy this search.
                    sendStop();
                    end(0, false);
                });
            });
        });
        return 0;
    }

    // Asks BlueZ to stop and reports its answer through done. The search itself finishes as
    // aborted once the adapter is no longer discovering, which may be now or at a later signal.
    void requestStop(std::function<void(std::int32_t)> done) override {
        // A search that has ended has nothing to stop, so success is reported at once, before this
        // returns.
        if (m_ended) return done(0);
        auto call = QDBusMessage::createMethodCall(kBlueZ, m_adapter, kAdapter, "StopDiscovery");
        m_stopCall = callAsync(Bus::system, call, [this, done](const QDBusMessage& reply) {
            if (const std::int32_t code = statusOf(reply)) return done(code);
            m_stopRequested = true;
            done(0);
            const auto a = m_core->tree.find(m_adapter);
            // BlueZ keeps discovering while another program wants it to. Then the search stays
            // open until onChange() sees "Discovering" turn false or the timer runs out.
            if (a == m_core->tree.end() || !a->second[kAdapter].value("Discovering").toBool()) end(0, true);
        });
    }

    // Ends silently: the handlers are dropped first, so finished is not called. May be called
    // repeatedly; the flags and the -1 make later calls do nothing.
    void stop() override {
        m_handlers = {};
        m_inquiry.invalidate();
        // A search that ended by its timer has already sent its StopDiscovery.
        if (m_running && !m_ended) sendStop();
        m_ended = true;
        m_call.cancel();
        m_stopCall.cancel();
        if (m_listener >= 0) m_core->listeners.erase(m_listener);
        m_listener = -1;
        m_use.cancel();
    }

private:
    // Goes through the core because the search is often destroyed right after sending it.
    void sendStop() { m_core->fireAndForget(QDBusMessage::createMethodCall(kBlueZ, m_adapter, kAdapter, "StopDiscovery")); }

    // Reports the end once, whichever of the timer, an error or a requested stop comes first. The
    // listener and the token stay until stop(); onChange() ignores what arrives in between.
    void end(std::int32_t code, bool aborted) {
        if (m_ended) return;
        m_ended = true;
        m_inquiry.invalidate();
        notify(m_handlers.finished, code, aborted);
    }

    void onChange(const QString& path, const QString& interface, const QVariantMap& changed, bool added) {
        if (m_ended) return;
        // Discovery can also go off without a request from here; that is ignored, and the timer
        // still ends the search.
        if (interface == kAdapter && path == m_adapter && changed.contains("Discovering") && !changed.value("Discovering").toBool()) {
            if (m_stopRequested) end(0, true);
            return;
        }
        if (interface != kDevice) return;
        // Taken from the tree, which already holds this change, because the signal may carry a
        // single property.
        const auto record = m_core->recordAt(path);
        if (!record || record->address.empty()) return;
        // A new object counts if it is unpaired. BlueZ remembers devices from earlier, and these
        // produce no "added"; a fresh signal strength or name while discovery runs shows they are
        // near. The same device can therefore be reported many times.
        const bool found = added ? !record->paired : m_running && (changed.contains("RSSI") || changed.contains("Name") || changed.contains("Alias"));
        if (found) notify(m_handlers.found, *record);
    }

    std::shared_ptr<DesktopBluetooth::Core> m_core;
    Handlers m_handlers;
    QString m_adapter;
    Cancellable m_use, m_call, m_stopCall;
    Timer m_inquiry;
    int m_listener { -1 };
    bool m_running { false }, m_stopRequested { false }, m_ended { false };
};

// Our pairing agent: it answers BlueZ for the one device being paired, and nobody else.
class PairingAgent final : public QDBusVirtualObject {
public:
    // Returns whether the call was dealt with; without a handler it was not.
    std::function<bool(const QDBusMessage&)> handler;
    // No description is needed, as BlueZ calls the agent methods by name.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override { return handler && handler(m); }
};

// Pairs one device through a chain of calls, each sent from the answer to the one before: find
// BlueZ's bus name, register the agent, pair, mark as trusted. Meanwhile BlueZ calls the agent
// with its questions; a PIN or confirmation request is kept unanswered until replyPIN() or
// replyConfirmation(). An error in the chain leads to finish(), except in the last step, whose
// result does not count.
class DesktopPairing final : public BluetoothPairingAttempt {
public:
    DesktopPairing(std::shared_ptr<DesktopBluetooth::Core> core, QString device, Handlers handlers)
        : m_core(std::move(core)), m_device(std::move(device)), m_handlers(std::move(handlers)) {
        // Numbers the agents so that two attempts alive together have separate object paths.
        static int agents = 0;
        m_agentPath = QString("/com/tarnwick/bluetooth/agent%1").arg(++agents);
    }
    // Unlike stop(), this sends no CancelPairing.
    ~DesktopPairing() override { end(false); }

    // Zero means the chain has begun; later failures arrive through the finished handler.
    std::int32_t start() override {
        if (!m_core->adapterPath()) return status::unsupported;
        // The device may have left the tree since makePairing() looked it up.
        if (!m_core->recordAt(m_device)) return status::notFound;
        m_use = m_core->use();
        m_listener = m_core->listen([this](const QString& path, const QString& interface, const QVariantMap& changed, bool) {
            if (path == m_device && interface == kDevice && changed.value("Connected").toBool()) notify(m_handlers.connected);
        });
        // Incoming calls name their sender by its unique bus name, such as ":1.42", and not
        // "org.bluez". agentCall() needs that name to recognise BlueZ.
        auto owner = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner");
        owner << kBlueZ;
        m_call = callAsync(Bus::system, owner, [this](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ErrorMessage) return finish(statusOf(reply));
            m_owner = reply.arguments().value(0).toString();
            m_agent = std::make_unique<PairingAgent>();
            // The agent is deleted later than this object, so a call can still reach it
            // afterwards; the expired pointer turns it away.
            m_agent->handler = [this, alive = std::weak_ptr<bool>(m_alive)](const QDBusMessage& m) {
                if (!alive.lock()) return false;
                return agentCall(m);
            };
            QDBusConnection bus = connection(Bus::system);
            // The object must be on the bus before BlueZ hears of it, or its first question would
            // find nothing there.
            if (!bus.registerVirtualObject(m_agentPath, m_agent.get())) return finish(status::error);
            // Not made the default agent: BlueZ asks the agent of whichever client called Pair.
            // This call and Pair must therefore use the same bus connection.
            auto reg = QDBusMessage::createMethodCall(kBlueZ, "/org/bluez", kAgentManager, "RegisterAgent");
            reg << QVariant::fromValue(QDBusObjectPath(m_agentPath)) << QString("DisplayYesNo");
            m_call = callAsync(Bus::system, reg, [this](const QDBusMessage& reply) {
                if (const std::int32_t code = statusOf(reply)) return finish(code);
                m_registered = true;
                notify(m_handlers.started);
                auto pair = QDBusMessage::createMethodCall(kBlueZ, m_device, kDevice, "Pair");
                // True only while Pair is unanswered, the one time at which end() has a pairing to
                // cancel.
                m_pairing = true;
                m_call = callAsync(
                    Bus::system, pair,
                    [this](const QDBusMessage& reply) {
                        m_pairing = false;
                        if (const std::int32_t code = statusOf(reply)) return finish(code);
                        trust();
                    },
                    kPairTimeoutMs);
            });
        });
        return 0;
    }

    // Answers the kept PIN request. The request is taken out first, so a second reply, or one
    // without a request, does nothing.
    void replyPIN(const std::vector<std::uint8_t>& bytes) override {
        if (!m_pendingPIN) return;
        const QDBusMessage call = *std::exchange(m_pendingPIN, std::nullopt);
        connection(Bus::system).send(call.createReply(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
    }

    bool hasPendingConfirmation() const override { return m_pendingConfirmation.has_value(); }

    // False when no question is waiting. A refusal goes back as an error, upon which BlueZ fails
    // Pair and the finished handler gets the resulting code.
    bool replyConfirmation(bool accept) override {
        if (!m_pendingConfirmation) return false;
        const QDBusMessage call = *std::exchange(m_pendingConfirmation, std::nullopt);
        connection(Bus::system).send(accept ? call.createReply() : call.createErrorReply("org.bluez.Error.Rejected", "Codes don't match"));
        return true;
    }

    void stop() override { end(true); }

private:
    // Returns true for every method call, refused ones included, because a reply was sent or the
    // call was kept for one.
    bool agentCall(const QDBusMessage& m) {
        QDBusConnection bus = connection(Bus::system);
        const auto reject = [&] { bus.send(m.createErrorReply("org.bluez.Error.Rejected", "Not this agent's request")); };
        if (m.type() != QDBusMessage::MethodCallMessage) return false;
        // Other programs on the system bus can call this path too. The empty test keeps a message
        // without a sender from matching an owner that is not known yet.
        if (m.service() != m_owner || m_owner.isEmpty()) {
            reject();
            return true;
        }
        const QString member = m.member();
        // These two carry no device, so they must be handled before the comparison below, which
        // would refuse them.
        if (member == "Release" || member == "Cancel") {
            if (member == "Cancel") rejectPending("org.bluez.Error.Canceled");
            bus.send(m.createReply());
            return true;
        }
        const auto a = m.arguments();
        const QString device = a.isEmpty() ? QString() : qdbus_cast<QDBusObjectPath>(a[0]).path();
        if (device != m_device) {
            reject();
            return true;
        }
        if (member == "RequestPinCode") {
            // Stored before the handler runs, so the handler may reply straight away. BlueZ waits
            // for that reply before it goes on with Pair.
            m_pendingPIN = m;
            notify(m_handlers.pinRequested);
        } else if (member == "RequestConfirmation" && a.size() >= 2) {
            m_pendingConfirmation = m;
            // A number, so the code 000042 arrives as 42; whoever shows it has to pad it to six
            // digits.
            notify(m_handlers.confirmationRequested, a[1].toUInt());
        } else if (member == "DisplayPasskey" && a.size() >= 2) {
            // Showing a code needs no decision, so BlueZ is answered before the handler runs. It
            // may call again as digits are typed, and the handler then runs again.
            bus.send(m.createReply());
            notify(m_handlers.passkeyShown, a[1].toUInt());
        } else if (member == "DisplayPinCode" && a.size() >= 2) {
            bus.send(m.createReply());
            notify(m_handlers.pinCodeShown, a[1].toString().toStdString());
        } else if (member == "RequestAuthorization") {
            // There is no code to compare here, and the check above has already limited this to
            // the device being paired.
            bus.send(m.createReply());
        } else if (member == "AuthorizeService") {
            // A profile of the device connecting: only once it is paired and trusted, as a pairing here leaves it.
            if (pairedAndTrusted()) bus.send(m.createReply());
            else reject();
        } else {
            // RequestPasskey ends here, among others: this agent offers no way to type a number
            // in.
            reject();
        }
        return true;
    }

    // Judged by the tree as the signals have left it; a device that is not there counts as
    // neither.
    bool pairedAndTrusted() const {
        const auto object = m_core->tree.find(m_device);
        if (object == m_core->tree.end()) return false;
        const auto d = object->second.find(kDevice);
        return d != object->second.end() && d->second.value("Paired").toBool() && d->second.value("Trusted").toBool();
    }

    // A device the user paired may connect by itself later (keyboards, mice, headsets): BlueZ lets only
    // trusted ones in without asking an agent.
    void trust() {
        auto set = QDBusMessage::createMethodCall(kBlueZ, m_device, kProperties, "Set");
        set << kDevice << QString("Trusted") << QVariant::fromValue(QDBusVariant(true));
        // The pairing has succeeded by now, so it is reported as such even if BlueZ refuses to set
        // the property.
        m_call = callAsync(Bus::system, set, [this](const QDBusMessage&) { finish(0); });
    }

    // Gives BlueZ an answer to whatever it still waits for; otherwise it would wait until its own
    // time limit.
    void rejectPending(const QString& error) {
        QDBusConnection bus = connection(Bus::system);
        if (m_pendingPIN) bus.send(std::exchange(m_pendingPIN, std::nullopt)->createErrorReply(error, "Pairing ended"));
        if (m_pendingConfirmation) bus.send(std::exchange(m_pendingConfirmation, std::nullopt)->createErrorReply(error, "Pairing ended"));
    }

    void finish(std::int32_t code) {
        // The record and the handler are taken before end(), which clears the handlers and may
        // release the last token and with it the tree. The handler is called last because it may
        // destroy this object.
        const auto record = m_core->recordAt(m_device);
        const auto finished = m_handlers.finished;
        end(false);
        if (finished) finished(code, record && record->paired, record && record->connected);
    }

    // Lets the desktop's own agent take every other pairing again.
    void end(bool cancelling) {
        // Reached from finish(), stop() and the destructor, often from two of them in turn, so the
        // second call must do nothing.
        if (m_ended) return;
        m_ended = true;
        // Cleared first, so that nothing below reports to a caller that has already stopped
        // listening.
        m_handlers = {};
        if (cancelling && m_pairing) m_core->fireAndForget(QDBusMessage::createMethodCall(kBlueZ, m_device, kDevice, "CancelPairing"));
        m_call.cancel();
        rejectPending("org.bluez.Error.Canceled");
        if (m_registered) {
            auto unreg = QDBusMessage::createMethodCall(kBlueZ, "/org/bluez", kAgentManager, "UnregisterAgent");
            unreg << QVariant::fromValue(QDBusObjectPath(m_agentPath));
            m_core->fireAndForget(unreg);
        }
        if (m_agent) {
            connection(Bus::system).unregisterObject(m_agentPath);
            // It may be answering a call right now.
            m_agent.release()->deleteLater();
        }
        if (m_listener >= 0) m_core->listeners.erase(m_listener);
        m_listener = -1;
        // The core keeps the calls just sent while something else uses it.
        m_use.cancel();
    }

    std::shared_ptr<DesktopBluetooth::Core> m_core;
    QString m_device;
    Handlers m_handlers;
    QString m_agentPath, m_owner;
    std::unique_ptr<PairingAgent> m_agent;
    // Questions from BlueZ not yet answered. Each must get one reply, so the code that sends it
    // also empties the field.
    std::optional<QDBusMessage> m_pendingPIN, m_pendingConfirmation;
    Cancellable m_use, m_call;
    int m_listener { -1 };
    bool m_registered { false }, m_pairing { false }, m_ended { false };
    // Expires with this object; the agent's handler watches it.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}

// Causes no bus traffic; that begins with the first token from use().
DesktopBluetooth::DesktopBluetooth(std::filesystem::path inputDevices) : m_core(std::make_shared<Core>(std::move(inputDevices))) {}

DesktopBluetooth::~DesktopBluetooth() {
    // A search or pairing may still hold a token. Releasing it then takes the count below zero,
    // which is not the zero that would run unfollow() again.
    m_core->users = 0;
    m_core->unfollow();
}

bool DesktopBluetooth::isFollowing() const { return m_core->loaded; }

// The paired devices of the first adapter, in path order; empty while there is no adapter in the
// tree.
std::vector<BluetoothDeviceRecord> DesktopBluetooth::pairedDevices() {
    std::vector<BluetoothDeviceRecord> out;
    const auto adapter = m_core->adapterPath();
    if (!adapter) return out;
    for (const auto& [path, interfaces] : m_core->tree) {
        const auto d = interfaces.find(kDevice);
        if (d == interfaces.end() || !m_core->belongsToAdapter(path, d->second, *adapter)) continue;
        if (d->second.value("Paired").toBool()) out.push_back(m_core->withBattery(path, recordOf(d->second)));
    }
    return out;
}

// Finds unpaired devices too, as long as BlueZ knows them.
std::optional<BluetoothDeviceRecord> DesktopBluetooth::device(const std::string& address) {
    const auto path = m_core->devicePath(address);
    return path ? m_core->recordAt(*path) : std::nullopt;
}

// Empty means there is no adapter, which is different from one that is switched off.
std::optional<bool> DesktopBluetooth::powerState() {
    const auto adapter = m_core->adapterPath();
    if (!adapter) return std::nullopt;
    return m_core->tree[*adapter][kAdapter].value("Powered").toBool();
}

// Calls done when BlueZ has answered, whether or not it agreed; powerState() tells what came of
// it.
void DesktopBluetooth::setPower(bool on, std::function<void()> done) {
    const auto adapter = m_core->adapterPath();
    if (!adapter) {
        // Posted and not called directly, so that done runs after this function has returned, as
        // it does with an adapter.
        RunLoop::main().post(std::move(done));
        return;
    }
    auto call = QDBusMessage::createMethodCall(kBlueZ, *adapter, kProperties, "Set");
    call << kAdapter << QString("Powered") << QVariant::fromValue(QDBusVariant(on));
    m_core->detached(call, [done](const QDBusMessage&) {
        if (done) done();
    });
}

namespace {
void changeConnection(DesktopBluetooth::Core& core, const std::string& address, const char* method, std::function<void(std::int32_t)> done) {
    const auto path = core.devicePath(address);
    if (!path) {
        // Posted for the same reason as in setPower(): the caller is not called back from within
        // its own call.
        RunLoop::main().post([done] { done(status::notFound); });
        return;
    }
    auto call = QDBusMessage::createMethodCall(kBlueZ, *path, kDevice, method);
    core.detached(call, [done](const QDBusMessage& reply) { done(statusOf(reply)); }, kConnectTimeoutMs);
}
}

void DesktopBluetooth::openConnection(const std::string& address, std::function<void(std::int32_t)> done) {
    changeConnection(*m_core, address, "Connect", std::move(done));
}

void DesktopBluetooth::closeConnection(const std::string& address, std::function<void(std::int32_t)> done) {
    changeConnection(*m_core, address, "Disconnect", std::move(done));
}

Cancellable DesktopBluetooth::observeConnections(std::function<void(const std::string&)> connected) {
    const int id = m_core->next++;
    m_core->connectObservers[id] = std::move(connected);
    // Observing keeps the tree followed: this token lives inside the returned one and is released
    // together with it.
    auto use = std::make_shared<Cancellable>(m_core->use());
    return Cancellable([weak = std::weak_ptr<Core>(m_core), id, use] {
        if (auto core = weak.lock()) core->connectObservers.erase(id);
        use->cancel();
    });
}

// Empty when the device is not known. Unlike observeConnections() it takes no token, so it hears
// of a disconnection only while something else is following. It fires each time until cancelled.
std::optional<Cancellable> DesktopBluetooth::observeDisconnection(const std::string& address, std::function<void(const std::string&)> disconnected) {
    if (!m_core->devicePath(address)) return std::nullopt;
    const int id = m_core->next++;
    m_core->disconnectObservers[id] = { normalized(address), std::move(disconnected) };
    return Cancellable([weak = std::weak_ptr<Core>(m_core), id] {
        if (auto core = weak.lock()) core->disconnectObservers.erase(id);
    });
}

std::vector<BluetoothInputDevice> DesktopBluetooth::inputDevices() {
    std::ifstream in(m_core->inputPath);
    // A listing that cannot be opened counts as one without devices.
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parseBluetoothInputDevices(text.str());
}

// Makes a read of its own and leaves the kept tree alone, so it works while nobody is following.
// It covers the devices of all adapters, and a failed read gives an empty list.
void DesktopBluetooth::deviceFacts(std::function<void(std::vector<BluetoothDeviceFacts>)> done) {
    registerTypes();
    auto call = QDBusMessage::createMethodCall(kBlueZ, "/", kObjectManager, "GetManagedObjects");
    m_core->detached(call, [done](const QDBusMessage& reply) {
        std::vector<BluetoothDeviceFacts> facts;
        for (const auto& [path, interfaces] : Core::treeOf(reply)) {
            const auto d = interfaces.find(kDevice);
            if (d == interfaces.end()) continue;
            BluetoothDeviceFacts f;
            f.address = d->second.value("Address").toString().toStdString();
            f.name = d->second.value("Name").toString().toStdString();
            // Left unset when BlueZ gives no class, so that a missing one is not taken for class
            // 0.
            if (d->second.contains("Class")) f.classOfDevice = d->second.value("Class").toUInt();
            f.icon = d->second.value("Icon").toString().toStdString();
            facts.push_back(std::move(f));
        }
        done(std::move(facts));
    });
}

// Does not begin the search; the caller does, with start().
std::unique_ptr<BluetoothSearch> DesktopBluetooth::makeSearch(BluetoothSearch::Handlers handlers) {
    return std::make_unique<DesktopSearch>(m_core, std::move(handlers));
}

// Null when the device is not in the tree. Its path is fixed here, and start() checks that the
// device is still there.
std::unique_ptr<BluetoothPairingAttempt> DesktopBluetooth::makePairing(const std::string& address, BluetoothPairingAttempt::Handlers handlers) {
    const auto path = m_core->devicePath(address);
    if (!path) return nullptr;
    return std::make_unique<DesktopPairing>(m_core, *path, std::move(handlers));
}

}

#include "DesktopBluetooth.moc"
