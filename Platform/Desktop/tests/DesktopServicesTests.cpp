/*
 * Runs the desktop services against fakes that live in the test itself: HTTP servers on the
 * loopback, another client owning the clipboard, and private D-Bus daemons with UPower, portal and
 * accessibility objects. Each test starts a service, runs events until the answer or signal has
 * arrived and then checks the service's state. Tests with their own daemon set the bus address
 * variable before anything opens that bus, because the address is read when the connection is
 * made. A timer ticking alongside shows whether the main loop kept turning while a bus or an
 * answer was slow.
 */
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

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Foundation/Logger.hpp"
#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Desktop/DBusSignal.hpp"
#include "Platform/Desktop/DesktopHttpClient.hpp"
#include "Platform/Desktop/DesktopPasteboard.hpp"
#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

using DesktopServicesTest = test::DesktopFixture;
using test::FakeUPower;
using test::PrivateBus;

namespace {

// A bus that is slow to accept: a socket of its own that takes connections at once but passes no byte
// either way until `delay` seconds have passed, then relays each to a bus daemon's socket.
class LateBus {
public:
    // The socket path is what follows the 10 characters of `unix:path=`, up to the next comma or,
    // without one, to the end. For another kind of address, or when the socket cannot be set up,
    // no thread is started and `address()` stays empty, which the test checks before going on.
    LateBus(const std::string& busAddress, double delay) : m_path(std::filesystem::temp_directory_path() / ("late-bus-" + std::to_string(::getpid()))) {
        const auto at = busAddress.find("unix:path=");
        if (at == std::string::npos) return;
        m_target = busAddress.substr(at + 10, busAddress.find(',', at) - at - 10);
        ::unlink(m_path.c_str());
        // bind refuses a path that already exists, hence the unlink before it. The socket listens
        // before the constructor returns, so a client can connect at once, even though nothing
        // accepts it yet.
        m_listener = listenAt(m_path);
        if (m_listener < 0) return;
        m_thread = std::thread([this, delay] { relay(delay); });
    }
    ~LateBus() {
        // The thread looks at the flag in its opening wait and, once relaying, on each turn of a
        // poll that lasts 50 ms at most. It uses the listener, so it is joined before the listener
        // is closed.
        m_stop = true;
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    std::string address() const { return m_listener < 0 ? std::string() : "unix:path=" + m_path.string(); }

private:
    static sockaddr_un addressOf(const std::string& path) {
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        return a;
    }
    static int listenAt(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto a = addressOf(path);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) return -1;
        return fd;
    }
    static int connectTo(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto a = addressOf(path);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // The thread's body. During the delay it accepts nothing: the kernel completes connections
    // from the listen backlog, so connecting succeeds, but whatever a client sends stays
    // unanswered. After that it gives each client a connection of its own to the bus and copies
    // bytes both ways until told to stop.
    void relay(double delay) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::duration<double>(delay), [this] { return m_stop.load(); });
        }
        std::vector<std::pair<int, int>> pairs;
        while (!m_stop) {
            // Entry 0 is the listener, and pair p has entries 1 + 2p and 2 + 2p. The loop below
            // counts on this, so `pairs` must not change until it is done: new and surviving pairs
            // are gathered in `open`, which replaces it at the end.
            std::vector<pollfd> fds { { m_listener, POLLIN, 0 } };
            for (auto [a, b] : pairs) {
                fds.push_back({ a, POLLIN, 0 });
                fds.push_back({ b, POLLIN, 0 });
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            std::vector<std::pair<int, int>> open;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                // A client is kept only together with a bus connection; if that fails, the client
                // is closed.
                const int bus = client >= 0 ? connectTo(m_target) : -1;
                if (bus >= 0) open.emplace_back(client, bus);
                else if (client >= 0) ::close(client);
            }
            for (std::size_t p = 0; p < pairs.size(); ++p) {
                bool ended = false;
                for (std::size_t k = 0; k < 2; ++k) {
                    const auto& f = fds[1 + 2 * p + k];
                    // poll reports POLLHUP and POLLERR unasked. They are let through so that the
                    // read below meets the end of file or the error and the pair is taken down.
                    if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const int to = k == 0 ? pairs[p].second : pairs[p].first;
                    char buffer[65536];
                    const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
                    // A write that takes fewer bytes than were read would leave a hole in the
                    // stream, so it ends the pair just as an end of file or an error does. Both
                    // sockets are then closed together.
                    if (n > 0 && ::write(to, buffer, std::size_t(n)) == n) continue;
                    ended = true;
                }
                if (!ended) {
                    open.push_back(pairs[p]);
                    continue;
                }
                ::close(pairs[p].first);
                ::close(pairs[p].second);
            }
            pairs = std::move(open);
        }
        for (auto [a, b] : pairs) {
            ::close(a);
            ::close(b);
        }
    }

    std::filesystem::path m_path;
    std::string m_target;
    int m_listener { -1 };
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

