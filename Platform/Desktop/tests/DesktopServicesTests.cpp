#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QElapsedTimer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

using DesktopServicesTest = test::DesktopFixture;
using test::FakeUPower;
using test::PrivateBus;

namespace {

// The desktop portal's Settings, answering Read from `values` (namespace, key) as the portal does: a
// variant inside a variant.
class FakePortal final : public QDBusVirtualObject {
public:
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    explicit FakePortal(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-portal")) {
        bus.registerVirtualObject(path, this);
        bus.registerService("org.freedesktop.portal.Desktop");
    }
    ~FakePortal() override {
        bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus("fake-portal");
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        const auto args = m.arguments();
        const auto it = args.size() == 2 ? values.find({ args[0].toString(), args[1].toString() }) : values.end();
        if (m.member() != "Read" || it == values.end())
            return connection.send(m.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
        return connection.send(m.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(it->second))))));
    }
    void changed() {
        auto s = QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings", "SettingChanged");
        s << QString("org.freedesktop.appearance") << QString("color-scheme") << QVariant::fromValue(QDBusVariant(0u));
        bus.send(s);
    }
    QDBusConnection bus;
    std::map<std::pair<QString, QString>, QVariant> values;
};

QVariantMap battery(const char* model, double percentage, unsigned type = 2) {
    return { { "Type", type }, { "PowerSupply", true }, { "Model", model }, { "IsPresent", true },
             { "Percentage", percentage }, { "State", 2u }, { "TimeToEmpty", qlonglong(3600) }, { "TimeToFull", qlonglong(0) } };
}

// Answers every request on the loopback with `response`, recording what it was sent.
class OneShotServer {
public:
    explicit OneShotServer(QByteArray response) : m_response(std::move(response)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                requests.push_back(s->readAll().toStdString());
                s->write(m_response);
                s->disconnectFromHost();
            });
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/path"; }
    std::vector<std::string> requests;

private:
    QTcpServer m_server;
    QByteArray m_response;
};

}

