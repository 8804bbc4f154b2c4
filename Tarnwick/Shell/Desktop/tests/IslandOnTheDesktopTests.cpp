// The application's island on the Desktop bundle, on the private display's two X screens: where each
// panel lands on X, what of it takes clicks, and where clicks go. No window manager runs, so stacking and
// focus are not asserted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Foundation/Logger.hpp"
#include "Foundation/Process.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Events.hpp"
#include "Tarnwick/Model/GlobalHotKeyCenter.hpp"
#include "Tarnwick/Model/IslandShortcutStore.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Pages/PageNavigationDock.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/IslandSurfacePreferences.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tarnwick/Shell/PanelLayout.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Foundation/Paths.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/DragSourceWindow.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"
#include <dlfcn.h>
#include <unistd.h>

namespace tarnwick {
namespace {

using platform::desktop::DesktopPanel;
using platform::desktop::DesktopScreens;

test::IslandDesktop& desktop() { return test::islandDesktop(); }
// A generous bound: under a loaded machine a key or a click can take seconds to come back through X.
bool waitFor(const std::function<bool()>& done, double limit = 20) { return test::waitForIsland(done, limit); }

struct Island {
    std::uint32_t displayID;
    IslandPresentation* presentation;
    DesktopPanel* panel;
};

class IslandOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop();
        // An installation past its setup, so no setup pane opens over the island during the test.
        UserDefaults::standard().set(setupKeys::completed, true);
        app = std::make_unique<TarnwickApp>(*desktop().loop, [] {});
        ASSERT_TRUE(waitFor([] { return IslandController::hasShared() && IslandController::shared().hasStarted(); }));
        // A click on the open island lands on whatever the opening draws there, a widget too. Without a reading
        // the weather widget's click opens its settings in the widget editor, which holds the island open: with
        // one, the widgets a click may land on do nothing that outlasts it.
        WeatherGlanceService::Reading reading;
        reading.temperatureC = 7;
        reading.city = std::string("Lisbon");
        IslandController::shared().model().weather->reading = reading;
        for (const auto& sp : IslandController::shared().screenPanels())
            islands.push_back({ sp.displayID, sp.presentation.get(), &static_cast<DesktopPanel&>(sp.panel->window()) });
        ASSERT_EQ(islands.size(), 2u) << "one island per X screen";
        // Drawn and, without a compositor, cut to what it draws.
        ASSERT_TRUE(waitFor([&] {
            for (const auto& i : islands)
                if (!test::geometryOf(i.panel->xWindow()).viewable || (cutsToOutline && test::boundingShape(i.panel->xWindow()).size() < 2))
                    return false;
            return true;
        }));
    }
    void TearDown() override {
        if (app) app->applicationWillTerminate();
    }

    const DesktopScreens& screens() const { return static_cast<const DesktopScreens&>(*desktop().services->screens); }
    platform::Events& events() const { return *desktop().services->events; }
    // A global point in an X screen's coordinates.
    Point onX(int xScreen, Point p) const { return screens().layout().toX(xScreen, Rect { p.x, p.y, 0, 0 }).bounds.origin; }

    void moveTo(Point p) { events().post(platform::Event::mouse(platform::EventType::mouseMoved, p)); }
    void click(Point p) {
        events().post(platform::Event::mouse(platform::EventType::leftMouseDown, p));
        events().post(platform::Event::mouse(platform::EventType::leftMouseUp, p));
    }
    // An island's rectangle as the open island draws it, magnified about its anchor.
    static Rect asDrawn(const IslandPresentation& p, const Rect& r) {
        const double scale = p.effectiveScale();
        const Point anchor = p.geometry->scaleAnchor();
        return { anchor.x + (r.minX() - anchor.x) * scale, anchor.y + (r.minY() - anchor.y) * scale, r.width() * scale, r.height() * scale };
    }
    // Whether X gives the panel the clicks at a global point.
    bool takesClicksAt(const DesktopPanel& panel, int xScreen, Point p) const {
        const Point x = onX(xScreen, p);
        const auto g = test::geometryOf(panel.xWindow());
        return test::covers(test::inputShape(panel.xWindow()), int(std::lround(x.x)) - g.x, int(std::lround(x.y)) - g.y);
    }

    // Resting on the compact island of the first X screen opens it. The moment X gives the panel the clicks on
    // the open body, below where the compact island reaches, a press there reaches the island.
    void expectAPressRightAfterOpeningReachesTheIsland() {
        const auto found = std::find_if(islands.begin(), islands.end(),
                                        [](const Island& i) { return test::geometryOf(i.panel->xWindow()).screen == 0; });
        ASSERT_NE(found, islands.end());
        IslandPresentation& p = *found->presentation;
        DesktopPanel& panel = *found->panel;
        test::ForeignWindow below(0);
        int reached = 0;
        auto received = panel.didReceiveEvent.connect([&](const platform::Event& e) { reached += e.type == platform::EventType::leftMouseDown; });
        const Point away { p.geometry->screenFrame.minX() + 20, p.geometry->screenFrame.midY() };
        moveTo(away);
        ASSERT_TRUE(waitFor([&] { return !p.isExpanded(); }, 20));
        const Rect compact = islandRect(p);
        moveTo(compact.center());
        Point target;
        ASSERT_TRUE(waitFor([&] {
            if (!p.isExpanded()) return false;
            target = asDrawn(p, islandRect(p)).center();
            return target.y < compact.minY() && takesClicksAt(panel, 0, target);
        }, 20)) << "the hover dwell opens it";
        click(target);
        EXPECT_TRUE(waitFor([&] { return reached > 0 || below.pollPress(); }, 20));
        EXPECT_EQ(reached, 1) << "the press reached the island";
        EXPECT_FALSE(below.pollPress()) << "and not the window below";
        moveTo(away);
        EXPECT_TRUE(waitFor([&] { return !p.isExpanded(); }, 20));
    }

    std::unique_ptr<TarnwickApp> app;
    std::vector<Island> islands;
    bool cutsToOutline { true };
};

