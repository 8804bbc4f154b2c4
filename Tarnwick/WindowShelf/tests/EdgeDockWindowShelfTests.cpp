// The window shelf beside an edge dock: its layout, its surface geometry, the controller with its panel on
// the virtual clock, and the shelf view's focus, keys, messages and choices.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelf.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfLayout.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfSurface.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelfView.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockHost.hpp"
#include "Tarnwick/EdgeDock/tests/EdgeDockTestSupport.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using Item = EdgeDockWindowShelfLayout::Item;
using K = Item::Kind;
using LS = WindowShelfLoadState;
constexpr const char* shelfEditor = "org.example.editor";
constexpr const char* shelfMail = "org.example.mail";

// Any application other than the editor becomes Mail with process 200. The editor's 100 has to
// match the process that the running application below reports and that the fixture calls active.
WindowShelfItem shelfWindow(const std::string& id, const std::string& app, Rect frame = { 0, 0, 1200, 1000 }, bool isMain = false) {
    WindowShelfItem w;
    w.id = id;
    w.bundleIdentifier = app;
    w.applicationName = app == shelfEditor ? "Editor" : "Mail";
    w.processIdentifier = app == shelfEditor ? 100 : 200;
    w.title = "Doc " + id;
    w.frame = frame;
    w.isMain = isMain;
    return w;
}

// A running application that never ends and has the editor's process number. Whether the editor
// runs is decided by the fixture's list, not by isTerminated.
struct ShelfRunningApp final : WindowShelfRunningApplication {
    std::string bundle;
    std::optional<std::string> bundleIdentifier() const override { return bundle; }
    std::int32_t processIdentifier() const override { return 100; }
    platform::ActivationPolicy activationPolicy() const override { return platform::ActivationPolicy::regular; }
    bool isTerminated() const override { return false; }
    bool terminate() override { return true; }
};

// Each call makes a new random id, so two tiles for the same application are still different
// tiles.
Tile shelfTile(const std::string& app = shelfEditor) {
    Tile t;
    t.id = Uuid::random();
    t.label = app == shelfEditor ? "Editor" : "Mail";
    t.action = TileAction::openApp(app);
    return t;
}

// Base of the layout, controller and view tests: a real service on scripted operations, so what
// the tests see depends on the values they write into the service and on editorRuns.
class EdgeShelfTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    bool editorRuns { true };
    std::shared_ptr<WindowShelfService> service;

    void SetUp() override {
        WindowShelfService::Operations o;
        // The flag is read through this at each call, so a test can stop the editor after the
        // service is built and the next lookup sees it. Mail never runs here.
        o.runningApplications = [this](const std::string& b) {
            std::vector<WindowShelfRunningApplicationRef> apps;
            if (b == shelfEditor && editorRuns) {
                auto app = std::make_shared<ShelfRunningApp>();
                app->bundle = b;
                apps.push_back(app);
            }
            return apps;
        };
        o.isActiveProcess = [](std::int32_t pid) { return pid == 100; };
        service = std::make_shared<WindowShelfService>(o);
    }

    // The editor selected and read with these windows.
    void loaded(std::vector<WindowShelfItem> windows, bool newWindow = true) {
        // Writes the state that a finished read would leave, without running an inventory. The
        // count covers the editor's windows alone: e1, m1 and m2 give 1. Passing false for
        // newWindow leaves the availability at checking.
        service->selectedBundleIdentifier = std::optional<std::string>(shelfEditor);
        int mine = 0;
        for (const auto& w : windows) mine += w.bundleIdentifier == shelfEditor;
        service->counts = std::map<std::string, int> { { shelfEditor, mine } };
        service->windows = std::move(windows);
        service->newWindowAvailability = newWindow ? WindowShelfNewWindowAvailability::available({ shelfEditor, 100, Date {} })
                                                   : WindowShelfNewWindowAvailability::checking();
        service->loadState = LS::ready;
    }
    std::vector<Item> items(bool expanded = false, bool vertical = false) const {
        return EdgeDockWindowShelfLayout::items(shelfEditor, *service, expanded, vertical);
    }
};

// MARK: Layout

