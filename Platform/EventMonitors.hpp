#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "Platform/Events.hpp"

namespace tarnwick::platform {

// The local and global monitors of an Events implementation and the times of the last input of each kind.
// Handlers may add or remove monitors while they run.
class EventMonitors {
public:
    Cancellable addLocal(EventMask mask, Events::LocalHandler handler);
    Cancellable addGlobal(EventMask mask, Events::GlobalHandler handler);

    // Passes an event for this application through the local monitors in the order they were added; absent
    // when one swallowed it.
    std::optional<Event> runLocal(Event event) const;
    void runGlobal(const Event& event) const;
    bool hasGlobal(EventMask mask) const;

    std::size_t localCount() const { return m_localTable->size(); }
    std::size_t globalCount() const { return m_globalTable->size(); }

    void noteInput(EventType type, double now);
    // Nothing seen yet: as long ago as `uptime`, the machine's time since boot.
    double secondsSince(EventSourceFilter filter, double now, double uptime) const;

private:
    struct Monitor {
        EventMask mask;
        Events::LocalHandler local;
        Events::GlobalHandler global;
    };
    using Table = std::map<std::uint64_t, std::shared_ptr<Monitor>>;
    Cancellable add(const std::shared_ptr<Table>& table, std::shared_ptr<Monitor> monitor);
    std::shared_ptr<Table> m_localTable { std::make_shared<Table>() };
    std::shared_ptr<Table> m_globalTable { std::make_shared<Table>() };
    std::map<EventSourceFilter, double> m_lastEvent;
    std::uint64_t m_next { 1 };
};

}