TEST_F(IslandOnTheDesktopTest, EachXScreenShowsItsIslandWhereThePanelLayoutPutsIt) {
    std::vector<int> xScreens;
    for (const auto& [id, p, panel] : islands) {
        const auto& g = p->geometry.get();
        const Rect frame = panelFrame(*p, g, islandEnvelope(*p, g).envelope, screenCount());
        EXPECT_EQ(panel->frame(), frame);
        EXPECT_EQ(IslandController::shared().panelTargetEnvelopes().at(id), frame);
        const auto screen = desktop().services->screens->screen(id);
        ASSERT_TRUE(screen);
        EXPECT_DOUBLE_EQ(frame.midX(), screen->frame.midX()) << "centred on its display";

        const auto expected = screens().layout().toX(frame);
        const auto measured = test::geometryOf(panel->xWindow());
        xScreens.push_back(measured.screen);
        EXPECT_EQ(measured.screen, expected.xScreen);
        EXPECT_EQ((std::vector<long> { measured.x, measured.y, long(measured.width), long(measured.height) }),
                  (std::vector<long> { std::lround(expected.bounds.minX()), std::lround(expected.bounds.minY()),
                                       std::lround(expected.bounds.width()), std::lround(expected.bounds.height()) }));
        EXPECT_TRUE(measured.overrideRedirect);
        EXPECT_TRUE(measured.viewable);

        // Without a compositor the window is cut to the island it draws: inside its body, not at its
        // rounded corners.
        const Rect body = screens().layout().toX(islandRect(*p)).bounds;
        const auto outline = test::boundingShape(panel->xWindow());
        const int left = int(std::lround(body.minX())) - measured.x, right = int(std::lround(body.maxX())) - measured.x;
        const int top = int(std::lround(body.minY())) - measured.y, bottom = int(std::lround(body.maxY())) - measured.y;
        EXPECT_TRUE(test::covers(outline, (left + right) / 2, (top + bottom) / 2));
        EXPECT_FALSE(test::covers(outline, left - 4, (top + bottom) / 2)) << "nothing beside the island";
        EXPECT_FALSE(test::covers(outline, (left + right) / 2, bottom + 8)) << "nothing below it";
        const int drawnTop = [&] {
            int y = outline.empty() ? 0 : outline.front().y;
            for (const auto& r : outline) y = std::min(y, r.y);
            return y;
        }();
        EXPECT_TRUE(test::covers(outline, (left + right) / 2, drawnTop));
        EXPECT_FALSE(test::covers(outline, left, drawnTop)) << "a rounded corner";
    }
    EXPECT_EQ(xScreens, (std::vector<int> { 0, 1 }));
}

