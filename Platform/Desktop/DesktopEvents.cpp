#include "Platform/Desktop/DesktopEvents.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Utf8.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/KeyCodes.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/PanelContent.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
// Xlib names event types as macros that collide with QEvent's.
#undef KeyPress
#undef KeyRelease

namespace tarnwick::platform::desktop {

struct DesktopEvents::Raw {
    Display* display { nullptr };
    int opcode { 0 };
    RunLoop::Id watch { 0 };
    bool tried { false };
    bool keys { false };
    // Buttons held, as raw input saw them: drags are moves with a button down.
    unsigned pressed { 0 };
    // Whether the server has the screen-saver extension: unknown until first asked.
    std::optional<bool> screenSaver;
};

namespace {

constexpr double kClickDistance = 5;

// Our button numbers (0 left, 1 right, 2 middle, 3 and up others) and X's (1 left, 2 middle, 3 right,
// 4 to 7 the wheel, 8 and up others).
int xButton(int button) {
    if (button == 0) return 1;
    if (button == 1) return 3;
    if (button == 2) return 2;
    return button + 5;
}

std::optional<int> buttonOfX(int x) {
    if (x == 1) return 0;
    if (x == 3) return 1;
    if (x == 2) return 2;
    if (x >= 8) return x - 5;
    return std::nullopt;
}


int buttonOfQt(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::BackButton: return 3;
    case Qt::ForwardButton: return 4;
    default: return 5;
    }
}

unsigned pressedOfQt(Qt::MouseButtons buttons) {
    unsigned pressed = 0;
    if (buttons & Qt::LeftButton) pressed |= 1;
    if (buttons & Qt::RightButton) pressed |= 2;
    if (buttons & Qt::MiddleButton) pressed |= 4;
    if (buttons & Qt::BackButton) pressed |= 8;
    if (buttons & Qt::ForwardButton) pressed |= 16;
    return pressed;
}

std::uint64_t modifiersOfQt(Qt::KeyboardModifiers m) {
    std::uint64_t flags = 0;
    if (m & Qt::ShiftModifier) flags |= modifierFlag::shift;
    if (m & Qt::ControlModifier) flags |= modifierFlag::control;
    if (m & Qt::AltModifier) flags |= modifierFlag::option;
    if (m & Qt::MetaModifier) flags |= modifierFlag::command;
    return flags;
}

unsigned phaseOfQt(Qt::ScrollPhase p) {
    switch (p) {
    case Qt::ScrollBegin: return eventPhase::began;
    case Qt::ScrollUpdate: return eventPhase::changed;
    case Qt::ScrollEnd: return eventPhase::ended;
    default: return eventPhase::none;
    }
}

bool isKey(EventType t) { return t == EventType::keyDown || t == EventType::keyUp || t == EventType::flagsChanged; }

}

DesktopEvents::DesktopEvents(DesktopScreens& screens)
    : m_screens(screens), m_raw(std::make_unique<Raw>()), m_alive(std::make_shared<DesktopEvents*>(this)) {
    // A new layout moves the pointer's place in global coordinates without any motion.
    m_screensObserver = m_screens.didChangeScreenParameters.connect([this] {
        m_pointerStale = true;
        notePointerChange();
    });
}

void DesktopEvents::notePointerChange() {
    if (std::exchange(m_pointerChangePending, true)) return;
    std::weak_ptr<DesktopEvents*> alive = m_alive;
    RunLoop::main().post([alive] {
        auto self = alive.lock();
        if (!self) return;
        (*self)->m_pointerChangePending = false;
        (*self)->pointerDidChange.emit();
    });
}

DesktopEvents::~DesktopEvents() {
    m_alive.reset();
    giveBackBorrowedKeys(x11::display());
    if (m_raw->watch) RunLoop::main().unwatchFd(m_raw->watch);
    if (m_raw->display) {
        x11::setQuietErrors(m_raw->display, false);
        XCloseDisplay(m_raw->display);
    }
}

