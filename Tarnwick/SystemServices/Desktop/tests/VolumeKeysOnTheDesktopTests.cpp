// The volume keys end to end: the application's island on the Desktop bundle, a private pulse server, and
// an XTEST key press; the island's banner lands in the build folder to be looked at.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>

#include "Foundation/UserDefaults.hpp"
#include "Platform/AudioOutputs.hpp"
#include "Platform/Screens.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"
#include "Tarnwick/SystemServices/SystemHUDSuppressor.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/PrivatePulseServer.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

extern char** environ;

namespace tarnwick {
namespace {

constexpr KeySym raiseVolume = 0x1008FF13;

bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

// The window the user types in: another client's, focused, recording every key that reaches it.
struct FocusedWindow {
    FocusedWindow() {
        if (!display) return;  // the test says so
        window = XCreateSimpleWindow(display, RootWindow(display, 0), 600, 500, 200, 100, 0, 0, 0xffffff);
        XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ExposureMask);
        XMapRaised(display, window);
        XSync(display, False);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    ~FocusedWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    // Keys that arrived until the server answered a round trip: everything it sent before now.
    int keysSoFar() {
        XSync(display, False);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == KeyPress || e.type == KeyRelease) ++keys;
        }
        return keys;
    }
    void press(KeySym key) {
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
    Display* display = XOpenDisplay(test::privateDisplayName().c_str());
    Window window { 0 };
    int keys { 0 };
};

bool screenshot(const std::filesystem::path& file, const std::string& crop) {
    const std::string display = test::privateDisplayName(), out = file.string();
    const char* argv[] = { "import", "-display", display.c_str(), "-window", "root", "-crop", crop.c_str(), out.c_str(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "import", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One test: the suppressor and its key tap start once a process.
TEST(VolumeKeysOnTheDesktop, AVolumeUpKeyStepsTheDefaultSinkShowsTheBannerAndPassesWhileTheServerRestarts) {
    // The server first: the bundle's audio outputs connect to it as they are made.
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    auto& desktop = test::islandDesktop();
    FocusedWindow typing;
    ASSERT_TRUE(typing.display);
    if (!XKeysymToKeycode(typing.display, raiseVolume)) GTEST_SKIP() << "the keymap has no media keys";

    UserDefaults::standard().set(setupKeys::completed, true);
    auto app = std::make_unique<TarnwickApp>(*desktop.loop, [] {});
    ASSERT_TRUE(waitFor([] { return IslandController::hasShared() && IslandController::shared().hasStarted(); }));
    ASSERT_TRUE(waitFor([] { return SystemHUDSuppressor::shared().keyTap().isInstalled(); })) << "the keys are ours";

    auto& outputs = *desktop.services->audioOutputs;
    ASSERT_TRUE(waitFor([&] { return outputs.defaultDevice().has_value(); }));
    const auto sink = *outputs.defaultDevice();
    ASSERT_EQ(outputs.setVolume(sink, 0.5f), 0);
    ASSERT_TRUE(waitFor([&] { return outputs.volume(sink).value == 0.5f; }));
    auto& model = IslandController::shared().model();
    ASSERT_TRUE(waitFor([&] { return std::fabs(model.volume.get() - 0.5) < 0.001; })) << "the model follows the sink";
    const int keysBefore = typing.keysSoFar();

    typing.press(raiseVolume);
    ASSERT_TRUE(waitFor([&] { return std::fabs(outputs.volume(sink).value - 0.5625f) < 0.0005f; }))
        << "one step of 1/16; the sink reads " << outputs.volume(sink).value;
    EXPECT_EQ(typing.keysSoFar(), keysBefore) << "the key was swallowed: the focused window saw nothing";

    ASSERT_TRUE(waitFor([&] {
        const auto& e = model.activeEvent.get();
        return e && e->level && std::fabs(*e->level - 0.5625) < 0.001;
    })) << "the model raised its volume banner";
    // The banner grows out of the island; let it settle before the picture.
    waitFor([] { return false; }, 0.8);
    const auto screen = desktop.services->screens->screens().front();
    const int width = 640, left = int(screen.frame.midX()) - width / 2;
    EXPECT_TRUE(screenshot(test::buildFolder() / "volume-key-banner.png", std::to_string(width) + "x160+" + std::to_string(left) + "+0"));

    // The server restarts. While it is gone the key is the desktop's: it reaches the focused window.
    server.stop();
    ASSERT_TRUE(waitFor([&] { return outputs.devices().empty(); }));
    const int keysWhileGone = typing.keysSoFar();
    typing.press(raiseVolume);
    EXPECT_TRUE(waitFor([&] { return typing.keysSoFar() > keysWhileGone; })) << "the press reached the window";
    ASSERT_TRUE(server.restart()) << server.why();
    ASSERT_TRUE(waitFor([&] { return outputs.defaultDevice().has_value(); })) << "the outputs came back";
    const auto back = *outputs.defaultDevice();
    ASSERT_EQ(outputs.setVolume(back, 0.5f), 0);
    ASSERT_TRUE(waitFor([&] { return outputs.volume(back).value == 0.5f; }));
    ASSERT_TRUE(waitFor([&] { return std::fabs(model.volume.get() - 0.5) < 0.001; }));
    const int keysBack = typing.keysSoFar();
    typing.press(raiseVolume);
    ASSERT_TRUE(waitFor([&] { return std::fabs(outputs.volume(back).value - 0.5625f) < 0.0005f; }))
        << "the key steps the new server's sink; it reads " << outputs.volume(back).value;
    EXPECT_EQ(typing.keysSoFar(), keysBack) << "and is the island's again";
    app->applicationWillTerminate();
}

}
}