// A started island has loaded neither Qt Network nor Qt Multimedia nor libsecret, nor the modules that link
// them: the first request loads the one, the first camera call the other, and the first call
// to the keyring's store (SecretServiceKeychainTests) the keyring's.
TEST_F(IslandOnTheDesktopTest, TheHttpCameraAndKeyringModulesLoadOnFirstUseNotAtStart) {
    const auto loaded = [](const char* name) { return dlopen(name, RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    for (const char* library : { "tarnwick-http.so", "tarnwick-camera.so", "tarnwick-keyring.so", "libQt6Network.so.6",
                                 "libQt6Multimedia.so.6", "libsecret-1.so.0" })
        EXPECT_FALSE(loaded(library)) << library;
    bool answered = false;
    auto request = desktop().services->http->send(platform::HttpRequest::get("http://127.0.0.1:1/"), [&](auto) { answered = true; });
    EXPECT_TRUE(loaded("tarnwick-http.so"));
    EXPECT_TRUE(loaded("libQt6Network.so.6"));
    EXPECT_FALSE(loaded("libQt6Multimedia.so.6"));
    EXPECT_TRUE(waitFor([&] { return answered; }));
    (void)desktop().services->camera->devices();
    EXPECT_TRUE(loaded("tarnwick-camera.so"));
    EXPECT_TRUE(loaded("libQt6Multimedia.so.6"));
    EXPECT_FALSE(loaded("libsecret-1.so.0"));
    (void)desktop().services->keychain->message(platform::keychainStatus::success);
    EXPECT_FALSE(loaded("tarnwick-keyring.so")) << "a message needs no keyring";
    (void)desktop().services->keychain->probe(platform::KeychainStore::fileBased, "HV.Tarnwick.test", "none");
    EXPECT_FALSE(loaded("tarnwick-keyring.so")) << "nor does the file-based store, which this desktop has not";
    EXPECT_FALSE(loaded("libsecret-1.so.0"));
}

// OpenSSL is the crypto module's, libimobiledevice the mobile-device module's, libcanberra the sounds', PAM
// the password check's and libpulse the audio outputs', each loaded on first use: the built app, with
// everything it loads at start, maps none of them (the loader lists them without running it).
TEST(TheBuiltApp, LoadsNoLibraryOfTheModulesAtStart) {
    const auto app = test::buildFolder() / "Tarnwick" / "tarnwick";
    ASSERT_TRUE(std::filesystem::exists(app)) << app;
    Process::RunOptions options;
    options.environment.set("LD_TRACE_LOADED_OBJECTS", "1");
    auto listed = Process::run(app, {}, options);
    ASSERT_TRUE(listed.ok());
    const std::string& libraries = listed->standardOutput;
    ASSERT_NE(libraries.find("libQt6Gui.so"), std::string::npos) << libraries;
    for (const char* library : { "libcrypto.so", "libssl.so", "libimobiledevice", "libcanberra.so", "libpam.so",
                                 "libpulse.so", "libsndfile.so", "tarnwick-crypto.so", "tarnwick-mobiledevice.so",
                                 "tarnwick-sounds.so", "tarnwick-pam.so", "tarnwick-audio.so" })
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in\n" << libraries;
    for (const char* module : { "tarnwick-crypto.so", "tarnwick-mobiledevice.so", "tarnwick-sounds.so", "tarnwick-pam.so",
                                "tarnwick-audio.so" })
        EXPECT_TRUE(std::filesystem::exists(app.parent_path() / module)) << module << " is built beside it";
}

TEST_F(IslandOnTheDesktopTest, ClicksOverAnIslandReachItAndClicksBesideItReachTheWindowBelow) {
    for (const auto& [id, p, panel] : islands) {
        SCOPED_TRACE(id);
        const int xScreen = test::geometryOf(panel->xWindow()).screen;
        test::ForeignWindow below(xScreen);
        int reached = 0;
        auto received = panel->didReceiveEvent.connect([&](const platform::Event& e) {
            reached += e.type == platform::EventType::leftMouseDown;
        });
        // Open, so the island is drawn magnified and its places are more than its compact body.
        p->togglePin();
        IslandController::shared().refreshPanels(false);
        ASSERT_TRUE(p->isExpanded());
        const double scale = p->effectiveScale();
        const Point anchor = p->geometry->scaleAnchor();
        const auto magnified = [&](const Rect& r) {
            return Rect { anchor.x + (r.minX() - anchor.x) * scale, anchor.y + (r.minY() - anchor.y) * scale,
                          r.width() * scale, r.height() * scale };
        };
        const Rect body = magnified(islandRect(*p));
        const Point inside = body.center();
        // X gives the panel only the clicks where it is drawn: the clicks wait for the draw that cuts the panel
        // to the open island.
        ASSERT_TRUE(waitFor([&] {
            const Point x = onX(xScreen, inside);
            const auto g = test::geometryOf(panel->xWindow());
            return test::covers(test::boundingShape(panel->xWindow()), int(std::lround(x.x)) - g.x, int(std::lround(x.y)) - g.y);
        }, 20)) << "the open island is drawn";

        // Away from every island the panel lets everything through: an empty input shape.
        moveTo({ 10, 10 });
        ASSERT_TRUE(waitFor([&] { return panel->ignoresMouseEvents(); }));
        EXPECT_TRUE(test::inputShape(panel->xWindow()).empty());

        // Over the island the panel takes the mouse exactly where its interactive places are drawn: on a grid
        // over the window, where a place and the outline meet, read while the outline holds still.
        moveTo(inside);
        ASSERT_TRUE(waitFor([&] { return !panel->ignoresMouseEvents(); }));
        const auto measured = test::geometryOf(panel->xWindow());
        std::vector<test::XShapeRect> shape, outline;
        ASSERT_TRUE(waitFor([&] {
            outline = test::boundingShape(panel->xWindow());
            shape = test::inputShape(panel->xWindow());
            return test::boundingShape(panel->xWindow()) == outline;
        }));
        std::vector<test::XShapeRect> expected;
        for (const Rect& r : interactiveRects(*p)) {
            const Rect x = screens().layout().toX(xScreen, magnified(r)).bounds;
            const int left = int(std::lround(x.minX())) - measured.x, top = int(std::lround(x.minY())) - measured.y;
            expected.push_back({ left, top, unsigned(std::lround(x.maxX())) - unsigned(measured.x) - unsigned(left),
                                 unsigned(std::lround(x.maxY())) - unsigned(measured.y) - unsigned(top) });
        }
        ASSERT_FALSE(expected.empty());
        int taking = 0, astray = 0;
        for (int y = 0; y < int(measured.height); y += 2)
            for (int x = 0; x < int(measured.width); x += 2) {
                const bool takes = test::covers(shape, x, y);
                taking += takes;
                astray += takes != (test::covers(expected, x, y) && test::covers(outline, x, y));
            }
        EXPECT_GT(taking, 0);
        EXPECT_EQ(astray, 0) << "points where the input shape is not the places within the outline";
        const auto& e = expected.front();
        EXPECT_FALSE(test::covers(shape, e.x - 2, e.y + int(e.height) / 2)) << "2 pt beside the island";
        EXPECT_FALSE(test::covers(shape, 0, 0)) << "the panel's corner";
        click(inside);
        ASSERT_TRUE(waitFor([&] { return reached == 1; }));
        EXPECT_FALSE(below.pollPress());

        // 2 pt beside the open island, at once: the pointer tick has had no chance to let the panel go.
        const Point beside { body.minX() - 2, body.midY() };
        ASSERT_TRUE(panel->frame().contains(beside));
        moveTo(beside);
        click(beside);
        ASSERT_TRUE(waitFor([&] { return below.pollPress(); }));
        const Point x = onX(xScreen, beside);
        EXPECT_EQ(below.lastX(), std::lround(x.x));
        EXPECT_EQ(below.lastY(), std::lround(x.y));
        waitFor([] { return false; }, 0.1);
        EXPECT_EQ(reached, 1);

        p->togglePin();
        IslandController::shared().refreshPanels(false);
    }
}


TEST_F(IslandOnTheDesktopTest, APressRightAfterTheIslandOpensReachesIt) { expectAPressRightAfterOpeningReachesTheIsland(); }

// A compositing manager runs from before the island starts: the panels are translucent, not cut to what
// they draw.
class ComposedIslandOnTheDesktopTest : public IslandOnTheDesktopTest {
protected:
    void SetUp() override {
        desktop();
        manager = std::make_unique<Process>("/usr/bin/xcompmgr", std::vector<std::string> {}, *desktop().loop);
        manager->environment.set("DISPLAY", test::privateDisplayName());
        ASSERT_TRUE(manager->start().ok());
        ASSERT_TRUE(waitFor([] { return composing(); }, 10));
        cutsToOutline = false;
        IslandOnTheDesktopTest::SetUp();
    }
    void TearDown() override {
        IslandOnTheDesktopTest::TearDown();
        if (!manager) return;
        manager->terminate();
        EXPECT_TRUE(waitFor([] { return !composing(); }, 10));
    }
    static bool composing() {
        Display* d = platform::desktop::x11::display();
        return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != 0;
    }
    std::unique_ptr<Process> manager;
};

TEST_F(ComposedIslandOnTheDesktopTest, APressRightAfterTheIslandOpensReachesIt) { expectAPressRightAfterOpeningReachesTheIsland(); }

TEST_F(IslandOnTheDesktopTest, RestingOnAnIslandOpensItAndAClickBesideItClosesIt) {
    const auto& [id, p, panel] = islands.front();
    moveTo({ 10, 10 });
    ASSERT_TRUE(waitFor([&] { return !p->isExpanded(); }));
    const Point onIsland = islandRect(*p).center();
    moveTo(onIsland);
    ASSERT_TRUE(waitFor([&] { return p->isExpanded(); }, 10)) << "the hover dwell opens it";
    EXPECT_FALSE(panel->ignoresMouseEvents());
    // A sanitizer build beside other desktop tests can draw the open island for seconds at a time: it
    // settles at its open frame first, and the waits allow for it.
    ASSERT_TRUE(waitFor([&] { return panel->frame() == IslandController::shared().panelTargetEnvelopes().at(id); }, 20));
    // Beside the island, outside what the open panel takes: the click reaches the desktop and closes it.
    const Point away { p->geometry->screenFrame.minX() + 20, p->geometry->screenFrame.midY() };
    moveTo(away);
    click(away);
    EXPECT_TRUE(waitFor([&] { return !p->isExpanded(); }, 20));
}

TEST_F(IslandOnTheDesktopTest, WithThePointerParkedTheTickAsksNothingOfTheServer) {
    auto& desktopEvents = static_cast<platform::desktop::DesktopEvents&>(events());
    ASSERT_TRUE(desktopEvents.hasRawInput());
    // Parked: the tick has worked on the move (a real one: the pointer may rest at 10,10 already) and come
    // to rest; then a second at rest is what is tested.
    for (const Point at : { Point { 12, 12 }, Point { 10, 10 } }) {
        const auto beforeTheMove = IslandController::shared().workingPointerTicks();
        moveTo(at);
        ASSERT_TRUE(waitFor([&] { return IslandController::shared().workingPointerTicks() > beforeTheMove; }));
    }
    // At rest: no working tick over 30 frames of a 60 Hz timer, each counted once it has fired (a late
    // motion event on a loaded machine restarts the tick once more).
    int frames = 0;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frame, &QTimer::timeout, [&] { ++frames; });
    frame.start(1000 / 60);
    auto restingSince = std::pair { IslandController::shared().workingPointerTicks(), 0 };
    ASSERT_TRUE(waitFor([&] {
        const auto now = IslandController::shared().workingPointerTicks();
        if (now != restingSince.first || IslandController::shared().isPointerTickRunning()) restingSince = { now, frames };
        return frames - restingSince.second >= 30;
    })) << "the tick comes to rest";
    frame.stop();
    const auto queries = desktopEvents.pointerQueries();
    const auto ticks = IslandController::shared().workingPointerTicks();
    waitFor([] { return false; }, 1.0);
    EXPECT_EQ(desktopEvents.pointerQueries(), queries) << "no pointer round trip over a second at rest";
    EXPECT_EQ(IslandController::shared().workingPointerTicks(), ticks);
    EXPECT_FALSE(IslandController::shared().isPointerTickRunning());
    // Moving brings the ticks back, with one query for the new place.
    moveTo({ 40, 40 });
    EXPECT_TRUE(waitFor([&] { return IslandController::shared().workingPointerTicks() > ticks; }));
    EXPECT_TRUE(waitFor([&] { return desktopEvents.mouseLocation() == Point { 40, 40 }; }));

    // Motion that we did not post, on the second X screen: its raw motion alone brings the new place.
    Display* d = platform::desktop::x11::display();
    const int xScreen = test::geometryOf(islands.back().panel->xWindow()).screen;
    ASSERT_EQ(xScreen, 1);
    const Point target = screens().layout().toGlobal(xScreen, Point { 300, 500 });
    XWarpPointer(d, 0, RootWindow(d, xScreen), 0, 0, 0, 0, 299, 500);
    XTestFakeMotionEvent(d, xScreen, 300, 500, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(waitFor([&] { return desktopEvents.mouseLocation() == target; }))
        << "raw motion arrives with the pointer on the second X screen";
}


// The panel's content drawn at its laid-out size through the desktop canvas, on a plain grey.
QImage drawnPanel(platform::Panel& panel) {
    platform::desktop::QPainterCanvas canvas(panel.frame().size, 1, { 0.85, 0.85, 0.85, 1 });
    panel.content()->draw(canvas);
    const auto bitmap = canvas.snapshot();
    return QImage(bitmap.pixels(), bitmap.width(), bitmap.height(), bitmap.width() * 4, QImage::Format_RGBA8888).copy();
}

// Draws a panel's content to a PNG, to look at.
std::string drawPanel(platform::Panel& panel, const std::string& name) {
    const std::string path = testing::TempDir() + name;
    drawnPanel(panel).save(QString::fromStdString(path));
    return path;
}

// Whether something other than the plain grey is drawn at a point of the panel.
bool drawsAt(const QImage& image, Point at) {
    const QColor c = image.pixelColor(int(at.x), int(at.y));
    const int grey = int(std::lround(0.85 * 255));
    return std::abs(c.red() - grey) + std::abs(c.green() - grey) + std::abs(c.blue() - grey) > 12;
}

// A sanitizer build draws the open island for seconds at a time on a loaded machine, and the pointer is
// only read between draws: the waits allow for that.
TEST_F(IslandOnTheDesktopTest, DwellingAtTheIslandsEdgeRevealsThePageDockAndAClickAwayClosesIt) {
    const auto& [id, p, panel] = islands.front();
    moveTo({ 10, 10 });
    ASSERT_TRUE(waitFor([&] { return !p->isExpanded(); }));
    moveTo(islandRect(*p).center());
    ASSERT_TRUE(waitFor([&] { return p->isExpanded(); }, 10));
    ASSERT_TRUE(p->canShowPrimaryDocks());
    // Settled at its open size before the pointer moves on.
    ASSERT_TRUE(waitFor([&] { return panel->frame() == IslandController::shared().panelTargetEnvelopes().at(id); }, 20));
    const Rect R = islandRect(*p);
    const Point anchor = p->geometry->scaleAnchor();
    const double scale = p->effectiveScale();
    const Point edge { anchor.x + (R.minX() + 12 - anchor.x) * scale, anchor.y + (R.midY() - anchor.y) * scale };
    moveTo(edge);
    ASSERT_TRUE(waitFor([&] { return p->activePrimaryDock.get() == PrimaryDock::pages; }, 20)) << "the dwell reveals it";
    EXPECT_EQ(p->islandSize(), p->geometry->expandedSize) << "laid out at the expanded size";
    ASSERT_TRUE(waitFor([&] { return panel->frame() == IslandController::shared().panelTargetEnvelopes().at(id); }, 20));
    // The dock fades in beside the island, where its placement puts it in the panel: its middle is drawn
    // once the entrance has run, and the grey left of it, beyond the reach of its soft shadow, stays clear.
    const auto& sp = *std::find_if(IslandController::shared().screenPanels().begin(), IslandController::shared().screenPanels().end(),
                                   [&](const auto& s) { return s.presentation.get() == p; });
    const ContentView content(std::shared_ptr<IslandViewModel>(std::shared_ptr<void>(), &IslandController::shared().model()), sp.presentation);
    const auto place = content.pageNavigationDockPlacement(panel->frame().width());
    const double f = p->effectiveScale();
    const Point middle { (place.origin.x + PageNavigationDock::width / 2) * f, (place.origin.y + place.height / 2) * f };
    const Point left { place.origin.x * f - 36 * f, middle.y };
    ASSERT_GT(left.x, 0) << "the dock lies inside the panel";
    EXPECT_TRUE(waitFor([&] { return drawsAt(drawnPanel(*panel), middle); }, 20)) << "the dock is drawn at its place";
    EXPECT_FALSE(drawsAt(drawnPanel(*panel), left)) << "and not wider than its place";
    std::printf("drawn: %s\n", drawPanel(*panel, "island-page-dock.png").c_str());

    const Point away { p->geometry->screenFrame.minX() + 20, p->geometry->screenFrame.midY() };
    moveTo(away);
    click(away);
    EXPECT_TRUE(waitFor([&] { return !p->isExpanded() && !p->activePrimaryDock.get(); }, 20)) << "nothing left open";
    waitFor([] { return false; }, 0.5);
    std::printf("drawn: %s\n", drawPanel(*panel, "island-after-click-away.png").c_str());
}

}
}

