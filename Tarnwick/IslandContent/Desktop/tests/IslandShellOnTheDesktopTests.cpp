// The island's shell on the Desktop bundle and a private Xvfb: an XTEST pointer resting on the compact
// island opens it, the panel's shape and the screen's pixels follow the open shell's outline, and it closes
// once the pointer has been away for the collapse delay; with hover expansion off a click opens it; the
// Files command shows its pane inside the open shell; the open island's header answers XTEST clicks on the
// notch zone and on a readout.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "Tests/Support/UI/ViewHarness.hpp"
#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"
#include "Tarnwick/IslandContent/CombinedMenuDivider.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Events.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

using platform::desktop::DesktopPanel;
using platform::desktop::DesktopScreens;

test::IslandDesktop& desktop() { return test::islandDesktop(); }
bool waitFor(const std::function<bool()>& done, double limit = 5) { return test::waitForIsland(done, limit); }

class IslandShellOnTheDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop();
        UserDefaults::standard().set(setupKeys::completed, true);
        app = std::make_unique<TarnwickApp>(*desktop().loop, [] {});
        ASSERT_TRUE(waitFor([] { return IslandController::hasShared() && IslandController::shared().hasStarted(); }));
        const auto& sp = IslandController::shared().screenPanels().front();
        presentation = sp.presentation.get();
        panel = &static_cast<DesktopPanel&>(sp.panel->window());
        xScreen = test::geometryOf(panel->xWindow()).screen;
        pointer = XOpenDisplay(test::privateDisplayName().c_str());
        ASSERT_TRUE(pointer);
        ASSERT_TRUE(waitFor([&] { return test::geometryOf(panel->xWindow()).viewable && test::boundingShape(panel->xWindow()).size() >= 2; }));
        saved = Saved::of(IslandController::shared().model());
        for (const auto& p : IslandController::shared().presentations()) savedPages.emplace_back(p, p->expandedPage.get());
    }
    void TearDown() override {
        if (pointer && presentation) resetIslands();
        if (pointer) XCloseDisplay(pointer);
        if (app) app->applicationWillTerminate();
    }
    // The controller, its islands and the view model outlive each test in this process: the next test, in
    // any order, starts on closed islands with nothing open, nothing to resume and the settings as they were.
    struct Saved {
        CrownLayout crownLayout;
        IslandPageLibrary pageLibrary;
        std::optional<NowPlayingState> nowPlaying;
        bool expandsOnHover { true };
        double controlsFraction { 0.5 };
        static Saved of(const IslandViewModel& m) {
            return { m.crownLayout.get(), m.pageLibrary.get(), m.nowPlaying.get(), m.compactIslandExpandsOnHover.get(),
                     m.combinedMenuControlsFraction.get() };
        }
        void restore(IslandViewModel& m) const {
            if (m.crownLayout.get() != crownLayout) m.crownLayout = crownLayout;
            if (!(m.pageLibrary.get() == pageLibrary)) m.pageLibrary = pageLibrary;
            if (m.nowPlaying.get() != nowPlaying) m.nowPlaying = nowPlaying;
            if (m.compactIslandExpandsOnHover.get() != expandsOnHover) m.compactIslandExpandsOnHover = expandsOnHover;
            if (m.combinedMenuControlsFraction.get() != controlsFraction) m.combinedMenuControlsFraction = controlsFraction;
        }
    };
    void resetIslands() {
        auto& controller = IslandController::shared();
        const auto islands = controller.presentations();
        for (const auto& p : islands) {
            if (p->isPinned.get()) p->togglePin();
            p->endWidgetAndSectionEditing();
            p->closeEditors();
            p->closeSettings();
            p->closeFiles();
            if (p->activeCrownSlot.get()) p->activeCrownSlot = std::nullopt;
            if (p->activeQuickActionTile.get()) p->activeQuickActionTile = std::nullopt;
        }
        if (saved) saved->restore(controller.model());
        // The page an island shows sizes its compact panel too (the panel makes room to open it).
        for (const auto& [p, page] : savedPages)
            if (p->expandedPage.get() != page) p->expandedPage = page;
        moveTo(away());
        EXPECT_TRUE(waitFor([&] { return std::none_of(islands.begin(), islands.end(), [](const auto& p) { return p->isExpanded(); }); }, 20))
            << "every island closes after the test";
        // An animated layout never shrinks a panel; a plain one puts it at its final frame, as a fresh start does.
        controller.refreshPanels(false);
        EXPECT_TRUE(waitFor([&] { return settled(); }, 20)) << unsettled();
        // Reopened within half a minute, an island goes back to the pane it closed on: not in the next test.
        for (const auto& p : islands) p->pageResumeState.forget();
    }
    std::optional<Saved> saved;
    std::vector<std::pair<std::shared_ptr<IslandPresentation>, IslandExpandedPage>> savedPages;
    const DesktopScreens& screens() const { return static_cast<const DesktopScreens&>(*desktop().services->screens); }
    // A global point in the panel's X screen, through XTEST on a connection of its own.
    Point toX(Point global) const { return screens().layout().toX(xScreen, Rect { global, {} }).bounds.origin; }
    void moveTo(Point global) {
        const Point x = toX(global);
        XTestFakeMotionEvent(pointer, xScreen, int(std::lround(x.x)), int(std::lround(x.y)), CurrentTime);
        XSync(pointer, False);
    }
    // Where another program puts the pointer (a tool that warps it): no raw motion comes of it.
    void warpTo(Point global) {
        const Point x = toX(global);
        XWarpPointer(pointer, None, RootWindow(pointer, xScreen), 0, 0, 0, 0, int(std::lround(x.x)), int(std::lround(x.y)));
        XSync(pointer, False);
    }
    void click(Point global) {
        moveTo(global);
        XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
        XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
        XSync(pointer, False);
    }
    // The content area of a shell rectangle, sampled on a coarse grid of the window's pixels. Read in one
    // request: a read for each point holds the loop for seconds on a loaded machine, and the wait that
    // samples would then starve the draws it waits for.
    std::vector<std::uint32_t> shellPixels(const Rect& shell) const {
        const double f = presentation->effectiveScale();
        const int left = int(shell.minX() + 24 * f), top = int(shell.minY() + 40 * f);
        const auto read = test::pixelsIn(panel->xWindow(), left, top, int(shell.maxX() - 24 * f) - left + 1, int(shell.maxY() - 8) - top + 1);
        std::vector<std::uint32_t> pixels;
        for (double y = shell.minY() + 40 * f; y < shell.maxY() - 8; y += 6)
            for (double x = shell.minX() + 24 * f; x < shell.maxX() - 24 * f; x += 8)
                pixels.push_back(read.at(int(x), int(y)).value_or(0));
        return pixels;
    }
    Point away() const { return { presentation->geometry->screenFrame.minX() + 30, presentation->geometry->screenFrame.midY() }; }
    // The island's shell on screen: its magnified rectangle, in the panel window's own pixels.
    Rect shellInWindow() const {
        const Rect R = islandRect(*presentation);
        const Point anchor = presentation->geometry->scaleAnchor();
        const double s = presentation->effectiveScale();
        const Rect magnified { anchor.x + (R.minX() - anchor.x) * s, anchor.y + (R.minY() - anchor.y) * s, R.width() * s, R.height() * s };
        const Rect x = screens().layout().toX(xScreen, magnified).bounds;
        const auto g = test::geometryOf(panel->xWindow());
        return { x.minX() - g.x, x.minY() - g.y, x.width(), x.height() };
    }

    // The panel at the frame the controller last asked for: the open island has finished moving.
    // An animated layout never shrinks the panel (the next plain one does): a panel left larger by an earlier
    // test, or by content that came in later, holds the target inside it.
    bool settled() const {
        const auto& sp = IslandController::shared().screenPanels().front();
        const Rect target = IslandController::shared().panelTargetEnvelopes().at(sp.displayID);
        const Rect frame = panel->frame();
        return frame == target || frame.united(target) == frame;
    }
    // The panel has stopped drawing: `frames` ticks of a 60 Hz timer went by without a draw of its content.
    // Ticks only count once they have fired, so a loaded machine makes the wait longer, never shorter.
    bool waitUntilStill(int frames = 10, double limit = 20) const {
        int ticks = 0;
        QTimer frame;
        frame.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frame, &QTimer::timeout, [&] { ++ticks; });
        frame.start(1000 / 60);
        auto quietSince = std::pair { panel->contentDraws(), 0 };
        return waitFor([&] {
            if (panel->contentDraws() != quietSince.first) quietSince = { panel->contentDraws(), ticks };
            return ticks - quietSince.second >= frames;
        }, limit);
    }
    // The pointer has left and the collapse delay has run out (the island lets go of the pointer), and the
    // panel has drawn what came of it: a pinned island is still open then.
    bool waitUntilTheCollapseHasRun() const {
        return waitFor([&] { return !presentation->pointerIsActive && !presentation->collapseWorkItem; }, 20) && waitUntilStill();
    }
    // The middle of the first view of the panel's root that matches, as a point of the X screen.
    std::optional<Point> xCentreOf(const ui::testing::Query& query) const {
        auto* content = dynamic_cast<IslandHitTargetView*>(panel->content().get());
        auto root = content && content->hostingView() ? std::dynamic_pointer_cast<ui::Root>(content->hostingView()->root()) : nullptr;
        if (!root) return std::nullopt;
        const auto found = ui::testing::findAll(*root, query);
        if (found.empty()) return std::nullopt;
        const Point c = found.front().frame().center();
        const auto g = test::geometryOf(panel->xWindow());
        return Point { g.x + c.x, g.y + c.y };
    }
    // Where the matching view stands once it has stopped moving: the same place 6 ticks of a 60 Hz timer
    // apart, each counted once it has fired, so each had its chance to draw (a slow loop only stretches it).
    std::optional<Point> steadyCentreOf(const ui::testing::Query& query) const {
        int ticks = 0;
        QTimer frame;
        frame.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frame, &QTimer::timeout, [&] { ++ticks; });
        frame.start(1000 / 60);
        std::optional<Point> last;
        std::optional<Point> steady;
        int sampledAt = 0;
        waitFor([&] {
            if (ticks - sampledAt < 6 && last) return false;
            const auto now = xCentreOf(query);
            if (now && last && std::hypot(now->x - last->x, now->y - last->y) < 0.5) steady = now;
            last = now;
            sampledAt = ticks;
            return steady.has_value();
        }, 20);
        return steady;
    }
    void pressAtX(Point x, bool down) {
        XTestFakeMotionEvent(pointer, xScreen, int(std::lround(x.x)), int(std::lround(x.y)), CurrentTime);
        XTestFakeButtonEvent(pointer, 1, down ? True : False, CurrentTime);
        XSync(pointer, False);
    }
    void clickAtX(Point x) {
        pressAtX(x, true);
        pressAtX(x, false);
    }
    // The battery readout's glyph, found by its spoken label, where it rests.
    std::optional<Point> batteryInX() const {
        const auto& level = IslandController::shared().model().battery.get();
        return steadyCentreOf(ui::testing::label(BatteryGlyphView { level.percentage, level.isCharging, level.isPluggedIn }.accessibilityLabel()));
    }
    // The time left of the notch, the battery right of it; the island opened by a rest and settled.
    void openWithTheBatteryOnTheRight() {
        moveTo(away());
        ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); }));
        presentation->model().crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::battery } };
        moveTo(islandRect(*presentation).center());
        ASSERT_TRUE(waitFor([&] { return presentation->isExpanded(); }, 10)) << "the hover dwell opens it";
        ASSERT_TRUE(waitFor([&] { return settled(); }, 20)) << unsettled();
        ASSERT_TRUE(waitUntilStill()) << "the open island stops drawing";
    }
    std::string unsettled() const {
        const auto& c = IslandController::shared();
        const auto& sp = c.screenPanels().front();
        const Rect f = panel->frame();
        std::string out = "panel " + std::to_string(f.minX()) + "," + std::to_string(f.minY()) + " " + std::to_string(f.width()) + "x" + std::to_string(f.height());
        for (const auto& [id, r] : c.panelTargetEnvelopes())
            out += "; target " + std::to_string(id) + (id == sp.displayID ? "*" : "") + " " + std::to_string(r.minX()) + "," + std::to_string(r.minY()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
        out += std::string("; same window ") + (&sp.panel->window() == panel ? "yes" : "no");
        return out;
    }

    // One notch of the wheel: buttons 4 to 7 are up, down, left and right.
    void wheelAtX(Point x, unsigned button) {
        XTestFakeMotionEvent(pointer, xScreen, int(std::lround(x.x)), int(std::lround(x.y)), CurrentTime);
        XTestFakeButtonEvent(pointer, button, True, CurrentTime);
        XTestFakeButtonEvent(pointer, button, False, CurrentTime);
        XSync(pointer, False);
    }
    // Wheel notches at `at` until the page changes (bounded); the page then shown.
    std::int64_t pageAfterWheelNotches(Point at, unsigned button) {
        const std::int64_t before = presentation->expandedPage.get().rawValue;
        waitFor([&] {
            wheelAtX(at, button);
            // Pacing: one notch at a time, as a hand turns the wheel, until the pager turns the page.
            waitFor([] { return false; }, 0.15);
            return presentation->expandedPage.get().rawValue != before;
        }, 20);
        return presentation->expandedPage.get().rawValue;
    }
    // A held left button moved in small steps, so the views see a drag and not a jump.
    void dragAtX(Point from, Point to, double step = 6) {
        pressAtX(from, true);
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        for (double d = step; d < length; d += step) {
            const double t = d / length;
            XTestFakeMotionEvent(pointer, xScreen, int(std::lround(from.x + (to.x - from.x) * t)), int(std::lround(from.y + (to.y - from.y) * t)), CurrentTime);
            XSync(pointer, False);
            waitFor([] { return false; }, 0.03);
        }
        pressAtX(to, false);
    }
    // The whole X screen as the server holds it, written beside the test's other output to look at.
    void saveScreen(const std::string& name) const {
        const Window root = RootWindow(pointer, xScreen);
        XWindowAttributes a {};
        XGetWindowAttributes(pointer, root, &a);
        XImage* x = XGetImage(pointer, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!x) return;
        QImage image(a.width, a.height, QImage::Format_RGB32);
        for (int y = 0; y < a.height; ++y)
            for (int i = 0; i < a.width; ++i) image.setPixel(i, y, QRgb(XGetPixel(x, i, y)) | 0xff000000u);
        XDestroyImage(x);
        const std::string path = ::testing::TempDir() + name;
        image.save(QString::fromStdString(path));
        std::printf("screen: %s\n", path.c_str());
    }
    // Three pages, the island opened on the middle one and settled.
    void openOnPageOfThree(std::vector<IslandPageSection> middle) {
        using S = IslandPageSection;
        IslandPageLibrary library;
        library.pages = { IslandPage { .id = 0, .name = "Actions", .symbol = "switch.2", .sections = { S::nowPlaying } },
                          IslandPage { .id = 1, .name = "Menu", .symbol = "square.grid.2x2", .sections = std::move(middle) },
                          IslandPage { .id = 2, .name = "Home", .symbol = "house", .sections = { S::nowPlaying } } };
        IslandController::shared().model().pageLibrary = library;
        openWithTheBatteryOnTheRight();
        if (HasFatalFailure()) return;
        presentation->expandedPage = IslandExpandedPage(1);
        ASSERT_TRUE(waitUntilStill()) << "the page's entrance ends";
    }
    void closeBeside() {
        click(away());
        EXPECT_TRUE(waitFor([&] { return !presentation->isExpanded(); }, 20)) << "a click beside the island closes it";
    }

    std::unique_ptr<TarnwickApp> app;
    IslandPresentation* presentation { nullptr };
    DesktopPanel* panel { nullptr };
    int xScreen { 0 };
    Display* pointer { nullptr };
};

