#include "Platform/Desktop/DBusRead.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>

#include <sys/stat.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::platform::desktop {

namespace {
const QString kPortal = "org.freedesktop.portal.Desktop";
}

QVariant unwrap(QVariant v) {
    while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v;
}

bool sessionNamesItsBus() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

QDBusConnection connection(DBusSignal::Bus bus) {
    if (bus == DBusSignal::Bus::system) return QDBusConnection::systemBus();
    // A name no connection has: a connection that is not connected.
    if (!sessionNamesItsBus()) return QDBusConnection(QStringLiteral("tarnwick.no-session-bus"));
    return QDBusConnection::sessionBus();
}

namespace {

// Main-thread state of one bus's first connection. Once Qt holds the connection, asking for it again
// costs a lock and a reference, so later uses take it directly.
struct BusConnecting {
    struct Waiter {
        std::function<void(const QDBusConnection&)> connected;
        bool alive { true };
    };
    bool started { false };
    bool done { false };
    std::vector<std::shared_ptr<Waiter>> waiters;
};

BusConnecting& connectingOf(DBusSignal::Bus bus) {
    static BusConnecting buses[2];
    return buses[bus == DBusSignal::Bus::system ? 0 : 1];
}

// Receives the connecting threads' news on the main thread; lives as long as the process, so a thread that
// finishes late never posts to an object that has gone.
QObject& mainThreadReceiver() {
    static QObject* receiver = new QObject;
    return *receiver;
}

// The threads that connect, joined at exit: a process that ends while a bus is still connecting waits for
// that attempt, as Qt's own connection thread would, instead of tearing the connection down under it.
struct ConnectingThreads {
    std::vector<std::thread> threads;
    ~ConnectingThreads() {
        for (auto& t : threads) t.join();
    }
};

ConnectingThreads& connectingThreads() {
    static ConnectingThreads threads;
    return threads;
}

void finishConnecting(DBusSignal::Bus bus) {
    auto& state = connectingOf(bus);
    state.done = true;
    const QDBusConnection c = connection(bus);
    for (const auto& waiter : std::exchange(state.waiters, {}))
        if (waiter->alive) waiter->connected(c);
}

}

Cancellable whenConnected(DBusSignal::Bus bus, std::function<void(const QDBusConnection&)> connected) {
    auto& state = connectingOf(bus);
    if (state.done) {
        connected(connection(bus));
        return {};
    }
    auto waiter = std::make_shared<BusConnecting::Waiter>();
    waiter->connected = std::move(connected);
    state.waiters.push_back(waiter);
    if (!state.started) {
        state.started = true;
        // Qt's connection registry and its D-Bus types are made here first, so they outlive the threads' join
        // at exit (statics go in the reverse order of their making): naming a connection makes the registry
        // without connecting, and a connection to no bus registers the types, failing at once.
        (void)QDBusConnection(QStringLiteral("tarnwick.no-session-bus"));
        if (static bool typesMade = false; !std::exchange(typesMade, true)) {
            (void)QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tarnwick"), QStringLiteral("tarnwick.types"));
            QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick.types"));
        }
        QObject* receiver = &mainThreadReceiver();
        // The environment is read here, not on the thread: the main thread may set a variable meanwhile.
        const bool named = bus == DBusSignal::Bus::system || sessionNamesItsBus();
        connectingThreads().threads.emplace_back([bus, named, receiver] {
            if (named) (void)(bus == DBusSignal::Bus::system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus());
            QMetaObject::invokeMethod(receiver, [bus] { finishConnecting(bus); }, Qt::QueuedConnection);
        });
    }
    return Cancellable([weak = std::weak_ptr<BusConnecting::Waiter>(waiter)] {
        if (auto w = weak.lock()) w->alive = false;
    });
}

Cancellable callAsync(DBusSignal::Bus bus, const QDBusMessage& call, std::function<void(const QDBusMessage&)> done,
                      int timeoutMs) {
    // The watcher of the call once it is made; the call waits for the bus's first connection.
    auto watcher = std::make_shared<QPointer<QDBusPendingCallWatcher>>();
    Cancellable waiting = whenConnected(bus, [watcher, call, timeoutMs, done = std::move(done)](const QDBusConnection& c) {
        // Without a bus the call fails; the watcher still answers on a later turn, never inside this call.
        const QDBusError failure = c.lastError().isValid() ? c.lastError()
                                                           : QDBusError(QDBusError::Disconnected, "There is no bus to call.");
        const QDBusPendingCall pending = c.isConnected() ? c.asyncCall(call, timeoutMs)
                                                         : QDBusPendingCall::fromError(failure);
        auto* w = new QDBusPendingCallWatcher(pending);
        QObject::connect(w, &QDBusPendingCallWatcher::finished, w, [done](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            done(finished->reply());
        });
        *watcher = w;
    });
    return Cancellable([watcher, waiting = std::make_shared<Cancellable>(std::move(waiting))] {
        waiting->cancel();
        QPointer<QDBusPendingCallWatcher> guard = *watcher;
        if (!guard) return;
        // Possibly from inside its own answer: delete later.
        QObject::disconnect(guard.data(), nullptr, nullptr, nullptr);
        guard->deleteLater();
    });
}

QVariant firstArgument(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return unwrap(reply.arguments().first());
}

Cancellable readAllProperties(DBusSignal::Bus bus, const QString& service, const QString& path, const QString& interface,
                              std::function<void(const QVariantMap&)> done) {
    auto call = QDBusMessage::createMethodCall(service, path, kProperties, "GetAll");
    call << interface;
    return callAsync(bus, call, [done = std::move(done)](const QDBusMessage& reply) {
        const QVariant v = firstArgument(reply);
        QVariantMap map;
        if (v.userType() == qMetaTypeId<QDBusArgument>()) map = qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
        else if (v.typeId() == QMetaType::QVariantMap) map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) it.value() = unwrap(it.value());
        done(map);
    });
}

Cancellable readProperty(DBusSignal::Bus bus, const QString& service, const QString& path, const QString& interface,
                         const QString& name, std::function<void(const QVariant&)> done) {
    auto call = QDBusMessage::createMethodCall(service, path, kProperties, "Get");
    call << interface << name;
    return callAsync(bus, call, [done = std::move(done)](const QDBusMessage& reply) { done(firstArgument(reply)); });
}

Cancellable readPortalValue(const QString& settingsNamespace, const QString& key, std::function<void(const QVariant&)> done) {
    auto call = QDBusMessage::createMethodCall(kPortal, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "Read");
    call << settingsNamespace << key;
    return callAsync(DBusSignal::Bus::session, call, [done = std::move(done)](const QDBusMessage& reply) { done(firstArgument(reply)); });
}

std::optional<std::uint32_t> portalNumber(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1u : 0u;
    bool ok = false;
    const auto n = v.toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(n) : std::nullopt;
}

}