DesktopEvents::PointerQuery DesktopEvents::queryPointer() const {
    // With raw input the server tells us when the pointer moves (raw motion, or for a warp the root's motion
    // hint and the crossings of our panels), so the last answer holds until then. Without it, an answer
    // stands for a millisecond (the same turn): one round trip, not two.
    const double now = Clock::uptime();
    if (m_lastQuery.takenAt >= 0) {
        if (startRawInput() ? !m_pointerStale : now - m_lastQuery.takenAt < 0.001) return m_lastQuery;
    }
    m_pointerStale = false;
    ++m_pointerQueries;
    PointerQuery query;
    query.takenAt = now;
    // Asked on the raw connection, the query also lets the server send the root's next motion hint.
    Display* d = m_raw->display ? m_raw->display : x11::display();
    if (!d) return query;
    for (int s = 0; s < ScreenCount(d); ++s) {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        // Only the X screen that holds the pointer answers "same screen"; every screen gives the buttons.
        const bool here = XQueryPointer(d, RootWindow(d, s), &root, &child, &rx, &ry, &wx, &wy, &mask);
        query.buttons = (mask & Button1Mask ? 1u : 0u) | (mask & Button3Mask ? 2u : 0u) | (mask & Button2Mask ? 4u : 0u);
        if (!here) continue;
        double scale = 1;
        for (const auto& m : m_screens.layout().monitors())
            if (m.xScreen == s) scale = m.scale;
        query.location = m_screens.layout().toGlobal(s, Point { rx / scale, ry / scale });
        break;
    }
    m_lastQuery = query;
    // Events read while waiting for the answer no longer make the connection readable.
    if (d == m_raw->display && XQLength(d) > 0) {
        std::weak_ptr<DesktopEvents*> alive = m_alive;
        RunLoop::main().post([alive] {
            if (auto self = alive.lock()) (*self)->readRawInput();
        });
    }
    return query;
}

Point DesktopEvents::mouseLocation() const { return queryPointer().location; }

std::uint64_t DesktopEvents::modifierFlags() const { return modifiersOfQt(QGuiApplication::queryKeyboardModifiers()); }

unsigned DesktopEvents::pressedMouseButtons() const {
    if (m_deliveringButtons) return *m_deliveringButtons;
    // Raw input follows every button from the state seeded when it started. Its events may wait unread
    // behind a busy turn: catch up first, so a button that went up is not reported held.
    if (startRawInput()) {
        if (XEventsQueued(m_raw->display, QueuedAfterReading) > 0) const_cast<DesktopEvents*>(this)->readRawInput();
        return m_raw->pressed;
    }
    return queryPointer().buttons;
}

std::optional<double> DesktopEvents::secondsSinceAnyInput() const {
    Display* d = x11::display();
    if (!d) return std::nullopt;
    Raw& raw = *m_raw;
    if (!raw.screenSaver) {
        int event = 0, error = 0;
        raw.screenSaver = XScreenSaverQueryExtension(d, &event, &error) != 0;
    }
    if (!*raw.screenSaver) return std::nullopt;
    XScreenSaverInfo info {};
    if (!XScreenSaverQueryInfo(d, DefaultRootWindow(d), &info)) return std::nullopt;
    return info.idle / 1000.0;
}

double DesktopEvents::secondsSinceLastEventType(EventSourceFilter filter) const {
    // The server counts every input; keys are never read for this. A key press can be no later than the
    // last input of any kind, so that is the answer for keys too: it errs towards "the user is typing".
    if (filter == EventSourceFilter::anyInput || filter == EventSourceFilter::keyDown)
        if (const auto idle = secondsSinceAnyInput()) return *idle;
    startRawInput();
    RunLoop& loop = RunLoop::main();
    return m_monitors.secondsSince(filter, loop.uptime(), loop.continuousTime());
}

Cancellable DesktopEvents::addLocalMonitorForEvents(EventMask mask, LocalHandler handler) {
    return m_monitors.addLocal(mask, std::move(handler));
}

