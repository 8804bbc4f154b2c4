/*
 * The tests run the location manager against a fake GeoClue on a private bus and check that a
 * request ends in a single answer, a location or a failure, and in none once stopped. The fixture
 * points the system bus address at the private bus before a test makes a manager. The fake then
 * answers over a connection of its own: a client is handed out, its settings are taken, the start
 * is answered, and a signal names the location to read. Replies and signals arrive as events, so a
 * test has to wait in waitFor for anything to happen.
 */
#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>

#include <cstdlib>

#include "Platform/Desktop/GeoClueLocation.hpp"
#include "Platform/Weather.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

constexpr const char* clientPath = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* locationPath = "/org/freedesktop/GeoClue2/Client/1/Location/1";

// GeoClue's manager, one client and its location, answering as a test tells it: a location after the
// start, a refusal of the start, or silence.
class FakeGeoClue final : public QDBusVirtualObject {
public:
    // The modes part ways only at Start; the client and its settings are answered alike in each.
    // In silent the start itself succeeds, but no location follows.
    enum class Mode { deliver, refuse, silent };
    FakeGeoClue(const QString& address, Mode mode) : bus(QDBusConnection::connectToBus(address, "fake-geoclue")), mode(mode) {
        // SubPath brings calls on the paths below to this object too, so the client and its
        // location need no objects of their own.
        bus.registerVirtualObject("/org/freedesktop/GeoClue2", this, QDBusConnection::SubPath);
        bus.registerService("org.freedesktop.GeoClue2");
    }
    ~FakeGeoClue() override {
        bus.unregisterObject("/org/freedesktop/GeoClue2", QDBusConnection::UnregisterTree);
        // The connection closes once `bus` is gone as well, and the service name leaves the bus
        // with it. The test of an absent service counts on this.
        QDBusConnection::disconnectFromBus("fake-geoclue");
    }
    QString introspect(const QString&) const override { return {}; }
    // Returning true tells Qt that the call was handled. Each call is recorded before it is
    // answered, so `calls` holds refused and unknown ones too, in the order they came.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        calls.push_back(m.member().toStdString());
        if (m.member() == "GetClient") return connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(clientPath))));
        if (m.member() == "Set") {
            // Set carries the interface, the property's name and its value wrapped in a variant;
            // the value is unwrapped and kept under the name alone.
            settings[m.arguments().value(1).toString().toStdString()] = qvariant_cast<QDBusVariant>(m.arguments().value(2)).variant();
            return connection.send(m.createReply());
        }
        if (m.member() == "Start") {
            if (mode == Mode::refuse)
                return connection.send(m.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "Not allowed"));
            // The reply goes out first and the signal 50 ms later, so the manager has its start
            // confirmed before a location turns up.
            connection.send(m.createReply());
            if (mode == Mode::deliver) {
                auto s = QDBusMessage::createSignal(clientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated");
                // The signal names the old location and the new one; "/" stands for no earlier
                // location.
                s << QVariant::fromValue(QDBusObjectPath("/")) << QVariant::fromValue(QDBusObjectPath(locationPath));
                QTimer::singleShot(50, [c = connection, s] { QDBusConnection(c).send(s); });
            }
            return true;
        }
        // Get and GetAll are told apart by path as well: the client gives the location's path, and
        // the location gives its coordinates.
        if (m.member() == "Get" && m.path() == clientPath)
            return connection.send(m.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(locationPath))))));
        if (m.member() == "GetAll" && m.path() == locationPath)
            return connection.send(m.createReply(QVariant::fromValue(
                QVariantMap { { "Latitude", 52.52 }, { "Longitude", 13.405 }, { "Accuracy", 5000.0 } })));
        if (m.member() == "Stop") return connection.send(m.createReply());
        // An error reply ends an unexpected call at once, where no reply would keep the caller
        // waiting for its timeout.
        return connection.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "no"));
    }

    QDBusConnection bus;
    Mode mode;
    std::vector<std::string> calls;
    std::map<std::string, QVariant> settings;
};

class GeoClueTest : public test::DesktopFixture {
protected:
    // `bus` is built before this body runs, so its address is already there to be set.
    GeoClueTest() { setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1); }
    QString address() const { return QString::fromStdString(bus.address()); }

    struct Answers {
        std::vector<std::vector<LocationCoordinate>> locations;
        std::vector<Error> failures;
        // Counts both kinds together, so waiting for any answer and checking for a single one use
        // the same number.
        int count() const { return int(locations.size() + failures.size()); }
    };
    void listen(LocationManager& m, Answers& a) {
        // The callbacks hold `a` by reference, so it must stay in place while events can still
        // reach the manager.
        m.didUpdateLocations = [&a](std::vector<LocationCoordinate> l) { a.locations.push_back(std::move(l)); };
        m.didFailWithError = [&a](Error e) { a.failures.push_back(std::move(e)); };
    }

    test::PrivateBus bus;
};

}

