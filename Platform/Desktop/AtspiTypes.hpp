#pragma once
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tarnwick::platform::desktop {

// One accessible on the accessibility bus: the connection that holds it and its object path ("(so)").
struct AtspiObjectReference {
    QString service;
    QDBusObjectPath path;
};
using AtspiObjectReferences = QList<AtspiObjectReference>;

// One action of an accessible's Action interface ("(sss)").
struct AtspiActionDescription {
    QString name, description, keyBinding;
};
using AtspiActionDescriptions = QList<AtspiActionDescription>;

QDBusArgument& operator<<(QDBusArgument& a, const AtspiObjectReference& r);
const QDBusArgument& operator>>(const QDBusArgument& a, AtspiObjectReference& r);
QDBusArgument& operator<<(QDBusArgument& a, const AtspiActionDescription& d);
const QDBusArgument& operator>>(const QDBusArgument& a, AtspiActionDescription& d);

// Makes the types above known to Qt D-Bus; safe to call from any thread, any number of times.
void registerAtspiTypes();

// The accessible roles and states the menu reader tells apart (the accessibility bus's own numbers).
namespace AtspiRole {
inline constexpr unsigned checkMenuItem = 8;
inline constexpr unsigned frame = 23;
inline constexpr unsigned menu = 33;
inline constexpr unsigned menuBar = 34;
inline constexpr unsigned menuItem = 35;
inline constexpr unsigned popupMenu = 41;
inline constexpr unsigned radioMenuItem = 45;
inline constexpr unsigned application = 75;
}
namespace AtspiState {
inline constexpr unsigned active = 1;
inline constexpr unsigned enabled = 8;
inline constexpr unsigned sensitive = 24;
}

}

Q_DECLARE_METATYPE(tarnwick::platform::desktop::AtspiObjectReference)
Q_DECLARE_METATYPE(tarnwick::platform::desktop::AtspiActionDescription)