TEST_F(IslandShellOnTheDesktopTest, RestingOnTheIslandOpensTheShellAndLeavingClosesItAfterTheDelay) {
    moveTo(away());
    ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); }));
    moveTo(islandRect(*presentation).center());
    ASSERT_TRUE(waitFor([&] { return presentation->isExpanded(); }, 3)) << "the hover dwell opens it";
    ASSERT_TRUE(waitFor([&] { return settled(); }, 20));
    // The outline follows the draws: it is read once a draw has cut the window to the open shell and the
    // server holds its black surface (the shape may reach the server before the pixels do).
    const double f = presentation->effectiveScale();
    const double inset = 14 * f, shoulder = 30 * f;
    Rect shell;
    std::vector<test::XShapeRect> outline;
    std::optional<std::uint32_t> body, corner;
    waitFor([&] {
        shell = shellInWindow();
        outline = test::boundingShape(panel->xWindow());
        const int x = int(std::lround(shell.midX())), y = int(std::lround(shell.midY()));
        body = test::pixelAt(panel->xWindow(), x, y);
        corner = test::pixelAt(panel->xWindow(), int(shell.minX() + 2), int(shell.minY() + shoulder - 2));
        return test::covers(outline, x, y) && test::covers(outline, int(shell.minX() + inset * 0.5), int(shell.minY() + 1))
            && body && corner && *body != *corner;
    }, 20);
    const double top = shell.minY();
    const int midX = int(std::lround(shell.midX())), midY = int(std::lround(shell.midY()));
    EXPECT_TRUE(test::covers(outline, midX, midY)) << "inside the body";
    EXPECT_TRUE(test::covers(outline, int(shell.minX() + inset * 0.5), int(top + 1))) << "the shoulder under the full-width top edge";
    EXPECT_TRUE(test::covers(outline, int(shell.minX() + inset + 3), int(top + shoulder + 3))) << "the body below a shoulder";
    EXPECT_FALSE(test::covers(outline, int(shell.minX() + 2), int(top + shoulder - 2))) << "the shoulder's outer corner";
    EXPECT_FALSE(test::covers(outline, int(shell.maxX() - 3), int(top + shoulder - 2))) << "the other shoulder's";
    EXPECT_FALSE(test::covers(outline, midX, int(shell.maxY() + 12))) << "nothing below the body";
    // The server holds the surface inside the body and what lies behind at the shoulder's corner.
    ASSERT_TRUE(body && corner);
    EXPECT_NE(*body, *corner);

    QElapsedTimer left;
    moveTo(away());
    left.start();
    ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); }, 8));
    const double delay = IslandViewModel::loadCompactIslandCollapseDelay(UserDefaults::standard());
    EXPECT_GE(left.elapsed(), delay * 1000 * 0.9) << "it waits out the collapse delay";
}

