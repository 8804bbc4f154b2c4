// The route picker's output menu on the private display, listing a private sound server's two outputs;
// choosing the second makes it the default. A screenshot of the open menu lands in the build folder.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "Platform/Desktop/DesktopAudioOutputs.hpp"
#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopMenus.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/SystemAudioRoutePicker.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/PrivatePulseServer.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Presentation.hpp"

// POSIX leaves this declaration to the program; posix_spawnp needs it to hand the child our
// environment.
extern char** environ;

namespace tarnwick {
namespace {

using namespace platform;

bool waitForMenu(const std::function<bool()>& done, double limit = 5) { return test::waitForEvents(done, limit); }

// Runs the import command on the private display's root window and blocks until it exits. False
// means it could not be started, was ended by a signal or returned a non-zero code.
bool screenshot(const std::filesystem::path& file) {
    // Kept in locals because argv holds bare pointers into both strings, which must stay valid
    // through the spawn.
    const std::string display = test::privateDisplayName(), out = file.string();
    const char* argv[] = { "import", "-display", display.c_str(), "-window", "root", out.c_str(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "import", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(RoutePickerMenuOnTheDesktop, ListsTheServersOutputsAndChoosingOneMakesItTheDefault) {
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    test::guiApplication();
    desktop::QtRunLoop loop;
    desktop::DesktopScreens screens;
    desktop::DesktopEvents events { screens };
    auto menus = std::make_shared<desktop::DesktopMenus>(loop, screens, events);
    auto outputs = std::make_shared<desktop::DesktopAudioOutputs>(loop);
    // The outputs are read from the server in the background, so the list has to fill before the
    // default is checked. The default must start at 1, or choosing device 2 would prove nothing.
    ASSERT_TRUE(waitForMenu([&] { return outputs->devices().size() == 2; }));
    ASSERT_EQ(outputs->defaultDevice(), 1u);

    Services services;
    services.menus = menus;
    services.audioOutputs = outputs;
    // Installs a pointer to a local, so the previous services must be put back before this
    // function returns. The ASSERTs, which return early, all stand above this line; below it only
    // EXPECTs are used, and that has to stay so.
    Services* previous = Services::install(&services);

    desktop::QtTextShaper shaper;
    ui::Environment env;
    env.set<ui::MenusKey>(menus);
    ui::testing::LaidOutView view(ui::View(SystemAudioRoutePicker { true, ui::Color::gray(1) }).frame(ui::size(28, 28)),
                                  ui::ProposedSize(28.0, 28.0), env, &shaper, &loop.main());

    // The menu hangs from (400, 700): 5 pt padding, then 22 pt rows; the second row's middle is 38 pt down.
    std::vector<std::string> titles;
    bool shot = false;
    // Lives outside the handler, so the scheduled step is still held after the handler has
    // returned.
    WorkItem later;
    // Connected before the click is sent, because sending the mouse-up does not return until the
    // menu closes. The row click must therefore come from inside the tracking.
    auto tracking = menus->didBeginTracking.connect([&](const std::shared_ptr<Menu>& menu) {
        for (const auto& item : menu->items()) titles.push_back(item.title);
        // The delay gives the menu time to appear on screen before the screenshot and the click.
        later = loop.main().after(0.4, [&] {
            shot = screenshot(test::buildFolder() / "route-picker-menu.png");
            // The height is 5 + 22 + 11 = 38 below the top, so y is 662, counted upwards; x is 50
            // points in from the menu's left edge.
            const Point row { 450, 700 - 38 };
            events.post(Event::mouse(EventType::mouseMoved, row));
            events.post(Event::mouse(EventType::leftMouseDown, row));
            events.post(Event::mouse(EventType::leftMouseUp, row));
        });
    });
    auto down = view.at(EventType::leftMouseDown, { 14, 14 });
    auto up = view.at(EventType::leftMouseUp, { 14, 14 });
    // The view coordinates hit the picker's middle, while the screen location decides where the
    // menu hangs. The row arithmetic above depends on this point.
    down.screenLocation = up.screenLocation = { 400, 700 };
    view.send(down);
    view.send(up);  // tracks the menu until the row is clicked

    EXPECT_EQ(titles.size(), 2u);
    EXPECT_TRUE(shot);
    // The choice goes through the sound server, so the new default arrives later and has to be
    // waited for.
    EXPECT_TRUE(waitForMenu([&] { return outputs->defaultDevice() == 2u; }));
    // The view goes first, while the services it was using are still installed.
    view.destroyRoot();
    Services::install(previous);
}

}
}
