#pragma once
// The island's tests on a real display: the Qt loop, the Desktop bundle and the island shaper, made once
// for the rest of the process (the island controller is never released, and its panels keep referring to
// them). Header-only, for the test programs that link the application.
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick::test {

struct IslandDesktop {
    IslandDesktop() {
        guiApplication();
        loop = new platform::desktop::QtRunLoop;
        services = new platform::Services(platform::desktop::makeServices(*loop));
        platform::Services::install(services);
        shaper = new platform::desktop::QtTextShaper;
        setIslandTextShaper(shaper);
    }
    platform::desktop::QtRunLoop* loop;
    platform::Services* services;
    platform::desktop::QtTextShaper* shaper;
};

inline IslandDesktop& islandDesktop() {
    static IslandDesktop* d = new IslandDesktop;
    return *d;
}

// Runs the loop in real time until `done` holds or `limit` seconds pass.
inline bool waitForIsland(const std::function<bool()>& done, double limit = 5) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit * 1000) return false;
        XSync(platform::desktop::x11::display(), False);
        runEventsOnce();
    }
    return true;
}

}