Cancellable DesktopEvents::addGlobalMonitorForEvents(EventMask mask, GlobalHandler handler) {
    if (!startRawInput()) return {};
    auto monitor = std::make_shared<Cancellable>(m_monitors.addGlobal(mask, std::move(handler)));
    selectRawKeys();
    std::weak_ptr<DesktopEvents*> alive = m_alive;
    return Cancellable([monitor, alive] {
        monitor->cancel();
        if (auto self = alive.lock()) (*self)->selectRawKeys();
    });
}

bool DesktopEvents::hasRawInput() const { return startRawInput(); }

namespace {
void selectRaw(Display* d, bool keys) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawMotion);
    if (keys) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask { XIAllMasterDevices, int(sizeof bits), bits };
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
}
}

void DesktopEvents::selectRawKeys() {
    Raw& raw = *m_raw;
    const bool wanted = m_monitors.hasGlobal(eventMask::keys);
    if (!raw.display || wanted == raw.keys) return;
    raw.keys = wanted;
    selectRaw(raw.display, wanted);
    // Synced, so keys typed right after a monitor arrives are already selected when the server sees them.
    XSync(raw.display, False);
}

bool DesktopEvents::readsRawKeys() const {
    Display* d = m_raw->display;
    if (!d) return false;
    int count = 0;
    XIEventMask* masks = XIGetSelectedEvents(d, DefaultRootWindow(d), &count);
    bool keys = false;
    for (int i = 0; i < count; ++i)
        if (masks[i].mask_len > XI_RawKeyPress / 8 && XIMaskIsSet(masks[i].mask, XI_RawKeyPress)) keys = true;
    if (masks) XFree(masks);
    return keys;
}

void DesktopEvents::setPanels(DesktopPanels* panels) {
    m_panels = panels;
    if (panels) startRawInput();
}

void DesktopEvents::followPanelWindow(unsigned long xWindow) {
    if (!startRawInput() || !xWindow) return;
    // The window is made on Qt's connection: it exists once that connection has been answered.
    if (Display* qt = x11::display()) XSync(qt, False);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_Enter);
    XISetMask(bits, XI_Leave);
    XISetMask(bits, XI_Motion);
    XIEventMask mask { XIAllMasterDevices, int(sizeof bits), bits };
    XISelectEvents(m_raw->display, xWindow, &mask, 1);
    XFlush(m_raw->display);
}

bool DesktopEvents::startRawInput() const {
    Raw& raw = *m_raw;
    if (raw.tried) return raw.display != nullptr;
    raw.tried = true;
    Display* qt = x11::display();
    if (!qt) return false;
    // A connection of our own, so raw input never waits behind Qt's event handling.
    Display* d = XOpenDisplay(DisplayString(qt));
    if (!d) return false;
    // 2.1: raw events come during grabs too, so a release on a panel that grabbed the pointer is seen.
    int event = 0, error = 0, major = 2, minor = 1;
    if (!XQueryExtension(d, "XInputExtension", &raw.opcode, &event, &error) || XIQueryVersion(d, &major, &minor) != Success) {
        XCloseDisplay(d);
        return false;
    }
    // Keys only once a monitor asks for them.
    selectRaw(d, false);
    // The buttons already down when we start; raw input follows them from here.
    {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
        raw.pressed = (mask & Button1Mask ? 1u : 0u) | (mask & Button3Mask ? 2u : 0u) | (mask & Button2Mask ? 4u : 0u);
    }
    // Other clients' windows coming up or moving in the stack: our floating panels go back on top. A pointer
    // warped by another client makes no raw motion, only plain motion: the root's, as a hint, so one event
    // comes until the pointer is asked for again. Plain motion, not XInput2's: an XInput2 selection on the
    // root would take the root's motion from every client that selects it the plain way.
    for (int s = 0; s < ScreenCount(d); ++s)
        XSelectInput(d, RootWindow(d, s), SubstructureNotifyMask | PointerMotionMask | PointerMotionHintMask);
    // A panel's window may be gone before a selection on it arrives.
    x11::setQuietErrors(d, true);
    XFlush(d);
    raw.display = d;
    auto* self = const_cast<DesktopEvents*>(this);
    raw.watch = RunLoop::main().watchFd(ConnectionNumber(d), fdReadable, [self](unsigned) { self->readRawInput(); });
    return true;
}

