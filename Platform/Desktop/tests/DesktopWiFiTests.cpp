#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "Foundation/Logger.hpp"
#include "Platform/Desktop/DesktopWiFi.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/TemporaryHome.hpp"

using Settings = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(Settings)

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

const QString kNM = "org.freedesktop.NetworkManager";
const QString kRoot = "/org/freedesktop/NetworkManager";
const QString kWiFiDevice = kRoot + "/Devices/3";
const QString kAP = kRoot + "/AccessPoint/";
const QString kSaved = kRoot + "/Settings/";
const QString kActive = kRoot + "/ActiveConnection/";

QVariantMap accessPoint(const char* ssid, const char* address, uchar strength, uint flags, uint rsn) {
    return { { "Ssid", QByteArray(ssid) }, { "HwAddress", address }, { "Strength", QVariant::fromValue(strength) },
             { "Flags", flags }, { "WpaFlags", 0u }, { "RsnFlags", rsn } };
}

// Every value a message carries, containers opened down to their strings, numbers, paths and bytes.
void valuesOf(const QVariant& v, QStringList& out) {
    if (v.userType() == qMetaTypeId<QDBusVariant>()) return valuesOf(v.value<QDBusVariant>().variant(), out);
    if (v.userType() == qMetaTypeId<QDBusObjectPath>()) return out.push_back(v.value<QDBusObjectPath>().path());
    if (v.userType() != qMetaTypeId<QDBusArgument>()) return out.push_back(v.toString());
    const QDBusArgument a = v.value<QDBusArgument>();
    if (a.currentSignature() == "ay") {
        QByteArray bytes;
        a >> bytes;
        return out.push_back(QString::fromUtf8(bytes));
    }
    switch (a.currentType()) {
    case QDBusArgument::MapType:
        a.beginMap();
        while (!a.atEnd()) {
            a.beginMapEntry();
            valuesOf(a.asVariant(), out);
            valuesOf(a.asVariant(), out);
            a.endMapEntry();
        }
        a.endMap();
        break;
    case QDBusArgument::ArrayType:
        a.beginArray();
        while (!a.atEnd()) valuesOf(a.asVariant(), out);
        a.endArray();
        break;
    case QDBusArgument::StructureType:
        a.beginStructure();
        while (!a.atEnd()) valuesOf(a.asVariant(), out);
        a.endStructure();
        break;
    default: valuesOf(a.asVariant(), out);
    }
}

Settings saved(const char* type, const char* ssid, qulonglong timestamp) {
    Settings s;
    s["connection"] = QVariantMap { { "type", type }, { "id", ssid }, { "timestamp", timestamp } };
    if (QString(type) == "802-11-wireless") s["802-11-wireless"] = QVariantMap { { "ssid", QByteArray(ssid) } };
    return s;
}

