// The open panel through the file chooser portal, against a small fake portal on a private session bus:
// OK with URIs, an answer faster than the call's reply, cancel, the request closed on cancel, the loop
// turning while the chooser is up, and no portal at all (our own chooser program, on the private X server).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "Foundation/Logger.hpp"
#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopOpenPanels.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

#include "Tests/Support/Desktop/XWindows.hpp"
#include "Tests/Support/Desktop/Xlib.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

using FakeChooser = test::FakeFileChooser;

bool waitFor(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) test::runEventsOnce();
    return done();
}

struct Outcome {
    std::optional<int> response;
    std::vector<std::filesystem::path> urls;
};

}

// One process, one session bus: the private one, set before Qt first opens it.
TEST(DesktopOpenPanel, TheFileChooserPortalAnswersThroughItsResponseWhileTheLoopTurns) {
    test::PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address().c_str(), 1);
    test::guiApplication();
    desktop::QtRunLoop loop;
    desktop::DesktopOpenPanels panels;
    const auto run = [&](const std::function<void(OpenPanel&)>& configure = nullptr) {
        auto panel = panels.makeOpenPanel();
        if (configure) configure(*panel);
        auto outcome = std::make_shared<Outcome>();
        panel->begin([outcome, panel](int r) {
            outcome->response = r;
            outcome->urls = panel->urls;
        });
        return std::pair { panel, outcome };
    };

    // No portal, and no chooser program of our own where it should be: the panel ends with the cancel response,
    // and says why in the log.
    {
        LogCapture log;
        desktop::DesktopOpenPanels without { "/nonexistent/TarnwickFileChooser" };
        auto panel = without.makeOpenPanel();
        auto outcome = std::make_shared<Outcome>();
        panel->begin([outcome](int r) { outcome->response = r; });
        ASSERT_TRUE(waitFor([&] { return outcome->response.has_value(); }));
        EXPECT_EQ(*outcome->response, OpenPanel::cancelResponse);
        EXPECT_TRUE(log.contains("the file chooser did not start")) << testing::PrintToString(log.messages());
    }

    FakeChooser portal(QString::fromStdString(privateBus.address()));
    ASSERT_TRUE(portal.bus.isConnected());
    desktop::DesktopScreens screens;
    desktop::DesktopEvents events { screens };
    desktop::DesktopPanels windows { screens, events };
    const auto island = windows.makePanel({});

    // OK with URIs; what the chooser was asked.
    portal.uris = { "file:///home/me/a%20b.txt", "file:///home/me/caf%FF.txt", "https://example.com/x" };
    {
        auto [panel, outcome] = run([&](OpenPanel& p) {
            p.title = "Add Files";
            p.prompt = "Add";
            p.allowsMultipleSelection = true;
            p.allowedFilePatterns = { "*.txt" };
            p.directoryURL = "/home/me";
            p.parentWindow = island;
            p.level = 8;
        });
        ASSERT_TRUE(waitFor([&] { return outcome->response.has_value(); }));
        EXPECT_EQ(*outcome->response, OpenPanel::okResponse);
        EXPECT_EQ(outcome->urls, (std::vector<std::filesystem::path> { "/home/me/a b.txt", "/home/me/caf\xFF.txt" }))
            << "a name's bytes come back as they are, UTF-8 or not";
        EXPECT_EQ(portal.title, "Add Files");
        EXPECT_EQ(portal.parent, QString("x11:%1").arg(quint64(island->windowNumber()), 0, 16));
        EXPECT_EQ(portal.options.value("accept_label").toString(), "Add");
        EXPECT_EQ(portal.options.value("modal").toBool(), false);
        EXPECT_EQ(portal.options.value("multiple").toBool(), true);
        EXPECT_EQ(portal.options.value("directory").toBool(), false);
        EXPECT_TRUE(portal.options.contains("filters"));
        EXPECT_EQ(portal.options.value("current_folder").toByteArray(), QByteArray("/home/me", 9));
        EXPECT_EQ(panel->level, 8) << "kept, not applied to another program's window";
    }

    // An answer sent before the call's reply is not missed; folders only asks for directories.
    portal.mode = FakeChooser::Mode::answerBeforeReply;
    portal.uris = { "file:///srv/Archive" };
    {
        auto [panel, outcome] = run([](OpenPanel& p) {
            p.canChooseFiles = false;
            p.canChooseDirectories = true;
        });
        ASSERT_TRUE(waitFor([&] { return outcome->response.has_value(); }));
        EXPECT_EQ(*outcome->response, OpenPanel::okResponse);
        EXPECT_EQ(outcome->urls, std::vector<std::filesystem::path> { "/srv/Archive" });
        EXPECT_EQ(portal.options.value("directory").toBool(), true);
    }

    // The user cancels in the chooser.
    portal.mode = FakeChooser::Mode::cancel;
    {
        auto [panel, outcome] = run();
        ASSERT_TRUE(waitFor([&] { return outcome->response.has_value(); }));
        EXPECT_EQ(*outcome->response, OpenPanel::cancelResponse);
        EXPECT_TRUE(outcome->urls.empty());
    }

    // While the chooser is up the loop turns; a late answer arrives; cancelling another closes its request.
    portal.mode = FakeChooser::Mode::hold;
    {
        auto [panel, outcome] = run();
        ASSERT_TRUE(waitFor([&] { return !portal.requestPath.isEmpty() && portal.options.contains("handle_token"); }));
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        ASSERT_TRUE(waitFor([&] { return ticks >= 5; }));
        EXPECT_FALSE(outcome->response.has_value());
        portal.respond(0, { "file:///home/me/late.txt" });
        ASSERT_TRUE(waitFor([&] { return outcome->response.has_value(); }));
        EXPECT_EQ(outcome->urls, std::vector<std::filesystem::path> { "/home/me/late.txt" });
    }
    portal.requestPath.clear();
    {
        auto [panel, outcome] = run();
        ASSERT_TRUE(waitFor([&] { return !portal.requestPath.isEmpty(); }));
        const QString request = portal.requestPath;
        panel->cancel();
        EXPECT_EQ(outcome->response, OpenPanel::cancelResponse);
        ASSERT_TRUE(waitFor([&] { return !portal.closed.empty(); }));
        EXPECT_EQ(portal.closed.back(), request);
        // A Response after the close changes nothing.
        portal.respond(0, { "file:///home/me/ignored.txt" });
        waitFor([] { return false; }, 200);
        EXPECT_TRUE(outcome->urls.empty());
    }
}

