// The launchpad on a private X server without a window manager: Alt-Space, sent through XTEST, toggles it
// through the desktop's hot keys, with Num Lock off and on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/Apps/LaunchpadHotKey.hpp"
#include "Tarnwick/Apps/LaunchpadModel.hpp"
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/TemporaryHome.hpp"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tarnwick {
namespace {

struct LaunchpadKeyboard {
    Display* display = XOpenDisplay(test::privateDisplayName().c_str());
    ~LaunchpadKeyboard() {
        if (display) XCloseDisplay(display);
    }
    void tap(KeySym sym) { press(sym, true), press(sym, false); }
    void press(KeySym sym, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down, CurrentTime);
        XSync(display, False);
    }
    void altSpace() {
        press(XK_Alt_L, true);
        tap(XK_space);
        press(XK_Alt_L, false);
    }
    bool numLockOn() {
        unsigned state = 0;
        XkbGetIndicatorState(display, XkbUseCoreKbd, &state);
        return state & 2;
    }
};

TEST(LaunchpadOnTheDesktop, AltSpaceTogglesTheLaunchpadWithNumLockOffAndOn) {
    // The launchpad window takes the focus, which wakes Qt's accessibility bridge; without a session bus
    // its search for one (X11 autolaunch) may never answer, so the test says there is none.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    auto& desktop = test::islandDesktop();
    test::TemporaryHome home;
    auto defaults = UserDefaults::suite("test.launchpadOnTheDesktop");
    auto model = std::make_shared<LaunchpadModel>(defaults.get());
    LaunchpadWindowController controller(model);
    LaunchpadHotKey hotKey([&] { return desktop.services->hotKeys.get(); }, defaults.get(), [&] { controller.toggle(); });
    ASSERT_TRUE(hotKey.isRegistered());
    LaunchpadKeyboard keys;
    ASSERT_TRUE(keys.display);
    // A loaded machine may hold a key down past the server's repeat delay; a repeated press would toggle twice.
    XAutoRepeatOff(keys.display);
    XSync(keys.display, False);
    const auto shown = [&] { return controller.window() && controller.window()->isVisible() && controller.window()->alphaValue() == 1; };
    const auto hidden = [&] { return !controller.isWindowVisible(); };

    // The first showing waits for the applications, read off the main thread, then comes up; with Num Lock
    // turned on the same combination hides it.
    keys.altSpace();
    ASSERT_TRUE(test::waitForIsland(shown, 20));
    EXPECT_FALSE(model->awaitingFirstDiscovery.get());
    if (!keys.numLockOn()) keys.tap(XK_Num_Lock);
    ASSERT_TRUE(test::waitForIsland([&] { return keys.numLockOn(); }, 20));
    keys.altSpace();
    EXPECT_TRUE(test::waitForIsland(hidden, 20));
    keys.tap(XK_Num_Lock);
    // Again and again, each showing soon after the last hide: a late report of the old focus-out must not
    // read as the new window losing the keyboard.
    for (int round = 0; round < 6; ++round) {
        keys.altSpace();
        ASSERT_TRUE(test::waitForIsland(shown, 10)) << "shown again, round " << round;
        keys.altSpace();
        ASSERT_TRUE(test::waitForIsland(hidden, 10)) << "hidden again, round " << round;
    }
}

}
}