// NetworkManager as far as the Wi-Fi backend asks it: an Ethernet and a Wi-Fi device, three access points
// of which two share a name, saved connections, and active connections whose state the test drives.
class FakeNetworkManager final : public QDBusVirtualObject {
public:
    explicit FakeNetworkManager(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-nm")) {
        qDBusRegisterMetaType<Settings>();
        bus.registerVirtualObject(kRoot, this, QDBusConnection::SubPath);
        bus.registerService(kNM);
    }
    ~FakeNetworkManager() override {
        bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus("fake-nm");
    }
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        received.push_back(m);
        const auto args = m.arguments();
        const QString member = m.member();
        const auto reply = [&](const QVariantList& values) {
            auto r = m.createReply();
            r.setArguments(values);
            return connection.send(r);
        };
        const auto refuse = [&](const QString& name, const QString& message) { return connection.send(m.createErrorReply(name, message)); };
        if (member == "Get" || member == "GetAll" || member == "Set") {
            QVariantMap* props = propertiesOf(m.path(), args.value(0).toString());
            if (!props) return refuse("org.freedesktop.DBus.Error.UnknownObject", "No such object.");
            if (member == "GetAll") return reply({ QVariant::fromValue(*props) });
            if (member == "Get") return reply({ QVariant::fromValue(QDBusVariant(props->value(args.value(1).toString()))) });
            if (refusePower) return refuse("org.freedesktop.NetworkManager.PermissionDenied", "Not authorized to control networking.");
            change(m.path(), args.value(0).toString(), args.value(1).toString(), args.value(2).value<QDBusVariant>().variant());
            return reply({});
        }
        if (member == "GetDevices") return reply({ QVariant::fromValue(QList<QDBusObjectPath> { QDBusObjectPath(kRoot + "/Devices/2"), QDBusObjectPath(kWiFiDevice) }) });
        if (member == "GetAllAccessPoints") {
            QList<QDBusObjectPath> paths;
            for (const auto& [path, p] : accessPoints) paths << QDBusObjectPath(path);
            return reply({ QVariant::fromValue(paths) });
        }
        if (member == "RequestScan") {
            scanOptions = qdbus_cast<QVariantMap>(args.value(0).value<QDBusArgument>());
            if (refuseScans) return refuse("org.freedesktop.NetworkManager.Device.NotAllowed", "Scanning not allowed immediately following previous scan.");
            QTimer::singleShot(100, [this] { change(kWiFiDevice, kNM + ".Device.Wireless", "LastScan", wireless["LastScan"].toLongLong() + 5000); });
            return reply({});
        }
        if (member == "ListConnections") {
            QList<QDBusObjectPath> paths;
            for (const auto& [path, s] : connections) paths << QDBusObjectPath(path);
            return reply({ QVariant::fromValue(paths) });
        }
        if (member == "GetSettings" && connections.count(m.path())) return reply({ QVariant::fromValue(connections[m.path()]) });
        if (member == "Delete") {
            deleted.push_back(m.path());
            connections.erase(m.path());
            return reply({});
        }
        if (member == "AddAndActivateConnection") {
            added = qdbus_cast<Settings>(args.value(0).value<QDBusArgument>());
            const QString path = kSaved + "10";
            connections[path] = added;
            activeStates[kActive + "7"] = 1;
            return reply({ QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(QDBusObjectPath(kActive + "7")) });
        }
        if (member == "ActivateConnection") {
            activated.push_back(args.value(0).value<QDBusObjectPath>().path());
            activeStates[kActive + "8"] = 1;
            return reply({ QVariant::fromValue(QDBusObjectPath(kActive + "8")) });
        }
        if (member == "DeactivateConnection") {
            deactivated.push_back(args.value(0).value<QDBusObjectPath>().path());
            return reply({});
        }
        return refuse("org.freedesktop.DBus.Error.UnknownMethod", "No such method.");
    }

    void change(const QString& path, const QString& interface, const QString& name, const QVariant& value) {
        if (QVariantMap* props = propertiesOf(path, interface)) (*props)[name] = value;
        auto s = QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        s << interface << QVariantMap { { name, value } } << QStringList {};
        bus.send(s);
    }
    // Moves an active connection on, as NetworkManager says it: StateChanged with a reason.
    void drive(const QString& active, uint state, uint reason) {
        activeStates[active] = state;
        auto s = QDBusMessage::createSignal(active, kNM + ".Connection.Active", "StateChanged");
        s << state << reason;
        bus.send(s);
    }
    std::size_t calls() const { return received.size(); }
    // Whether the backend has read this object, which it does once it follows its signals.
    bool wasRead(const QString& path) const {
        for (const auto& m : received)
            if (m.path() == path && m.member() == "Get") return true;
        return false;
    }

    QDBusConnection bus;
    QVariantMap manager { { "WirelessEnabled", true }, { "WirelessHardwareEnabled", true } };
    QVariantMap ethernet { { "DeviceType", 1u }, { "Interface", "enp3s0" } };
    QVariantMap device { { "DeviceType", 2u }, { "Interface", "wlp2s0" } };
    QVariantMap wireless { { "ActiveAccessPoint", QVariant::fromValue(QDBusObjectPath(kAP + "1")) }, { "LastScan", qlonglong(1000) } };
    std::map<QString, QVariantMap> accessPoints {
        { kAP + "1", accessPoint("Cafe", "AA:00:00:00:00:01", 70, 1, 0x188) },
        { kAP + "2", accessPoint("Cafe", "AA:00:00:00:00:02", 40, 1, 0x188) },
        { kAP + "3", accessPoint("Library", "AA:00:00:00:00:03", 100, 0, 0) },
    };
    std::map<QString, Settings> connections {
        { kSaved + "1", saved("802-11-wireless", "Home", 100) },
        { kSaved + "2", saved("802-11-wireless", "Home", 300) },
        { kSaved + "3", saved("802-3-ethernet", "Wired", 400) },
    };
    std::map<QString, uint> activeStates;
    bool refusePower { false };
    bool refuseScans { false };
    QVariantMap scanOptions;
    Settings added;
    std::vector<QString> deleted, activated, deactivated;
    std::vector<QDBusMessage> received;

