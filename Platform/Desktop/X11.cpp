/*
 * Shares Qt's own X connection with code that calls Xlib directly, and filters X errors by
 * connection through one process-wide handler. The quiet set is guarded by a mutex and the cached
 * display is atomic, while the list of windows kept in front has no lock and belongs to one
 * thread.
 */
#include "Platform/Desktop/X11.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include <X11/Xlib.h>

namespace tarnwick::platform::desktop::x11 {

namespace {
std::mutex g_quietLock;
std::set<Display*> g_quietDisplays;
XErrorHandler g_previousHandler = nullptr;
int dropQuietErrors(Display* d, XErrorEvent* e) {
    {
        // The lock ends with this block, so the previous handler runs without it and may itself
        // call setQuietErrors.
        std::lock_guard lock(g_quietLock);
        if (g_quietDisplays.count(d)) return 0;
    }
    return g_previousHandler ? g_previousHandler(d, e) : 0;
}
}

bool setQuietErrors(Display* d, bool quiet) {
    static std::once_flag once;
    std::call_once(once, [] { g_previousHandler = XSetErrorHandler(&dropQuietErrors); });
    std::lock_guard lock(g_quietLock);
    return quiet ? !g_quietDisplays.insert(d).second : g_quietDisplays.erase(d) > 0;
}

namespace {
std::vector<WindowId> g_keptInFront;
}

void keepInFront(WindowId window, bool keep) {
    // Erasing first keeps each window in the list once and moves a repeated one to the end: A, B
    // becomes B, A when A is kept again.
    std::erase(g_keptInFront, window);
    if (!keep) return;
    g_keptInFront.push_back(window);
    if (Display* d = display()) {
        XRaiseWindow(d, window);
        XFlush(d);
    }
}

const std::vector<WindowId>& windowsKeptInFront() { return g_keptInFront; }

namespace {
// Asked for in every frame, and Qt's lookup of its native interface costs more than most calls that use it: kept
// for the application's life, forgotten as it goes.
std::atomic<Display*> g_display { nullptr };
}

Display* display() {
    if (Display* kept = g_display.load(std::memory_order_acquire)) return kept;
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
    Display* d = native ? native->display() : nullptr;
    // Only the caller that replaces null registers the cleanup, so threads racing here add one
    // routine, not several.
    if (d && !g_display.exchange(d, std::memory_order_acq_rel)) qAddPostRoutine([] { g_display.store(nullptr, std::memory_order_release); });
    return d;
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
    // A length of zero fetches no value, just the type, which stays None when the property is
    // absent.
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