void DesktopEvents::readRawInput() {
    Raw& raw = *m_raw;
    Display* d = raw.display;
    RunLoop& loop = RunLoop::main();
    std::vector<Event> events;
    // Moved: raw motion, the user's input. Warped: the pointer is elsewhere, maybe without any input.
    bool moved = false, warped = false, restack = false;
    while (XPending(d)) {
        XEvent xe;
        XNextEvent(d, &xe);
        if ((xe.type == MapNotify || xe.type == ConfigureNotify) && m_panels) {
            const Window w = xe.type == MapNotify ? xe.xmap.window : xe.xconfigure.window;
            restack = restack || !m_panels->isOurs(w);
            continue;
        }
        if (xe.type == MotionNotify) {
            warped = true;
            continue;
        }
        if (xe.type != GenericEvent || xe.xcookie.extension != raw.opcode || !XGetEventData(d, &xe.xcookie)) continue;
        const auto* re = static_cast<const XIRawEvent*>(xe.xcookie.data);
        const double now = loop.uptime();
        switch (xe.xcookie.evtype) {
        case XI_RawMotion:
            m_monitors.noteInput(mouseMoveType(raw.pressed), now);
            moved = true;
            break;
        case XI_Enter:
        case XI_Leave:
        case XI_Motion:
            warped = true;
            break;
        case XI_RawButtonPress:
        case XI_RawButtonRelease: {
            const bool down = xe.xcookie.evtype == XI_RawButtonPress;
            if (re->detail >= 4 && re->detail <= 7) {
                if (!down) break;
                // A notched wheel: one line per click, up and left positive.
                const double dy = re->detail == 4 ? 1 : re->detail == 5 ? -1 : 0;
                const double dx = re->detail == 6 ? 1 : re->detail == 7 ? -1 : 0;
                events.push_back(Event::scroll({}, dx, dy));
            } else if (auto button = buttonOfX(re->detail)) {
                if (down) raw.pressed |= 1u << *button;
                else raw.pressed &= ~(1u << *button);
                events.push_back(Event::mouse(down ? mouseDownType(*button) : mouseUpType(*button), {}, *button));
            }
            break;
        }
        case XI_RawKeyPress:
        case XI_RawKeyRelease: {
            // Keys still queued from before the last key monitor went are dropped unread.
            if (!raw.keys) break;
            const KeySym sym = XkbKeycodeToKeysym(d, KeyCode(re->detail), 0, 0);
            Event e = Event::key(xe.xcookie.evtype == XI_RawKeyPress ? EventType::keyDown : EventType::keyUp,
                                 virtualKeyCode(sym).value_or(0xffff));
            if (sym >= 0x20 && sym < 0x7f) e.characters = std::string(1, char(sym));
            events.push_back(std::move(e));
            break;
        }
        default: break;
        }
        XFreeEventData(d, &xe.xcookie);
    }
    if (restack) m_panels->restack(true);
    const bool buttons = std::any_of(events.begin(), events.end(), [](const Event& e) {
        return isMouseDown(e.type) || isMouseUp(e.type);
    });
    if (moved || warped) m_pointerStale = true;
    if (moved || warped || buttons) notePointerChange();
    // Many moves arrive at once: monitors see the last.
    if (moved) events.push_back(Event::mouse(mouseMoveType(raw.pressed), {}, 0, 0));
    if (events.empty() || m_monitors.globalCount() == 0) {
        for (auto& e : events)
            if (!isMouseEvent(e.type) || isMouseDown(e.type) || isMouseUp(e.type)) m_monitors.noteInput(e.type, loop.uptime());
        return;
    }
    const Point location = mouseLocation();
    for (auto& e : events) {
        e.timestamp = loop.uptime();
        e.eventNumber = m_nextEventNumber++;
        m_monitors.noteInput(e.type, e.timestamp);
        if (!isKey(e.type)) {
            e.screenLocation = location;
            e.locationInWindow = location;
            // What goes to our own panels reaches the local monitors instead.
            if (m_panels && m_panels->panelAt(location)) continue;
        } else if (m_panels && m_panels->keyWindow()) {
            continue;
        }
        m_monitors.runGlobal(e);
    }
}