TEST_F(EdgeShelfTest, PlaceholdersStandInUntilTheAppIsReadAndNeverShowAnotherApp) {
    // These three items follow the placeholders in each case below. Only the number of window
    // slots and their width change: 177 along the bottom, 200 on a vertical shelf.
    const std::vector<Item> tail { Item::of(K::newWindow), Item::of(K::divider), Item::of(K::allWindows) };
    const auto slots = [&](int n, double width) {
        std::vector<Item> v(std::size_t(n), Item::window(width));
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    EXPECT_EQ(items(), slots(1, 177)) << "nothing selected, no count";
    EXPECT_EQ(items(false, true), slots(1, 200));
    // The service is ready, but with Mail's list. The editor's shelf must go on showing
    // placeholders and take only the number of them from the editor's count.
    service->selectedBundleIdentifier = std::optional<std::string>(shelfMail);  // another app's list
    service->windows = std::vector { shelfWindow("m1", shelfMail) };
    service->loadState = LS::ready;
    // The count is held between 1 and 4: 0 and -2 still give one slot, 3 gives three, and 9 stops
    // at four.
    for (const auto& [count, n] : std::vector<std::pair<int, int>> { { 0, 1 }, { -2, 1 }, { 3, 3 }, { 9, 4 } }) {
        service->counts = std::map<std::string, int> { { shelfEditor, count } };
        EXPECT_EQ(items(), slots(n, 177)) << count;
    }
    service->selectedBundleIdentifier = std::optional<std::string>(shelfEditor);
    service->loadState = LS::loading;
    // The count of 9 is left over from the loop above, hence four slots while the editor loads.
    EXPECT_EQ(items(), slots(4, 177));
    // In these states the message stands alone, without even the New Window and All Windows items.
    for (const auto state : { LS::needsAccessibility, LS::appNotRunning, LS::noWindows, LS::unavailable }) {
        service->loadState = state;
        EXPECT_EQ(items(), std::vector { Item::of(K::message) });
    }
}

TEST_F(EdgeShelfTest, ReadyListsInOrder) {
    // The wide 1920 by 1080 frame gives a card of 195, the default 1200 by 1000 one of 180. Mail's
    // windows stay folded behind the All Windows card until the list is expanded, when their own
    // cards take its place.
    loaded({ shelfWindow("e1", shelfEditor, { 0, 0, 1920, 1080 }), shelfWindow("m1", shelfMail), shelfWindow("m2", shelfMail) });
    EXPECT_EQ(items(), (std::vector { Item::window(195), Item::of(K::newWindow), Item::of(K::divider), Item::of(K::allWindows) }));
    EXPECT_EQ(items(true), (std::vector { Item::window(195), Item::of(K::newWindow), Item::of(K::divider), Item::window(180), Item::window(180) }));
    EXPECT_LT(EdgeDockWindowShelfLayout::contentLength(items(), false), EdgeDockWindowShelfLayout::contentLength(items(true), false));

    loaded({ shelfWindow("m1", shelfMail) });  // none of its own, not sample mode
    EXPECT_EQ(items(), (std::vector { Item::of(K::newWindow), Item::of(K::divider), Item::of(K::allWindows) }));
    // A value in sampleWindows is what turns sample mode on, even an empty list, as the last case
    // of this test shows. In sample mode the New Window item goes as well.
    service->sampleWindows = std::vector { shelfWindow("m1", shelfMail) };  // sample mode, the editor not live
    EXPECT_EQ(items(), std::vector { Item::of(K::allWindows) });
    service->sampleWindows = std::nullopt;

    // With the editor stopped and no windows left, the launch card replaces the whole list. Once
    // sample mode is on too, not even that card is offered and the message takes over.
    editorRuns = false;
    loaded({});  // no windows anywhere, the app not running: its launch card alone
    EXPECT_EQ(items(), std::vector { Item::of(K::launch) });
    service->sampleWindows = std::vector<WindowShelfItem> {};
    EXPECT_EQ(items(), std::vector { Item::of(K::message) }) << "nothing to show at all";
}

TEST(EdgeShelfLayout, LengthsAndLimits) {
    using namespace EdgeDockWindowShelfLayout;
    // The widths agree with 150 times the frame's width over its height, held between 153 and 195:
    // 1200 by 1000 gives 180, 1010 by 1000 gives 151.5 and is raised to 153, 1920 by 1080 gives
    // about 267 and is cut to 195. A side of only 3 or 4 points says nothing useful about the
    // shape, so the placeholder width of 177 is used.
    for (const auto& [w, h, width] : std::vector<std::tuple<double, double, double>> {
             { 1000, 1000, 153 }, { 1200, 1000, 180 }, { 1920, 1080, 195 }, { 3, 800, 177 }, { 800, 4, 177 }, { 1010, 1000, 153 } })
        EXPECT_DOUBLE_EQ(cardWidth(Rect(0, 0, w, h), false), width) << w << "x" << h;
    EXPECT_EQ(cardWidth(Rect(0, 0, 1920, 1080), true), 200);

    EXPECT_EQ(contentLength({}, false), 0);
    EXPECT_EQ(contentLength({ Item::of(Item::Kind::launch) }, false), 149);
    // Along the bottom this is 180 for the card, 32 for New Window, one gap of 14 and 2 more,
    // which makes 228. An empty list has length 0, without those last 2 points.
    EXPECT_EQ(contentLength({ Item::window(180), Item::of(Item::Kind::newWindow) }, false), 228);
    EXPECT_EQ(contentLength({ Item::window(180), Item::of(Item::Kind::newWindow) }, true), 240);

    // Along the bottom the numbers agree with the screen width divided by the scale, less 48,
    // between 0 and 1040: 1000 / 1.25 - 48 = 752, while 1512 - 48 is cut to 1040 and 30 - 48 is
    // raised to 0. At the sides the height is divided by the scale and loses 80: 982 / 2 - 80 =
    // 411.
    EXPECT_EQ(maximumLength(Rect(0, 0, 1512, 982), 1, AppDockEdge::bottom), 1040);
    EXPECT_EQ(maximumLength(Rect(0, 0, 1000, 982), 1.25, AppDockEdge::bottom), 752);
    EXPECT_EQ(maximumLength(Rect(0, 0, 30, 60), 1, AppDockEdge::bottom), 0);
    EXPECT_EQ(maximumLength(Rect(0, 0, 1512, 982), 1, AppDockEdge::left), 902);
    EXPECT_EQ(maximumLength(Rect(0, 0, 1512, 982), 2, AppDockEdge::right), 411);
    // The bottom shell adds 124 to its content and is at least 400 long: 149 + 124 = 273 becomes
    // 400, and 1000 + 124 is cut to the limit of 1040. The limit wins over the 400. A side shell
    // adds 152 and has no such minimum: 240 + 152 = 392.
    EXPECT_EQ(shellLength(149, 1040, AppDockEdge::bottom), 400);
    EXPECT_EQ(shellLength(1000, 1040, AppDockEdge::bottom), 1040);
    EXPECT_EQ(shellLength(149, 300, AppDockEdge::bottom), 300) << "a screen limit below 400";
    EXPECT_EQ(shellLength(240, 902, AppDockEdge::left), 392);
    EXPECT_EQ(shellLength(2000, 902, AppDockEdge::right), 902);
}

TEST(EdgeShelfLayout, ScrollEndsKeepAPointOfSlack) {
    // Content of 2000 in a view of 600 can scroll by 1400. The first flag says there is more
    // before the view, the second that there is more after it.
    ui::ScrollGeometry g { { 0, 0 }, { 300, 2000 }, { 300, 600 }, {} };
    const auto at = [&](double y) {
        g.contentOffset.y = y;
        return EdgeDockWindowShelfScrollEnds(g, AppDockEdge::left);
    };
    EXPECT_EQ(at(0), EdgeDockWindowShelfScrollEnds(false, true));
    // One point of offset still counts as the start, two do not. In the same way 1399.5 lies
    // within a point of the end at 1400, so rounding in the scroll position does not leave an end
    // marked as open.
    EXPECT_EQ(at(1), EdgeDockWindowShelfScrollEnds(false, true));
    EXPECT_EQ(at(2), EdgeDockWindowShelfScrollEnds(true, true));
    EXPECT_EQ(at(1399.5), EdgeDockWindowShelfScrollEnds(true, false));
    // The bottom shelf reads the other axis: a short row has neither end.
    EXPECT_EQ(EdgeDockWindowShelfScrollEnds(g, AppDockEdge::bottom), EdgeDockWindowShelfScrollEnds(false, false));
}

TEST(EdgeShelfSurface, GlassReachesPastTheDockSideAndTheEnds) {
    // The glass grows by 32 past the dock side and by 32 at each end, so a shell of 236 by 500
    // gets a host of 268 by 564. On the left the extra width lies at negative x; on the right the
    // host starts at 0 and grows the other way.
    const auto left = EdgeDockWindowShelfGlassGeometry::compute(AppDockEdge::left, { 236, 500 }, 28, 44, 45);
    EXPECT_EQ(left.radius, 28);
    EXPECT_EQ(left.capExtension, 32);
    EXPECT_EQ(left.sideExtension, 32);
    EXPECT_EQ(left.hostFrame, Rect(-32, -32, 268, 564));
    EXPECT_EQ(EdgeDockWindowShelfGlassGeometry::compute(AppDockEdge::right, { 236, 500 }, 28, 44, 45).hostFrame, Rect(0, -32, 268, 564));
    EXPECT_EQ(EdgeDockWindowShelfGlassGeometry::compute(AppDockEdge::bottom, { 500, 268 }, 28, 44, 45).hostFrame, Rect(-32, -32, 564, 300));
    // No room or no shoulders: the cap stays, the sides go.
    const auto shortShell = EdgeDockWindowShelfGlassGeometry::compute(AppDockEdge::bottom, { 56.01, 268 }, 28, 44, 45);
    // A length of 56.01 is hardly more than twice the radius of 28, which leaves no straight run
    // for the sides to grow from. The cap does not depend on the length and keeps its 32.
    EXPECT_EQ(shortShell.sideExtension, 0);
    EXPECT_EQ(shortShell.capExtension, 32);
    EXPECT_EQ(EdgeDockWindowShelfGlassGeometry::compute(AppDockEdge::left, { 236, 500 }, 28, 0, 45).sideExtension, 0);
}

TEST(EdgeShelfSurface, TheShellHangsFromTheDockEdge) {
    // A one-point square at the base's top-left corner shows where that corner lands.
    const ui::Shape corner([](const Rect&) { return platform::Path::rect(Rect(0, 0, 1, 1)); });
    // The rectangle is off the origin and not square, so a lost offset or swapped sides would show
    // in the results. It spans x 10 to 110 and y 20 to 70; the one-point square therefore lands at
    // 70 - 1 = 69 for the bottom and at 110 - 1 = 109 for the right.
    const Rect r(10, 20, 100, 50);
    EXPECT_EQ(edgeOrientedPath(corner, AppDockEdge::bottom, r).boundingRect(), Rect(10, 69, 1, 1));
    EXPECT_EQ(edgeOrientedPath(corner, AppDockEdge::left, r).boundingRect(), Rect(10, 20, 1, 1));
    EXPECT_EQ(edgeOrientedPath(corner, AppDockEdge::right, r).boundingRect(), Rect(109, 20, 1, 1));
    // The base sees the turned rectangle: its width runs along the edge.
    Rect seen;
    // This shape draws nothing and only records the rectangle it is asked to fill. For a side edge
    // that must be 50 by 100, the sides of r exchanged and placed at the origin.
    const ui::Shape spy([&seen](const Rect& b) {
        seen = b;
        return platform::Path {};
    });
    edgeOrientedPath(spy, AppDockEdge::left, r);
    EXPECT_EQ(seen, Rect(0, 0, 50, 100));
}

// MARK: Controller

class EdgeShelfControllerTest : public EdgeShelfTest {
protected:
    int backs { 0 }, choices { 0 }, opens { 0 };
    // The order is back, choice, open. The counters are reached through this, so callbacks held by
    // a shelf still count on the fixture.
    EdgeDockWindowShelfActions actions() {
        return { [this] { ++backs; }, [this] { ++choices; }, [this] { ++opens; } };
    }
    // The visible frame equals the full frame, so no menu bar or other reserved strip enters the
    // expected numbers.
    platform::Screen screen(Rect frame) const {
        platform::Screen s;
        s.frame = frame;
        s.visibleFrame = frame;
        return s;
    }
    // The default tile is made anew at each call, so showing twice without naming a tile passes
    // two tiles with different ids for the same editor.
    void show(EdgeDockWindowShelf& shelf, Rect frame = { 0, 0, 1512, 982 }, double scale = 1, const Tile& tile = shelfTile()) {
        shelf.show(tile, screen(frame), nullptr, {}, actions(), scale, 2);
    }
};

TEST_F(EdgeShelfControllerTest, FramesForEachEdgeAtTwoScales) {
    struct Case {
        AppDockEdge edge;
        Rect screen;
        double scale;
        Rect window;
        Rect shelf;
    };
    // The shelf is 236 deep at the sides and 268 at the bottom, and its window is 24 deeper; depth
    // and length both grow with the scale. The shelf is centred along its edge: (1080 - 400) / 2 =
    // 340, and at scale 1.5 the length 400 becomes 600, so the bottom shelf starts at (1512 - 600)
    // / 2 = 456. The last case has a screen away from the origin: 50 + (800 - 600) / 2 = 150.
    for (const auto& c : std::vector<Case> {
             { AppDockEdge::left, { 0, 0, 1920, 1080 }, 1, { 0, 0, 260, 1080 }, { 0, 340, 236, 400 } },
             { AppDockEdge::right, { 0, 0, 1920, 1080 }, 1, { 1660, 0, 260, 1080 }, { 1684, 340, 236, 400 } },
             { AppDockEdge::bottom, { 0, 0, 1512, 982 }, 1.5, { 0, 0, 1512, 438 }, { 456, 0, 600, 402 } },
             { AppDockEdge::left, { 100, 50, 1000, 800 }, 1.5, { 100, 50, 390, 800 }, { 100, 150, 354, 600 } } }) {
        EXPECT_EQ(EdgeDockWindowShelf::panelWindowFrame(c.edge, c.screen, c.scale), c.window) << rawValue(c.edge) << c.scale;
        EXPECT_EQ(EdgeDockWindowShelf::shelfFrame(c.edge, c.screen, c.scale, 400), c.shelf) << rawValue(c.edge) << c.scale;
    }
}

TEST_F(EdgeShelfControllerTest, OpensOnTheNextTurnTakesTheKeysAndClosesOnTheCurve) {
    loaded({ shelfWindow("e1", shelfEditor), shelfWindow("m1", shelfMail) });
    EdgeDockWindowShelf shelf(AppDockEdge::bottom, service);
    // The empty tile names no application, so the call returns before it makes a panel. Further
    // down the same call is made on an open shelf, which must not close.
    shelf.show(Tile {}, screen({ 0, 0, 1512, 982 }), nullptr, {}, actions(), 1, 2);  // not an app tile
    EXPECT_FALSE(shelf.panel);

    show(shelf);
    ASSERT_TRUE(shelf.panel);
    EXPECT_EQ(shelf.panel->frame(), Rect(0, 0, 1512, 292));
    EXPECT_TRUE(shelf.panel->isVisible());
    EXPECT_TRUE(shelf.panel->isKeyWindow());
    // The panel is up and has the keys within the call, but isOpen stays false until the loop
    // turns, so the view exists in its closed form first and has something to open from.
    EXPECT_FALSE(shelf.presentation->isOpen.get()) << "opens on the next turn";
    EXPECT_EQ(service->loadState.get(), LS::ready) << "the selected, read app is not read again";
    loop.runUntilIdle();
    EXPECT_TRUE(shelf.presentation->isOpen.get());
    // 180 + 32 + 1 + 150 + 3 gaps of 14 + 2, and 124 around them.
    EXPECT_EQ(shelf.presentation->shellLength, 531);
    // Centred on the screen: (1512 - 531) / 2 = 490.5.
    EXPECT_EQ(shelf.panelFrame(), Rect(490.5, 0, 531, 268));

    shelf.show(Tile {}, screen({ 0, 0, 1512, 982 }), nullptr, {}, actions(), 1, 2);
    EXPECT_TRUE(shelf.panel) << "a tile that names no app leaves the open shelf alone";

    // Dismissing clears the shelf's own panel, so the test keeps these two to watch the close from
    // outside.
    const auto panel = shelf.panel;
    const auto presentation = shelf.presentation;
    shelf.dismiss(true);
    EXPECT_FALSE(shelf.panel);
    EXPECT_FALSE(shelf.panelFrame());
    // The closing panel gives up keys and mouse at once, though it stays on screen until the
    // animation ends. Otherwise it would take clicks meant for what lies beneath.
    EXPECT_FALSE(panel->canBecomeKeyWindow());
    EXPECT_TRUE(panel->ignoresMouseEvents());
    EXPECT_FALSE(presentation->isOpen.get());
    EXPECT_EQ(shelf.closingPanels, std::vector { panel });
    EXPECT_TRUE(shelf.ownsWindow(panel)) << "a closing panel is still the dock's own";
    // The close lasts between 0.3 and 0.35 s of virtual time. The selection stays until then, so
    // the list does not empty while it can still be seen.
    loop.advance(0.3);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(service->selectedBundleIdentifier.get(), std::optional<std::string>(shelfEditor));
    loop.advance(0.05);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->isKeyWindow());
    EXPECT_TRUE(shelf.closingPanels.empty());
    EXPECT_EQ(service->selectedBundleIdentifier.get(), std::nullopt) << "the selection goes once the shelf has closed";

    // With no panel, both calls must do nothing rather than reach for one.
    shelf.dismiss(true);  // nothing open: nothing happens
    shelf.trackMouse(true, 10, 10);
    EXPECT_TRUE(shelf.closingPanels.empty());
}

