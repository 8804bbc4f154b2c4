#include "Platform/Desktop/X11.hpp"

#include <QGuiApplication>

#include <X11/Xlib.h>

namespace tarnwick::platform::desktop::x11 {

Display* display() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->display() : nullptr;
}

void flush() {
    if (auto* d = display()) XFlush(d);
}

bool hasProperty(Display* d, WindowId window, const char* name) {
    // An atom nobody made yet is on no window.
    const Atom atom = XInternAtom(d, name, True);
    if (atom == None) return false;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, window, atom, 0, 0, False, AnyPropertyType, &actual, &format, &count, &after, &data);
    if (data) XFree(data);
    return actual != None;
}

std::string displayName() {
    Display* d = display();
    const char* name = d ? DisplayString(d) : nullptr;
    return name ? name : "";
}

}
