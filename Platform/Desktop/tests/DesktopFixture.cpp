/*
 * Turns the Qt loop by hand until a condition holds or time runs out, syncing the X connection
 * before each turn so that queued requests reach the server.
 */
#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Platform/Desktop/X11.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick::test {

bool DesktopFixture::waitFor(const std::function<bool()>& done, double limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit * 1000) return false;
        if (auto* d = platform::desktop::x11::display()) XSync(d, False);
        runEventsOnce();
    }
    return true;
}

}