namespace tarnwick {
namespace {

// A combo stored for the pin before the island starts, typed by another client through XTEST.
class StoredShortcutOnTheDesktopTest : public IslandOnTheDesktopTest {
protected:
    void SetUp() override {
        // Command-Option-P for the pin, in the stored form.
        UserDefaults::standard().set(IslandShortcutStore::defaultsKey,
                                     bytesOf(R"({"island.pin":{"keyCode":35,"modifierRawValue":1572864}})"));
        IslandOnTheDesktopTest::SetUp();
        other = XOpenDisplay(test::privateDisplayName().c_str());
    }
    void TearDown() override {
        if (other) XCloseDisplay(other);
        IslandOnTheDesktopTest::TearDown();
    }
    void typeCommandOptionP() {
        const auto code = [&](unsigned long sym) { return XKeysymToKeycode(other, sym); };
        for (unsigned long sym : { 0xffebul, 0xffe9ul, 0x70ul }) XTestFakeKeyEvent(other, code(sym), True, CurrentTime);
        for (unsigned long sym : { 0x70ul, 0xffe9ul, 0xffebul }) XTestFakeKeyEvent(other, code(sym), False, CurrentTime);
        XSync(other, False);
    }
    IslandPresentation& mainIsland() {
        const auto main = desktop().services->screens->mainDisplayID();
        for (const auto& i : islands)
            if (i.displayID == main) return *i.presentation;
        return *islands.front().presentation;
    }
    Display* other { nullptr };
};

TEST_F(StoredShortcutOnTheDesktopTest, TheStoredPinShortcutPinsAndUnpinsTheIsland) {
    ASSERT_FALSE(mainIsland().isPinned.get());
    typeCommandOptionP();
    ASSERT_TRUE(waitFor([&] { return mainIsland().isPinned.get(); }));
    typeCommandOptionP();
    EXPECT_TRUE(waitFor([&] { return !mainIsland().isPinned.get(); }));
}

TEST_F(StoredShortcutOnTheDesktopTest, AComboAnotherClientHoldsIsRefusedAndLogged) {
    LogCapture log;
    const Window root = DefaultRootWindow(other);
    const int f5 = XKeysymToKeycode(other, 0xffc2);
    XGrabKey(other, f5, ControlMask, root, True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    IslandShortcutStore::shared().setCombo(IslandKeyCombo { 96, IslandKeyCombo::controlFlag }, "island.toggle");
    const auto id = GlobalHotKeyCenter::shared().idsByAction().at("island.toggle");
    EXPECT_FALSE(GlobalHotKeyCenter::shared().registrations().at(id).ref);
    EXPECT_TRUE(log.contains("could not register \u2303F5 for island.toggle: 10"));
}

// The island's adaptive opacity in the running app under a compositing manager: the pin command opens the
// main display's island, and its sampler follows the windows below it.
class AdaptiveOpacityOnTheDesktopTest : public IslandOnTheDesktopTest {
protected:
    std::unique_ptr<Process> start(const char* program, std::vector<std::string> arguments) {
        auto p = std::make_unique<Process>(program, std::move(arguments), *desktop().loop);
        p->environment.set("DISPLAY", test::privateDisplayName());
        EXPECT_TRUE(p->start().ok()) << program;
        return p;
    }
    static bool compositing() {
        Display* d = platform::desktop::x11::display();
        return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != 0;
    }
    IslandPresentation& mainIsland() const {
        const auto main = desktop().services->screens->mainDisplayID();
        for (const auto& i : islands)
            if (i.displayID == main) return *i.presentation;
        return *islands.front().presentation;
    }

    // Black strokes on white across the top middle of X screen 0, wider and taller than the open island:
    // busy and bright behind it.
    static constexpr const char* busyGeometry = "900x460+306+0";

    // Glass with adaptive opacity over the user's opacity of 0.4, a compositing manager, the busy window,
    // and the island opened by the pin command. With `openFirst`, adaptive opacity is turned on only once the
    // open island has come to rest, so that what follows is the sampling's alone. Returns the manager.
    std::unique_ptr<Process> startSampling(IslandPresentation& island, bool openFirst = false) {
        auto& model = island.model();
        saved = model.surfacePreferences.get();
        const auto glass = [&](bool adaptive) {
            IslandSurfacePreferences preferences = saved;
            for (const bool dark : { false, true }) {
                IslandSurfaceSettings settings = preferences.settingsForMode(dark);
                settings.glassEffectEnabled = true;
                settings.adaptiveOpacityEnabled = adaptive;
                settings.backgroundOpacity = 0.4;
                preferences.updateSettings(settings, dark);
            }
            return preferences;
        };
        model.surfacePreferences = glass(!openFirst);
        auto manager = start("/usr/bin/xcompmgr", {});
        if (!waitFor([] { return compositing(); }, 10)) return nullptr;
        busy = start("/usr/bin/xlogo", { "-geometry", busyGeometry });
        IslandController::shared().togglePin();
        IslandController::shared().refreshPanels(false);
        if (!island.isExpanded()) return nullptr;
        if (openFirst) {
            // At rest: nothing sent to X for half a second.
            const auto sent = [&] {
                std::uint64_t n = 0;
                for (const auto& i : islands) n += i.panel->pixelsSent();
                return n;
            };
            std::uint64_t last = sent();
            const bool rests = waitFor([&] {
                waitFor([] { return false; }, 0.5);
                const std::uint64_t now = sent();
                return std::exchange(last, now) == now;
            }, 20);
            if (!rests) return nullptr;
            model.surfacePreferences = glass(true);
        }
        return manager;
    }
    // Closed again, the island samples nothing.
    void stopSampling(IslandPresentation& island, Process& manager) {
        IslandController::shared().togglePin();
        IslandController::shared().refreshPanels(false);
        EXPECT_FALSE(island.adaptiveOpacity.target());
        EXPECT_FALSE(island.adaptiveOpacity.isSampling());
        island.model().surfacePreferences = saved;
        manager.terminate();
        EXPECT_TRUE(waitFor([] { return !compositing(); }, 10));
    }

    IslandSurfacePreferences saved;
    std::unique_ptr<Process> busy;
};

TEST_F(AdaptiveOpacityOnTheDesktopTest, APinnedIslandSamplesABusyWindowBelowItAndFallsBackOverACalmOne) {
    IslandPresentation& island = mainIsland();
    auto manager = startSampling(island);
    ASSERT_TRUE(manager);
    AdaptiveIslandOpacity& sampler = island.adaptiveOpacity;
    ASSERT_TRUE(sampler.target());
    EXPECT_DOUBLE_EQ(sampler.target()->baseline, 0.4);
    const long fades = platform::desktop::QPainterCanvas::counts().fadesComposed;
    ASSERT_TRUE(waitFor([&] { return sampler.availability.get() == AdaptiveIslandOpacity::Availability::sampling && sampler.progress.get() > 0.8; }, 20))
        << int(sampler.availability.get()) << " " << sampler.progress.get();
    // Under glass no shadow layer stands around the surface: the rise's frames still compose its fade from the two
    // ends kept, rather than blending both surfaces back each frame.
    EXPECT_TRUE(waitFor([&] { return platform::desktop::QPainterCanvas::counts().fadesComposed > fades; }, 5));

    // A plain window over it in the island's own tone (light here, as the desktop's appearance is): calm,
    // so the opacity falls back to the user's own after its hold.
    ASSERT_EQ(sampler.target()->isDark, false);
    // Without a border: its black top line would cross the sampled area and read as busy.
    auto calm = start("/usr/bin/xlogo", { "-bw", "0", "-bg", "white", "-fg", "white", "-geometry", busyGeometry });
    // The fall follows the samples, each counting for at most 2 s: a loaded machine samples less often.
    ASSERT_TRUE(waitFor([&] { return sampler.progress.get() < 0.45; }, 90)) << sampler.progress.get();
    EXPECT_EQ(sampler.availability.get(), AdaptiveIslandOpacity::Availability::sampling);
    EXPECT_GE(sampler.progress.get(), 0.4);
    stopSampling(island, *manager);
}

// Outside CI: the CPU of this process (the app on the desktop bundle) and of xcompmgr over 30 s while the
// pinned island samples a busy window, both from /proc/<pid>/stat; run it in the release build. Adaptive
// opacity is turned on once the island has opened: the opening's frames are not the sampling's.
TEST_F(AdaptiveOpacityOnTheDesktopTest, DISABLED_CPUOverThirtySecondsWhileSampling) {
    IslandPresentation& island = mainIsland();
    auto manager = startSampling(island, true);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(waitFor([&] { return island.adaptiveOpacity.availability.get() == AdaptiveIslandOpacity::Availability::sampling; }, 20));
    const auto ticks = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) {
                stime = std::stol(field);
                break;
            }
        }
        return utime + stime;
    };
    const long hz = sysconf(_SC_CLK_TCK);
    const long own0 = ticks(getpid()), manager0 = ticks(manager->processIdentifier());
    QElapsedTimer clock;
    clock.start();
    QEventLoop rest;
    QTimer::singleShot(30000, &rest, &QEventLoop::quit);
    rest.exec();
    const double seconds = clock.elapsed() / 1000.0;
    const long own = ticks(getpid()) - own0, compositor = ticks(manager->processIdentifier()) - manager0;
    std::printf("sampling for %.1f s: this process %.3f %% of one core (%ld ticks), xcompmgr %.3f %% (%ld ticks); progress %.3f\n",
                seconds, 100.0 * own / hz / seconds, own, 100.0 * compositor / hz / seconds, compositor, island.adaptiveOpacity.progress.get());
    EXPECT_EQ(island.adaptiveOpacity.availability.get(), AdaptiveIslandOpacity::Availability::sampling);
    stopSampling(island, *manager);
}

