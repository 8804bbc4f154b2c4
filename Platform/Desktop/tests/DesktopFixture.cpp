#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Platform/Desktop/X11.hpp"

#include <X11/Xlib.h>

namespace tarnwick::test {

bool DesktopFixture::waitFor(const std::function<bool()>& done, double limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit * 1000) return false;
        if (auto* d = platform::desktop::x11::display()) XSync(d, False);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct ForeignWindow::State {
    Display* display { nullptr };
    Window window { 0 };
};

ForeignWindow::ForeignWindow() : m_state(std::make_unique<State>()) {
    Display* d = XOpenDisplay(privateDisplayName().c_str());
    m_state->display = d;
    const int s = 0;
    m_state->window = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, DisplayWidth(d, s), DisplayHeight(d, s), 0, 0, 0);
    XSetWindowAttributes a;
    a.override_redirect = True;
    XChangeWindowAttributes(d, m_state->window, CWOverrideRedirect, &a);
    XSelectInput(d, m_state->window, ButtonPressMask | StructureNotifyMask);
    XMapWindow(d, m_state->window);
    XLowerWindow(d, m_state->window);
    XSync(d, False);
}

ForeignWindow::~ForeignWindow() {
    XDestroyWindow(m_state->display, m_state->window);
    XCloseDisplay(m_state->display);
}

bool ForeignWindow::pollPress() {
    Display* d = m_state->display;
    XSync(d, False);
    bool pressed = false;
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == ButtonPress) {
            pressed = true;
            m_x = e.xbutton.x;
            m_y = e.xbutton.y;
        }
    }
    return pressed;
}

}