TEST_F(EdgeShelfControllerTest, ReduceMotionAndASecondShowCloseAtOnce) {
    loaded({ shelfWindow("e1", shelfEditor) });
    EdgeDockWindowShelf shelf(AppDockEdge::left, service);
    show(shelf);
    loop.runUntilIdle();
    const auto first = shelf.panel;
    // Reduce Motion is still off here. The first panel goes without its closing animation only
    // because a new one takes its place, so two shelves are never on screen together.
    show(shelf, { 0, 0, 1512, 982 }, 1, shelfTile(shelfMail));  // another tile: the old one goes at once
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(shelf.closingPanels.empty());
    EXPECT_NE(shelf.panel, first);
    EXPECT_EQ(service->selectedBundleIdentifier.get(), std::optional<std::string>(shelfMail)) << "released, then read afresh";

    // Set while the second shelf is already open, so the setting is looked up when the shelf
    // closes, not remembered from when it opened.
    sim.workspace.setReduceMotion(true);
    const auto second = shelf.panel;
    shelf.dismiss(true);
    EXPECT_FALSE(second->isVisible()) << "no close animation with Reduce Motion";
}

TEST_F(EdgeShelfControllerTest, ThePointerHoldsTheShelfAndItsPresses) {
    loaded({ shelfWindow("e1", shelfEditor) });
    EdgeDockWindowShelf shelf(AppDockEdge::left, service);
    // Before the first show there is no frame, so no point is inside, not even one right at the
    // edge.
    EXPECT_FALSE(shelf.containsPointer(5, 500, 24));
    show(shelf, { 0, 0, 1920, 1080 });
    loop.runUntilIdle();
    shelf.presentation->shellLength = 400;  // (0, 340, 236, 400)
    // With the margin of 24 the frame reaches to x 260 and down to y 316, so (250, 330) is inside
    // although it lies outside the shelf itself.
    EXPECT_TRUE(shelf.containsPointer(250, 330, 24));
    // The new frame with its margin starts at y 416, so only the old frame still holds this point.
    // Without that, a shelf that shrinks under a resting pointer would lose it and close.
    shelf.presentation->shellLength = 200;  // shrinks under the pointer: (0, 440, 236, 200)
    EXPECT_TRUE(shelf.containsPointer(250, 330, 24)) << "still inside the old frame";
    // At x 300 the point is past 260 for both frames. This drops the old one, which is why the
    // next check gives false for the very point that was inside before.
    EXPECT_FALSE(shelf.containsPointer(300, 330, 24));
    EXPECT_FALSE(shelf.containsPointer(250, 330, 24)) << "once out of both, the old frame is forgotten";

    // A press that starts outside and moves in does not capture; one that starts inside holds anywhere.
    shelf.trackMouse(true, 600, 500);
    EXPECT_TRUE(shelf.panel->ignoresMouseEvents());
    // The button is still down from the press outside. The panel takes events again because the
    // pointer is over it, but the press is not counted as the shelf's own.
    shelf.trackMouse(true, 100, 500);
    EXPECT_FALSE(shelf.holdsPress());
    EXPECT_FALSE(shelf.panel->ignoresMouseEvents()) << "over the shelf it takes events";
    shelf.trackMouse(false, 100, 500);
    // The button was released first, so this is a new press that starts on the shelf. It is held
    // until the button goes up, even at (900, 900), so a drag that leaves the shelf is not cut
    // off.
    shelf.trackMouse(true, 100, 500);
    EXPECT_TRUE(shelf.holdsPress());
    shelf.trackMouse(true, 900, 900);
    EXPECT_TRUE(shelf.holdsPress());
    EXPECT_FALSE(shelf.panel->ignoresMouseEvents());
    shelf.trackMouse(false, 900, 900);
    EXPECT_FALSE(shelf.holdsPress());
    EXPECT_TRUE(shelf.panel->ignoresMouseEvents());
    // The input region follows the shortened shelf: length 200 centred in 1080 starts at 440. The
    // rest of the taller panel window is not part of it.
    EXPECT_EQ(shelf.panel->inputRegions(), (std::optional<std::vector<Rect>> { { Rect(0, 440, 236, 200) } }));
}