TEST_F(IslandShellOnTheDesktopTest, APointerWarpedOntoTheIslandOpensItAndWarpedAwayClosesItAfterTheDelay) {
    moveTo(away());
    ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); }));
    // At rest: the pointer tick reads nothing until the server says the pointer moved.
    ASSERT_TRUE(waitFor([] { return !IslandController::shared().isPointerTickRunning(); }, 20));
    warpTo(islandRect(*presentation).center());
    ASSERT_TRUE(waitFor([&] { return presentation->isExpanded(); }, 10)) << "the hover dwell opens it";
    ASSERT_TRUE(waitFor([&] { return settled(); }, 20));

    QElapsedTimer left;
    warpTo(away());
    left.start();
    ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); }, 20)) << "leaving closes it";
    const double delay = IslandViewModel::loadCompactIslandCollapseDelay(UserDefaults::standard());
    EXPECT_GE(left.elapsed(), delay * 1000 * 0.9) << "it waits out the collapse delay";
}

TEST_F(IslandShellOnTheDesktopTest, WithHoverExpansionOffAClickOnTheCompactIslandOpensIt) {
    auto& model = IslandController::shared().model();
    model.compactIslandExpandsOnHover = false;
    moveTo(away());
    ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); }));
    const Point onIsland = islandRect(*presentation).center();
    auto& controller = IslandController::shared();
    const auto ticksBefore = controller.workingPointerTicks();
    moveTo(onIsland);
    ASSERT_TRUE(waitFor([&] { return controller.workingPointerTicks() > ticksBefore; }, 20)) << "the pointer tick reads the move";
    // What is tested is a rest that lasts: four times the hover dwell, counted from when the island saw the
    // pointer, and the panel still after it.
    waitFor([] { return false; }, 4 * model.compactIslandExpandDelay.get());
    ASSERT_TRUE(waitUntilStill());
    EXPECT_FALSE(presentation->isExpanded()) << "resting no longer opens it";
    click(onIsland);
    EXPECT_TRUE(waitFor([&] { return presentation->isExpanded(); }, 3));
    model.compactIslandExpandsOnHover = true;
}

