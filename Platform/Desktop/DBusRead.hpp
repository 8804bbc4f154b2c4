#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Platform/Desktop/DBusSignal.hpp"

class QDBusConnection;
class QDBusMessage;

namespace tarnwick::platform::desktop {

// Reads on the buses never wait: each answer comes back on the main thread through the run loop, and
// dropping the returned token drops the answer. Reads made before the bus is connected wait for it. A service that is absent, fails or takes longer than
// `kDBusReplyTimeoutMs` answers as an error (an empty map, an invalid variant).
inline constexpr int kDBusReplyTimeoutMs = 10000;

// The properties interface every object on a bus has.
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// `v` without the D-Bus variants wrapped around it.
QVariant unwrap(QVariant v);

// Whether the session names its bus (an address, or the bus socket in the runtime folder). Without one,
// libdbus asked for the session bus starts one through dbus-launch, forking this many-threaded process
// from whichever thread asked while the others run on; the island uses the session's bus or none.
bool sessionNamesItsBus();

// The bus's connection. The first use of a bus connects and says hello, which waits for the bus: on the
// main thread, use it only inside `whenConnected`.
QDBusConnection connection(DBusSignal::Bus bus);

// Runs `connected` on the main thread once the first attempt to connect to the bus has ended, at once
// when it already has; the connection handed over may have failed. The first use of each bus connects on
// a thread of its own, so a bus that is slow to accept holds nothing on the main thread. Dropping the
// token before then drops the call.
[[nodiscard]] Cancellable whenConnected(DBusSignal::Bus bus, std::function<void(const QDBusConnection&)> connected);

// Calls a method; `done` gets the reply or an error message.
[[nodiscard]] Cancellable callAsync(DBusSignal::Bus bus, const QDBusMessage& call, std::function<void(const QDBusMessage&)> done,
                                    int timeoutMs = kDBusReplyTimeoutMs);

// Every property of an interface in one round trip (GetAll), variants unwrapped.
[[nodiscard]] Cancellable readAllProperties(DBusSignal::Bus bus, const QString& service, const QString& path,
                                            const QString& interface, std::function<void(const QVariantMap&)> done);

// One property (Get), its variant unwrapped.
[[nodiscard]] Cancellable readProperty(DBusSignal::Bus bus, const QString& service, const QString& path, const QString& interface,
                                       const QString& name, std::function<void(const QVariant&)> done);

// One setting of the desktop portal's Settings interface on the session bus, its variants unwrapped.
[[nodiscard]] Cancellable readPortalValue(const QString& settingsNamespace, const QString& key,
                                          std::function<void(const QVariant&)> done);

// A portal setting as a number; nothing when it is absent or no number (Booleans read as 0 or 1).
std::optional<std::uint32_t> portalNumber(const QVariant& value);

// The first argument of a reply, a variant inside a variant unwrapped; invalid for an error.
QVariant firstArgument(const QDBusMessage& reply);

}