TEST_F(EdgeShelfControllerTest, ReleaseWaitsForARaiseAndANewShowCancelsIt) {
    loaded({ shelfWindow("e1", shelfEditor) });
    EdgeDockWindowShelf shelf(AppDockEdge::bottom, service);
    // With no closing animation, the only thing left to wait for after a dismissal is the release
    // of the selection.
    sim.workspace.setReduceMotion(true);
    show(shelf);
    loop.runUntilIdle();
    // A window being raised keeps the service's selection alive after the shelf is gone. The wait
    // looks again at short intervals, so 0.15 s after the raise ends the selection is cleared.
    service->activatingWindowID = std::optional<std::string>("e1");
    shelf.dismiss(true);
    loop.advance(1);
    EXPECT_EQ(service->selectedBundleIdentifier.get(), std::optional<std::string>(shelfEditor)) << "the raise still runs";
    service->activatingWindowID = std::nullopt;
    loop.advance(0.15);
    EXPECT_EQ(service->selectedBundleIdentifier.get(), std::nullopt);

    loaded({ shelfWindow("e1", shelfEditor) });
    show(shelf);
    // A window being closed holds the release back just as a raise does.
    service->closingWindowID = std::optional<std::string>("e1");
    shelf.dismiss(false);
    show(shelf);  // reopened while the release waits: it is called off
    service->closingWindowID = std::nullopt;
    // Longer than the limit of about 4 s, so a release that was still waiting would have cleared
    // the selection by now.
    loop.advance(5);
    EXPECT_EQ(service->selectedBundleIdentifier.get(), std::optional<std::string>(shelfEditor));
    EXPECT_TRUE(shelf.releaseTask.isEmpty() || shelf.releaseTask.isFinished());

    // A raise that never ends: the selection goes after about 4 s all the same.
    service->activatingWindowID = std::optional<std::string>("e1");
    shelf.dismiss(false);
    loop.advance(3.5);
    EXPECT_EQ(service->selectedBundleIdentifier.get(), std::optional<std::string>(shelfEditor));
    loop.advance(1);
    EXPECT_EQ(service->selectedBundleIdentifier.get(), std::nullopt);
}