// The window is counted in frames of a 60 Hz timer, each counted only once it has fired: a loaded machine
// stretches it in seconds but never shortens it in the chances the panel had to paint.
TEST_F(IslandShellOnTheDesktopTest, AtRestThePanelPaintsOnlyWhenSomethingChanges) {
    moveTo(away());
    ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); }));
    // At rest once the close has finished drawing: half a second of frames without a paint.
    ASSERT_TRUE(waitUntilStill(30)) << "the close animation ends";
    int frames = 0;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frame, &QTimer::timeout, [&] { ++frames; });
    frame.start(1000 / 60);
    const auto before = panel->contentDraws();
    ASSERT_TRUE(waitFor([&] { return frames >= 600; }, 120));
    const auto paints = panel->contentDraws() - before;
    std::printf("panel paints over %d frames at rest: %ld\n", frames, long(paints));
    EXPECT_LE(paints, 2) << "at most the minute changing";
}

// The controller's Files command (what the application menu calls) shows the Files pane in the open
// island on the X screen, and a click beside the island closes it.
// A sanitizer build beside other desktop tests can draw the open island for seconds at a time; the waits
// below allow for it.
TEST_F(IslandShellOnTheDesktopTest, TheFilesCommandShowsItsPaneInTheOpenIslandAndAClickBesideClosesIt) {
    moveTo(away());
    ASSERT_TRUE(waitFor([&] { return !presentation->isExpanded(); }));
    moveTo(islandRect(*presentation).center());
    ASSERT_TRUE(waitFor([&] { return presentation->isExpanded(); }, 10)) << "the hover dwell opens it";
    ASSERT_TRUE(waitFor([&] { return settled(); }, 20));
    ASSERT_TRUE(waitUntilStill()) << "the open island stops drawing";
    const Rect shell = shellInWindow();
    const auto home = shellPixels(shell);
    // What the panel did meanwhile, said when the pixels did not follow.
    const auto window = [&] {
        const auto g = test::geometryOf(panel->xWindow());
        const Rect f = panel->frame();
        return "window " + std::to_string(panel->xWindow()) + " at " + std::to_string(g.x) + "," + std::to_string(g.y) + " "
               + std::to_string(g.width) + "x" + std::to_string(g.height) + (g.viewable ? " viewable" : " not viewable") + ", frame "
               + std::to_string(f.width()) + "x" + std::to_string(f.height()) + ", draws " + std::to_string(panel->contentDraws())
               + ", pixels sent " + std::to_string(panel->pixelsSent()) + ", alpha " + std::to_string(panel->alphaValue())
               + ", expanded " + std::to_string(presentation->isExpanded());
    };
    const std::string before = window();
    const auto unread = [](const std::vector<std::uint32_t>& pixels) { return std::count(pixels.begin(), pixels.end(), 0u); };

    IslandController::shared().openFiles();
    ASSERT_TRUE(waitFor([&] { return presentation->isFilesOpen.get(); }, 20));
    ASSERT_TRUE(presentation->isExpanded());
    // The same place: the Files pane may make the island taller. Read again until the pane's draw has reached
    // the server, which a loaded machine makes late.
    std::vector<std::uint32_t> files;
    int changed = 0, reads = 0;
    waitFor([&] {
        ++reads;
        files = shellPixels(shell);
        changed = 0;
        for (std::size_t i = 0; i < files.size() && i < home.size(); ++i) changed += files[i] != home[i];
        return changed > int(files.size() / 4);
    }, 20);
    ASSERT_EQ(files.size(), home.size());
    std::printf("pixels of the open shell that changed when Files opened: %d of %zu\n", changed, files.size());
    // The empty home page becomes the pane's plate with its title, count and close button.
    EXPECT_GT(changed, int(files.size() / 4)) << "the X screen shows the Files pane inside the shell\nbefore: " << before
                                              << ", black or unread " << unread(home) << "\nafter " << reads << " reads: " << window()
                                              << ", black or unread " << unread(files);

    click(away());
    EXPECT_TRUE(waitFor([&] { return !presentation->isExpanded(); }, 20)) << "a click beside the island closes it";
    EXPECT_FALSE(presentation->isFilesOpen.get());
}