std::optional<Event> DesktopEvents::fromQt(DesktopPanel& panel, const QInputEvent& qe) {
    Event e;
    const Rect frame = panel.frame();
    auto place = [&](QPointF pos) {
        e.locationInWindow = { pos.x(), frame.height() - pos.y() };
        e.screenLocation = panel.convertPointToScreen(e.locationInWindow);
    };
    switch (qe.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto& me = static_cast<const QMouseEvent&>(qe);
        place(me.position());
        if (qe.type() == QEvent::MouseMove) {
            e.type = mouseMoveType(pressedOfQt(me.buttons()));
            break;
        }
        e.buttonNumber = buttonOfQt(me.button());
        const bool down = qe.type() == QEvent::MouseButtonPress;
        e.type = down ? mouseDownType(e.buttonNumber) : mouseUpType(e.buttonNumber);
        const double now = RunLoop::main().uptime();
        if (down) {
            const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
            const bool again = m_lastClick.button == e.buttonNumber && now - m_lastClick.time <= interval
                && std::hypot(e.screenLocation.x - m_lastClick.location.x, e.screenLocation.y - m_lastClick.location.y) <= kClickDistance;
            m_lastClick = { e.buttonNumber, now, e.screenLocation, again ? m_lastClick.count + 1 : 1 };
        }
        e.clickCount = m_lastClick.button == e.buttonNumber ? m_lastClick.count : 1;
        break;
    }
    case QEvent::Wheel: {
        const auto& we = static_cast<const QWheelEvent&>(qe);
        place(we.position());
        e.type = EventType::scrollWheel;
        e.hasPreciseScrollingDeltas = !we.pixelDelta().isNull();
        QPoint angle = we.angleDelta(), pixels = we.pixelDelta();
        // Shift with a vertical wheel scrolls sideways on this desktop.
        if ((we.modifiers() & Qt::ShiftModifier) && angle.x() == 0 && pixels.x() == 0 && (angle.y() != 0 || pixels.y() != 0)) {
            angle = { angle.y(), 0 };
            pixels = { pixels.y(), 0 };
        }
        e.deltaX = angle.x() / 120.0;
        e.deltaY = angle.y() / 120.0;
        e.scrollingDeltaX = e.hasPreciseScrollingDeltas ? pixels.x() : e.deltaX;
        e.scrollingDeltaY = e.hasPreciseScrollingDeltas ? pixels.y() : e.deltaY;
        if (we.phase() == Qt::ScrollMomentum) e.momentumPhase = eventPhase::changed;
        else e.phase = phaseOfQt(we.phase());
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& ke = static_cast<const QKeyEvent&>(qe);
        e.type = qe.type() == QEvent::KeyPress ? EventType::keyDown : EventType::keyUp;
        e.keyCode = virtualKeyCode(ke.nativeVirtualKey()).value_or(0xffff);
        e.characters = ke.text().toStdString();
        place(QPointF());
        e.screenLocation = mouseLocation();
        break;
    }
    default: return std::nullopt;
    }
    e.modifierFlags = modifiersOfQt(qe.modifiers());
    e.window = panel.weak_from_this();
    e.timestamp = RunLoop::main().uptime();
    e.eventNumber = m_nextEventNumber++;
    return e;
}