// MARK: The shelf view

class EdgeShelfViewTest : public EdgeShelfTest {
protected:
    // Takes the place of the presentation that the controller would make. Each view a test builds
    // shares it and the service, so a change such as expanding the list is seen by all of them.
    std::shared_ptr<EdgeDockWindowShelfPresentation> presentation = std::make_shared<EdgeDockWindowShelfPresentation>();
    int backs { 0 }, choices { 0 }, opens { 0 };
    // Sets the presentation as an open shelf on the editor's tile with room for 900, then builds
    // the view on the given edge. Like the controller's tests, it counts the three actions.
    EdgeDockWindowShelfView view(AppDockEdge edge = AppDockEdge::left) {
        presentation->tile = shelfTile();
        presentation->bundleIdentifier = shelfEditor;
        presentation->maximumLength = 900;
        presentation->isOpen = true;
        return EdgeDockWindowShelfView { .edge = edge,
                                         .presentation = presentation,
                                         .service = service,
                                         .actions = { [this] { ++backs; }, [this] { ++choices; }, [this] { ++opens; } } };
    }
};

TEST_F(EdgeShelfViewTest, FocusRepairAndArrowKeysAlongTheEdge) {
    // e2 is the main window but comes second, so the focus checks can tell the main window from
    // the first one.
    loaded({ shelfWindow("e1", shelfEditor), shelfWindow("e2", shelfEditor, {}, true), shelfWindow("m1", shelfMail) });
    auto shelf = view(AppDockEdge::left);
    const std::string nw = shelf.newWindowFocusID(), all = shelf.allWindowsFocusID();
    EXPECT_EQ(shelf.focusOrder(), (std::vector<std::string> { "e1", "e2", nw, all }));
    shelf.repairFocus();
    EXPECT_EQ(shelf.focusedID.get(), "e2") << "the main window first";

    using M = EdgeDockWindowShelfView::Move;
    struct Step {
        std::optional<std::string> from;
        M move;
        std::optional<std::string> to;
    };
    // On a vertical shelf up and down move by one and stop at the ends without wrapping round.
    // With no focus, down starts at the first item and up at the last. Left and right run across
    // the edge and change nothing.
    for (const auto& s : std::vector<Step> { { "e2", M::down, nw },
                                             { all, M::down, all },
                                             { "e1", M::up, "e1" },
                                             { std::nullopt, M::up, all },
                                             { std::nullopt, M::down, "e1" },
                                             { "e2", M::left, "e2" },
                                             { "e2", M::right, "e2" } }) {
        shelf.focusedID = s.from;
        shelf.moveFocus(s.move, nullptr, true);
        EXPECT_EQ(shelf.focusedID.get(), s.to) << s.from.value_or("none") << " " << int(s.move);
    }
    // On the bottom edge the axes change places: down is now the key that does nothing, and right
    // moves from e1 to e2.
    auto bottom = view(AppDockEdge::bottom);
    bottom.focusedID = std::optional<std::string>("e1");
    bottom.moveFocus(M::down, nullptr, true);
    EXPECT_EQ(bottom.focusedID.get(), "e1");
    bottom.moveFocus(M::right, nullptr, true);
    EXPECT_EQ(bottom.focusedID.get(), "e2");

    // Expanding from the stack hands focus to the first other window.
    shelf.focusedID = all;
    shelf.expandAllWindows(true);
    EXPECT_TRUE(presentation->isAllWindowsExpanded.get());
    EXPECT_EQ(shelf.focusedID.get(), "m1");
    EXPECT_EQ(shelf.focusOrder(), (std::vector<std::string> { "e1", "e2", nw, "m1" }));

    // The focused window closes: its app's main window, else its first, else the first item.
    shelf.focusedID = std::optional<std::string>("gone");
    shelf.repairFocus();
    EXPECT_EQ(shelf.focusedID.get(), "e2");
    // The editor now has no window of its own. Focus goes to New Window, the first item of the
    // list, and not to Mail's m1.
    loaded({ shelfWindow("m1", shelfMail) });
    shelf.repairFocus();
    EXPECT_EQ(shelf.focusedID.get(), nw);
    editorRuns = false;
    loaded({});
    shelf.repairFocus();
    EXPECT_EQ(shelf.focusedID.get(), shelf.launchFocusID()) << "the launch card when there is one";
}

