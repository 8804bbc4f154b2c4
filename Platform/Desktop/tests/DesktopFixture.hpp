#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/tests/DisplayFixture.hpp"

namespace tarnwick::test {

// The Qt loop and the screens, events and panels of the private display.
class DesktopFixture : public testing::Test {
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

// Another client's window, on a connection of its own, that records the button presses it gets.
class ForeignWindow {
public:
    // Covers X screen 0.
    ForeignWindow();
    ~ForeignWindow();
    // Reads what arrived; true once a press came since the last call to takePress.
    bool pollPress();
    // Where the last press was, in X screen 0's coordinates.
    int lastX() const { return m_x; }
    int lastY() const { return m_y; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_x { -1 }, m_y { -1 };
};

}