TEST_F(IslandShellOnTheDesktopTest, TheHeaderOpensSettingsStepsBackAndOpensAReadoutsPanel) {
    openWithTheBatteryOnTheRight();
    if (HasFatalFailure()) return;

    const auto notch = steadyCentreOf(ui::testing::label("Open Settings"));
    ASSERT_TRUE(notch) << "the notch zone is in the header";
    clickAtX(*notch);
    ASSERT_TRUE(waitFor([&] { return presentation->settingsSection->has_value(); }, 20)) << "a click on the notch opens settings";
    ASSERT_TRUE(waitUntilStill()) << "settings finish coming in";
    clickAtX(*notch);
    ASSERT_TRUE(waitFor([&] { return !presentation->settingsSection->has_value(); }, 20)) << "a second click returns";
    ASSERT_TRUE(waitFor([&] { return settled(); }, 20));
    ASSERT_TRUE(waitUntilStill()) << "the island's page finishes coming back";
    pressAtX(*notch, true);
    const bool held = waitFor([&] { return presentation->crownEditorLane->has_value(); }, 20);
    bool released = false;
    auto releases = panel->didReceiveEvent.connect([&](const platform::Event& e) {
        if (e.type == platform::EventType::leftMouseUp) released = true;
    });
    pressAtX(*notch, false);
    ASSERT_TRUE(held) << "a held press on the notch opens the editor lane";
    EXPECT_EQ(presentation->crownEditorLane.get(), EarPosition::left);
    ASSERT_TRUE(waitFor([&] { return released; }, 20)) << "the release reaches the panel";
    ASSERT_TRUE(waitUntilStill());
    EXPECT_FALSE(presentation->settingsSection->has_value()) << "its release opens nothing";
    presentation->closeEditors();
    ASSERT_TRUE(waitFor([&] { return settled(); }, 20));
    ASSERT_TRUE(waitUntilStill()) << "the editor lane finishes closing";

    const auto battery = batteryInX();
    ASSERT_TRUE(battery) << "the right lane shows the readout";
    clickAtX(*battery);
    ASSERT_TRUE(waitFor([&] { return presentation->activeCrownSlot.get() == EarSlot::battery; }, 20)) << "a click opens its panel";
    // Where its Back button rests once the panel has come in: a loaded machine draws the entrance slowly.
    const auto back = steadyCentreOf(ui::testing::label("Back"));
    ASSERT_TRUE(back);
    clickAtX(*back);
    ASSERT_TRUE(waitFor([&] { return !presentation->activeCrownSlot->has_value(); }, 20)) << "Back closes it";

    click(away());
    EXPECT_TRUE(waitFor([&] { return !presentation->isExpanded(); }, 20)) << "a click beside the island closes it";
}

