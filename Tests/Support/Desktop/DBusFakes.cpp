/*
 * Plays desktop services on a private message bus, so that tests can drive a client over real
 * D-Bus. PrivateBus starts a dbus-daemon and reads its address; each fake opens a named connection
 * to such an address, registers itself as a virtual object and then claims its service name. In
 * that order, a client that sees the name appear finds the object already there. Calls arrive in
 * handleMessage, which answers from the fake's fields, while the methods a test calls change those
 * fields and send the matching signals.
 */
#include "Tests/Support/Desktop/DBusFakes.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarnwick::test {

// Starts the daemon with its standard output on a pipe and reads the address a byte at a time up
// to the newline, so the constructor returns only once the address is complete or the pipe has
// ended.
PrivateBus::PrivateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Not the test's own stderr: a daemon outliving a crashed test would hold the runner's pipe open.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = { "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr };
    // The pid is not to be relied on after a failed spawn. Zero is the mark that skips the read
    // below and the kill in the destructor.
    if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to go before the read: while it is open, a daemon that dies
    // without printing would never give end of file, and the read would block.
    close(out[1]);
    char c = 0;
    while (m_pid && read(out[0], &c, 1) == 1 && c != '\n') m_address += c;
    close(out[0]);
}

PrivateBus::~PrivateBus() {
    if (!m_pid) return;
    kill(m_pid, SIGTERM);
    // Reaps the daemon, so that no zombie is left for each test that made a bus.
    waitpid(m_pid, nullptr, 0);
}

namespace {
const QString kProperties = "org.freedesktop.DBus.Properties";

void sendPropertyChange(QDBusConnection& bus, const QString& path, const QString& interface, const QString& name,
                        const QVariant& value) {
    auto s = QDBusMessage::createSignal(path, kProperties, "PropertiesChanged");
    // The signal's three arguments: the interface, the changed values and the names that are
    // invalid without a new value, here none.
    s << interface << QVariantMap { { name, value } } << QStringList {};
    bus.send(s);
}
}

FakeUPower::FakeUPower(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-upower")) {
    // With SubPath, calls to paths below the root come here too, so devices need no registration
    // of their own.
    bus.registerVirtualObject(root, this, QDBusConnection::SubPath);
    bus.registerService("org.freedesktop.UPower");
}

FakeUPower::~FakeUPower() {
    bus.unregisterObject(root, QDBusConnection::UnregisterTree);
    // Qt keeps connections by name for the whole process. Dropping the name lets the next instance
    // open a fresh connection, perhaps to another bus.
    QDBusConnection::disconnectFromBus("fake-upower");
}

// Logs each call as member and path, known or not, then picks the answer by the two together. Only
// GetAll on a listed device can be held back by `holdSeconds`; the other answers, errors included,
// go out at once.
bool FakeUPower::handleMessage(const QDBusMessage& m, const QDBusConnection& connection) {
    calls.push_back((m.member() + " " + m.path()).toStdString());
    QDBusMessage reply;
    double hold = 0;
    if (m.member() == "EnumerateDevices") {
        QList<QDBusObjectPath> paths;
        for (const auto& [path, properties] : devices) paths << QDBusObjectPath(path);
        reply = m.createReply(QVariant::fromValue(paths));
    } else if (m.member() == "GetAll" && m.path() == root) {
        // Get is answered by property name alone; the interface in the first argument is not
        // looked at. A name that `manager` lacks ends in the error reply.
        reply = m.createReply(QVariant::fromValue(manager));
    } else if (m.member() == "Get" && m.path() == root && m.arguments().size() == 2
               && manager.contains(m.arguments()[1].toString())) {
        reply = m.createReply(QVariant::fromValue(QDBusVariant(manager.value(m.arguments()[1].toString()))));
    } else if (m.member() == "GetAll" && m.path() == displayDevice) {
        reply = m.createReply(QVariant::fromValue(display));
    } else if (m.member() == "GetAll" && devices.count(m.path())) {
        reply = m.createReply(QVariant::fromValue(devices[m.path()]));
        hold = holdSeconds;
    } else {
        reply = m.createErrorReply(QDBusError::UnknownObject, "no such object");
    }
    if (hold <= 0) return connection.send(reply);
    // Tells Qt that the answer comes later. The timer needs a running event loop, and its lambda
    // copies the connection and the reply because the references end with this call. A hold of
    // 0.25 sends after 250 ms.
    m.setDelayedReply(true);
    QTimer::singleShot(int(hold * 1000), [connection, reply] { QDBusConnection(connection).send(reply); });
    return true;
}

