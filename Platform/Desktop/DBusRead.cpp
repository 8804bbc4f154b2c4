#include "Platform/Desktop/DBusRead.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>

namespace tarnwick::platform::desktop {

namespace {
const QString kPortal = "org.freedesktop.portal.Desktop";
const QString kProperties = "org.freedesktop.DBus.Properties";

QVariant unwrap(QVariant v) {
    while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v;
}
}

QDBusConnection connection(DBusSignal::Bus bus) {
    return bus == DBusSignal::Bus::system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

Cancellable callAsync(DBusSignal::Bus bus, const QDBusMessage& call, std::function<void(const QDBusMessage&)> done) {
    const QDBusConnection c = connection(bus);
    // Without a bus the call fails at once; the watcher still answers on a later turn, never inside this call.
    const QDBusPendingCall pending = c.isConnected() ? c.asyncCall(call, kDBusReplyTimeoutMs)
                                                     : QDBusPendingCall::fromError(c.lastError());
    auto* watcher = new QDBusPendingCallWatcher(pending);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        done(w->reply());
    });
    QPointer<QDBusPendingCallWatcher> guard(watcher);
    return Cancellable([guard] {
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
