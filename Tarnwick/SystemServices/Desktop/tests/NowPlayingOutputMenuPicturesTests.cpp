// The music output menu popped up on the private display with three devices and with none; screenshots
// of the open menus land in the build folder to be looked at.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopMenus.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Event.hpp"
#include "Platform/MenuSymbols.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServicesViews/NowPlayingOutputMenu.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "UI/Symbols.hpp"

// Pops up the music output menu twice on a desktop bundle built inside the test, once with three
// devices and once with none. show() blocks while the menu is open, so a callback scheduled when
// tracking begins records the frame, takes the picture and posts the click that closes it. The
// menu finds its services through the installed Services, which the test replaces at the start and
// puts back at the end.
extern char** environ;

namespace tarnwick {
namespace {

using namespace platform;

// Blocks until import has exited, so the loop stands still and the menu can't change during the
// capture. True only for a normal exit with status 0.
bool screenshot(const std::filesystem::path& file) {
    const std::string display = test::privateDisplayName(), out = file.string();
    const char* argv[] = { "import", "-display", display.c_str(), "-window", "root", "-crop", "420x260+350+280", out.c_str(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "import", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(NowPlayingOutputMenuOnTheDesktop, OpensAtThePointerWithThreeDevicesAndWithNone) {
    test::guiApplication();
    // The view layer draws the menu's symbols; every kind's symbol is one it knows.
    for (const char* kind : { "HomePod", "computer", "Apple TV", "tv", "Bluetooth device", "speaker" })
        EXPECT_TRUE(ui::isKnownSymbol(NowPlayingOutputMenu::symbolName(kind))) << kind;
    ASSERT_TRUE(menuSymbolPainter());
    desktop::QtRunLoop loop;
    desktop::DesktopScreens screens;
    desktop::DesktopEvents events { screens };
    auto menus = std::make_shared<desktop::DesktopMenus>(loop, screens, events);
    Services services;
    services.menus = menus;
    // The events object lives on the stack, so the deleter does nothing; the default one would
    // delete a local.
    services.events = std::shared_ptr<desktop::DesktopEvents>(&events, [](auto*) {});
    Services* previous = Services::install(&services);

    const Point pointer { 400, 700 };
    events.post(Event::mouse(EventType::mouseMoved, pointer));
    ASSERT_TRUE(test::waitForEvents([&] { return events.mouseLocation() == pointer; }));

    // rowMiddle is the distance from the menu's top edge down to the row to click; a negative
    // value means a click outside.
    struct Shot { const char* file; std::vector<NowPlayingService::AirPlayDevice> devices; double rowMiddle; };
    std::vector<std::string> picked;
    // 5 + 22 + 22 + 11 is 60: past the top inset and two rows, then half of the third. From the
    // pointer at y 700 the click lands at 640, on "Den", the second device.
    for (const Shot& s : { Shot { "now-playing-output-menu.png",
                                  { { "Kitchen", "HomePod", true }, { "Den", "computer", false }, { "Living Room", "Apple TV", false } },
                                  5 + 22 + 22 + 11 },
                           Shot { "now-playing-output-menu-empty.png", {}, -1 } }) {
        bool shot = false;
        std::optional<Rect> frame;
        WorkItem later;
        auto tracking = menus->didBeginTracking.connect([&](const std::shared_ptr<Menu>& menu) {
            // The menu is captured by value because the reference parameter ends with the outer
            // callback, before this work runs. The locals taken by reference are still alive, as
            // show() has not returned.
            later = loop.main().after(0.4, [&, menu] {
                frame = menus->frameOf(*menu);
                shot = screenshot(test::buildFolder() / s.file);
                const Point at = s.rowMiddle > 0 ? Point { pointer.x + 50, pointer.y - s.rowMiddle } : Point { 50, 50 };
                events.post(Event::mouse(EventType::mouseMoved, at));
                events.post(Event::mouse(EventType::leftMouseDown, at));
                events.post(Event::mouse(EventType::leftMouseUp, at));
            });
        });
        // Read afresh on each pass, because the first pass leaves the pointer on the row it
        // clicked, not at the starting point.
        const Point at = events.mouseLocation();
        NowPlayingOutputMenu::show(s.devices, [&](const auto& d) { picked.push_back(d.name); }, [] {});
        EXPECT_TRUE(shot) << s.file;
        ASSERT_TRUE(frame) << s.file;
        EXPECT_EQ(frame->minX(), at.x) << "the menu hangs from the pointer";
        EXPECT_EQ(frame->maxY(), at.y);
    }
    // One name over both passes: the click outside the empty menu adds nothing.
    EXPECT_EQ(picked, std::vector<std::string> { "Den" });
    Services::install(previous);
}

}
}
