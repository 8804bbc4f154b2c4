// The brightness display menu and software dimming on the private display, through the Desktop bundle:
// the menu's screenshot lands in the build folder to be looked at; under picom a dimmed display is probed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/DisplayBrightness.hpp"
#include "Platform/Event.hpp"
#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/SystemServicesViews/BrightnessDisplayMenu.hpp"
#include "Tarnwick/SystemServices/BrightnessService.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

// Exercises brightness control on real X screens, using the services of the shared island desktop
// and waitFor to keep its loop running. The first test opens the display menu and has a delayed
// callback photograph and dismiss it, because show() returns only when the menu is done. The
// second puts a white window under the dimming panel, starts picom and reads one composited pixel
// back. Both start their outside programs through run(): the screenshot is waited for, while picom
// stays in the background until the test ends it.
extern char** environ;

namespace tarnwick {
namespace {

using namespace platform;
using Control = BrightnessDisplay::Control;

// Takes the arguments by value because posix_spawnp wants writable char pointers, which point into
// these strings. Without background it blocks and returns true only for exit status 0; death by a
// signal counts as failure. With background it returns as soon as the process is spawned, and the
// caller must end and reap that pid.
bool run(std::vector<std::string> args, pid_t* background = nullptr) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!spawned) return false;
    if (background) {
        *background = pid;
        return true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Services& services() { return *test::islandDesktop().services; }
bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

TEST(BrightnessDisplayMenuOnTheDesktop, TwoDisplaysOneDimmedInSoftware) {
    auto& events = *services().events;
    const auto& screens = services().screens->screens();
    ASSERT_GE(screens.size(), 2u);
    // Only the ids come from the screens. The names, the built-in flag and the kind of control are
    // made up here, so the menu's titles don't depend on the machine.
    const BrightnessDisplay builtIn { screens[0].displayID, "Built-in Display", true, Control::hardware };
    const BrightnessDisplay studio { screens[1].displayID, "Studio Display", false, Control::software };
    const Point pointer { 400, 700 };
    events.post(Event::mouse(EventType::mouseMoved, pointer));
    ASSERT_TRUE(waitFor([&] { return events.mouseLocation() == pointer; }));

    bool shot = false;
    std::vector<MenuItem> items;
    // Kept outside the callback so the handle to the delayed work outlives the call that schedules
    // it.
    WorkItem later;
    auto tracking = services().menus->didBeginTracking.connect([&](const std::shared_ptr<Menu>& menu) {
        items = menu->items();
        // Tracking has only just begun here; the delay gives the menu time to appear before the
        // picture.
        later = test::islandDesktop().loop->main().after(0.4, [&] {
            shot = run({ "import", "-display", test::privateDisplayName(), "-window", "root", "-crop", "460x260+380+260",
                         (test::buildFolder() / "brightness-display-menu.png").string() });
            // A click outside the menu dismisses it. Without one, show() would go on tracking and
            // the checks below would not be reached.
            const Point away { 50, 50 };
            events.post(Event::mouse(EventType::mouseMoved, away));
            events.post(Event::mouse(EventType::leftMouseDown, away));
            events.post(Event::mouse(EventType::leftMouseUp, away));
        });
    });
    std::vector<std::optional<std::uint32_t>> chosen;
    // The map routes the studio display's control to the built-in one, so the checkmark is
    // expected at the built-in display although the studio id is passed as the current one.
    BrightnessDisplayMenu::show({ builtIn, studio }, { { studio.id, builtIn.id } }, studio.id,
                                [&](std::optional<std::uint32_t> id) { chosen.push_back(id); });
    EXPECT_TRUE(shot);
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[3].title, "Built-in Display");
    EXPECT_EQ(items[3].state, MenuItem::State::on) << "the studio display's control is routed to the built-in one";
    EXPECT_TRUE(chosen.empty()) << "dismissed: nothing chosen";
}

TEST(SoftwareDimmingOnTheDesktop, ADisplayDimmedToThreeTenthsShowsAboutThirtyPercent) {
    auto& desktopScreens = static_cast<desktop::DesktopScreens&>(*services().screens);
    std::optional<Screen> target;
    // There is no break, so the last display that qualifies is the one used.
    for (const auto& s : desktopScreens.screens())
        if (!s.isBuiltIn && !s.isInMirrorSet) target = s;
    ASSERT_TRUE(target) << "a display that is dimmed in software";
    const auto placement = desktopScreens.layout().toX(target->frame);
    Display* d = desktop::x11::display();

    // A white window under the dimming panel, so the probe reads the panel's alpha over full white.
    XSetWindowAttributes white {};
    white.background_pixel = WhitePixel(d, placement.xScreen);
    // Keeps a window manager from moving or framing the window, so its 400 by 400 square stays at
    // the corner and the probe at 200,200 hits its middle.
    white.override_redirect = True;
    const Window backdrop = XCreateWindow(d, RootWindow(d, placement.xScreen), 0, 0, 400, 400, 0, CopyFromParent,
                                          InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &white);
    XMapRaised(d, backdrop);
    XSync(d, False);

    // picom composites the default screen of the display it is given.
    pid_t picom = 0;
    // For a display named ":7" and X screen 1 this gives ":7.1".
    const std::string screenName = test::privateDisplayName() + "." + std::to_string(placement.xScreen);
    const std::string ownDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // The child copies the environment when it is spawned, so DISPLAY needs to differ only around
    // run(). The old value was copied into a string first, since setenv can invalidate what getenv
    // returned.
    setenv("DISPLAY", screenName.c_str(), 1);
    const bool started = run({ "picom", "--backend", "xrender" }, &picom);
    if (ownDisplay.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", ownDisplay.c_str(), 1);
    ASSERT_TRUE(started) << "picom is not installed";
    // The result is kept rather than asserted, so picom and the backdrop are cleaned up before the
    // test skips.
    const bool composited = waitFor([&] { return services().displayBrightness->canDimInSoftware(target->displayID); });
    const auto probe = [&]() -> int {
        XImage* image = XGetImage(d, RootWindow(d, placement.xScreen), 200, 200, 1, 1, AllPlanes, ZPixmap);
        if (!image) return -1;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Bits 8 to 15 of the pixel: 0x4d4d4d gives 0x4d, which is 77. A failed read gives -1,
        // which neither wait accepts.
        return int((pixel >> 8) & 0xff);  // green
    };
    int seen = -1;
    if (composited) {
        // Full white has to be seen first, or a dark reading later could come from something other
        // than the panel.
        ASSERT_TRUE(waitFor([&] { return probe() > 240; })) << "the white backdrop shows first";
        SystemDisplayBrightnessController controller;
        ASSERT_TRUE(controller.setSoftwareLevel(0.3f, target->displayID));
        waitFor([&] {
            seen = probe();
            return seen >= 66 && seen <= 88;
        });
    }
    // Reaped as well as signalled, so picom is gone before its backdrop is destroyed.
    kill(picom, SIGTERM);
    waitpid(picom, nullptr, 0);
    XDestroyWindow(d, backdrop);
    XSync(d, False);
    if (!composited) GTEST_SKIP() << "picom did not start";
    // 0.3 × 255 is 76.5, so a reading of 77 is off by 0.5. If the wait above ran out, seen holds
    // the last reading and fails here.
    EXPECT_NEAR(seen, 0.3 * 255, 11) << "the screen shows 30 % of white under the panel";
}

}
}