TEST_F(DesktopServicesTest, HttpKeepsNoCookiesAndStopsBodiesPastTheirLimit) {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nSet-Cookie: session=abc\r\nConnection: close\r\n\r\n0123456789");
    desktop::DesktopHttpClient http;
    std::vector<Result<HttpResponse>> results;
    auto first = http.send({ "GET", server.url() }, [&](auto r) { results.push_back(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    ASSERT_TRUE(results[0].ok());
    EXPECT_EQ(results[0].value().statusCode, 200);
    EXPECT_EQ(stringOf(results[0].value().body), "0123456789");
    EXPECT_EQ(results[0].value().header("set-cookie"), "session=abc");

    HttpRequest small { "GET", server.url() };
    small.allowsCookies = true;
    small.maxBodyBytes = 4;
    auto second = http.send(small, [&](auto r) { results.push_back(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    ASSERT_FALSE(results[1].ok());
    EXPECT_TRUE(isHttpError(results[1].error(), HttpErrorCode::bodyTooLarge));
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].find("Cookie:"), std::string::npos) << "the first answer's cookie was not kept";

    auto bad = http.send({ "GET", "file:///etc/passwd" }, [&](auto r) { results.push_back(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 3; }));
    EXPECT_TRUE(isHttpError(results[2].error(), HttpErrorCode::badURL));
}

TEST_F(DesktopServicesTest, HttpCancelledRequestsNeverComplete) {
    OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    desktop::DesktopHttpClient http;
    bool completed = false;
    auto token = http.send({ "GET", server.url() }, [&](auto) { completed = true; });
    token.cancel();
    waitFor([] { return false; }, 0.3);
    EXPECT_FALSE(completed);
}

TEST_F(DesktopServicesTest, ThePasteboardIsTheX11Clipboard) {
    desktop::DesktopPasteboard pasteboard;
    const auto before = pasteboard.changeCount();
    PasteboardItem item = PasteboardItem::text("secret");
    item.setString(pasteboardType::concealed, "secret");
    const auto cleared = pasteboard.clearContents();
    EXPECT_EQ(cleared, before + 1);
    ASSERT_TRUE(pasteboard.writeObjects({ item }));
    EXPECT_EQ(pasteboard.string(), "secret");
    auto types = pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), std::string(pasteboardType::concealed)), types.end());
    EXPECT_EQ(pasteboard.changeCount(), cleared) << "our own write is not a change by another application";
}

TEST_F(DesktopServicesTest, PermissionsAndSystemStateFollowWhatThisMachineHas) {
    desktop::DesktopPermissions permissions(events);
    EXPECT_TRUE(permissions.preflightScreenCaptureAccess()) << "granted on X11";
    EXPECT_TRUE(permissions.preflightListenEventAccess()) << "Xvfb has XInput2";
    EXPECT_EQ(permissions.status(AppService::mainApp()), AppServiceStatus::notRegistered);
    ASSERT_TRUE(permissions.registerService(AppService::mainApp()).ok());
    EXPECT_EQ(permissions.status(AppService::mainApp()), AppServiceStatus::enabled);
    ASSERT_TRUE(permissions.unregisterService(AppService::mainApp()).ok());
    EXPECT_EQ(permissions.status(AppService::daemon("x.plist")), AppServiceStatus::notFound);

    // Without the desktop's services on the bus: light, unlocked, no batteries, on mains power.
    desktop::DesktopPower power;
    desktop::DesktopSession session;
    desktop::DesktopAppearance appearance;
    EXPECT_EQ(power.providingPowerSourceType(), acPower);
    EXPECT_FALSE(session.sessionScreenIsLocked());
    EXPECT_EQ(appearance.controlAccentColor().alpha, 1);
}

TEST_F(DesktopServicesTest, PowerReadsNeverHoldTheLoopAndFollowDevicesThatComeAndGo) {
    PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().empty());
    // Before anything here opens the system bus: the private one stands in for it.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", privateBus.address().c_str(), 1);
    FakeUPower upower(QString::fromStdString(privateBus.address()));
    ASSERT_TRUE(upower.bus.isConnected());
    const QString bat0 = QString(FakeUPower::root) + "/devices/battery_BAT0";
    const QString ups = QString(FakeUPower::root) + "/devices/ups_hiddev0";
    upower.devices[bat0] = battery("Fake Battery", 80);
    upower.devices["/org/freedesktop/UPower/devices/mouse_0"] = battery("Mouse", 40, 5);
    upower.holdSeconds = 2;

    // The loop's turns while the battery's answer is held: a timer every 50 ms, and the longest gap seen.
    double lastTick = loop.uptime(), longestGap = 0;
    int ticks = 0;
    Timer turn = Timer::scheduled(0.05, true, 0, [&] {
        longestGap = std::max(longestGap, loop.uptime() - lastTick);
        lastTick = loop.uptime();
        ++ticks;
    });
    int changes = 0;
    const double start = loop.uptime();
    desktop::DesktopPower power;
    EXPECT_LT(loop.uptime() - start, 0.2) << "the constructor waits for nothing";
    auto sub = power.powerSourcesDidChange.connect([&] { ++changes; });
    ASSERT_TRUE(waitFor([&] { return power.powerSources().size() == 1; }, 6));
    EXPECT_GE(loop.uptime() - start, 1.9);
    // A loop that waited for the answer would show one gap of two seconds; a loaded machine shows small ones.
    EXPECT_GE(ticks, 10);
    EXPECT_LT(longestGap, 1.0) << "the main loop kept turning";
    EXPECT_EQ(power.powerSources()[0].name, "Fake Battery");
    EXPECT_EQ(power.powerSources()[0].currentCapacity, 80);
    EXPECT_EQ(power.powerSources()[0].timeToEmpty, 60);
    EXPECT_EQ(power.providingPowerSourceType(), batteryPower);
    EXPECT_EQ(power.powerSources()[0].powerSourceState, batteryPower);

    // A device that appears later is followed; one device's change reads that device alone.
    upower.holdSeconds = 0;
    upower.devices[ups] = battery("Fake UPS", 100, 3);
    upower.signal(FakeUPower::root, "org.freedesktop.UPower", "DeviceAdded", { QVariant::fromValue(QDBusObjectPath(ups)) });
    ASSERT_TRUE(waitFor([&] { return power.powerSources().size() == 2; }));
    EXPECT_EQ(power.powerSources()[1].type, "UPS");
    upower.calls.clear();
    upower.devices[bat0]["Percentage"] = 50.0;
    upower.signal(bat0, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                  { "org.freedesktop.UPower.Device", QVariantMap { { "Percentage", 50.0 } }, QStringList {} });
    ASSERT_TRUE(waitFor([&] { return power.powerSources()[0].currentCapacity == 50; }));
    EXPECT_EQ(upower.calls, (std::vector<std::string> { "GetAll " + bat0.toStdString() }));

    upower.devices.erase(ups);
    const int before = changes;
    upower.signal(FakeUPower::root, "org.freedesktop.UPower", "DeviceRemoved", { QVariant::fromValue(QDBusObjectPath(ups)) });
    ASSERT_TRUE(waitFor([&] { return power.powerSources().size() == 1; }));
    EXPECT_EQ(changes, before + 1);
}