TEST_F(GeoClueTest, DeliversTheFirstLocationOnceAndStopsTheClient) {
    ASSERT_FALSE(bus.address().empty());
    FakeGeoClue geoclue(address(), FakeGeoClue::Mode::deliver);
    desktop::GeoClueLocationManager manager(true);
    Answers answers;
    listen(manager, answers);
    EXPECT_EQ(manager.authorizationStatus(), LocationAuthorization::authorizedAlways);
    manager.requestLocation();
    ASSERT_TRUE(waitFor([&] { return answers.count() > 0; }));
    // The condition is never true, so this just handles events for 0.3 s, long enough for a second
    // answer to show itself.
    waitFor([] { return false; }, 0.3);
    ASSERT_EQ(answers.count(), 1);
    ASSERT_EQ(answers.locations.size(), 1u);
    EXPECT_EQ(answers.locations[0], (std::vector<LocationCoordinate> { { 52.52, 13.405 } }));
    EXPECT_EQ(geoclue.settings["DesktopId"].toString(), "tarnwick");
    EXPECT_EQ(geoclue.settings["RequestedAccuracyLevel"].toUInt(), desktop::GeoClueLocationManager::cityAccuracy);
    // The client is stopped over the bus, which may come after the answer, so the call is waited
    // for.
    ASSERT_TRUE(waitFor([&] { return !geoclue.calls.empty() && geoclue.calls.back() == "Stop"; }));
}

TEST_F(GeoClueTest, ARefusalIsOneFailure) {
    ASSERT_FALSE(bus.address().empty());
    FakeGeoClue geoclue(address(), FakeGeoClue::Mode::refuse);
    desktop::GeoClueLocationManager manager(true);
    Answers answers;
    listen(manager, answers);
    manager.requestLocation();
    ASSERT_TRUE(waitFor([&] { return answers.count() > 0; }));
    ASSERT_EQ(answers.failures.size(), 1u);
    EXPECT_EQ(answers.failures[0].message, desktop::GeoClueLocationManager::refusedText);
}

TEST_F(GeoClueTest, SilenceEndsInAFailureAfterTheLimitAndAbsenceAtOnce) {
    ASSERT_FALSE(bus.address().empty());
    {
        FakeGeoClue geoclue(address(), FakeGeoClue::Mode::silent);
        // The manager's own limit is 0.5 s, well inside the time waitFor allows for the failure.
        desktop::GeoClueLocationManager manager(true, 0.5);
        Answers answers;
        listen(manager, answers);
        manager.requestLocation();
        ASSERT_TRUE(waitFor([&] { return answers.count() > 0; }));
        ASSERT_EQ(answers.failures.size(), 1u);
        EXPECT_EQ(answers.failures[0].message, desktop::GeoClueLocationManager::silentText);
        // 0.7 s is longer than the limit, so a timeout firing twice would be counted.
        waitFor([] { return false; }, 0.7);
        EXPECT_EQ(answers.count(), 1) << "exactly one answer";
    }
    // The fake is gone with its block. The limit is 5 s but the wait only 4, so an answer in time
    // can't come from the timeout.
    desktop::GeoClueLocationManager absent(true, 5);
    Answers answers;
    listen(absent, answers);
    absent.requestLocation();
    ASSERT_TRUE(waitFor([&] { return answers.count() > 0; }, 4));
    ASSERT_EQ(answers.failures.size(), 1u);
    EXPECT_EQ(answers.failures[0].message, desktop::GeoClueLocationManager::notRunningText);
}

TEST_F(GeoClueTest, WithoutAWeatherServiceNothingIsAskedAndAfterAStopNothingIsDelivered) {
    ASSERT_FALSE(bus.address().empty());
    FakeGeoClue geoclue(address(), FakeGeoClue::Mode::deliver);
    desktop::GeoClueLocationManager off(false);
    Answers answers;
    listen(off, answers);
    off.requestLocation();
    ASSERT_TRUE(waitFor([&] { return answers.count() > 0; }));
    EXPECT_EQ(answers.failures[0].message, noWeatherServiceConfigured);
    // The failure comes without a single call on the bus, though the service is there and would
    // deliver.
    EXPECT_TRUE(geoclue.calls.empty());

    desktop::GeoClueLocationManager on(true);
    Answers later;
    listen(on, later);
    on.requestLocation();
    on.stopUpdatingLocation();
    // Ten times the 50 ms the fake takes before its signal, so a location that was still on its
    // way would have arrived.
    waitFor([] { return false; }, 0.5);
    EXPECT_EQ(later.count(), 0);
}