// A click stays a click however long the main thread is held between its press and its release: a slow
// draw that keeps the loop past a long press's duration must not turn the click into a long press.
TEST_F(IslandShellOnTheDesktopTest, AClickWhoseReleaseWaitsBehindASlowDrawStaysAClick) {
    openWithTheBatteryOnTheRight();
    if (HasFatalFailure()) return;

    const auto battery = batteryInX();
    ASSERT_TRUE(battery) << "the right lane shows the readout";
    bool pressed = false;
    QElapsedTimer sincePress;
    auto received = panel->didReceiveEvent.connect([&](const platform::Event& e) {
        if (e.type != platform::EventType::leftMouseDown || pressed) return;
        pressed = true;
        sincePress.start();
    });
    pressAtX(*battery, true);
    ASSERT_TRUE(waitFor([&] { return pressed; }, 20)) << "the press is handled and the long press's timer runs";
    pressAtX(*battery, false);
    // The loop is held as a long draw would hold it: the release waits in the queue until well past the
    // 0.5 s long press's time, counted from the press.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(0, 900 - sincePress.elapsed())));
    ASSERT_TRUE(waitFor([&] { return presentation->activeCrownSlot.get() == EarSlot::battery; }, 20)) << "the click opens its panel";
    EXPECT_FALSE(presentation->crownEditorLane->has_value()) << "no long press";
}


// The home page on the X screen: with a track set through the view model, a press held on the now-playing
// card starts arranging, and an XTEST drag moves the card below the controls, which the page library keeps.
TEST_F(IslandShellOnTheDesktopTest, APressHeldOnTheNowPlayingCardStartsArrangingAndADragMovesIt) {
    auto& model = IslandController::shared().model();
    using S = IslandPageSection;
    IslandPageLibrary library;
    library.pages = { IslandPage { .id = 0, .name = "Actions", .symbol = "switch.2", .sections = { S::recents } },
                      IslandPage { .id = 1, .name = "Menu", .symbol = "square.grid.2x2", .sections = { S::widgets } },
                      IslandPage { .id = 2, .name = "Home", .symbol = "house", .sections = { S::nowPlaying, S::actions, S::widgets } } };
    model.pageLibrary = library;
    NowPlayingState track;
    track.title = "Blue Train";
    track.duration = 643;
    openWithTheBatteryOnTheRight();
    if (HasFatalFailure()) return;
    model.nowPlaying = track;
    presentation->expandedPage = IslandExpandedPage(2);
    ASSERT_TRUE(waitFor([&] { return xCentreOf(ui::testing::text("Blue Train")).has_value(); }, 20)) << "the home page shows the card";
    ASSERT_TRUE(waitFor([&] { return settled(); }, 20));
    ASSERT_TRUE(waitUntilStill()) << "the home page finishes coming in";
    const auto card = xCentreOf(ui::testing::text("Blue Train"));
    ASSERT_TRUE(card);
    pressAtX(*card, true);
    const bool arranging = waitFor([&] { return presentation->isArrangingSections.get(); }, 20);
    pressAtX(*card, false);
    ASSERT_TRUE(arranging) << "a press held 0.45 s starts arranging";

    // Arranging sections jiggle, so the panel never stills: where the labels rest is read instead.
    const auto controls = steadyCentreOf(ui::testing::label("Controls and apps"));
    ASSERT_TRUE(controls);
    const auto nowPlaying = steadyCentreOf(ui::testing::label("Now Playing"));
    ASSERT_TRUE(nowPlaying);
    const Point from = *nowPlaying;
    const Point to { from.x, controls->y + 30 };
    int drags = 0;
    auto dragged = panel->didReceiveEvent.connect([&](const platform::Event& e) {
        if (e.type == platform::EventType::leftMouseDragged) ++drags;
    });
    pressAtX(from, true);
    for (double y = from.y; y < to.y; y += 8) {
        const int before = drags;
        XTestFakeMotionEvent(pointer, xScreen, int(std::lround(from.x)), int(std::lround(y)), CurrentTime);
        XSync(pointer, False);
        // Each step is handled before the next, and the drag stops where the card moved: on a loaded machine,
        // steps handled late carried it a section too far.
        waitFor([&] { return drags > before; }, 2);
        if (model.page(2)->sections.front() == S::actions) break;
        waitFor([] { return false; }, 0.03);  // pacing: the steps of a hand's drag
    }
    const bool moved = waitFor([&] { return model.page(2)->sections.front() == S::actions; }, 20);
    pressAtX(to, false);
    ASSERT_TRUE(moved) << "the card moved below the controls";
    EXPECT_EQ(model.page(2)->sections, (std::vector<S> { S::actions, S::nowPlaying, S::widgets }));
    presentation->endWidgetAndSectionEditing();
    click(away());
    EXPECT_TRUE(waitFor([&] { return !presentation->isExpanded(); }, 20)) << "a click beside the island closes it";
}