private:
    QVariantMap* propertiesOf(const QString& path, const QString& interface) {
        if (path == kRoot && interface == kNM) return &manager;
        if (path == kRoot + "/Devices/2" && interface == kNM + ".Device") return &ethernet;
        if (path == kWiFiDevice && interface == kNM + ".Device") return &device;
        if (path == kWiFiDevice && interface == kNM + ".Device.Wireless") return &wireless;
        if (accessPoints.count(path) && interface == kNM + ".AccessPoint") return &accessPoints[path];
        if (activeStates.count(path) && interface == kNM + ".Connection.Active") {
            static QVariantMap state;
            state = { { "State", activeStates[path] } };
            return &state;
        }
        return nullptr;
    }
};

// A private bus stands in for the system bus before anything in the process opens it.
class DesktopWiFiTest : public test::DesktopFixture {
protected:
    DesktopWiFiTest() { setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1); }
    QString address() const { return QString::fromStdString(bus.address()); }

    // A blocking call on a thread of its own while the loop runs, as the service makes them.
    template <class F> auto offMain(F work) {
        std::optional<decltype(work())> result;
        std::atomic<bool> done { false };
        std::thread t([&] {
            result = work();
            done = true;
        });
        waitFor([&] { return done.load(); }, 30);
        t.join();
        return *result;
    }
    void running(const std::function<void()>& work, const std::function<bool()>& until, std::thread& t, std::atomic<bool>& done) {
        t = std::thread([&done, work] {
            work();
            done = true;
        });
        ASSERT_TRUE(waitFor(until, 10));
    }

    test::PrivateBus bus;
    std::unique_ptr<FakeNetworkManager> nm { bus.address().empty() ? nullptr : std::make_unique<FakeNetworkManager>(address()) };
};

TEST_F(DesktopWiFiTest, WithoutNetworkManagerThereIsNoInterface) {
    ASSERT_FALSE(bus.address().empty());
    nm.reset();
    desktop::DesktopWiFi wifi;
    auto monitoring = wifi.monitor();
    waitFor([] { return false; }, 0.5);
    EXPECT_EQ(wifi.interface(), nullptr);
}

