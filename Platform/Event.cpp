/*
 * Sorts event types, builds synthesised events, and carries scroll deltas between an event and its
 * numbered record. A caller takes a record with cgEvent, changes fields and gets a new event from
 * withRecord, with the original left untouched. Only the four double fields make that round trip;
 * the integer ones are written out but not read back.
 */
#include "Platform/Event.hpp"

#include <cmath>

namespace tarnwick::platform {

bool isMouseDown(EventType t) {
    return t == EventType::leftMouseDown || t == EventType::rightMouseDown || t == EventType::otherMouseDown;
}
bool isMouseUp(EventType t) {
    return t == EventType::leftMouseUp || t == EventType::rightMouseUp || t == EventType::otherMouseUp;
}
EventType mouseDownType(int button) {
    // Any number but 0 and 1, negative ones too, counts as another button.
    return button == 0 ? EventType::leftMouseDown : button == 1 ? EventType::rightMouseDown : EventType::otherMouseDown;
}

EventType mouseUpType(int button) {
    return button == 0 ? EventType::leftMouseUp : button == 1 ? EventType::rightMouseUp : EventType::otherMouseUp;
}

// `pressed` is a bit set with left as 1 and right as 2, and the lowest wins: 3 (both) is a left
// drag, 4 an other drag.
EventType mouseMoveType(unsigned pressed) {
    if (pressed & 1) return EventType::leftMouseDragged;
    if (pressed & 2) return EventType::rightMouseDragged;
    if (pressed) return EventType::otherMouseDragged;
    return EventType::mouseMoved;
}

bool isMouseEvent(EventType t) {
    return isMouseDown(t) || isMouseUp(t) || t == EventType::mouseMoved || t == EventType::leftMouseDragged
        || t == EventType::rightMouseDragged || t == EventType::otherMouseDragged || t == EventType::scrollWheel;
}

// A field that was never set reads as 0, the same as one set to 0.
std::int64_t EventRecord::integerValue(int field) const {
    auto it = m_integers.find(field);
    return it == m_integers.end() ? 0 : it->second;
}

double EventRecord::doubleValue(int field) const {
    auto it = m_doubles.find(field);
    return it == m_doubles.end() ? 0 : it->second;
}

namespace {
constexpr double kFixedOne = 65536;  // the fixed-point fields are 16.16
}

// Only scroll events carry the scroll fields; the double fields hold the exact deltas the event reports and
// the integer ones their rounded line, fixed-point and point forms.
std::optional<EventRecord> Event::cgEvent() const {
    // Other events get an empty record, not an absent one.
    EventRecord r;
    if (type == EventType::scrollWheel) {
        r.setIntegerValue(EventRecord::scrollLineDeltaAxis1, std::lround(scrollingDeltaY));
        r.setIntegerValue(EventRecord::scrollLineDeltaAxis2, std::lround(scrollingDeltaX));
        // The line and point fields come from the scrolling deltas, this pair from the coarse
        // ones. A precise scroll of 25 has a coarse delta of 2.5, giving 25, 25 and 163840 (2.5 *
        // 65536).
        r.setIntegerValue(EventRecord::scrollFixedDeltaAxis1, std::llround(deltaY * kFixedOne));
        r.setIntegerValue(EventRecord::scrollFixedDeltaAxis2, std::llround(deltaX * kFixedOne));
        r.setIntegerValue(EventRecord::scrollPointDeltaAxis1, std::lround(scrollingDeltaY));
        r.setIntegerValue(EventRecord::scrollPointDeltaAxis2, std::lround(scrollingDeltaX));
        r.setDoubleValue(EventRecord::scrollingDeltaXDouble, scrollingDeltaX);
        r.setDoubleValue(EventRecord::scrollingDeltaYDouble, scrollingDeltaY);
        r.setDoubleValue(EventRecord::deltaXDouble, deltaX);
        r.setDoubleValue(EventRecord::deltaYDouble, deltaY);
    }
    return r;
}

std::optional<Event> Event::withRecord(const EventRecord& record) const {
    Event e = *this;
    if (type == EventType::scrollWheel) {
        // The record replaces all four deltas, so one built from scratch zeroes those it leaves
        // out.
        e.scrollingDeltaX = record.doubleValue(EventRecord::scrollingDeltaXDouble);
        e.scrollingDeltaY = record.doubleValue(EventRecord::scrollingDeltaYDouble);
        e.deltaX = record.doubleValue(EventRecord::deltaXDouble);
        e.deltaY = record.doubleValue(EventRecord::deltaYDouble);
    }
    return e;
}

Event Event::mouse(EventType type, Point screenLocation, int buttonNumber, int clickCount) {
    Event e;
    e.type = type;
    // Without a window both locations are in screen coordinates.
    e.screenLocation = e.locationInWindow = screenLocation;
    e.buttonNumber = buttonNumber;
    // Moves and drags carry no clicks, so the default count of 1 is dropped for them.
    e.clickCount = isMouseDown(type) || isMouseUp(type) ? clickCount : 0;
    return e;
}

Event Event::scroll(Point screenLocation, double dx, double dy, bool precise, unsigned phase, unsigned momentumPhase) {
    Event e;
    e.type = EventType::scrollWheel;
    e.screenLocation = e.locationInWindow = screenLocation;
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    // A precise device reports points; its coarse deltas are about a tenth of them.
    e.deltaX = precise ? dx / 10 : dx;
    e.deltaY = precise ? dy / 10 : dy;
    e.hasPreciseScrollingDeltas = precise;
    e.phase = phase;
    e.momentumPhase = momentumPhase;
    return e;
}

Event Event::key(EventType type, std::uint16_t keyCode, std::string characters, std::uint64_t modifiers) {
    Event e;
    e.type = type;
    e.keyCode = keyCode;
    e.characters = std::move(characters);
    e.modifierFlags = modifiers;
    return e;
}

}