// Sends a signal as given and leaves the stored values alone, unlike change().
void FakeUPower::signal(const QString& path, const QString& interface, const QString& name, const QVariantList& arguments) {
    auto s = QDBusMessage::createSignal(path, interface, name);
    s.setArguments(arguments);
    bus.send(s);
}

// Stores the value before it signals, so a client that reads back on the signal gets the new one.
// A path that is neither the root nor the display device, and not yet in `devices`, becomes a new
// entry there, listed by EnumerateDevices from then on with no signal of its own for the addition.
void FakeUPower::change(const QString& path, const QString& name, const QVariant& value) {
    QVariantMap& target = path == root ? manager : path == displayDevice ? display : devices[path];
    target[name] = value;
    sendPropertyChange(bus, path, path == root ? "org.freedesktop.UPower" : "org.freedesktop.UPower.Device", name, value);
}

// Gives up the name only. The connection and the object stay, so clients see the service lose its
// owner.
void FakeUPower::leave() { bus.unregisterService("org.freedesktop.UPower"); }

// The service name also serves as the interface and gives the object path: "org.example.Power"
// becomes "/org/example/Power". It is part of the connection name too, so fakes for two different
// services can exist side by side.
FakePowerProfiles::FakePowerProfiles(const QString& address, const QString& service, QString activeProfile)
    : bus(QDBusConnection::connectToBus(address, "fake-profiles-" + service)), service(service),
      path("/" + QString(service).replace('.', '/')), activeProfile(std::move(activeProfile)) {
    bus.registerVirtualObject(path, this);
    bus.registerService(service);
}

FakePowerProfiles::~FakePowerProfiles() {
    bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus("fake-profiles-" + service);
}

bool FakePowerProfiles::handleMessage(const QDBusMessage& m, const QDBusConnection& connection) {
    const auto args = m.arguments();
    // The first argument of a property call is the interface asked about, which must be the
    // service's own name.
    const bool ours = args.size() >= 1 && args[0].toString() == service;
    if (m.member() == "Get" && ours && args.size() == 2 && args[1].toString() == "ActiveProfile")
        return connection.send(m.createReply(QVariant::fromValue(QDBusVariant(activeProfile))));
    if (m.member() == "GetAll" && ours)
        return connection.send(m.createReply(QVariant::fromValue(QVariantMap { { "ActiveProfile", activeProfile } })));
    return connection.send(m.createErrorReply(QDBusError::UnknownProperty, "no such property"));
}

void FakePowerProfiles::setActiveProfile(const QString& profile) {
    activeProfile = profile;
    sendPropertyChange(bus, path, service, "ActiveProfile", profile);
}

// The portal's root is registered with SubPath so that Close calls on the request objects below it
// arrive here as well.
FakeFileChooser::FakeFileChooser(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-file-chooser")) {
    bus.registerVirtualObject(root, this, QDBusConnection::SubPath);
    bus.registerService("org.freedesktop.portal.Desktop");
}

FakeFileChooser::~FakeFileChooser() {
    bus.unregisterObject(root);
    QDBusConnection::disconnectFromBus("fake-file-chooser");
}

