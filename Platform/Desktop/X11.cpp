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

}