// Files dragged out of another application onto the resting island open its Files pane and are pinned in
// the shared tray, which a store started afresh on the same catalog (the next launch) lists again.
TEST_F(IslandOnTheDesktopTest, FilesDroppedOnTheIslandArePinnedAndListedAfterARestart) {
    namespace fs = std::filesystem;
    const Island* island = nullptr;
    for (const auto& i : islands)
        if (test::geometryOf(i.panel->xWindow()).screen == 0) island = &i;
    ASSERT_TRUE(island) << "an island on the first X screen, where the drag source opens";
    const fs::path folder = fs::path(getenv("HOME")) / "Dropped";
    fs::create_directories(folder);
    const std::vector<fs::path> files { folder / "notes.txt", folder / "budget 2027.csv" };
    for (const auto& f : files) std::ofstream(f) << "dropped\n";

    // The source in the middle of the island's display, placed in that X screen's coordinates.
    const Rect screen = island->presentation->geometry->screenFrame;
    const Point start { screen.midX(), screen.midY() };
    const Point x = onX(0, start);
    test::DragSourceWindow source;
    source.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    source.setGeometry(int(x.x) - 100, int(x.y) - 50, 200, 100);
    for (const auto& f : files) source.urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
    source.show();
    ASSERT_TRUE(waitFor([&] { return source.isExposed(); }));
    moveTo({ screen.minX() + 10, screen.minY() + 10 });
    ASSERT_TRUE(waitFor([&] { return !island->presentation->isExpanded(); }));
    const Point body = islandRect(*island->presentation).center();
    const auto drag = [&](Point p) { events().post(platform::Event::mouse(platform::EventType::leftMouseDragged, p)); };
    source.steps = {
        [&] { drag({ start.x + 20, start.y + 40 }); },
        [&] { drag({ body.x - 30, body.y - 4 }); },
        [&] { drag(body); },
        [&] { drag({ body.x + 4, body.y }); },
        [&] { events().post(platform::Event::mouse(platform::EventType::leftMouseUp, { body.x + 4, body.y })); },
    };
    moveTo(start);
    events().post(platform::Event::mouse(platform::EventType::leftMouseDown, start));
    ASSERT_TRUE(waitFor([&] { return source.result.has_value(); }, 20));
    EXPECT_EQ(*source.result, Qt::CopyAction);

    const auto store = FilesTrayStore::shared();
    const auto holds = [&](const FilesTrayStore& s) {
        return std::all_of(files.begin(), files.end(), [&](const fs::path& f) {
            return std::any_of(s.entries->begin(), s.entries->end(), [&](const FilesTrayEntry& e) { return e.url == f; });
        });
    };
    ASSERT_TRUE(waitFor([&] { return holds(*store); }, 20)) << "both files pinned";
    EXPECT_TRUE(island->presentation->isFilesOpen.get());
    EXPECT_TRUE(waitFor([&] { return !store->hasUnsavedChanges.get(); }, 20));
    store->persistence->queue().drain();

    FilesTrayStore::Configuration c;
    c.directory = Paths::applicationSupport() / "Tarnwick/Files";
    c.publishesToFinder = true;
    c.sharesFinderCatalog = true;
    auto restarted = std::make_shared<FilesTrayStore>(c);
    auto loading = restarted->waitUntilLoaded();
    EXPECT_TRUE(waitFor([&] { return holds(*restarted); }, 20))
        << "listed again after a restart; " << restarted->entries->size() << " entries, " << restarted->lastError->value_or("no error");
}

}
}