namespace {
struct Accent {
    double r, g, b;
};
QDBusArgument& operator<<(QDBusArgument& a, const Accent& c) {
    a.beginStructure();
    a << c.r << c.g << c.b;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Accent& c) {
    a.beginStructure();
    a >> c.r >> c.g >> c.b;
    a.endStructure();
    return a;
}
}
Q_DECLARE_METATYPE(Accent)

// Before the application object exists, so that the session bus Qt opens is the private one.
TEST(DesktopPortal, AppearanceAndMotionSettingsArriveFromThePortalWithoutWaiting) {
    PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address().c_str(), 1);
    test::guiApplication();
    desktop::QtRunLoop loop;
    qDBusRegisterMetaType<Accent>();
    FakePortal portal(QString::fromStdString(privateBus.address()));
    ASSERT_TRUE(portal.bus.isConnected());
    portal.values[{ "org.freedesktop.appearance", "color-scheme" }] = 1u;
    portal.values[{ "org.freedesktop.appearance", "accent-color" }] = QVariant::fromValue(Accent { 1, 0.5, 0 });
    // No reduced-motion key: GNOME's animation switch decides.
    portal.values[{ "org.gnome.desktop.interface", "enable-animations" }] = false;
    portal.values[{ "org.freedesktop.appearance", "contrast" }] = 1u;

    auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    desktop::DesktopAppearance appearance;
    EXPECT_EQ(appearance.effectiveAppearance(), AppearanceName::aqua) << "nothing is waited for in the constructor";
    std::vector<AppearanceName> seen;
    auto sub = appearance.didChangeEffectiveAppearance.connect([&](AppearanceName a) { seen.push_back(a); });
    ASSERT_TRUE(waitFor([&] { return appearance.controlAccentColor() == Color { 1, 0.5, 0, 1 }; }));
    ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<AppearanceName> { AppearanceName::darkAqua }));

    desktop::DesktopWorkspace workspace(loop);
    int options = 0;
    auto o = workspace.accessibilityDisplayOptionsDidChange.connect([&] { ++options; });
    ASSERT_TRUE(waitFor([&] { return options == 1; }));
    EXPECT_TRUE(workspace.accessibilityDisplayShouldReduceMotion());
    EXPECT_TRUE(workspace.accessibilityDisplayShouldReduceTransparency());

    portal.values[{ "org.freedesktop.appearance", "color-scheme" }] = 0u;
    portal.changed();
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), AppearanceName::aqua);
}