TEST_F(DesktopWiFiTest, PowerIsNetworkManagersAndItsRefusalIsTheSentence) {
    ASSERT_TRUE(nm);
    desktop::DesktopWiFi wifi;
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(nm->calls(), 0u) << "nothing is sent at rest";
    EXPECT_EQ(wifi.interface(), nullptr);

    int changes = 0;
    auto counting = wifi.readingsDidChange.connect([&] { ++changes; });
    auto monitoring = std::make_unique<Cancellable>(wifi.monitor());
    ASSERT_TRUE(waitFor([&] { return wifi.interface() != nullptr; }));
    auto iface = wifi.interface();
    EXPECT_TRUE(iface->powerOn());
    EXPECT_EQ(iface->interfaceName(), "wlp2s0") << "the first Wi-Fi device, not the first device";
    EXPECT_EQ(iface->ssid(), "Cafe");
    EXPECT_EQ(iface->rssiValue(), -58) << "strength 70 as NetworkManager makes it from dBm";
    EXPECT_EQ(changes, 1);

    nm->manager["WirelessHardwareEnabled"] = false;
    nm->change(kRoot, kNM, "WirelessHardwareEnabled", false);
    ASSERT_TRUE(waitFor([&] { return !iface->powerOn(); })) << "the hardware switch counts too";
    nm->change(kRoot, kNM, "WirelessHardwareEnabled", true);
    ASSERT_TRUE(waitFor([&] { return iface->powerOn(); }));

    EXPECT_EQ(offMain([&] { return iface->setPower(false); }), std::nullopt);
    EXPECT_FALSE(iface->powerOn()) << "kept before the service reads it back";
    EXPECT_EQ(nm->manager["WirelessEnabled"], false);
    nm->refusePower = true;
    EXPECT_EQ(offMain([&] { return iface->setPower(true); }), "Not authorized to control networking.");
    EXPECT_FALSE(iface->powerOn());

    // Back at rest, changes bring no reads.
    monitoring.reset();
    waitFor([] { return false; }, 0.3);
    const auto before = nm->calls();
    nm->change(kRoot, kNM, "WirelessHardwareEnabled", false);
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(nm->calls(), before);
}

TEST_F(DesktopWiFiTest, AScanWaitsForNetworkManagerAndMapsStrengthsBackToDecibels) {
    ASSERT_TRUE(nm);
    desktop::DesktopWiFi wifi;
    auto monitoring = wifi.monitor();
    ASSERT_TRUE(waitFor([&] { return wifi.interface() != nullptr; }));
    auto iface = wifi.interface();

    const WiFiScanOutcome all = offMain([&] { return iface->scanForNetworks(std::nullopt); });
    EXPECT_EQ(nm->wireless["LastScan"].toLongLong(), 6000) << "the scan was asked for and has ended";
    EXPECT_EQ(all.errorText, std::nullopt);
    EXPECT_EQ(all.networks, (std::vector<WiFiScannedNetwork> {
                                { "Cafe", "AA:00:00:00:00:01", -58, false },
                                { "Cafe", "AA:00:00:00:00:02", -76, false },
                                { "Library", "AA:00:00:00:00:03", -40, true },
                            }));
    const WiFiScanOutcome named = offMain([&] { return iface->scanForNetworks("Library"); });
    EXPECT_EQ(qdbus_cast<QList<QByteArray>>(nm->scanOptions.value("ssids").value<QDBusArgument>()), QList<QByteArray> { "Library" });
    ASSERT_EQ(named.networks.size(), 1u);
    EXPECT_EQ(named.networks[0].ssid, "Library");

    nm->refuseScans = true;
    const WiFiScanOutcome refused = offMain([&] { return iface->scanForNetworks(std::nullopt); });
    EXPECT_EQ(refused.errorText, "Scanning not allowed immediately following previous scan.");
    EXPECT_EQ(offMain([&] { return iface->cachedScanResults(); })->size(), 3u) << "the current list stands in";
    const auto names = offMain([&] { return iface->rememberedNetworkNames(); });
    EXPECT_EQ(names, (std::vector<std::string> { "Home", "Home" })) << "Wi-Fi connections only";
}