void DesktopEvents::deliver(DesktopPanel& panel, const QInputEvent& qe) {
    auto event = fromQt(panel, qe);
    if (!event) return;
    m_monitors.noteInput(event->type, event->timestamp);
    struct Delivering {
        std::optional<unsigned>& slot;
        ~Delivering() { slot.reset(); }
    } delivering { m_deliveringButtons };
    if (qe.type() == QEvent::MouseButtonPress || qe.type() == QEvent::MouseButtonRelease || qe.type() == QEvent::MouseMove) {
        m_deliveringButtons = pressedOfQt(static_cast<const QMouseEvent&>(qe).buttons());
        // Qt's connection may be ahead of our raw one: the event's own place is the pointer's now.
        if (m_lastQuery.takenAt >= 0 && !(m_lastQuery.location == event->screenLocation)) {
            m_lastQuery.location = event->screenLocation;
            notePointerChange();
        }
    }
    auto passed = m_monitors.runLocal(std::move(*event));
    if (!passed) return;
    panel.didReceiveEvent.emit(*passed);
    panel.deliverToContent(*passed);
}

void DesktopEvents::giveBackBorrowedKeys(Display* d) {
    if (m_borrowedKeys.empty() || !d) return;
    KeySym none[2] = { NoSymbol, NoSymbol };
    for (const auto& [sym, code] : m_borrowedKeys) XChangeKeyboardMapping(d, int(code), 2, none, 1);
    XSync(d, False);
    m_borrowedKeys.clear();
}