namespace tarnwick {
namespace {

// The top-level window X would hand a click to at the pointer on an X screen, after a round trip.
unsigned long windowUnderPointer(int xScreen) {
    Display* d = platform::desktop::x11::display();
    XSync(d, False);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d, RootWindow(d, xScreen), &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
    return child;
}

// The controller's bindings on the real panels: what a setting change, the mirror mode and a pane that
// takes typing do to the X windows.
class BindingsOnTheDesktopTest : public IslandOnTheDesktopTest {
protected:
    static std::uint64_t layouts() {
        const auto& c = IslandController::shared();
        return c.animatedPanelLayouts() + c.plainPanelLayouts();
    }
    bool allClosed() const {
        return std::none_of(islands.begin(), islands.end(), [](const Island& i) { return i.presentation->isExpanded(); });
    }
    // The pointer away from every island, both closed, and no layout for half a second.
    void settle() {
        moveTo({ 10, 10 });
        ASSERT_TRUE(waitFor([&] { return allClosed(); }, 20));
        std::uint64_t last = layouts();
        ASSERT_TRUE(waitFor([&] {
            waitFor([] { return false; }, 0.5);
            const auto now = layouts();
            const bool still = now == last;
            last = now;
            return still;
        }, 20));
    }
    // Each panel at the frame its last layout gave it, on X as well.
    bool panelsAtTheirTargets() const { return panelsAt(false); }
    // An animated pass that shrinks an island leaves its panel at the union of the old and new frames.
    bool panelsHoldTheirTargets() const { return panelsAt(true); }
    bool panelsAt(bool orAround) const {
        return std::all_of(islands.begin(), islands.end(), [&](const Island& i) {
            const auto targets = IslandController::shared().panelTargetEnvelopes();
            const Rect target = targets.at(i.displayID);
            if (!(i.panel->frame() == target) && !(orAround && i.panel->frame().united(target) == i.panel->frame())) return false;
            const auto expected = screens().layout().toX(i.panel->frame()).bounds;
            const auto measured = test::geometryOf(i.panel->xWindow());
            return measured.viewable && measured.x == std::lround(expected.minX())
                && measured.width == unsigned(std::lround(expected.width()))
                && measured.height == unsigned(std::lround(expected.height()));
        });
    }
    // Where each panel is, is meant to be and is on X, for a failure message.
    std::string placements() const {
        std::string out;
        const auto targets = IslandController::shared().panelTargetEnvelopes();
        const auto rect = [](const Rect& r) {
            return std::to_string(int(r.minX())) + "," + std::to_string(int(r.minY())) + " " + std::to_string(int(r.width())) + "x"
                + std::to_string(int(r.height()));
        };
        for (const Island& i : islands) {
            const auto measured = test::geometryOf(i.panel->xWindow());
            out += "[" + std::to_string(i.displayID) + ": at " + rect(i.panel->frame()) + ", target "
                + (targets.count(i.displayID) ? rect(targets.at(i.displayID)) : std::string("none")) + ", X " + std::to_string(measured.x)
                + " " + std::to_string(measured.width) + "x" + std::to_string(measured.height) + (measured.viewable ? "" : " unmapped") + "] ";
        }
        return out;
    }
    void collectIslands() {
        islands.clear();
        for (const auto& sp : IslandController::shared().screenPanels())
            islands.push_back({ sp.displayID, sp.presentation.get(), &static_cast<DesktopPanel&>(sp.panel->window()) });
    }
    IslandPanel& islandPanel(const Island& island) const {
        for (const auto& sp : IslandController::shared().screenPanels())
            if (sp.presentation.get() == island.presentation) return *sp.panel;
        throw std::logic_error("no such island");
    }
};

TEST_F(BindingsOnTheDesktopTest, EachSettingChangeLaysEveryIslandOutOnceAndThePanelsFollowIt) {
    using Mode = IslandViewModel::CompactIslandMode;
    using Preference = IslandViewModel::AppearancePreference;
    IslandViewModel& model = IslandController::shared().model();
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool redraws;  // what the resting island shows is new
    };
    // The seconds last: from then on the readout changes every second.
    const std::vector<Change> changes {
        { "island scale", [&] { model.islandScale = model.islandScale.get() + 0.15; }, true },
        { "compact mode", [&] { model.compactIslandMode = Mode::dark; }, false },
        { "appearance", [&] { model.appearancePreference = Preference::light; }, false },
        { "clock seconds", [&] { model.clockShowsSeconds = !model.clockShowsSeconds.get(); }, true },
    };
    std::map<std::uint32_t, Rect> compactFrames;
    for (const auto& i : islands) compactFrames[i.displayID] = i.panel->frame();
    for (const auto& [name, change, redraws] : changes) {
        SCOPED_TRACE(name);
        settle();
        std::map<DesktopPanel*, std::uint64_t> draws;
        for (const auto& i : islands) draws[i.panel] = i.panel->contentDraws();
        const auto before = layouts();
        change();
        ASSERT_TRUE(waitFor([&] { return layouts() >= before + 2; }, 20));
        waitFor([] { return false; }, 0.5);
        EXPECT_EQ(layouts(), before + 2) << "one layout of each island";
        EXPECT_TRUE(waitFor([&] { return panelsAtTheirTargets(); }, 20));
        for (const auto& i : islands) {
            if (!redraws) break;
            EXPECT_TRUE(waitFor([&] { return i.panel->contentDraws() > draws[i.panel]; })) << "drawn again";
        }
    }
    for (const auto& i : islands) {
        EXPECT_NE(i.panel->frame(), compactFrames[i.displayID]) << "the larger scale";
        // A closed island in the dark compact mode stays dark whatever the appearance.
        EXPECT_EQ(i.panel->appearance(), platform::AppearanceName::darkAqua);
    }
    model.compactIslandMode = Mode::enabled;
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(islands.begin(), islands.end(),
                           [](const Island& i) { return i.panel->appearance() == platform::AppearanceName::aqua; });
    })) << "the light appearance once the compact mode lets it";
}

