/*
 * Keeps local and global event monitors and the time of the last input by kind. Both runs walk a
 * copy of their table, so handlers can add or remove monitors meanwhile, and check the live table
 * before each call.
 */
#include "Platform/EventMonitors.hpp"

namespace tarnwick::platform {

Cancellable EventMonitors::add(const std::shared_ptr<Table>& table, std::shared_ptr<Monitor> monitor) {
    // Ids only grow and the map sorts by them, so monitors run in the order added.
    const auto id = m_next++;
    (*table)[id] = std::move(monitor);
    // The token may outlive the monitors; cancelling then does nothing.
    std::weak_ptr<Table> weak = table;
    return Cancellable([weak, id] {
        if (auto t = weak.lock()) t->erase(id);
    });
}

Cancellable EventMonitors::addLocal(EventMask mask, Events::LocalHandler handler) {
    return add(m_localTable, std::make_shared<Monitor>(Monitor { mask, std::move(handler), nullptr }));
}

Cancellable EventMonitors::addGlobal(EventMask mask, Events::GlobalHandler handler) {
    return add(m_globalTable, std::make_shared<Monitor>(Monitor { mask, nullptr, std::move(handler) }));
}

std::optional<Event> EventMonitors::runLocal(Event event) const {
    auto table = m_localTable;
    const Table snapshot = *table;
    std::optional<Event> current = std::move(event);
    for (auto& [id, monitor] : snapshot) {
        // A monitor removed by an earlier handler is skipped, and one added during the run waits
        // for the next event. The mask is tested against the type the event has now, which a
        // handler may have changed.
        if (!table->count(id) || !(monitor->mask & maskOf(current->type))) continue;
        current = monitor->local(*current);
        if (!current) return std::nullopt;
    }
    return current;
}

void EventMonitors::runGlobal(const Event& event) const {
    auto table = m_globalTable;
    const Table snapshot = *table;
    for (auto& [id, monitor] : snapshot)
        if (table->count(id) && (monitor->mask & maskOf(event.type))) monitor->global(event);
}

bool EventMonitors::hasGlobal(EventMask mask) const {
    for (auto& [id, monitor] : *m_globalTable)
        if (monitor->mask & mask) return true;
    return false;
}

void EventMonitors::noteInput(EventType type, double now) {
    m_lastEvent[EventSourceFilter::anyInput] = now;
    // Drags move the pointer too, so they count as mouse movement.
    if (type == EventType::mouseMoved || (eventMask::drags & maskOf(type))) m_lastEvent[EventSourceFilter::mouseMoved] = now;
    if (type == EventType::leftMouseDown) m_lastEvent[EventSourceFilter::leftMouseDown] = now;
    if (type == EventType::leftMouseDragged) m_lastEvent[EventSourceFilter::leftMouseDragged] = now;
    if (type == EventType::keyDown) m_lastEvent[EventSourceFilter::keyDown] = now;
    if (type == EventType::scrollWheel) m_lastEvent[EventSourceFilter::scrollWheel] = now;
}

double EventMonitors::secondsSince(EventSourceFilter filter, double now, double uptime) const {
    auto it = m_lastEvent.find(filter);
    if (it == m_lastEvent.end()) return uptime;
    return now - it->second;
}

}