TEST_F(DesktopWiFiTest, TheKernelsLinkLevelIsTheSignalWhereItListsTheDevice) {
    ASSERT_TRUE(nm);
    test::TemporaryHome home;
    const auto statistics = home.path() / "wireless";
    std::ofstream(statistics) << "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
                                 " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n"
                                 "wlp2s0: 0000   54.  -61.  -256        0      0      0      0      0        0\n";
    desktop::DesktopWiFi wifi(statistics);
    auto monitoring = wifi.monitor();
    ASSERT_TRUE(waitFor([&] { return wifi.interface() != nullptr; }));
    EXPECT_EQ(wifi.interface()->rssiValue(), -61);
}

TEST_F(DesktopWiFiTest, AJoinHandsThePasswordToNetworkManagerAloneAndWaitsForTheActivation) {
    ASSERT_TRUE(nm);
    LogCapture log;
    desktop::DesktopWiFi wifi;
    auto monitoring = wifi.monitor();
    ASSERT_TRUE(waitFor([&] { return wifi.interface() != nullptr; }));
    auto iface = wifi.interface();
    const std::string password = "correct horse battery";
    std::optional<std::string> error { "unset" };
    std::atomic<bool> done { false };
    std::thread t;
    running([&] { error = iface->associate({ "Cafe", "AA:00:00:00:00:02", -76, false }, password, {}); },
            [&] { return !nm->added.isEmpty(); }, t, done);
    EXPECT_EQ(nm->added["802-11-wireless"]["ssid"].toByteArray(), QByteArray("Cafe"));
    EXPECT_EQ(nm->added["802-11-wireless-security"]["psk"].toString().toStdString(), password);
    EXPECT_EQ(nm->added["802-11-wireless-security"]["key-mgmt"].toString(), "wpa-psk");
    ASSERT_TRUE(waitFor([&] { return nm->wasRead(kActive + "7"); }));
    waitFor([] { return false; }, 0.2);
    EXPECT_FALSE(done) << "activating is not joined";
    nm->drive(kActive + "7", 2, 0);
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    t.join();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_TRUE(nm->deleted.empty());

    // The password went in that one call, as its key, and nowhere else: every argument of every call.
    std::vector<std::string> carrying;
    bool sawTheName = false;
    for (const auto& m : nm->received) {
        QStringList values { m.member(), m.path(), m.interface() };
        for (const QVariant& argument : m.arguments()) valuesOf(argument, values);
        sawTheName = sawTheName || values.contains("Cafe");
        for (int i = 0; i < values.size(); ++i)
            if (values[i].contains("horse")) carrying.push_back(m.member().toStdString() + " " + values.value(i - 1).toStdString() + "=" + values[i].toStdString());
    }
    EXPECT_TRUE(sawTheName) << "the arguments were read through";
    EXPECT_EQ(carrying, (std::vector<std::string> { "AddAndActivateConnection psk=" + password }));
    for (const auto& line : log.messages()) EXPECT_EQ(line.find("horse"), std::string::npos) << line;
}

TEST_F(DesktopWiFiTest, AnEnterpriseNetworkIsRefusedWithoutSendingThePassword) {
    ASSERT_TRUE(nm);
    nm->accessPoints[kAP + "4"] = accessPoint("Campus", "AA:00:00:00:00:04", 80, 1, 0x288);
    nm->accessPoints[kAP + "5"] = accessPoint("Agency", "AA:00:00:00:00:05", 80, 1, 0x2088);
    desktop::DesktopWiFi wifi;
    auto monitoring = wifi.monitor();
    ASSERT_TRUE(waitFor([&] { return wifi.interface() != nullptr; }));
    auto iface = wifi.interface();
    for (const char* name : { "Campus", "Agency" }) {
        const std::string address = std::string("AA:00:00:00:00:0") + (name[0] == 'C' ? "4" : "5");
        const auto error = offMain([&] { return iface->associate({ name, address, -52, false }, std::string("hunter2"), {}); });
        EXPECT_EQ(error, "This network needs a sign-in that Tarnwick cannot set up. Use your desktop's network settings.") << name;
    }
    EXPECT_TRUE(nm->added.isEmpty());
    for (const auto& m : nm->received) EXPECT_NE(m.member(), "AddAndActivateConnection");
}