// The main loop's turns: a timer every 50 ms, and the longest gap seen between two of its ticks.
struct LoopTurns {
    // The timer's closure holds `this`, so the object must stay at its address while the timer
    // runs.
    explicit LoopTurns(RunLoop& loop)
        : lastTick(loop.uptime()), turn(Timer::scheduled(0.05, true, 0, [this, &loop] {
              longestGap = std::max(longestGap, loop.uptime() - lastTick);
              lastTick = loop.uptime();
              ++ticks;
          })) {}
    double lastTick;
    double longestGap { 0 };
    int ticks { 0 };
    // Declared last, so the members that the closure writes have their values before the timer is
    // made, and the timer is destroyed before them.
    Timer turn;
};

// The desktop portal's Settings, answering Read from `values` (namespace, key) as the portal does: a
// variant inside a variant.
class FakePortal final : public QDBusVirtualObject {
public:
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    // Opens a named connection of its own, apart from the one the code under test uses. The object
    // is registered before the service name, so whoever finds the name also finds the object.
    explicit FakePortal(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-portal")) {
        bus.registerVirtualObject(path, this);
        bus.registerService("org.freedesktop.portal.Desktop");
    }
    ~FakePortal() override {
        bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus("fake-portal");
    }
    QString introspect(const QString&) const override { return {}; }
    // Only a Read with two arguments whose pair is in `values` gets a value. Everything else gets
    // an error reply, so a test leaves a key out to play a portal that lacks that setting.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        const auto args = m.arguments();
        const auto it = args.size() == 2 ? values.find({ args[0].toString(), args[1].toString() }) : values.end();
        if (m.member() != "Read" || it == values.end())
            return connection.send(m.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
        return connection.send(m.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(it->second))))));
    }
    // The signal says that color-scheme is 0 and leaves `values` alone. A test sets the same value
    // there first, so that reading again and taking the signal's own value agree.
    void changed() {
        auto s = QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings", "SettingChanged");
        s << QString("org.freedesktop.appearance") << QString("color-scheme") << QVariant::fromValue(QDBusVariant(0u));
        bus.send(s);
    }
    QDBusConnection bus;
    std::map<std::pair<QString, QString>, QVariant> values;
};

// AT-SPI's status object on the session bus: whether a screen reader runs, with its change signal.
class FakeAccessibilityStatus final : public QDBusVirtualObject {
public:
    static constexpr const char* path = "/org/a11y/bus";
    explicit FakeAccessibilityStatus(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-a11y-status")) {
        bus.registerVirtualObject(path, this);
        bus.registerService("org.a11y.Bus");
    }
    ~FakeAccessibilityStatus() override {
        bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus("fake-a11y-status");
    }
    QString introspect(const QString&) const override { return {}; }
    // The one property is read from `screenReader` at the time of the call; any other request is
    // answered with an error.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        const auto args = m.arguments();
        if (m.member() != "Get" || args.size() != 2 || args[0].toString() != "org.a11y.Status" || args[1].toString() != "ScreenReaderEnabled")
            return connection.send(m.createErrorReply(QDBusError::UnknownProperty, "no such property"));
        return connection.send(m.createReply(QVariant::fromValue(QDBusVariant(screenReader))));
    }
    // The field changes before the signal is sent, so a receiver that reads the property back gets
    // the new state.
    void set(bool on) {
        screenReader = on;
        auto s = QDBusMessage::createSignal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
        s << QString("org.a11y.Status") << QVariantMap { { "ScreenReaderEnabled", on } } << QStringList {};
        bus.send(s);
    }
    QDBusConnection bus;
    bool screenReader { false };
};

