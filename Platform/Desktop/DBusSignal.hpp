#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Foundation/Cancellable.hpp"

namespace tarnwick::platform::desktop {

class DBusRelay;

// One D-Bus signal on the system or session bus, handed to a function on the main thread while this lives.
// The handler gets nothing of the message: it reads what it needs afresh. Until the bus's first connection
// is made the subscription waits for it; `isConnected` says whether it was made.
class DBusSignal {
public:
    enum class Bus { system, session };
    DBusSignal(Bus bus, const std::string& service, const std::string& path, const std::string& interface,
               const std::string& name, std::function<void()> handler);
    ~DBusSignal();
    DBusSignal(const DBusSignal&) = delete;
    DBusSignal& operator=(const DBusSignal&) = delete;
    bool isConnected() const { return m_connected; }

private:
    std::unique_ptr<DBusRelay> m_relay;
    Bus m_bus;
    std::string m_service, m_path, m_interface, m_name;
    bool m_connected { false };
    Cancellable m_waiting;
};

}
