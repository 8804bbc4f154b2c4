#include "Platform/Desktop/DBusRead.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tarnwick::platform::desktop {

namespace {
constexpr int kDBusTimeoutMs = 500;
const QString kPortal = "org.freedesktop.portal.Desktop";

// The first argument of a reply, a variant inside a variant unwrapped; invalid when there was no answer.
QVariant call(QDBusConnection bus, const QString& service, QDBusMessage message) {
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value()) return {};
    const QDBusMessage reply = bus.call(message, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    QVariant v = reply.arguments().first();
    while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    return v;
}
}

QVariant readPortalValue(const QString& settingsNamespace, const QString& key) {
    auto message = QDBusMessage::createMethodCall(kPortal, "/org/freedesktop/portal/desktop",
                                                  "org.freedesktop.portal.Settings", "Read");
    message << settingsNamespace << key;
    return call(QDBusConnection::sessionBus(), kPortal, message);
}

std::optional<std::uint32_t> readPortalSetting(const std::string& settingsNamespace, const std::string& key) {
    const QVariant v = readPortalValue(QString::fromStdString(settingsNamespace), QString::fromStdString(key));
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1u : 0u;
    bool ok = false;
    const auto n = v.toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(n) : std::nullopt;
}

std::optional<bool> readBooleanProperty(DBusSignal::Bus bus, const std::string& service, const std::string& path,
                                        const std::string& interface, const std::string& name) {
    const QString owner = QString::fromStdString(service);
    auto message = QDBusMessage::createMethodCall(owner, QString::fromStdString(path), "org.freedesktop.DBus.Properties", "Get");
    message << QString::fromStdString(interface) << QString::fromStdString(name);
    const QVariant v = call(bus == DBusSignal::Bus::system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus(),
                            owner, message);
    if (v.typeId() != QMetaType::Bool) return std::nullopt;
    return v.toBool();
}

}
