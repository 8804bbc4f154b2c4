#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {

class Panel;

// Event types by the platform's raw values.
enum class EventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

using EventMask = std::uint64_t;
constexpr EventMask maskOf(EventType t) { return EventMask(1) << int(t); }
template <class... T> constexpr EventMask maskOf(EventType t, T... rest) { return maskOf(t) | maskOf(rest...); }
namespace eventMask {
constexpr EventMask mouseDowns = maskOf(EventType::leftMouseDown, EventType::rightMouseDown, EventType::otherMouseDown);
constexpr EventMask mouseUps = maskOf(EventType::leftMouseUp, EventType::rightMouseUp, EventType::otherMouseUp);
constexpr EventMask drags = maskOf(EventType::leftMouseDragged, EventType::rightMouseDragged, EventType::otherMouseDragged);
constexpr EventMask keys = maskOf(EventType::keyDown, EventType::keyUp, EventType::flagsChanged);
constexpr EventMask any = ~EventMask(0);
}

bool isMouseDown(EventType t);
bool isMouseUp(EventType t);
bool isMouseEvent(EventType t);
// The event types of a button (0 left, 1 right, others) going down or up, and of a move with `pressed` buttons.
EventType mouseDownType(int button);
EventType mouseUpType(int button);
EventType mouseMoveType(unsigned pressed);

// Gesture phases of scroll events, a bit set; none is 0.
namespace eventPhase {
constexpr unsigned none = 0;
constexpr unsigned began = 1;
constexpr unsigned stationary = 2;
constexpr unsigned changed = 4;
constexpr unsigned ended = 8;
constexpr unsigned cancelled = 16;
constexpr unsigned mayBegin = 32;
}

// The low-level record under an event: numbered integer and double fields, copied and changed freely,
// then made into an event again with Event::fromRecord.
class EventRecord {
public:
    // Scroll fields by the platform's numbers; in each pair the lower number is the vertical axis for the
    // integer fields and the horizontal one for the double fields.
    enum Field : int {
        scrollLineDeltaAxis1 = 11,
        scrollLineDeltaAxis2 = 12,
        scrollFixedDeltaAxis1 = 93,
        scrollFixedDeltaAxis2 = 94,
        scrollPointDeltaAxis1 = 96,
        scrollPointDeltaAxis2 = 97,
        scrollingDeltaXDouble = 175,
        scrollingDeltaYDouble = 176,
        deltaXDouble = 177,
        deltaYDouble = 178,
    };

    std::int64_t integerValue(int field) const;
    void setIntegerValue(int field, std::int64_t value) { m_integers[field] = value; }
    double doubleValue(int field) const;
    void setDoubleValue(int field, double value) { m_doubles[field] = value; }

    bool operator==(const EventRecord&) const = default;

private:
    friend class Event;
    std::map<int, std::int64_t> m_integers;
    std::map<int, double> m_doubles;
};

// The key code of a synthesised key event that types its `characters` (one Unicode scalar) whatever the
// keyboard layout holds (0xffff is a received key this desktop has no code for).
inline constexpr std::uint16_t unicodeKeyCode = 0xfffe;

class Event {
public:
    EventType type { EventType::mouseMoved };
    // The panel of this application that receives it; none for events going to other applications.
    std::weak_ptr<Panel> window;
    // In the window's own coordinates (bottom left, y up), or in screen coordinates without a window.
    Point locationInWindow;
    // The pointer in global screen coordinates when the event happened.
    Point screenLocation;
    int buttonNumber { 0 };
    int clickCount { 0 };
    std::int64_t eventNumber { 0 };
    // Seconds of system uptime.
    double timestamp { 0 };

    double scrollingDeltaX { 0 };
    double scrollingDeltaY { 0 };
    double deltaX { 0 };
    double deltaY { 0 };
    bool hasPreciseScrollingDeltas { false };
    unsigned phase { eventPhase::none };
    unsigned momentumPhase { eventPhase::none };

    std::uint16_t keyCode { 0 };
    std::string characters;
    std::uint64_t modifierFlags { 0 };

    // A notched mouse wheel: no precise deltas and no gesture phases.
    bool isClassicWheel() const {
        return type == EventType::scrollWheel && !hasPreciseScrollingDeltas && phase == eventPhase::none
            && momentumPhase == eventPhase::none;
    }

    // A copy of the low-level record; absent for events that have none.
    std::optional<EventRecord> cgEvent() const;
    // The event a (changed) record describes, keeping this event's window and identity.
    std::optional<Event> withRecord(const EventRecord& record) const;

    // Synthesised events, in global screen coordinates.
    static Event mouse(EventType type, Point screenLocation, int buttonNumber = 0, int clickCount = 1);
    static Event scroll(Point screenLocation, double dx, double dy, bool precise = false,
                        unsigned phase = eventPhase::none, unsigned momentumPhase = eventPhase::none);
    static Event key(EventType type, std::uint16_t keyCode, std::string characters = {}, std::uint64_t modifiers = 0);
};

}