TEST_F(EdgeShelfViewTest, MessagesForEachState) {
    auto shelf = view();
    struct Case {
        std::function<void()> set;
        std::string title;
        std::string detail;
        std::optional<std::string> button;
    };
    // Returns a function and changes nothing itself, so the table can hold it and run it when its
    // turn comes; that is why the later uses end in a second pair of brackets. Leaving counts
    // empty means the editor's count is unknown, which is not the same as a count of 0.
    const auto state = [this](LS s, std::map<std::string, int> counts = {}) {
        return [this, s, counts] {
            service->selectedBundleIdentifier = std::optional<std::string>(shelfEditor);
            service->windows = std::vector<WindowShelfItem> {};
            service->counts = counts;
            service->newWindowAvailability = WindowShelfNewWindowAvailability::checking();
            service->loadState = s;
        };
    };
    // The cases run in order on one service and build on each other: the fifth stops the editor
    // and the sixth starts it again. An editor with a count of 0 gets a message about itself,
    // while with no count the message speaks of all open apps.
    const std::vector<Case> cases {
        { [this] { service->selectedBundleIdentifier = std::optional<std::string>(shelfMail); }, "Finding windows…", "", std::nullopt },
        { state(LS::loading), "Finding windows…", "", std::nullopt },
        { state(LS::needsAccessibility), "Allow Accessibility", "Tarnwick uses it only to list and raise the window you choose.", "Allow Accessibility" },
        { state(LS::appNotRunning), "Editor isn’t running", "Launch it to create a window.", "Launch App" },
        { [&] { editorRuns = false; state(LS::noWindows, { { shelfEditor, 0 } })(); }, "Editor isn’t running", "Launch it to create a window.", "Launch App" },
        { [&] {
             editorRuns = true;
             state(LS::noWindows, { { shelfEditor, 0 } })();
             service->newWindowAvailability = WindowShelfNewWindowAvailability::unavailable("No New Window command");
         },
          "No open windows", "Open Editor to return to the app.", "Open App" },
        { state(LS::noWindows), "No open windows", "No standard windows are available across your open apps.", std::nullopt },
        { state(LS::unavailable), "Windows couldn’t be read", "The app may be busy. Try again in a moment.", "Try Again" },
    };
    // The table holds only states that replace the list, so showsList must be false in each of
    // them as well; otherwise message and cards would be drawn together.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].set();
        const auto m = shelf.message();
        EXPECT_EQ(m.title, cases[i].title) << i;
        EXPECT_EQ(m.detail, cases[i].detail) << i;
        EXPECT_EQ(m.buttonLabel, cases[i].button) << i;
        EXPECT_FALSE(shelf.showsList()) << i;
    }
    // With no windows and no open action, the New Window button only while a window can be opened.
    state(LS::noWindows)();
    // Only the availability changes here; the state still says there are no windows. The same
    // state gave no button in the table, where the availability was checking.
    service->newWindowAvailability = WindowShelfNewWindowAvailability::available({ shelfEditor, 100, Date {} });
    EXPECT_EQ(shelf.message().buttonLabel, std::optional<std::string>("New Window"));
    // Launch App runs the dock's open action.
    state(LS::appNotRunning)();
    // Runs the button's action directly, without laying out the view.
    shelf.message().action();
    EXPECT_EQ(opens, 1);
}