// Answers OpenFile with the path of a request and gives the outcome apart from it, as a Response
// signal on that path. `mode` decides when: before the reply, right after it, or, in a mode not
// tested here, not until respond() is called. Returning false makes Qt answer with an error.
bool FakeFileChooser::handleMessage(const QDBusMessage& m, const QDBusConnection& connection) {
    if (m.interface() == "org.freedesktop.portal.Request" && m.member() == "Close") {
        closed.push_back(m.path());
        return connection.send(m.createReply());
    }
    if (m.member() != "OpenFile") return false;
    ++calls;
    const auto args = m.arguments();
    parent = args.value(0).toString();
    title = args.value(1).toString();
    options = qdbus_cast<QVariantMap>(args.value(2));
    // The request path follows the portal's convention, which lets a client work it out and
    // subscribe before it calls. A sender ":1.42" with the token "t7" gives a path ending in
    // "request/1_42/t7".
    QString sender = m.service().mid(1);
    sender.replace('.', '_');
    requestPath = QString("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, options.value("handle_token").toString());
    const auto reply = m.createReply(QVariant::fromValue(QDBusObjectPath(requestPath)));
    // The signal overtakes the reply here, so a client that subscribes only after reading the path
    // from the reply misses it.
    if (mode == Mode::answerBeforeReply) respond(0, uris);
    connection.send(reply);
    if (mode == Mode::answer) respond(0, uris);
    if (mode == Mode::cancel) respond(1, {});
    return true;
}

// Signals on the path of the latest OpenFile, so one must have come in first. With nothing chosen
// the results stay empty, without a "uris" key.
void FakeFileChooser::respond(uint code, const QStringList& chosen) {
    auto s = QDBusMessage::createSignal(requestPath, "org.freedesktop.portal.Request", "Response");
    QVariantMap results;
    if (!chosen.isEmpty()) results.insert("uris", chosen);
    s << code << results;
    bus.send(s);
}

FakeFileManager::FakeFileManager(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-file-manager")) {
    bus.registerVirtualObject("/org/freedesktop/FileManager1", this);
    bus.registerService("org.freedesktop.FileManager1");
}

FakeFileManager::~FakeFileManager() {
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

// Each ShowItems call adds one list to `shown`, an empty one when the argument is missing. Other
// calls are left to Qt's error.
bool FakeFileManager::handleMessage(const QDBusMessage& m, const QDBusConnection& connection) {
    if (m.interface() != "org.freedesktop.FileManager1" || m.member() != "ShowItems") return false;
    shown.push_back(m.arguments().value(0).toStringList());
    return connection.send(m.createReply());
}

// The caller names the connection, so several servers can be on one bus and a test can pass the
// service name between them with leave() and claim().
FakeNotificationServer::FakeNotificationServer(const QString& address, const QString& name)
    : bus(QDBusConnection::connectToBus(address, name)), connectionName(name) {
    bus.registerVirtualObject(path, this);
    claim();
}

FakeNotificationServer::~FakeNotificationServer() {
    bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName);
}

// False when another connection owns the name. The request is not queued, so it has to be made
// again once the owner has left.
bool FakeNotificationServer::claim() { return bus.registerService(service); }

void FakeNotificationServer::leave() { bus.unregisterService(service); }

bool FakeNotificationServer::handleMessage(const QDBusMessage& m, const QDBusConnection& connection) {
    QDBusMessage reply;
    const auto args = m.arguments();
    // Notify takes eight arguments; with another count it ends in the unknown method error.
    if (m.member() == "Notify" && args.size() == 8) {
        if (!failWith.isEmpty()) {
            reply = m.createErrorReply("org.freedesktop.DBus.Error.Failed", failWith);
        } else {
            Notification n;
            n.appName = args[0].toString();
            n.replacesID = args[1].toUInt();
            n.summary = args[3].toString();
            n.body = args[4].toString();
            n.hints = qdbus_cast<QVariantMap>(args[6]);
            // Values may arrive still wrapped in a D-Bus variant. Unwrapping them lets a test
            // compare plain values.
            for (auto it = n.hints.begin(); it != n.hints.end(); ++it)
                if (it->canConvert<QDBusVariant>()) *it = it->value<QDBusVariant>().variant();
            n.expireTimeout = args[7].toInt();
            // Ids only count up. `replacesID` is recorded but not acted on: a replacement gets a
            // new id and an entry of its own.
            n.id = nextID++;
            notifications.push_back(n);
            reply = m.createReply(QVariant::fromValue(n.id));
        }
    } else if (m.member() == "CloseNotification" && args.size() == 1) {
        closed.push_back(args[0].toUInt());
        reply = m.createReply();
    } else if (m.member() == "GetCapabilities") {
        reply = m.createReply(QStringList { "body" });
    } else if (m.member() == "GetServerInformation") {
        // A QVariantList supplies the reply's arguments one by one, so this sends four strings,
        // not one array.
        reply = m.createReply(QVariantList { "fake", "tarnwick", "1.0", "1.2" });
    } else {
        reply = m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", m.member());
    }
    connection.send(reply);
    return true;
}

namespace {
using FakeModemInterfaces = QMap<QString, QVariantMap>;
using FakeModemObjects = QMap<QDBusObjectPath, FakeModemInterfaces>;
const QString kFakeModemVoice = "org.freedesktop.ModemManager1.Modem.Voice";
const QString kFakeModemCall = "org.freedesktop.ModemManager1.Call";
}

}

