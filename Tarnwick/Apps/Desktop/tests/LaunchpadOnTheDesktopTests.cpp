// The launchpad on a private X server without a window manager: Alt-Space, sent through XTEST, toggles it
// through the desktop's hot keys, with Num Lock off and on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Foundation/Process.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/Apps/LaunchpadHotKey.hpp"
#include "Tarnwick/Apps/LaunchpadModel.hpp"
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Root.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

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

    // Without a compositor the window is cut to what it draws: a click on its empty left margin falls to the
    // backdrop, which closes the launchpad as the window's empty space would.
    keys.altSpace();
    ASSERT_TRUE(test::waitForIsland(shown, 10));
    const auto g = test::geometryOf(static_cast<platform::desktop::DesktopPanel&>(*controller.window()).xWindow());
    const int x = g.x + 12, y = g.y + int(g.height) / 2;
    XTestFakeMotionEvent(keys.display, g.screen, x, y, CurrentTime);
    XSync(keys.display, False);
    ASSERT_TRUE(test::waitForIsland([&] {
        Window r, c;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(keys.display, DefaultRootWindow(keys.display), &r, &c, &rx, &ry, &wx, &wy, &mask);
        return rx == x && ry == y;
    }, 10));
    XTestFakeButtonEvent(keys.display, 1, True, CurrentTime);
    XTestFakeButtonEvent(keys.display, 1, False, CurrentTime);
    XSync(keys.display, False);
    EXPECT_TRUE(test::waitForIsland(hidden, 20)) << test::describePointerOver(static_cast<platform::desktop::DesktopPanel&>(*controller.backdropWindow()).xWindow(), g.screen);
}