TEST_F(BindingsOnTheDesktopTest, InMirrorModeBothIslandsOpenAndCloseTogetherOnTheSamePageAndPane) {
    settle();
    IslandViewModel& model = IslandController::shared().model();
    const IslandPageLibrary saved = model.pageLibrary.get();
    IslandPageLibrary library;
    for (std::int64_t id : { 1, 2, 3 })
        library.pages.push_back(IslandPage { .id = id, .name = "Page " + std::to_string(id), .symbol = "house", .sections = { IslandPageSection::nowPlaying } });
    library.defaultPageID = 1;
    model.pageLibrary = library;
    const IslandPresentation* old = islands.front().presentation;
    // The islands are shared by the tests that follow: they go back to the independent mode and the pages
    // as they were, also after a failure, and are made anew again before the next test starts.
    struct BackToIndependent {
        IslandViewModel& model;
        IslandPageLibrary saved;
        ~BackToIndependent() {
            const IslandPresentation* mirrored = IslandController::shared().screenPanels().front().presentation.get();
            DisplaySettings::shared().expansionMode = DisplaySettings::ExpansionMode::independent;
            waitFor([&] { return IslandController::shared().screenPanels().front().presentation.get() != mirrored; }, 20);
            model.pageLibrary = saved;
        }
    } backToIndependent { model, saved };
    DisplaySettings::shared().expansionMode = DisplaySettings::ExpansionMode::mirror;
    ASSERT_TRUE(waitFor([&] {
        const auto& panels = IslandController::shared().screenPanels();
        return panels.size() == 2 && panels.front().presentation.get() != old;
    }, 20)) << "the islands are made anew";
    collectIslands();
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(islands.begin(), islands.end(), [](const Island& i) { return test::geometryOf(i.panel->xWindow()).viewable; });
    }, 20));
    IslandPresentation& a = *islands[0].presentation;
    IslandPresentation& b = *islands[1].presentation;

    IslandController::shared().togglePin();
    ASSERT_TRUE(waitFor([&] { return a.isExpanded() && b.isExpanded(); }, 20))
        << "opening one opens the other: " << a.isExpanded() << b.isExpanded() << a.isPinned.get() << b.isPinned.get();
    a.expandedPage = IslandExpandedPage(3);
    EXPECT_TRUE(waitFor([&] { return b.expandedPage.get() == IslandExpandedPage(3); }, 20)) << "the same page";
    a.activeCrownSlot = EarSlot::wifi;
    EXPECT_TRUE(waitFor([&] { return b.activeCrownSlot.get() == EarSlot::wifi; }, 20)) << "the same readout panel";
    EXPECT_TRUE(waitFor([&] { return panelsHoldTheirTargets(); }, 20)) << placements();
    std::printf("drawn: %s\n", drawPanel(*islands[0].panel, "mirror-first.png").c_str());
    std::printf("drawn: %s\n", drawPanel(*islands[1].panel, "mirror-second.png").c_str());

    a.activeCrownSlot = std::nullopt;
    IslandController::shared().togglePin();
    EXPECT_TRUE(waitFor([&] { return allClosed(); }, 20)) << "closing one closes the other";
    EXPECT_FALSE(b.activeCrownSlot.get());
    EXPECT_TRUE(waitFor([&] { return panelsHoldTheirTargets(); }, 20)) << placements();
}