// The C++ types matter, as they decide the D-Bus types sent: `2u` goes out as a 32-bit unsigned
// integer, qlonglong as a 64-bit signed one. TimeToEmpty is in seconds, while the power source
// gives minutes, so 3600 is expected back as 60.
QVariantMap battery(const char* model, double percentage, unsigned type = 2) {
    return { { "Type", type }, { "PowerSupply", true }, { "Model", model }, { "IsPresent", true },
             { "Percentage", percentage }, { "State", 2u }, { "TimeToEmpty", qlonglong(3600) }, { "TimeToFull", qlonglong(0) } };
}

// Answers every request on the loopback with `response`, recording what it was sent.
class OneShotServer {
public:
    explicit OneShotServer(QByteArray response) : m_response(std::move(response)) {
        // Port 0 lets the system pick a free port, which `url()` then reads from the listening
        // server.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket* s = m_server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                requests.push_back(s->readAll().toStdString());
                s->write(m_response);
                // Qt closes the socket only after the pending bytes are written, so the response
                // still goes out whole.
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
    // This request may use cookies, so one kept from the first answer would show up in what the
    // server receives. The limit of 4 bytes is below the body's 10.
    small.allowsCookies = true;
    small.maxBodyBytes = 4;
    auto second = http.send(small, [&](auto r) { results.push_back(std::move(r)); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    ASSERT_FALSE(results[1].ok());
    EXPECT_TRUE(isHttpError(results[1].error(), HttpErrorCode::bodyTooLarge));
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].find("Cookie:"), std::string::npos) << "the first answer's cookie was not kept";

    // An address of another scheme is refused with badURL, through the same completion as the
    // other failures.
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
    // The condition is never true, so this simply runs the loop for 0.3 s, time for a loopback
    // answer to arrive if the cancel had no effect.
    waitFor([] { return false; }, 0.3);
    EXPECT_FALSE(completed);
}

// Without its module a client fails each request with the loader's reason, on the main queue and never in the
// call; a cancelled one answers nothing, and the reason is logged once (privately: it names a path).
TEST_F(DesktopServicesTest, HttpWithoutItsModuleFailsEachRequestAndSaysWhy) {
    // In place before the client is made, so that nothing it logs is missed.
    LogCapture log;
    desktop::DesktopHttpClient http({}, "/nonexistent/tarnwick-http.so");
    std::vector<Result<HttpResponse>> results;
    bool cancelledAnswered = false;
    auto first = http.send(HttpRequest::get("http://127.0.0.1:1/"), [&](auto r) { results.push_back(std::move(r)); });
    auto cancelled = http.send(HttpRequest::get("http://127.0.0.1:1/"), [&](auto) { cancelledAnswered = true; });
    cancelled.cancel();
    auto second = http.send(HttpRequest::get("http://127.0.0.1:1/"), [&](auto r) { results.push_back(std::move(r)); });
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    for (const auto& r : results) {
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(isHttpError(r.error(), HttpErrorCode::cannotConnect));
        EXPECT_NE(r.error().message.find("tarnwick-http.so"), std::string::npos) << r.error().message;
    }
    EXPECT_FALSE(cancelledAnswered);
    const auto records = log.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const LogRecord& r) { return r.level == LogLevel::error && r.category == "Network"; }), 1);
}

TEST_F(DesktopServicesTest, ThePasteboardIsTheX11Clipboard) {
    desktop::DesktopPasteboard pasteboard;
    const auto before = pasteboard.changeCount();
    PasteboardItem item = PasteboardItem::text("secret");
    // The concealed type is a second entry on the same item, beside the text, and has to be listed
    // with it.
    item.setString(pasteboardType::concealed, "secret");
    // Clearing raises the count by one. The count returned here must still hold after the write
    // that follows.
    const auto cleared = pasteboard.clearContents();
    EXPECT_EQ(cleared, before + 1);
    ASSERT_TRUE(pasteboard.writeObjects({ item }));
    EXPECT_EQ(pasteboard.string(), "secret");
    auto types = pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), std::string(pasteboardType::concealed)), types.end());
    EXPECT_EQ(pasteboard.changeCount(), cleared) << "our own write is not a change by another application";
}