TEST_F(EdgeShelfViewTest, ChoosingRaisesThenTellsTheDockAndEscapeGoesBack) {
    loaded({ shelfWindow("e1", shelfEditor), shelfWindow("m1", shelfMail) });
    // The raise runs on a queue's thread; it holds until the test has seen the shelf bringing the window
    // forward, which ends as soon as the raise returns.
    std::atomic<int> raised { 0 };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The shared future is captured by value, so the operation has its own handle on the release.
    // It waits there until the test sets the promise, which keeps activatingWindowID set long
    // enough to be checked.
    service->operations.raiseWindow = [&raised, released](const WindowShelfItem& w, const WindowShelfReadContext&, const CancellationToken&) {
        if (w.id == "e1") ++raised;
        released.wait();
        return WindowShelfRaiseResult::raised;
    };
    ui::testing::Input input(ui::View(view(AppDockEdge::left)), { 236, 600 });
    // The view runs on the harness's loop, not on the fixture's. The loop turns first and the tree
    // is updated after it, so that the cards exist before they are looked for.
    input.loop.runUntilIdle();
    input.root().update();
    ASSERT_TRUE(input.find(ui::testing::identifier("e1")));
    // The view itself wrote this length from the folded vertical list. 900 is the limit that the
    // fixture gave the presentation.
    EXPECT_EQ(presentation->shellLength, EdgeDockWindowShelfLayout::shellLength(
                                             EdgeDockWindowShelfLayout::contentLength(items(false, true), true), 900, AppDockEdge::left));
    input.click(ui::testing::identifier("e1"));
    // The raise is still blocked at this point, so a count of 1 proves that the dock is told
    // first.
    EXPECT_EQ(choices, 1) << "the dock hears of the choice without waiting for the raise";
    EXPECT_EQ(service->activatingWindowID.get(), std::optional<std::string>("e1"));
    // Lets the raise return. It must come before the wait below, which would otherwise run to its
    // limit with the queue's thread still blocked.
    release.set_value();
    EXPECT_TRUE(input.loop.runUntil([&] { return raised == 1 && !service->activatingWindowID.get(); }, 20))
        << "the raise of the window chosen returns";
    input.key(ui::keyCode::escape);
    EXPECT_EQ(backs, 1);
}

}
}

// MARK: The dock's hand-over

