#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

namespace tarnwick::test {

// The Qt loop and the screens, events and panels of the private display.
class DesktopFixture : public ::testing::Test {
protected:

    // Runs the loop until `done` holds or `limit` seconds of real time pass (the X server answers in its
    // own time); returns whether it held.
    bool waitFor(const std::function<bool()>& done, double limit = 5);

    struct Application {
        Application() { guiApplication(); }
    } application;
    platform::desktop::QtRunLoop loop;
    platform::desktop::DesktopScreens screens;
    platform::desktop::DesktopEvents events { screens };
    platform::desktop::DesktopPanels panels { screens, events };
};

}
