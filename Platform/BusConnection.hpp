#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Foundation/RunLoop.hpp"

struct sd_bus;
struct sd_bus_message;

namespace tarnwick::platform::desktop {

// A D-Bus connection (sd-bus) served by a run loop: its descriptor is watched, its timeouts scheduled.
class BusConnection {
public:
    // Connects to `address`, or to the user's session bus when it is empty. Null when there is no bus.
    static std::unique_ptr<BusConnection> open(RunLoop& loop, const std::string& address = {});
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    sd_bus* bus() const { return m_bus; }
    bool isOpen() const { return m_bus != nullptr; }
    // Sends what was queued and dispatches what arrived, on a later turn. Call after queuing a message.
    void kick();

    // Called on a later turn when the connection fails or the bus goes away; the connection is then closed.
    std::function<void()> onClosed;

    // A call with a reply handler that gets the reply, or nullptr when the call failed or timed out.
    // The handler is dropped unrun if the connection goes first.
    using ReplyHandler = std::function<void(sd_bus_message* reply)>;
    bool callAsync(sd_bus_message* call, ReplyHandler handler, double timeoutSeconds = 2.0);
    int pendingCalls() const { return m_pendingCalls; }

private:
    BusConnection(RunLoop& loop, sd_bus* bus);
    void process();
    void rearm();
    void close();
    RunLoop& m_loop;
    sd_bus* m_bus;
    RunLoop::Id m_watch { 0 };
    int m_watchedEvents { -1 };
    WorkItem m_timeout;
    bool m_kickPosted { false };
    int m_pendingCalls { 0 };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
