#pragma once
#include <functional>
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Signal.hpp"
#include "Platform/Event.hpp"

namespace tarnwick::platform {

// Which events "seconds since the last event" counts.
enum class EventSourceFilter { anyInput, mouseMoved, leftMouseDown, leftMouseDragged, keyDown, scrollWheel };

// The pointer, the keyboard and the monitors that see their events.
class Events {
public:
    // Gets each matching event before this application handles it: returns it (or a replacement) to
    // pass it on, or nothing to swallow it.
    using LocalHandler = std::function<std::optional<Event>(const Event&)>;
    // Sees matching events that go to other applications; it cannot change them.
    using GlobalHandler = std::function<void(const Event&)>;

    virtual ~Events() = default;

    // Global screen coordinates.
    virtual Point mouseLocation() const = 0;
    // Bit n set while button n is down (0 left, 1 right, 2 and up other).
    virtual unsigned pressedMouseButtons() const = 0;
    virtual double secondsSinceLastEventType(EventSourceFilter filter) const = 0;
    // The modifier keys held now, as an event's modifier flags.
    virtual std::uint64_t modifierFlags() const = 0;

    // The pointer moved or a button went down or up, wherever that happened; at most once per main-loop
    // turn. Lets a sampler of the pointer rest while nothing moves.
    Signal<> pointerDidChange;

    // The monitor lives while its token does; an inactive token means the platform refused it.
    [[nodiscard]] virtual Cancellable addLocalMonitorForEvents(EventMask mask, LocalHandler handler) = 0;
    [[nodiscard]] virtual Cancellable addGlobalMonitorForEvents(EventMask mask, GlobalHandler handler) = 0;

    // Posts a synthesised event into the system's input stream, as if the user made it: a mouse event goes
    // to the window under its location, a key event to the key window or the active application.
    virtual void post(const Event& event) = 0;
};

}