namespace tarnwick {
namespace {

// A dock model whose apps dock holds the given tiles.
struct ShelfDockModel final : test::RecordingDockModel {
    std::vector<Tile> tiles;
    std::vector<Tile> appsDockTiles() const override { return tiles; }
};

// The left dock of the dock fixture with a shelf on a scripted, already read service.
struct ShelfDockFixture : test::DockFixture {
    std::shared_ptr<WindowShelfService> service = std::make_shared<WindowShelfService>();
    std::shared_ptr<ShelfDockModel> tiled = std::make_shared<ShelfDockModel>();
    // Does not own the shelf, and stays null until the dock calls the factory. The tests use that
    // to show that no shelf was made.
    EdgeDockWindowShelf* shelf { nullptr };
    ShelfDockFixture() {
        model = tiled;
        edgeDockWindowShelfFactory() = [this](AppDockEdge edge) {
            auto made = std::make_unique<EdgeDockWindowShelf>(edge, service);
            shelf = made.get();
            return made;
        };
        service->operations.runningApplications = [](const std::string&) { return std::vector<WindowShelfRunningApplicationRef> {}; };
        start();
    }
    // The factory is global and its function holds this, so it must be cleared before the fixture
    // goes. A later test would otherwise call into a destroyed object.
    ~ShelfDockFixture() { edgeDockWindowShelfFactory() = nullptr; }
    EdgeAppDockController& left() { return dock(test::L); }
    // Puts the service back in the state of a finished read. The tests call it again before each
    // reopening, since closing a shelf releases the selection.
    void read() {
        service->selectedBundleIdentifier = std::optional<std::string>(shelfEditor);
        service->windows = std::vector { shelfWindow("e1", shelfEditor), shelfWindow("m1", shelfMail) };
        service->counts = std::map<std::string, int> { { shelfEditor, 1 } };
        service->loadState = LS::ready;
    }
};

// Follows one shelf from a refused opening to the release of its selection, driven by pointer
// moves on the virtual clock.
TEST(EdgeShelfHandOver, TheDockGivesWayWhileTheShelfShowsAndHidesWithIt) {
    ShelfDockFixture f;
    f.read();
    f.left().openWindowShelf(shelfTile());
    EXPECT_FALSE(f.shelf) << "a hidden dock opens no shelf";
    // A pointer at x 1 touches the left edge and reveals the dock. Only a revealed dock opens the
    // shelf, so this must come before the next call.
    f.moveTo({ 1, 400 });
    ASSERT_TRUE(f.left().isRevealed.get());
    f.left().openWindowShelf(shelfTile());
    ASSERT_TRUE(f.shelf && f.shelf->panel);
    EXPECT_TRUE(f.left().yieldsToWindowShelf.get());
    EXPECT_TRUE(f.shelf->panel->isKeyWindow());
    f.loop.runUntilIdle();
    // Read after the loop has turned, when the shelf has opened and has its final length. Later
    // pointer positions are taken from it, not written as fixed numbers.
    const Rect on = *f.shelf->panelFrame();
    EXPECT_EQ(on.minX(), 0);
    EXPECT_EQ(on.width(), 236);

    // The pointer on the shelf keeps the dock up; leaving both hides the dock and closes the shelf.
    f.moveTo({ on.maxX() - 10, on.midY() });
    f.loop.advance(1);
    EXPECT_TRUE(f.left().isRevealed.get());
    EXPECT_FALSE(f.shelf->panel->ignoresMouseEvents()) << "over the shelf its panel takes the mouse";
    // x 900 is far beyond both the dock and the shelf with its margin. After 0.2 s both have gone,
    // but the selection needs the closing animation to end, hence the further 0.4 s.
    f.moveTo({ 900, on.midY() });
    f.loop.advance(0.2);
    EXPECT_FALSE(f.left().isRevealed.get());
    EXPECT_FALSE(f.shelf->panel);
    EXPECT_FALSE(f.left().yieldsToWindowShelf.get());
    f.loop.advance(0.4);
    EXPECT_EQ(f.service->selectedBundleIdentifier.get(), std::nullopt) << "released after the close";
}

TEST(EdgeShelfHandOver, BackChoiceAndPressesElsewhere) {
    ShelfDockFixture f;
    f.moveTo({ 1, 400 });
    f.read();
    f.left().openWindowShelf(shelfTile());
    f.loop.runUntilIdle();
    // Taken before the close, because afterwards there is no panel and so no frame to compare
    // with.
    const auto frame = f.shelf->panelFrame();
    // Back: the dock grows back from where the shelf was.
    f.left().closeWindowShelf();
    EXPECT_FALSE(f.shelf->panel);
    EXPECT_EQ(f.left().shrunkFromSurface, frame);
    EXPECT_FALSE(f.left().yieldsToWindowShelf.get());
    EXPECT_TRUE(f.left().isRevealed.get());

    // A choice without a view model to ask hides the dock.
    f.read();
    f.left().openWindowShelf(shelfTile());
    f.loop.runUntilIdle();
    f.moveTo({ f.shelf->panelFrame()->maxX() - 10, f.shelf->panelFrame()->midY() });
    // Called directly, as the shelf's choice action would. Unlike going back, a choice hides the
    // dock together with the shelf, though the pointer is still over it.
    f.left().windowShelfDidChooseWindow();
    EXPECT_FALSE(f.left().isRevealed.get());
    EXPECT_FALSE(f.shelf->panel);

    // A press on the shelf is the dock's own; one in another application's window hides it.
    f.moveTo({ 1, 400 });
    f.read();
    f.left().openWindowShelf(shelfTile());
    f.loop.runUntilIdle();
    const Rect on = *f.shelf->panelFrame();
    f.moveTo({ on.maxX() - 10, on.midY() });
    f.machine.events.post(platform::Event::mouse(platform::EventType::leftMouseDown, { on.maxX() - 10, on.midY() }));
    f.loop.runUntilIdle();
    EXPECT_TRUE(f.shelf->panel) << "a press on the shelf keeps it";
    // The release ends the press held by the shelf, so it cannot affect the reopening below.
    f.machine.events.post(platform::Event::mouse(platform::EventType::leftMouseUp, { on.maxX() - 10, on.midY() }));
    f.loop.runUntilIdle();
    f.left().closeWindowShelf();
    // Gives the closing animation and the release of the selection time to finish before the state
    // is written again.
    f.loop.advance(1);
    f.read();
    f.left().openWindowShelf(shelfTile());
    f.loop.runUntilIdle();
    // The point (1200, 800) is outside the dock and the shelf, so this press belongs to another
    // window and closes both. The pointer was never moved there: the press alone does it.
    f.machine.events.post(platform::Event::mouse(platform::EventType::leftMouseDown, { 1200, 800 }));
    f.loop.runUntilIdle();
    EXPECT_FALSE(f.shelf->panel);
    EXPECT_FALSE(f.left().isRevealed.get());
}

// A view laid out on the fixture's own run loop, so its tasks keep the dock's time.
struct ShelfDockView : ui::testing::LaidOutView {
    ShelfDockView(ui::View view, Size size, MainQueue* main) : LaidOutView(std::move(view), Panel { size }, {}, main) {}
};

TEST(EdgeShelfHandOver, TheDockTilesCarryTheShelfServicesWindowCounts) {
    ShelfDockFixture f;
    const auto appTile = [](const std::string& app) {
        Tile t = shelfTile(app);
        t.dynamicRole = TileDynamicRole::app;
        return t;
    };
    f.tiled->tiles = { appTile(shelfEditor), appTile(shelfMail) };
    // The dock asks the shelf's service, which reads three editor windows (at least, once the read is
    // partial) and one mail window.
    // The reads run on the service's own thread.
    std::atomic<bool> partial = false;
    std::atomic<int> reads = 0;
    f.service->operations.isTrusted = [] { return true; };
    // Gives three windows for the editor and one for Mail. The partial mark is set for the editor
    // alone, so only its tile may turn into a lower bound.
    f.service->operations.inventory = [&](const std::string& app, const WindowShelfReadContext&, const CancellationToken&) {
        ++reads;
        std::vector<WindowShelfItem> windows;
        for (int i = 0; i < (app == shelfEditor ? 3 : 1); ++i) windows.push_back(shelfWindow(app + std::to_string(i), app));
        return WindowShelfInventoryResult::windows(std::move(windows), partial && app == shelfEditor);
    };
    ShelfDockView input(ui::View(EdgeAppDockHost { &f.left() }), f.left().panel()->frame().size, &f.loop.main());
    // The reads queued so far are answered before the loop turns, however late their thread runs.
    const auto settle = [&](double seconds) {
        WindowShelfService::utilityQueue().drain();
        f.loop.advance(seconds);
        input.root().update();
    };
    // The reads answer on later turns of the loop; the dock draws what they bring.
    const auto shows = [&](const std::string& label) {
        for (int turn = 0; turn < 40; ++turn) {
            if (input.find(ui::testing::text(label))) return true;
            settle(0.05);
        }
        return false;
    };
    settle(1);
    // A full second has passed by now, so this shows that the hidden dock does not ask, not merely
    // that it has not asked yet.
    EXPECT_EQ(reads, 0) << "a hidden dock asks for no counts";
    f.moveTo({ 1, 400 });
    ASSERT_TRUE(f.left().isRevealed.get());
    settle(1);
    // Turning the loop may have queued more reads, so the queue is drained again before they are
    // counted. Two tiles need at least two reads; polling may add more, so the check is a lower
    // bound.
    WindowShelfService::utilityQueue().drain();
    EXPECT_GE(reads, 2);
    EXPECT_TRUE(shows("3")) << "three windows show on the editor's tile";
    EXPECT_FALSE(input.find(ui::testing::text("1"))) << "a single window shows no badge";
    // Set only after the exact count was seen. Moving on by one poll interval makes the dock ask
    // again, and the same three windows then come back as 3+.
    partial = true;
    settle(RecentAppsDock::pollInterval);
    EXPECT_TRUE(shows("3+")) << "the next poll brings the lower bound";
}

}
}