// One subscription follows the active access point: a change of the one left no longer counts.
TEST_F(DesktopWiFiTest, TheAccessPointsSubscriptionMovesWithTheActiveAccessPoint) {
    ASSERT_TRUE(nm);
    desktop::DesktopWiFi wifi;
    auto monitoring = wifi.monitor();
    ASSERT_TRUE(waitFor([&] { return wifi.interface() != nullptr; }));
    auto iface = wifi.interface();
    ASSERT_EQ(iface->rssiValue(), -58);
    nm->wireless["ActiveAccessPoint"] = QVariant::fromValue(QDBusObjectPath(kAP + "2"));
    nm->change(kWiFiDevice, kNM + ".Device.Wireless", "ActiveAccessPoint", nm->wireless["ActiveAccessPoint"]);
    ASSERT_TRUE(waitFor([&] { return iface->rssiValue() == -76; }));

    const auto managerReads = [&] {
        return std::count_if(nm->received.begin(), nm->received.end(), [](const QDBusMessage& m) {
            return m.path() == kRoot && m.member() == "GetAll" && m.arguments().value(0).toString() == kNM;
        });
    };
    const auto before = managerReads();
    nm->change(kAP + "1", kNM + ".AccessPoint", "Strength", QVariant::fromValue(uchar(10)));
    nm->change(kAP + "2", kNM + ".AccessPoint", "Strength", QVariant::fromValue(uchar(90)));
    ASSERT_TRUE(waitFor([&] { return iface->rssiValue() == -46; }));
    EXPECT_EQ(managerReads() - before, 1) << "the change of the access point left brought no read";
}

TEST_F(DesktopWiFiTest, AFailedJoinSaysWhyAndLeavesNoSavedConnection) {
    ASSERT_TRUE(nm);
    desktop::DesktopWiFi wifi;
    auto monitoring = wifi.monitor();
    ASSERT_TRUE(waitFor([&] { return wifi.interface() != nullptr; }));
    auto iface = wifi.interface();
    std::optional<std::string> error;
    std::atomic<bool> done { false };
    std::thread t;
    running([&] { error = iface->associate({ "Cafe", "AA:00:00:00:00:01", -58, false }, "wrong", {}); },
            [&] { return nm->wasRead(kActive + "7"); }, t, done);
    nm->drive(kActive + "7", 4, 9);
    ASSERT_TRUE(waitFor([&] { return done.load() && !nm->deleted.empty(); }));
    t.join();
    EXPECT_EQ(error, "The password is missing or incorrect.");
    EXPECT_EQ(nm->deleted, (std::vector<QString> { kSaved + "10" }));
}

TEST_F(DesktopWiFiTest, ARememberedJoinActivatesTheLatestSavedConnectionAndIsUndoneWhenStopped) {
    ASSERT_TRUE(nm);
    desktop::DesktopWiFi wifi;
    auto monitoring = wifi.monitor();
    ASSERT_TRUE(waitFor([&] { return wifi.interface() != nullptr; }));
    auto iface = wifi.interface();
    EXPECT_FALSE(offMain([&] { return iface->joinRememberedNetwork("Nowhere", {}); })) << "none saved";

    const WiFiCallStop stop;
    bool joined = true;
    std::atomic<bool> done { false };
    std::thread t;
    running([&] { joined = iface->joinRememberedNetwork("Home", stop); }, [&] { return !nm->activated.empty(); }, t, done);
    EXPECT_EQ(nm->activated, (std::vector<QString> { kSaved + "2" })) << "the most recently used";
    waitFor([] { return false; }, 0.3);
    EXPECT_FALSE(done);
    stop.stop();
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    t.join();
    EXPECT_FALSE(joined);
    EXPECT_EQ(nm->deactivated, (std::vector<QString> { kActive + "8" }));
    EXPECT_TRUE(nm->deleted.empty()) << "a saved network stays saved";
}

}
