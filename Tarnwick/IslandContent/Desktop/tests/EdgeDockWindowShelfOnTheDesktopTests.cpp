// The edge window shelf on a private Xvfb under openbox: its panel takes the keyboard from the program that
// held it when it opens, and that program has it again once the shelf has closed.
#include <gtest/gtest.h>

#include <QProcess>

#include "Platform/Desktop/X11.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelf.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

// Checks on a running X display that the keyboard focus moves to the window shelf's panel and back
// again. The test starts openbox, gives the focus to a foreign window, opens the shelf from a
// service filled by hand and then dismisses it. The handovers do not happen at once, so each is
// polled for with a limit. TearDown takes the foreign window and the window manager down again,
// also after a failed assertion.
class EdgeShelfOnTheDesktop : public ::testing::Test {
protected:
    void TearDown() override {
        // The window goes while openbox still runs. Waiting after the kill keeps the old manager
        // from overlapping with one started later; the pointer is null if the test stopped before
        // creating it.
        other.reset();
        if (manager) {
            manager->kill();
            manager->waitForFinished(5000);
        }
    }
    // Openbox on the private display, ready once it names its check window on the root.
    void startWindowManager() {
        manager = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(test::privateDisplayName()));
        manager->setProcessEnvironment(env);
        manager->start("/usr/bin/openbox", { "--sm-disable" });
        ASSERT_TRUE(manager->waitForStarted(10000)) << "openbox starts";
        Display* d = platform::desktop::x11::display();
        // False creates the atom if no client has named it yet, so polling can begin before
        // openbox sets the property.
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(test::waitForIsland(
            [&] {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(d, RootWindow(d, 0), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
                if (data) XFree(data);
                // A missing property gives a count of 0, the single window id set by openbox gives
                // 1.
                return count == 1;
            },
            20))
            << "openbox manages the display";
    }
    std::unique_ptr<QProcess> manager;
    std::unique_ptr<test::ForeignWindow> other;
};

TEST_F(EdgeShelfOnTheDesktop, TheShelfTakesTheKeyboardAndGivesItBack) {
    test::islandDesktop();
    startWindowManager();
    // An ASSERT inside the helper returns only from the helper, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;
    other = std::make_unique<test::ForeignWindow>(0);
    other->takeFocus();
    ASSERT_TRUE(test::waitForIsland([&] { return other->hasFocus(); }, 20)) << "the other program holds the keyboard";

    auto service = std::make_shared<WindowShelfService>();
    WindowShelfItem window;
    window.id = "w1";
    window.bundleIdentifier = "org.example.Editor";
    window.applicationName = "Editor";
    window.title = "Report";
    window.frame = { 0, 0, 800, 600 };
    service->selectedBundleIdentifier = std::optional<std::string>(window.bundleIdentifier);
    service->counts = std::map<std::string, int> { { window.bundleIdentifier, 1 } };
    service->windows = std::vector { window };
    service->loadState = WindowShelfLoadState::ready;
    const auto screens = platform::Services::current().screens->screens();
    ASSERT_FALSE(screens.empty());
    Tile tile;
    tile.label = "Editor";
    tile.action = TileAction::openApp(window.bundleIdentifier);

    EdgeDockWindowShelf shelf(AppDockEdge::bottom, service);
    shelf.show(tile, screens.front(), nullptr, {}, {}, 1, 1);
    ASSERT_TRUE(shelf.panel);
    // Kept apart from the shelf so that the panel can still be asked for its visibility after the
    // dismissal.
    const auto panel = shelf.panel;
    EXPECT_TRUE(test::waitForIsland([&] { return panel->isKeyWindow() && !other->hasFocus(); }, 20)) << "the shelf takes the keyboard";
    shelf.dismiss(true);
    EXPECT_TRUE(test::waitForIsland([&] { return !panel->isVisible() && other->hasFocus(); }, 20)) << "the keyboard goes back";
    EXPECT_TRUE(shelf.closingPanels.empty());
}

}
}