TEST_F(DesktopServicesTest, AnotherApplicationsClipboardIsFetchedOnlyInTheTypesAskedFor) {
    desktop::DesktopPasteboard pasteboard;
    // Read before the other owner exists, so its taking the clipboard shows as a higher count.
    const auto before = pasteboard.changeCount();
    test::ForeignClipboardOwner owner({ { "UTF8_STRING", "hello" },
                                        { "image/png", std::string(4096, 'p') },
                                        { "x-kde-passwordManagerHint", "secret" } });
    ASSERT_TRUE(waitFor([&] { return pasteboard.changeCount() > before; }));
    // TARGETS asks an owner which types it offers and fetches no contents, so it is left out of
    // the comparison.
    auto fetched = [](const std::vector<std::string>& requests) {
        std::vector<std::string> out;
        for (const auto& r : requests) if (r != "TARGETS") out.push_back(r);
        return out;
    };

    EXPECT_EQ(pasteboard.string(), "hello");
    // Each takeRequests hands over what was asked since the last one, so every check sees only the
    // call just before it.
    EXPECT_EQ(fetched(owner.takeRequests()), (std::vector<std::string> { "UTF8_STRING" }));
    const auto types = pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), std::string(pasteboardType::png)), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), std::string(pasteboardType::concealed)), types.end());
    EXPECT_TRUE(fetched(owner.takeRequests()).empty()) << "the types come from the owner's list alone";
    // The owner knows the concealed type under the target name `x-kde-passwordManagerHint`, and
    // that is the name it must be asked for.
    EXPECT_EQ(pasteboard.string(pasteboardType::concealed), "secret");
    EXPECT_EQ(fetched(owner.takeRequests()), (std::vector<std::string> { "x-kde-passwordManagerHint" }));
    EXPECT_FALSE(pasteboard.string(pasteboardType::fileURL));
    EXPECT_TRUE(fetched(owner.takeRequests()).empty()) << "a type the owner does not offer is not asked for";

    // Everything at once still reads every type.
    const auto items = pasteboard.pasteboardItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].dataForType(pasteboardType::png)->size(), 4096u);
    EXPECT_EQ(items[0].stringForType(pasteboardType::string), "hello");
}

TEST_F(DesktopServicesTest, ABusSlowToAcceptHoldsTheLoopNotAndReadsAndSignalsWaitForIt) {
    PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().empty());
    FakeUPower upower(QString::fromStdString(privateBus.address()));
    ASSERT_TRUE(upower.bus.isConnected());
    // The fake joined the private bus directly, so only the code under test goes through the slow
    // socket.
    LateBus late(privateBus.address(), 2);
    ASSERT_FALSE(late.address().empty());
    // Before anything here opens the system bus: it is the slow one.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", late.address().c_str(), 1);

    LoopTurns turns(loop);
    const double start = loop.uptime();
    std::optional<bool> onBattery;
    // The read and the signal below are both asked for while the bus passes no byte. Neither may
    // be lost: the read must get its value, and the signal its connection, once bytes flow.
    auto read = desktop::readProperty(desktop::DBusSignal::Bus::system, "org.freedesktop.UPower", FakeUPower::root,
                                      "org.freedesktop.UPower", "OnBattery", [&](const QVariant& v) { onBattery = v.toBool(); });
    int added = 0;
    desktop::DBusSignal signal(desktop::DBusSignal::Bus::system, "org.freedesktop.UPower", FakeUPower::root,
                               "org.freedesktop.UPower", "DeviceAdded", [&] { ++added; });
    // Well under the 2 s a wait would take, with room for a busy machine.
    EXPECT_LT(loop.uptime() - start, 1.0) << "nothing waits for the bus";
    EXPECT_FALSE(signal.isConnected());
    // A read dropped while the bus is still connecting never answers.
    bool dropped = false;
    desktop::readProperty(desktop::DBusSignal::Bus::system, "org.freedesktop.UPower", FakeUPower::root, "org.freedesktop.UPower",
                          "OnBattery", [&](const QVariant&) { dropped = true; }).cancel();

    ASSERT_TRUE(waitFor([&] { return onBattery.has_value(); }, 10));
    EXPECT_EQ(onBattery, true);
    // Slightly under 2 because the delay began when the late bus was made, a little before `start`
    // was taken.
    EXPECT_GE(loop.uptime() - start, 1.9);
    // A 50 ms timer could tick about 40 times in 2 s; 10 leaves room for a busy machine.
    EXPECT_GE(turns.ticks, 10);
    EXPECT_LT(turns.longestGap, 1.0) << "the main loop kept turning while the bus was slow";
    EXPECT_TRUE(signal.isConnected());
    // Sent only once the signal is connected: D-Bus keeps no signal for a receiver that subscribes
    // later.
    upower.signal(FakeUPower::root, "org.freedesktop.UPower", "DeviceAdded",
                  { QVariant::fromValue(QDBusObjectPath(QString(FakeUPower::root) + "/devices/x")) });
    ASSERT_TRUE(waitFor([&] { return added == 1; }));
    EXPECT_FALSE(dropped);

    // Once connected, later reads go straight to the bus.
    std::optional<bool> again;
    auto second = desktop::readProperty(desktop::DBusSignal::Bus::system, "org.freedesktop.UPower", FakeUPower::root,
                                        "org.freedesktop.UPower", "OnBattery", [&](const QVariant& v) { again = v.toBool(); });
    EXPECT_TRUE(waitFor([&] { return again.has_value(); }, 2));
}

