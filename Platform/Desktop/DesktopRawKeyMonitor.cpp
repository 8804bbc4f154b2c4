#include "Platform/Desktop/DesktopRawKeyMonitor.hpp"

#include <bitset>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/KeyCodes.hpp"
#include "Platform/Desktop/X11.hpp"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XInput2.h>
#undef KeyPress
#undef KeyRelease

namespace tarnwick::platform::desktop {

namespace {

// Raw events reach every selecting client during grabs from 2.1 on.
bool hasRawKeysDuringGrabs(::Display* d, int& opcode) {
    int event = 0, error = 0, major = 2, minor = 1;
    return XQueryExtension(d, "XInputExtension", &opcode, &event, &error) && XIQueryVersion(d, &major, &minor) == Success &&
           (major > 2 || (major == 2 && minor >= 1));
}

void selectRawKeyEvents(::Display* d, bool keys) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (keys) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask { XIAllMasterDevices, int(sizeof bits), bits };
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    XSync(d, False);
}

std::uint64_t modifierOfKeysym(KeySym sym) {
    switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R: return modifierFlag::shift;
    case XK_Control_L:
    case XK_Control_R: return modifierFlag::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift: return modifierFlag::option;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R: return modifierFlag::command;
    default: return 0;
    }
}

}  // namespace

struct DesktopRawKeyMonitor::X {
    ::Display* display { nullptr };
    int opcode { 0 };
    RunLoop::Id watch { 0 };
    bool enabled { false };
    Handler handler;
    std::bitset<256> down;
};

DesktopRawKeyMonitor::DesktopRawKeyMonitor(std::string display) : m_display(std::move(display)) {}

DesktopRawKeyMonitor::~DesktopRawKeyMonitor() { remove(); }

std::string DesktopRawKeyMonitor::displayName() const {
    if (!m_display.empty()) return m_display;
    if (::Display* qt = x11::display()) return DisplayString(qt);
    return {};
}

bool DesktopRawKeyMonitor::canListen() const {
    if (m_x) return true;
    if (m_canListen) return *m_canListen;
    const std::string name = displayName();
    ::Display* d = name.empty() ? nullptr : XOpenDisplay(name.c_str());
    int opcode = 0;
    m_canListen = d && hasRawKeysDuringGrabs(d, opcode);
    if (d) XCloseDisplay(d);
    return *m_canListen;
}

bool DesktopRawKeyMonitor::install(Handler handler) {
    remove();
    const std::string name = displayName();
    ::Display* d = name.empty() ? nullptr : XOpenDisplay(name.c_str());
    if (!d) return false;
    int opcode = 0;
    if (!hasRawKeysDuringGrabs(d, opcode)) {
        XCloseDisplay(d);
        m_canListen = false;
        return false;
    }
    m_x = std::make_unique<X>();
    m_x->display = d;
    m_x->opcode = opcode;
    m_x->handler = std::move(handler);
    m_x->watch = RunLoop::main().watchFd(ConnectionNumber(d), fdReadable, [this](unsigned) { read(); });
    return true;
}

bool DesktopRawKeyMonitor::isInstalled() const { return m_x != nullptr; }

bool DesktopRawKeyMonitor::isEnabled() const { return m_x && m_x->enabled; }

void DesktopRawKeyMonitor::setEnabled(bool enabled) {
    if (!m_x || m_x->enabled == enabled) return;
    m_x->enabled = enabled;
    m_x->down.reset();
    if (enabled) {
        // Keys already held (a modifier, the space bar itself) count as down from the start.
        char keys[32] = {};
        XQueryKeymap(m_x->display, keys);
        for (int code = 0; code < 256; ++code)
            if (keys[code / 8] & (1 << (code % 8))) m_x->down.set(code);
    }
    selectRawKeyEvents(m_x->display, enabled);
}

void DesktopRawKeyMonitor::remove() {
    if (!m_x) return;
    RunLoop::main().unwatchFd(m_x->watch);
    XCloseDisplay(m_x->display);
    m_x.reset();
}

void DesktopRawKeyMonitor::read() {
    if (!m_x) return;
    ::Display* d = m_x->display;
    while (m_x && XPending(d)) {
        XEvent xe;
        XNextEvent(d, &xe);
        if (xe.type != GenericEvent || xe.xcookie.extension != m_x->opcode || !XGetEventData(d, &xe.xcookie)) continue;
        const auto* re = static_cast<const XIRawEvent*>(xe.xcookie.data);
        const int evtype = xe.xcookie.evtype;
        const int code = re->detail;
        const bool repeatFlag = (re->flags & XIKeyRepeat) != 0;
        XFreeEventData(d, &xe.xcookie);
        // Keys queued before the listener was disabled are dropped unread.
        if (!m_x->enabled || code < 0 || code > 255) continue;
        if (evtype == XI_RawKeyRelease) {
            m_x->down.reset(code);
            continue;
        }
        if (evtype != XI_RawKeyPress) continue;
        RawKeyDown key;
        key.isRepeat = repeatFlag || m_x->down.test(code);
        m_x->down.set(code);
        for (int held = 0; held < 256; ++held)
            if (held != code && m_x->down.test(held))
                key.modifierFlags |= modifierOfKeysym(XkbKeycodeToKeysym(d, KeyCode(held), 0, 0));
        key.keyCode = virtualKeyCode(XkbKeycodeToKeysym(d, KeyCode(code), 0, 0)).value_or(0xffff);
        // The handler may remove this monitor.
        auto handler = m_x->handler;
        handler(key);
    }
}

}