void DesktopEvents::postUnicodeKey(Display* d, const std::string& characters, bool down) {
    if (utf8SequenceLength(characters) != characters.size() || characters.empty()) return;
    const auto* b = reinterpret_cast<const unsigned char*>(characters.data());
    char32_t cp = 0;
    switch (characters.size()) {
    case 1: cp = b[0]; break;
    case 2: cp = char32_t(b[0] & 0x1f) << 6 | (b[1] & 0x3f); break;
    case 3: cp = char32_t(b[0] & 0x0f) << 12 | char32_t(b[1] & 0x3f) << 6 | (b[2] & 0x3f); break;
    default: cp = char32_t(b[0] & 0x07) << 18 | char32_t(b[1] & 0x3f) << 12 | char32_t(b[2] & 0x3f) << 6 | (b[3] & 0x3f); break;
    }
    // Latin-1 keysyms are the code points; the rest are Unicode keysyms.
    const KeySym sym = (cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff) ? KeySym(cp) : KeySym(0x01000000 | cp);
    KeyCode code = 0;
    bool shifted = false;
    if (const auto borrowed = m_borrowedKeys.find(sym); borrowed != m_borrowedKeys.end()) {
        code = KeyCode(borrowed->second);
    } else {
        // The server's mapping as it is now: Xlib's cached copy on Qt's connection is never refreshed.
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(d, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(d, KeyCode(minCode), maxCode - minCode + 1, &perCode);
        if (!map) return;
        KeyCode spare = 0;
        for (int c = minCode; c <= maxCode && !code; ++c) {
            const KeySym* syms = map + (c - minCode) * perCode;
            if (perCode > 0 && syms[0] == sym) code = KeyCode(c);
            else if (perCode > 1 && syms[1] == sym && syms[0] != NoSymbol) {
                code = KeyCode(c);
                shifted = true;
            }
            bool empty = true;
            for (int i = 0; i < perCode; ++i) empty = empty && syms[i] == NoSymbol;
            if (empty) spare = KeyCode(c);  // the highest empty one
        }
        XFree(map);
        if (!code) {
            if (!down || !spare) return;
            KeySym syms[2] = { sym, sym };
            XChangeKeyboardMapping(d, spare, 2, syms, 1);
            XSync(d, False);
            m_borrowedKeys[sym] = spare;
            code = spare;
        }
    }
    const KeyCode shift = XKeysymToKeycode(d, 0xffe1);
    if (down && shifted && shift) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    if (!down && shifted && shift) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XFlush(d);
}

void DesktopEvents::post(const Event& event) {
    Display* d = x11::display();
    if (!d) return;
    const auto& layout = m_screens.layout();
    auto moveTo = [&](Point global) {
        int xScreen = layout.monitors().empty() ? 0 : layout.monitors().front().xScreen;
        double scale = 1;
        for (std::size_t i = 0; i < layout.screens().size(); ++i) {
            const Rect f = layout.screens()[i].frame;
            // The top edge belongs to the screen below it, as the pointer reports it.
            if (global.x >= f.minX() && global.x < f.maxX() && global.y > f.minY() && global.y <= f.maxY()) {
                xScreen = layout.monitors()[i].xScreen;
                scale = layout.monitors()[i].scale;
                break;
            }
        }
        const Point x = layout.toX(xScreen, Rect { global.x, global.y, 0, 0 }).bounds.origin;
        const int px = int(std::lround(x.x * scale)), py = int(std::lround(x.y * scale));
        // XTEST moves only within the pointer's X screen: another screen is reached by a warp first.
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d, RootWindow(d, xScreen), &root, &child, &rx, &ry, &wx, &wy, &mask))
            XWarpPointer(d, 0, RootWindow(d, xScreen), 0, 0, 0, 0, px, py);
        XTestFakeMotionEvent(d, xScreen, px, py, CurrentTime);
    };
    auto press = [&](unsigned xbutton, bool down) { XTestFakeButtonEvent(d, xbutton, down, CurrentTime); };

    if (isKey(event.type) && event.keyCode == unicodeKeyCode) {
        if (event.type != EventType::flagsChanged) postUnicodeKey(d, event.characters, event.type == EventType::keyDown);
    } else if (isKey(event.type)) {
        if (event.type == EventType::flagsChanged) return;
        giveBackBorrowedKeys(d);
        const auto sym = keysymForVirtualKeyCode(event.keyCode);
        const KeyCode code = sym ? XKeysymToKeycode(d, *sym) : 0;
        if (!code) return;
        const bool down = event.type == EventType::keyDown;
        const std::pair<std::uint64_t, KeySym> modifiers[] = {
            { modifierFlag::shift, 0xffe1 }, { modifierFlag::control, 0xffe3 }, { modifierFlag::option, 0xffe9 },
            { modifierFlag::command, 0xffeb } };
        if (down)
            for (auto [flag, msym] : modifiers)
                if (event.modifierFlags & flag) XTestFakeKeyEvent(d, XKeysymToKeycode(d, msym), True, CurrentTime);
        XTestFakeKeyEvent(d, code, down, CurrentTime);
        if (!down)
            for (auto [flag, msym] : modifiers)
                if (event.modifierFlags & flag) XTestFakeKeyEvent(d, XKeysymToKeycode(d, msym), False, CurrentTime);
    } else if (event.type == EventType::scrollWheel) {
        moveTo(event.screenLocation);
        auto clicks = [](double delta) { return delta == 0 ? 0 : std::max(1, int(std::lround(std::abs(delta)))); };
        for (int i = 0; i < clicks(event.scrollingDeltaY); ++i) {
            press(event.scrollingDeltaY > 0 ? 4 : 5, true);
            press(event.scrollingDeltaY > 0 ? 4 : 5, false);
        }
        for (int i = 0; i < clicks(event.scrollingDeltaX); ++i) {
            press(event.scrollingDeltaX > 0 ? 6 : 7, true);
            press(event.scrollingDeltaX > 0 ? 6 : 7, false);
        }
    } else {
        moveTo(event.screenLocation);
        if (isMouseDown(event.type)) press(xButton(event.buttonNumber), true);
        if (isMouseUp(event.type)) press(xButton(event.buttonNumber), false);
    }
    XFlush(d);
    // A warp to another X screen makes no raw motion: the next answer is asked of the server.
    if (!isKey(event.type)) {
        m_pointerStale = true;
        notePointerChange();
    }
}

}