TEST_F(DesktopServicesTest, PermissionsAndSystemStateFollowWhatThisMachineHas) {
    desktop::DesktopPermissions permissions(events);
    EXPECT_TRUE(permissions.preflightScreenCaptureAccess()) << "granted on X11";
    EXPECT_TRUE(permissions.preflightListenEventAccess()) << "Xvfb has XInput2";
    EXPECT_EQ(permissions.status(AppService::mainApp()), AppServiceStatus::notRegistered);
    ASSERT_TRUE(permissions.registerService(AppService::mainApp()).ok());
    EXPECT_EQ(permissions.status(AppService::mainApp()), AppServiceStatus::enabled);
    // The login item is the autostart entry under the config folder, private to the user.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config && *config);
    const std::filesystem::path entry = std::filesystem::path(config) / "autostart" / "tarnwick.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry));
    // The modes are compared for equality, 0600 for the entry and 0700 for its folder, so a single
    // extra bit for the group or others fails the test.
    EXPECT_EQ(std::filesystem::status(entry).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(entry.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    ASSERT_TRUE(permissions.unregisterService(AppService::mainApp()).ok());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(permissions.status(AppService::mainApp()), AppServiceStatus::notRegistered);
    // A daemon's status is notFound rather than notRegistered, unlike the main application's
    // before it is registered.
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
    // A mouse has a battery but does not power the machine. `battery()` marks it as a power supply
    // like the rest, so its type, 5, has to keep it out: one source is expected below, not two.
    upower.devices["/org/freedesktop/UPower/devices/mouse_0"] = battery("Mouse", 40, 5);
    upower.holdSeconds = 2;

    // The loop's turns while the battery's answer is held.
    LoopTurns turns(loop);
    int changes = 0;
    const double start = loop.uptime();
    desktop::DesktopPower power;
    // Well under the 2 s the held answer would take, with room for a busy machine.
    EXPECT_LT(loop.uptime() - start, 1.0) << "the constructor waits for nothing";
    auto sub = power.powerSourcesDidChange.connect([&] { ++changes; });
    ASSERT_TRUE(waitFor([&] { return power.powerSources().size() == 1; }, 6));
    EXPECT_GE(loop.uptime() - start, 1.9);
    // A loop that waited for the answer would show one gap of two seconds; a loaded machine shows small ones.
    EXPECT_GE(turns.ticks, 10);
    EXPECT_LT(turns.longestGap, 1.0) << "the main loop kept turning";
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
    // Cleared once the second device is in, so the calls recorded from here on come from the one
    // change below.
    upower.calls.clear();
    // The fake's own value has to change along with the signal, because the service answers the
    // signal by reading the device again with GetAll, as the recorded call shows.
    upower.devices[bat0]["Percentage"] = 50.0;
    upower.signal(bat0, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                  { "org.freedesktop.UPower.Device", QVariantMap { { "Percentage", 50.0 } }, QStringList {} });
    ASSERT_TRUE(waitFor([&] { return power.powerSources()[0].currentCapacity == 50; }));
    EXPECT_EQ(upower.calls, (std::vector<std::string> { "GetAll " + bat0.toStdString() }));

    upower.devices.erase(ups);
    // Taken just before the removal, which must count as exactly one change.
    const int before = changes;
    upower.signal(FakeUPower::root, "org.freedesktop.UPower", "DeviceRemoved", { QVariant::fromValue(QDBusObjectPath(ups)) });
    ASSERT_TRUE(waitFor([&] { return power.powerSources().size() == 1; }));
    EXPECT_EQ(changes, before + 1);
}

namespace {
// The accent colour as the portal gives it: three numbers from 0 to 1.
struct Accent {
    double r, g, b;
};
// beginStructure and endStructure make the three doubles one D-Bus structure, `(ddd)`, instead of
// three separate arguments.
QDBusArgument& operator<<(QDBusArgument& a, const Accent& c) {
    a.beginStructure();
    a << c.r << c.g << c.b;
    a.endStructure();
    return a;
}
// Reads the fields in the order in which they were written.
const QDBusArgument& operator>>(const QDBusArgument& a, Accent& c) {
    a.beginStructure();
    a >> c.r >> c.g >> c.b;
    a.endStructure();
    return a;
}
}
// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// be done at global scope.
Q_DECLARE_METATYPE(Accent)

// Before the application object exists, so that the session bus Qt opens is the private one.
TEST(DesktopPortal, AppearanceAndMotionSettingsArriveFromThePortalWithoutWaiting) {
    PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address().c_str(), 1);
    test::guiApplication();
    desktop::QtRunLoop loop;
    // Needed before the fake replies with an Accent: Qt cannot marshal a type whose operators it
    // has not been given.
    qDBusRegisterMetaType<Accent>();
    FakePortal portal(QString::fromStdString(privateBus.address()));
    ASSERT_TRUE(portal.bus.isConnected());
    // 1 asks for a dark appearance and 0 states no preference, which the checks below expect as
    // darkAqua and aqua.
    portal.values[{ "org.freedesktop.appearance", "color-scheme" }] = 1u;
    portal.values[{ "org.freedesktop.appearance", "accent-color" }] = QVariant::fromValue(Accent { 1, 0.5, 0 });
    // No reduced-motion key: GNOME's animation switch decides.
    portal.values[{ "org.gnome.desktop.interface", "enable-animations" }] = false;
    portal.values[{ "org.freedesktop.appearance", "contrast" }] = 1u;
    FakeAccessibilityStatus accessibility(QString::fromStdString(privateBus.address()));
    // Set before the workspace is made, so its first reading already finds a screen reader
    // running.
    accessibility.screenReader = true;

    // A plain TEST has no fixture to wait with. This runs events until the condition holds or 5 s
    // have passed, and returns what the condition says at the end.
    auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) test::runEventsOnce();
        return done();
    };
    desktop::DesktopAppearance appearance;
    EXPECT_EQ(appearance.effectiveAppearance(), AppearanceName::aqua) << "nothing is waited for in the constructor";
    std::vector<AppearanceName> seen;
    // Connected before any event has run since the constructor, so the first change cannot be
    // missed.
    auto sub = appearance.didChangeEffectiveAppearance.connect([&](AppearanceName a) { seen.push_back(a); });
    ASSERT_TRUE(waitFor([&] { return appearance.controlAccentColor() == Color { 1, 0.5, 0, 1 }; }));
    ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<AppearanceName> { AppearanceName::darkAqua }));

    desktop::DesktopWorkspace workspace(loop);
    int options = 0;
    auto o = workspace.accessibilityDisplayOptionsDidChange.connect([&] { ++options; });
    // The settings and the screen reader arrive as one change each.
    ASSERT_TRUE(waitFor([&] { return options == 2; }));
    // Reduced motion comes from the animation switch being off, reduced transparency from the
    // contrast setting of 1.
    EXPECT_TRUE(workspace.accessibilityDisplayShouldReduceMotion());
    EXPECT_TRUE(workspace.accessibilityDisplayShouldReduceTransparency());
    EXPECT_TRUE(workspace.isVoiceOverEnabled());
    accessibility.set(false);
    ASSERT_TRUE(waitFor([&] { return !workspace.isVoiceOverEnabled(); }));
    // Two changes on arrival and a third for the screen reader going off.
    EXPECT_EQ(options, 3);

    portal.values[{ "org.freedesktop.appearance", "color-scheme" }] = 0u;
    portal.changed();
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), AppearanceName::aqua);
}
