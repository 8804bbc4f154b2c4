/*
 * Hands one D-Bus signal to a plain function through a small QObject whose slot Qt can call. The
 * constructor subscribes once the first attempt to connect has ended, and the destructor undoes
 * that with the same strings and slot.
 */
#include "Platform/Desktop/DBusSignal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "Platform/Desktop/DBusRead.hpp"

namespace tarnwick::platform::desktop {

class DBusRelay : public QObject {
    Q_OBJECT
public:
    std::function<void()> handler;
public Q_SLOTS:
    void relay(const QDBusMessage&) {
        if (handler) handler();
    }
};

DBusSignal::DBusSignal(Bus bus, const std::string& service, const std::string& path, const std::string& interface,
                       const std::string& name, std::function<void()> handler)
    : m_relay(std::make_unique<DBusRelay>()), m_bus(bus), m_service(service), m_path(path), m_interface(interface), m_name(name) {
    m_relay->handler = std::move(handler);
    // The callback uses `this`; destroying `m_waiting` with the object drops a call still pending.
    m_waiting = whenConnected(bus, [this](const QDBusConnection& c) {
        QDBusConnection bus = c;
        m_connected = bus.isConnected()
            && bus.connect(QString::fromStdString(m_service), QString::fromStdString(m_path), QString::fromStdString(m_interface),
                           QString::fromStdString(m_name), m_relay.get(), SLOT(relay(QDBusMessage)));
    });
}

DBusSignal::~DBusSignal() {
    // False also while the connection is awaited, so an early destruction never reaches
    // `connection`, whose first use would wait for the bus.
    if (m_connected)
        connection(m_bus).disconnect(QString::fromStdString(m_service), QString::fromStdString(m_path),
                                     QString::fromStdString(m_interface), QString::fromStdString(m_name), m_relay.get(),
                                     SLOT(relay(QDBusMessage)));
}

}

#include "DBusSignal.moc"