// Three applications of the test's own: typing filters them, a click starts one, and a folder made by dragging
// one onto another is there again after a restart. Under a compositing manager, so the launchpad's window
// takes the pointer over its whole frame (cut to what it draws, it would take it only on drawn pixels).
TEST(LaunchpadOnTheDesktop, TypingFiltersAClickStartsAnAppAndADraggedFolderOutlivesARestart) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    auto& desktop = test::islandDesktop();
    Process manager("/usr/bin/xcompmgr", {}, *desktop.loop);
    manager.environment.set("DISPLAY", test::privateDisplayName());
    ASSERT_TRUE(manager.start().ok());
    const auto composing = [] {
        Display* d = platform::desktop::x11::display();
        return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != 0;
    };
    ASSERT_TRUE(test::waitForIsland(composing, 10));
    struct StopManager {
        Process& process;
        ~StopManager() { process.terminate(); }
    } stopManager { manager };
    test::TemporaryHome home;
    namespace fs = std::filesystem;
    const fs::path apps = home.path() / "home/.local/share/applications";
    const fs::path started = home.path() / "started";
    fs::create_directories(apps);
    fs::create_directories(home.path() / "nothing-else");
    const char* oldDirs = std::getenv("XDG_DATA_DIRS");
    const std::string savedDirs = oldDirs ? oldDirs : "";
    setenv("XDG_DATA_DIRS", (home.path() / "nothing-else").c_str(), 1);
    struct RestoreDirs {
        std::string value;
        bool had;
        ~RestoreDirs() { had ? (void)setenv("XDG_DATA_DIRS", value.c_str(), 1) : (void)unsetenv("XDG_DATA_DIRS"); }
    } restoreDirs { savedDirs, oldDirs != nullptr };
    const auto entry = [&](const char* file, const char* name, const std::string& exec) {
        std::ofstream(apps / file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
    };
    entry("alpha-notes.desktop", "Alpha Notes", "/usr/bin/touch " + started.string());
    entry("beta-paint.desktop", "Beta Paint", "/bin/true");
    entry("gamma-term.desktop", "Gamma Term", "/bin/true");

    auto defaults = UserDefaults::suite("test.launchpadTrial");
    LaunchpadKeyboard keys;
    ASSERT_TRUE(keys.display);
    XAutoRepeatOff(keys.display);
    XSync(keys.display, False);
    const auto names = [](LaunchpadModel& model) {
        std::vector<std::string> out;
        for (const auto& e : model.filteredEntries()) out.push_back(e.isFolder() ? "folder" : e.app()->displayName());
        return out;
    };
    {
        auto model = std::make_shared<LaunchpadModel>(defaults.get());
        LaunchpadWindowController controller(model);
        const auto shown = [&] { return controller.window() && controller.window()->isVisible() && controller.window()->alphaValue() == 1; };
        controller.show();
        ASSERT_TRUE(test::waitForIsland(shown, 20));
        ASSERT_TRUE(test::waitForIsland([&] { return names(*model).size() == 3; }, 20));
        auto* root = dynamic_cast<ui::Root*>(controller.window()->content().get());
        ASSERT_TRUE(root);
        const auto tile = [&](const char* name) {
            const auto found = ui::testing::findAll(*root, ui::testing::text(name));
            return found.empty() ? Rect {} : found.front().frame();
        };
        // A point of the window, through XTEST; each move awaited as the pointer's arrival.
        const auto moveTo = [&](Point local) {
            const auto g = test::geometryOf(static_cast<platform::desktop::DesktopPanel&>(*controller.window()).xWindow());
            const int x = int(std::lround(g.x + local.x)), y = int(std::lround(g.y + local.y));
            XTestFakeMotionEvent(keys.display, g.screen, x, y, CurrentTime);
            XSync(keys.display, False);
            return test::waitForIsland([&] {
                Window r, c;
                int rx = 0, ry = 0, wx = 0, wy = 0;
                unsigned mask = 0;
                XQueryPointer(keys.display, DefaultRootWindow(keys.display), &r, &c, &rx, &ry, &wx, &wy, &mask);
                return rx == x && ry == y;
            }, 10);
        };
        const auto button = [&](bool down) {
            XTestFakeButtonEvent(keys.display, 1, down ? True : False, CurrentTime);
            XSync(keys.display, False);
        };

        // Typing goes to the search field, which filters the grid.
        for (KeySym k : { XK_a, XK_l, XK_p }) keys.tap(k);
        EXPECT_TRUE(test::waitForIsland([&] { return model->searchText.get() == "alp"; }, 20)) << model->searchText.get();
        EXPECT_TRUE(test::waitForIsland([&] { return names(*model) == std::vector<std::string> { "Alpha Notes" }; }, 20));
        for (int i = 0; i < 3; ++i) keys.tap(XK_BackSpace);
        ASSERT_TRUE(test::waitForIsland([&] { return model->searchText.get().empty() && names(*model).size() == 3; }, 20)) << "[" << model->searchText.get() << "] " << names(*model).size();

        // Beta dropped on the middle of Gamma makes a folder of the two.
        Rect beta, gamma;
        ASSERT_TRUE(test::waitForIsland([&] {
            const Rect b = tile("Beta Paint"), g = tile("Gamma Term");
            const bool still = b == beta && g == gamma && !b.isEmpty() && !g.isEmpty();
            beta = b, gamma = g;
            return still;
        }, 20));
        ASSERT_TRUE(moveTo(beta.center()));
        button(true);
        const Point to = gamma.center();
        for (int i = 1; i <= 12; ++i)
            ASSERT_TRUE(moveTo({ beta.midX() + (to.x - beta.midX()) * i / 12, beta.midY() + (to.y - beta.midY()) * i / 12 }));
        button(false);
        EXPECT_TRUE(test::waitForIsland([&] { return names(*model) == std::vector<std::string> { "Alpha Notes", "folder" }; }, 20))
            << testing::PrintToString(names(*model));

        // The drag began the editing mode, which Escape ends; then a click on Alpha starts it (its program
        // leaves a file) and closes the launchpad.
        ASSERT_TRUE(model->isEditing.get());
        keys.tap(XK_Escape);
        ASSERT_TRUE(test::waitForIsland([&] { return !model->isEditing.get(); }, 20));
        Rect alpha;
        ASSERT_TRUE(test::waitForIsland([&] {
            const Rect a = tile("Alpha Notes");
            const bool still = a == alpha && !a.isEmpty();
            alpha = a;
            return still;
        }, 20));
        ASSERT_TRUE(moveTo(alpha.center()));
        button(true);
        button(false);
        EXPECT_TRUE(test::waitForIsland([&] { return fs::exists(started); }, 20)) << "the application ran";
        EXPECT_TRUE(test::waitForIsland([&] { return !controller.isWindowVisible(); }, 20));
    }
    // Restarted: a new model on the same defaults finds the folder where it was left.
    auto again = std::make_shared<LaunchpadModel>(defaults.get());
    again->reload();
    EXPECT_TRUE(test::waitForIsland([&] { return names(*again) == std::vector<std::string> { "Alpha Notes", "folder" }; }, 20))
        << testing::PrintToString(names(*again));
    const auto entries = again->filteredEntries();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(entries[1].isFolder());
    EXPECT_EQ(entries[1].folder()->apps.size(), 2u);
}

}
}