// The macro has to stand at global scope, before the types are first put in a QVariant, so the
// namespace is closed around it.
Q_DECLARE_METATYPE(tarnwick::test::FakeModemInterfaces)
Q_DECLARE_METATYPE(tarnwick::test::FakeModemObjects)

namespace tarnwick::test {

FakeModemManager::FakeModemManager(const QString& address)
    : bus(QDBusConnection::connectToBus(address, "fake-modemmanager")) {
    // Qt can send these nested maps only once they are registered with its D-Bus type system.
    qDBusRegisterMetaType<FakeModemInterfaces>();
    qDBusRegisterMetaType<FakeModemObjects>();
    bus.registerVirtualObject(root, this, QDBusConnection::SubPath);
    bus.registerService("org.freedesktop.ModemManager1");
}

FakeModemManager::~FakeModemManager() {
    bus.unregisterObject(root, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus("fake-modemmanager");
}

// Answers from `hasModem` and `calls`. Accept and Hangup are noted in their own lists and change
// the call's state, but a hung up call stays listed until deleteCall() or removeModem().
bool FakeModemManager::handleMessage(const QDBusMessage& m, const QDBusConnection& connection) {
    QDBusMessage reply;
    if (m.member() == "GetManagedObjects" && m.path() == root) {
        FakeModemObjects objects;
        // Without a modem the reply is an empty map, not an error.
        if (hasModem) objects[QDBusObjectPath(modem)] = FakeModemInterfaces { { kFakeModemVoice, QVariantMap {} } };
        reply = m.createReply(QVariant::fromValue(objects));
    } else if (m.member() == "ListCalls" && m.path() == modem && hasModem) {
        QList<QDBusObjectPath> paths;
        for (const auto& [path, properties] : calls) paths << QDBusObjectPath(path);
        reply = m.createReply(QVariant::fromValue(paths));
    } else if (m.member() == "GetAll" && calls.count(m.path())) {
        reply = m.createReply(QVariant::fromValue(calls[m.path()]));
    } else if ((m.member() == "Accept" || m.member() == "Hangup") && calls.count(m.path())) {
        (m.member() == "Accept" ? accepted : hungUp).push_back(m.path());
        // The reply goes out before the state change, so the caller gets its answer first and the
        // property signal after it.
        connection.send(m.createReply());
        setCallState(m.path(), m.member() == "Accept" ? 4 : 7);
        return true;
    } else {
        reply = m.createErrorReply(QDBusError::UnknownObject, "no such object");
    }
    return connection.send(reply);
}

// Returns the new call's path, which the other call methods take. The number at its end counts up,
// so a deleted call's path is not used again. The call is stored before CallAdded goes out, as a
// client is likely to ask for its properties on that signal.
QString FakeModemManager::addIncomingCall(const QString& number) {
    const QString path = QString(root) + "/Call/" + QString::number(nextCall++);
    calls[path] = { { "State", 3 }, { "Direction", 1 }, { "Number", number } };
    auto s = QDBusMessage::createSignal(modem, kFakeModemVoice, "CallAdded");
    s << QVariant::fromValue(QDBusObjectPath(path));
    bus.send(s);
    return path;
}

// Expects a path from addIncomingCall(): an unknown one would create a call with nothing but a
// state, and ListCalls would show it.
void FakeModemManager::setCallState(const QString& path, int state) {
    calls[path]["State"] = state;
    sendPropertyChange(bus, path, kFakeModemCall, "State", state);
}

// Erased first, so a client that asks about the call on this signal gets the unknown object error.
void FakeModemManager::deleteCall(const QString& path) {
    calls.erase(path);
    auto s = QDBusMessage::createSignal(modem, kFakeModemVoice, "CallDeleted");
    s << QVariant::fromValue(QDBusObjectPath(path));
    bus.send(s);
}

// Drops the modem and its calls together and sends one InterfacesRemoved for the modem, with no
// CallDeleted for the calls. From then on ListCalls gives an error.
void FakeModemManager::removeModem() {
    hasModem = false;
    calls.clear();
    auto s = QDBusMessage::createSignal(root, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved");
    s << QVariant::fromValue(QDBusObjectPath(modem)) << QStringList { kFakeModemVoice, "org.freedesktop.ModemManager1.Modem" };
    bus.send(s);
}

FakeLogind::FakeLogind(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-logind")) {
    bus.registerVirtualObject(root, this, QDBusConnection::SubPath);
    bus.registerService("org.freedesktop.login1");
}

FakeLogind::~FakeLogind() {
    bus.unregisterObject(root, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus("fake-logind");
    // Closes the ends kept for isClosed(), which this object owns.
    for (const int fd : readEnds) ::close(fd);
}

// Serves the manager at the root and one session, which answers under both `sessionPath` and
// `autoPath`. Calls on other paths, and members not listed here, return false and get Qt's error.
bool FakeLogind::handleMessage(const QDBusMessage& m, const QDBusConnection& connection) {
    const auto args = m.arguments();
    // Shared by the manager and the session: GetAll sends the whole map, Get one value from it,
    // and other members, Set among them, get the error. The interface argument is not checked.
    const auto properties = [&](const QVariantMap& values) {
        if (m.member() == "GetAll") return connection.send(m.createReply(QVariant::fromValue(values)));
        if (m.member() == "Get" && args.size() == 2 && values.contains(args[1].toString()))
            return connection.send(m.createReply(QVariant::fromValue(QDBusVariant(values.value(args[1].toString())))));
        return connection.send(m.createErrorReply(QDBusError::UnknownProperty, "no such property"));
    };
    if (m.path() == root) {
        if (m.interface() == kProperties) return properties({ { "PreparingForSleep", preparingForSleep } });
        if (m.member() == "GetSession" || m.member() == "GetSessionByPID") {
            if (!findsSession)
                return connection.send(m.createErrorReply("org.freedesktop.login1.NoSessionForPID", "no session"));
            return connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
        }
        if (m.member() != "Inhibit") return false;
        std::string request;
        // Joins the arguments with spaces: "sleep", "Player", "Saving" and "delay" are logged as
        // "sleep Player Saving delay".
        for (const auto& a : args) request += (request.empty() ? "" : " ") + a.toString().toStdString();
        inhibitions.push_back(request);
        // An inhibitor lock is a descriptor that the client holds for as long as it wants the
        // lock. The client gets the write end, and the read end kept here shows when it lets go.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return connection.send(m.createErrorReply("org.freedesktop.DBus.Error.Failed", "no pipe"));
        readEnds.push_back(ends[0]);
        // The reply carries its own copy of the write end; ours is closed at once.
        const bool sent = connection.send(m.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
        return sent;
    }
    if (m.path() != sessionPath && m.path() != autoPath) return false;
    if (m.interface() == kProperties) {
        // Counts Get and GetAll alike, also when the property turns out to be unknown.
        ++sessionReads;
        return properties(sessionProperties);
    }
    if (m.member() != "SetBrightness") return false;
    // Logged as three words, for example "backlight panel0 300", and before the refusal is
    // decided, so refused calls are in the log too.
    brightnessCalls.push_back(args.value(0).toString().toStdString() + " " + args.value(1).toString().toStdString() + " " +
                              std::to_string(args.value(2).toUInt()));
    return connection.send(refusesBrightness ? m.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "not yours")
                                             : m.createReply());
}

void FakeLogind::lock() { bus.send(QDBusMessage::createSignal(sessionPath, sessionInterface, "Lock")); }

void FakeLogind::unlock() { bus.send(QDBusMessage::createSignal(sessionPath, sessionInterface, "Unlock")); }

// Stored before the signal, so that a read prompted by it finds the new value.
void FakeLogind::changeSession(const QString& name, const QVariant& value) {
    sessionProperties[name] = value;
    sendPropertyChange(bus, sessionPath, sessionInterface, name, value);
}

// Called with true and later with false to play a whole sleep. The property already has the new
// value when the signal goes out.
void FakeLogind::prepareForSleep(bool starting) {
    preparingForSleep = starting;
    auto s = QDBusMessage::createSignal(root, "org.freedesktop.login1.Manager", "PrepareForSleep");
    s << starting;
    bus.send(s);
}

// True once every copy of that lock's write end is closed, in whichever process. The poll does not
// wait, and POLLHUP is reported without being asked for. Indexes follow the order in which locks
// were handed out; one past the last throws.
bool FakeLogind::isClosed(std::size_t index) const {
    pollfd p { readEnds.at(index), POLLIN, 0 };
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

}