TEST_F(BindingsOnTheDesktopTest, InIndependentModeAnArrivingCommunicationShowsOnlyWhereTheRoutingSays) {
    settle();
    IslandViewModel& model = IslandController::shared().model();
    DisplaySettings& settings = DisplaySettings::shared();
    ASSERT_EQ(settings.expansionMode.get(), DisplaySettings::ExpansionMode::independent);
    const auto mainID = screens().mainScreen()->displayID;
    const auto showing = [&] {
        std::set<std::uint32_t> shown;
        for (const auto& sp : IslandController::shared().screenPanels())
            if (sp.presentation->showsPopups.get()) shown.insert(sp.displayID);
        return shown;
    };
    const auto arrive = [&](const char* delivery) {
        AppNotificationState n;
        n.rowID = 7;
        n.identifier = delivery;
        n.bundleIdentifier = "com.example.mail";
        n.title = "Lunch";
        n.body = "At noon";
        n.liveDeliveryID = delivery;
        model.communicationActivity = CommunicationActivity(n);
    };
    settings.popupRouting = DisplaySettings::PopupRouting::mainOnly;
    arrive("first");
    EXPECT_TRUE(waitFor([&] { return showing() == std::set { mainID }; }, 20)) << "the main display's island alone";
    model.communicationActivity = std::nullopt;
    settings.popupRouting = DisplaySettings::PopupRouting::allDisplays;
    arrive("second");
    EXPECT_TRUE(waitFor([&] { return showing().size() == islands.size(); }, 20)) << "every island";
    model.communicationActivity = std::nullopt;
    settings.popupRouting = DisplaySettings::PopupRouting::mainOnly;
}

TEST_F(BindingsOnTheDesktopTest, RemovingThePageAnOpenIslandShowsMovesItToTheDefaultPage) {
    settle();
    IslandViewModel& model = IslandController::shared().model();
    const IslandPageLibrary saved = model.pageLibrary.get();
    using S = IslandPageSection;
    IslandPageLibrary library;
    library.pages = { IslandPage { .id = 1, .name = "Home", .symbol = "house", .sections = { S::nowPlaying } },
                      IslandPage { .id = 2, .name = "Work", .symbol = "briefcase", .sections = { S::nowPlaying } },
                      IslandPage { .id = 3, .name = "Play", .symbol = "gamecontroller", .sections = { S::nowPlaying } } };
    library.defaultPageID = 1;
    model.pageLibrary = library;
    IslandPresentation& p = *islands.front().presentation;
    p.togglePin();
    ASSERT_TRUE(waitFor([&] { return p.isExpanded(); }, 20));
    p.expandedPage = IslandExpandedPage(3);
    waitFor([] { return false; }, 0.3);
    model.pageLibrary.modify([](IslandPageLibrary& l) { std::erase_if(l.pages, [](const IslandPage& page) { return page.id == 3; }); });
    EXPECT_TRUE(waitFor([&] { return p.expandedPage.get() == IslandExpandedPage(1); }, 20)) << "on the default page";
    EXPECT_TRUE(p.isExpanded()) << "still open";
    p.togglePin();
    model.pageLibrary = saved;
}

// No window manager runs: the panel bypasses one anyway, and the X server's own focus is what is measured.
TEST_F(BindingsOnTheDesktopTest, TheIslandIsKeyOnlyWhileAPaneTakesTyping) {
    const auto found = std::find_if(islands.begin(), islands.end(),
                                    [](const Island& i) { return test::geometryOf(i.panel->xWindow()).screen == 0; });
    ASSERT_NE(found, islands.end());
    const Island island = *found;
    IslandPresentation& p = *island.presentation;
    DesktopPanel& panel = *island.panel;
    test::ForeignWindow other(0);
    other.takeFocus();
    int presses = 0, keys = 0;
    auto received = panel.didReceiveEvent.connect([&](const platform::Event& e) {
        presses += e.type == platform::EventType::leftMouseDown;
        keys += e.type == platform::EventType::keyDown;
    });
    const auto typed = [&](int atOther, int atIsland) {
        return waitFor([&] { return other.keysTyped() == atOther && keys == atIsland; });
    };
    // A click in the open island: in its header, or near its bottom left corner, away from the header's
    // readouts (a click on one closes its panel).
    const auto clickIsland = [&](bool low) {
        // A pane that opens resizes the island to the height it reports a moment later: aim once the
        // island holds still where its panel is.
        std::optional<Rect> last;
        ASSERT_TRUE(waitFor([&] {
            const Rect now = islandRect(p);
            const bool still = panelsHoldTheirTargets() && last && *last == now;
            last = now;
            if (!still) waitFor([] { return false; }, 0.3);
            return still;
        }, 20)) << "the island holds still " << (low ? "with the pane open" : "open");
        const Rect r = islandRect(p);
        const Point anchor = p.geometry->scaleAnchor();
        const double scale = p.effectiveScale();
        const Point at = low ? Point { r.minX() + 24, r.minY() + 12 } : Point { r.midX(), r.maxY() - 6 };
        const Point header { anchor.x + (at.x - anchor.x) * scale, anchor.y + (at.y - anchor.y) * scale };
        moveTo(header);
        ASSERT_TRUE(waitFor([&] { return !panel.ignoresMouseEvents(); }, 20));
        // Without a compositor the window is cut to what it has drawn, and a click where the island's new
        // layout is not drawn yet passes to the window below: click once X has the pointer over the panel.
        ASSERT_TRUE(waitFor([&] { return windowUnderPointer(0) == panel.xWindow(); }, 20))
            << "drawn under the pointer; " << test::describePointerOver(panel.xWindow()) << "; alpha " << panel.alphaValue();
        const int before = presses;
        click(header);
        ASSERT_TRUE(waitFor([&] { return presses > before; }, 20));
    };

    p.togglePin();
    ASSERT_TRUE(waitFor([&] { return p.isExpanded() && panelsAtTheirTargets(); }, 20));
    clickIsland(false);
    EXPECT_TRUE(other.hasFocus()) << "no pane takes typing: the click leaves the focus where it was";
    other.type(XK_a);
    EXPECT_TRUE(typed(1, 0));

    p.activeCrownSlot = EarSlot::wifi;
    ASSERT_TRUE(waitFor([&] { return islandPanel(island).allowsKey(); }, 20));
    // A pane that takes typing takes the keyboard as it opens; a click in it keeps it there.
    ASSERT_TRUE(waitFor([&] { return panel.isKeyWindow(); }, 20))
        << "key without a click; the other window still has X's focus: " << other.hasFocus() << "; panel visible "
        << panel.isVisible() << ", may be key " << panel.canBecomeKeyWindow();
    clickIsland(true);
    ASSERT_TRUE(waitFor([&] { return panel.isKeyWindow(); }, 20));
    ASSERT_EQ(p.activeCrownSlot.get(), EarSlot::wifi);
    other.type(XK_a);
    EXPECT_TRUE(typed(1, 1)) << "the keys reach the island";

    // Every pane that takes typing closes: the click low in the island may have opened the settings.
    p.activeCrownSlot = std::nullopt;
    p.settingsSection = std::nullopt;
    ASSERT_TRUE(waitFor([&] { return !islandPanel(island).allowsKey(); }, 20));
    EXPECT_TRUE(waitFor([&] { return other.hasFocus() && !panel.isKeyWindow(); }, 20)) << "key status goes back";
    other.type(XK_a);
    EXPECT_TRUE(typed(2, 1)) << "the keys no longer reach the island";
    p.togglePin();
}

}
}