// A sideways wheel over the open island pages it: one way to the next page, the other way back, and no
// further than the last page.
TEST_F(IslandShellOnTheDesktopTest, AHorizontalWheelOverTheIslandMovesToTheNextPageAndBack) {
    openOnPageOfThree({ IslandPageSection::nowPlaying });
    if (HasFatalFailure()) return;
    const Rect shell = shellInWindow();
    const auto g = test::geometryOf(panel->xWindow());
    const Point middle { g.x + shell.midX(), g.y + shell.midY() };
    const auto pageAfterNotches = [&](unsigned button) { return pageAfterWheelNotches(middle, button); };
    EXPECT_EQ(pageAfterNotches(7), 2) << "wheeling right shows the next page";
    saveScreen("island-wheel-next-page.png");
    // Pacing: past the pager's idle reset, so the next notches start a gesture of their own.
    waitFor([] { return false; }, 0.6);
    EXPECT_EQ(pageAfterNotches(6), 1) << "wheeling left goes back";
    waitFor([] { return false; }, 0.6);
    EXPECT_EQ(pageAfterNotches(6), 0);
    waitFor([] { return false; }, 0.6);
    int wheels = 0;
    const Cancellable seen = desktop().services->events->addLocalMonitorForEvents(
        platform::maskOf(platform::EventType::scrollWheel), [&](const platform::Event& e) -> std::optional<platform::Event> {
            ++wheels;
            return e;
        });
    for (int i = 0; i < 6; ++i) wheelAtX(middle, 6);
    ASSERT_TRUE(waitFor([&] { return wheels >= 6; }, 20)) << "the wheel's notches reached the island";
    ASSERT_TRUE(waitUntilStill());
    EXPECT_EQ(presentation->expandedPage.get().rawValue, 0) << "the first page is the end";
    saveScreen("island-wheel-first-page.png");
    closeBeside();
}

// Shift with a vertical wheel scrolls sideways on this desktop, so it pages the island; a plain vertical wheel
// never does.
TEST_F(IslandShellOnTheDesktopTest, ShiftWithTheVerticalWheelPagesTheIslandAndThePlainWheelDoesNot) {
    openOnPageOfThree({ IslandPageSection::nowPlaying });
    if (HasFatalFailure()) return;
    const Rect shell = shellInWindow();
    const auto g = test::geometryOf(panel->xWindow());
    const Point middle { g.x + shell.midX(), g.y + shell.midY() };
    int wheels = 0;
    const Cancellable seen = desktop().services->events->addLocalMonitorForEvents(
        platform::maskOf(platform::EventType::scrollWheel), [&](const platform::Event& e) -> std::optional<platform::Event> {
            ++wheels;
            return e;
        });
    for (const unsigned button : { 4u, 5u, 5u, 5u, 4u, 4u }) wheelAtX(middle, button);
    ASSERT_TRUE(waitFor([&] { return wheels >= 6; }, 20)) << "the wheel's notches reached the island";
    EXPECT_EQ(presentation->expandedPage.get().rawValue, 1) << "a plain vertical wheel never pages";

    const KeyCode shift = XKeysymToKeycode(pointer, XK_Shift_L);
    struct Release {
        Display* d;
        KeyCode key;
        ~Release() {
            XTestFakeKeyEvent(d, key, False, CurrentTime);
            XSync(d, False);
        }
    } release { pointer, shift };
    XTestFakeKeyEvent(pointer, shift, True, CurrentTime);
    XSync(pointer, False);
    const auto pageAfterNotches = [&](unsigned button) { return pageAfterWheelNotches(middle, button); };
    // Pacing: past the pager's idle reset, so the notches start a gesture of their own.
    waitFor([] { return false; }, 0.6);
    EXPECT_EQ(pageAfterNotches(5), 2) << "Shift with the wheel down shows the next page";
    waitFor([] { return false; }, 0.6);
    EXPECT_EQ(pageAfterNotches(4), 1) << "and with the wheel up the one before";
    saveScreen("island-shift-wheel-page.png");
    closeBeside();
}

