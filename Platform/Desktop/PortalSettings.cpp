/*
 * Asks the desktop portal for one setting with a blocking D-Bus call and reduces the answer to an
 * unsigned number. A missing bus, an unregistered portal, an error reply or a value with no
 * numeric form all end in an empty result.
 */
#include "Platform/Desktop/PortalSettings.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tarnwick::platform::desktop {

namespace {
constexpr int kDBusTimeoutMs = 500;
const QString kPortal = "org.freedesktop.portal.Desktop";
}

std::optional<std::uint32_t> readPortalSetting(const std::string& settingsNamespace, const std::string& key) {
    auto bus = QDBusConnection::sessionBus();
    // Checked before calling, so a session without a registered portal does not wait out the Read
    // call's half second.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kPortal).value()) return std::nullopt;
    auto call = QDBusMessage::createMethodCall(kPortal, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                               "Read");
    call << QString::fromStdString(settingsNamespace) << QString::fromStdString(key);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // Read answers a variant inside a variant.
    QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
    // Unwraps the second layer only where there is one, so a singly wrapped value passes too.
    if (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1u : 0u;
    bool ok = false;
    const auto n = v.toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(n) : std::nullopt;
}

}