// Without a chooser portal on the bus our own chooser program opens its dialog in front of our panels, answers
// with what was typed into it, and goes when the panel is cancelled.
TEST(DesktopOpenPanelWithoutAPortal, OpensOurOwnChooserProgram) {
    test::PrivateBus privateBus;
    ASSERT_FALSE(privateBus.address().empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.address().c_str(), 1);
    test::guiApplication();
    setenv("DISPLAY", test::privateDisplayName().c_str(), 1);
    desktop::QtRunLoop loop;
    desktop::DesktopOpenPanels panels { TARNWICK_FILE_CHOOSER };
    const auto folder = std::filesystem::temp_directory_path() / ("tarnwick-chooser-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "x";
    Display* d = desktop::x11::display();
    const auto shownChooser = []() -> unsigned long {
        const auto& kept = desktop::x11::windowsKeptInFront();
        if (kept.empty() || !test::geometryOf(kept.back()).viewable) return 0;
        return kept.back();
    };
    const auto titleOf = [d](unsigned long window) {
        char* name = nullptr;
        XFetchName(d, window, &name);
        std::string title = name ? name : "";
        if (name) XFree(name);
        return title;
    };

    auto panel = panels.makeOpenPanel();
    panel->title = "Add Files";
    panel->prompt = "Add";
    panel->directoryURL = folder;
    auto outcome = std::make_shared<Outcome>();
    panel->begin([outcome, panel](int r) {
        outcome->response = r;
        outcome->urls = panel->urls;
    });
    ASSERT_TRUE(waitFor([&] { return shownChooser() != 0; })) << "no dialog opened";
    const unsigned long dialog = shownChooser();
    EXPECT_EQ(titleOf(dialog), "Add Files");
    EXPECT_FALSE(outcome->response) << "the panel waits for the dialog";
    // A panel of ours in front (as the island is) restacks below it: the dialog stays uncovered.
    {
        desktop::DesktopScreens screens;
        desktop::DesktopEvents events { screens };
        desktop::DesktopPanels ours { screens, events };
        PanelConfiguration configuration;
        configuration.contentRect = Rect(0, 0, 1200, 900);
        configuration.level = WindowLevel::status;
        auto island = ours.makePanel(configuration);
        island->orderFrontRegardless();
        const auto dialogAbove = [&] {
            const auto order = test::stackingOrder();
            const auto islandAt = std::find(order.begin(), order.end(), static_cast<desktop::DesktopPanel&>(*island).xWindow());
            const auto dialogAt = std::find(order.begin(), order.end(), dialog);
            return islandAt != order.end() && dialogAt != order.end() && dialogAt > islandAt;
        };
        EXPECT_TRUE(waitFor(dialogAbove)) << "the dialog is in front of the panel";
        island->orderOut();
    }
    // Typed into its name field (which has the focus once the dialog is active) and entered, as a person would.
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] {
        Window focus = 0, root = 0, parent = 0, *children = nullptr;
        int revert = 0;
        unsigned count = 0;
        XGetInputFocus(d, &focus, &revert);
        // The focus may be on a child of the dialog's window.
        while (focus && focus != dialog && focus != PointerRoot && XQueryTree(d, focus, &root, &parent, &children, &count)) {
            if (children) XFree(children);
            focus = parent == root ? 0 : parent;
        }
        return focus == dialog;
    })) << "the dialog never took the focus";
    for (const char c : std::string("notes.txt")) {
        const KeyCode key = XKeysymToKeycode(d, c == '.' ? XK_period : KeySym(c));
        XTestFakeKeyEvent(d, key, True, 0);
        XTestFakeKeyEvent(d, key, False, 0);
    }
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, 0);
    XFlush(d);
    ASSERT_TRUE(waitFor([&] { return outcome->response.has_value(); }));
    EXPECT_EQ(*outcome->response, OpenPanel::okResponse);
    EXPECT_EQ(outcome->urls, std::vector<std::filesystem::path> { folder / "notes.txt" });
    EXPECT_TRUE(waitFor([&] { return !test::geometryOf(dialog).viewable; }));
    EXPECT_TRUE(desktop::x11::windowsKeptInFront().empty());

    // Cancelled from our side, a folder chooser goes away with the cancel response.
    auto second = panels.makeOpenPanel();
    second->canChooseFiles = false;
    second->canChooseDirectories = true;
    auto cancelled = std::make_shared<Outcome>();
    second->begin([cancelled](int r) { cancelled->response = r; });
    ASSERT_TRUE(waitFor([&] { return shownChooser() != 0; }));
    const unsigned long folderDialog = shownChooser();
    second->cancel();
    ASSERT_TRUE(waitFor([&] { return cancelled->response.has_value(); }));
    EXPECT_EQ(*cancelled->response, OpenPanel::cancelResponse);
    EXPECT_TRUE(waitFor([&] { return !test::geometryOf(folderDialog).viewable; }));

    // A panel dropped while its dialog is up takes the dialog with it.
    {
        auto dropped = panels.makeOpenPanel();
        dropped->begin([](int) {});
        ASSERT_TRUE(waitFor([&] { return shownChooser() != 0; }));
        const unsigned long droppedDialog = shownChooser();
        dropped.reset();
        EXPECT_TRUE(waitFor([&] { return !test::geometryOf(droppedDialog).viewable; }));
        EXPECT_TRUE(desktop::x11::windowsKeptInFront().empty());
    }
    std::filesystem::remove_all(folder);
}