// The Pin tile of the action dock unpins the island; once the pointer has left, the island closes after
// the collapse delay.
TEST_F(IslandShellOnTheDesktopTest, UnpinningFromTheActionDockLetsTheIslandCloseOnceThePointerHasLeft) {
    auto& model = IslandController::shared().model();
    const std::vector<Tile> before = model.actionDockTiles.get();
    struct Restore {
        IslandViewModel& model;
        std::vector<Tile> tiles;
        ~Restore() { model.actionDockTiles = tiles; }
    } restore { model, before };
    Tile pin;
    pin.id = Uuid::random();
    pin.label = "Pin From The Dock";
    pin.systemImage = "pin";
    pin.tintHex = "#FF9500";
    pin.action = TileAction::of(TileAction::Kind::togglePin);
    model.actionDockTiles = { pin };
    openWithTheBatteryOnTheRight();
    if (HasFatalFailure()) return;
    presentation->togglePin();
    moveTo(away());
    ASSERT_TRUE(waitUntilTheCollapseHasRun()) << "the collapse delay runs out with the pointer away";
    ASSERT_TRUE(presentation->isExpanded()) << "pinned";

    moveTo(islandRect(*presentation).center());
    presentation->showPrimaryDock(PrimaryDock::actions);
    const auto row = steadyCentreOf(ui::testing::label(pin.label));
    ASSERT_TRUE(row) << "the action dock shows the Pin tile";
    clickAtX(*row);
    ASSERT_TRUE(waitFor([&] { return !presentation->isPinned.get(); }, 20)) << "the click unpins the island";
    saveScreen("island-unpinned-from-the-dock.png");
    moveTo(away());
    EXPECT_TRUE(waitFor([&] { return !presentation->isExpanded(); }, 20)) << "unpinned, it closes once the pointer has left";
}

// The divider between the controls and the apps follows an XTEST drag and the view model keeps the wider
// share of the controls.
TEST_F(IslandShellOnTheDesktopTest, DraggingTheDividerOfTheCombinedMenuWidensTheControls) {
    auto& model = IslandController::shared().model();
    model.combinedMenuControlsFraction = 0.5;
    openOnPageOfThree({ IslandPageSection::actions, IslandPageSection::recents });
    if (HasFatalFailure()) return;
    const auto divider = steadyCentreOf(ui::testing::label(CombinedMenuDivider::accessibilityLabelText));
    ASSERT_TRUE(divider) << "the combined menu shows its divider";
    saveScreen("island-divider-before.png");
    dragAtX(*divider, { divider->x + 60 * presentation->effectiveScale(), divider->y });
    ASSERT_TRUE(waitFor([&] { return model.combinedMenuControlsFraction.get() > 0.55; }, 20))
        << "the controls took more of the row: " << model.combinedMenuControlsFraction.get();
    EXPECT_LE(model.combinedMenuControlsFraction.get(), 0.72) << "within the divider's limit";
    EXPECT_TRUE(waitFor([&] { return !presentation->isResizingCombinedMenu.get(); }, 20)) << "the release ends the resizing";
    EXPECT_TRUE(waitUntilStill());
    saveScreen("island-divider-after.png");
    closeBeside();
}

// A Pin tile's quick actions: "Pin" keeps the island open when the pointer leaves; "Unpin" lets it close.
TEST_F(IslandShellOnTheDesktopTest, ThePinEntryOfAPinTilesQuickActionsKeepsTheIslandOpenAndUnpinLetsItClose) {
    openWithTheBatteryOnTheRight();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(presentation->isPinned.get());
    Tile pin;
    pin.id = Uuid::random();
    pin.label = "Pin";
    pin.systemImage = "pin";
    pin.tintHex = "#FF9500";
    pin.action = TileAction::of(TileAction::Kind::togglePin);
    const auto entry = [&](const char* title) { return xCentreOf(ui::testing::label(title)); };
    presentation->openQuickActionsFromDock(pin);
    ASSERT_TRUE(waitFor([&] { return entry("Pin").has_value(); }, 20)) << "the quick actions show the Pin entry";
    const auto pinEntry = steadyCentreOf(ui::testing::label("Pin"));
    ASSERT_TRUE(pinEntry);
    saveScreen("island-pin-quick-actions.png");
    clickAtX(*pinEntry);
    ASSERT_TRUE(waitFor([&] { return presentation->isPinned.get(); }, 20)) << "the click pins the island";

    moveTo(away());
    ASSERT_TRUE(waitUntilTheCollapseHasRun()) << "the collapse delay runs out with the pointer away";
    EXPECT_TRUE(presentation->isExpanded()) << "pinned, it stays open with the pointer away";
    saveScreen("island-pinned-pointer-away.png");

    moveTo(islandRect(*presentation).center());
    if (!waitFor([&] { return entry("Unpin").has_value(); }, 3)) presentation->openQuickActionsFromDock(pin);
    ASSERT_TRUE(waitFor([&] { return entry("Unpin").has_value(); }, 20)) << "the same entry now reads Unpin";
    const auto unpinEntry = steadyCentreOf(ui::testing::label("Unpin"));
    ASSERT_TRUE(unpinEntry);
    saveScreen("island-unpin-quick-actions.png");
    clickAtX(*unpinEntry);
    ASSERT_TRUE(waitFor([&] { return !presentation->isPinned.get(); }, 20)) << "the click unpins it";
    moveTo(away());
    EXPECT_TRUE(waitFor([&] { return !presentation->isExpanded(); }, 20)) << "unpinned, it closes once the pointer has left";
    EXPECT_TRUE(waitUntilStill()) << "the close animation ends";
    saveScreen("island-unpinned-closed.png");
}

}
}
