/*
 * Runs the same behavioural checks against whichever backend is plugged in, using just the service
 * interfaces and a few backend hooks. A common fixture owns the backend and reaches its services,
 * and one suite per area derives from it, some adding helpers that turn callbacks into values to
 * compare. A test typically sets up state, posts input or starts work, lets the backend pass time,
 * and then reads results. Positive checks mostly wait for a condition with a limit, while checks
 * that nothing happens let a fixed time go by. Each suite is declared, defined and registered in
 * that order, and may be left without a backend.
 */
#pragma once
// What every implementation of the platform interfaces promises, as typed tests over a backend. A backend
// instantiates them with INSTANTIATE_TYPED_TEST_SUITE_P(<Name>, <Suite>, testing::Types<Backend>) for each
// suite below. A backend is a class with:
//
//   Backend();                                     // a machine in its plain state, its services installed
//   platform::Services& services();
//   void advance(double seconds);                  // lets time pass, delivering what falls due
//   bool runUntil(std::function<bool()>, double);  // lets up to that much time pass until the condition holds
//   void chooseNextMenuItem(std::vector<std::string> titlePath);   // the user's pick in the next menu
//   std::string serveHttp(std::string path, int status, std::string body); // the address that answers so
//   void provideCommand(std::filesystem::path, std::vector<std::string> args, int status, std::string out);
//   static constexpr bool runsInRealTime = true;   // only where time is the wall clock's
//
// The Sim backend scripts each of these; a desktop backend drives the real thing (a local server, real
// tools, synthesised keys in the menu). A backend runs the suites that apply to it; the others may stay
// uninstantiated.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/Appearance.hpp"
#include "Platform/Canvas.hpp"
#include "Platform/Event.hpp"
#include "Platform/Events.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Menus.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Path.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/ProcessRunner.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick::platform::contract {

// Googletest creates a new fixture for each test, so each starts with its own backend. The base
// depends on the template parameter, which is why test bodies reach its members through this->.
template <class Backend> class PlatformContract : public ::testing::Test {
protected:
    Backend backend;
    Services& services() { return backend.services(); }

    // A visible panel that takes mouse events, on the main display.
    std::shared_ptr<Panel> shownPanel(Rect frame = { 100, 100, 300, 200 }) {
        auto panel = services().panels->makePanel({});
        // Placed before it is shown, so it never appears on screen at another position.
        panel->setFrame(frame);
        panel->orderFrontRegardless();
        return panel;
    }
};

// ---- Screens
template <class B> class ScreensContract : public PlatformContract<B> {};
TYPED_TEST_SUITE_P(ScreensContract);

TYPED_TEST_P(ScreensContract, ListsTheMainDisplayFirstAtTheOriginWithConsistentAreas) {
    auto& screens = *this->services().screens;
    const auto list = screens.screens();
    // Stops the test on an empty list, because front() is called on it next.
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().displayID, screens.mainDisplayID());
    EXPECT_EQ(list.front().frame.origin, (Point { 0, 0 }));
    // Collects the identifiers so that the size check after the loop can show there are no
    // duplicates.
    std::set<std::uint32_t> ids;
    for (const auto& s : list) {
        EXPECT_NE(s.displayID, 0u);
        ids.insert(s.displayID);
        EXPECT_TRUE(s.frame.contains(s.visibleFrame)) << s.localizedName;
        EXPECT_GT(s.backingScaleFactor, 0);
        // The two areas beside a notch come as a pair: a screen reports both or neither.
        EXPECT_EQ(bool(s.auxiliaryTopLeftArea), bool(s.auxiliaryTopRightArea));
        if (s.hasNotch()) {
            EXPECT_GT(s.safeAreaInsets.top, 0);
            // The y axis points up, so the top edge is maxY. The left area touches it, and the gap
            // between the left and right areas is where the notch sits.
            EXPECT_EQ(s.auxiliaryTopLeftArea->maxY(), s.frame.maxY());
            EXPECT_LT(s.auxiliaryTopLeftArea->maxX(), s.auxiliaryTopRightArea->minX());
        } else {
            EXPECT_EQ(s.safeAreaInsets.top, 0);
        }
        // Looking a display up by its identifier must give the same description as the list, and
        // looking it up by the centre of its frame must lead back to it.
        ASSERT_TRUE(screens.screen(s.displayID));
        EXPECT_EQ(*screens.screen(s.displayID), s);
        EXPECT_EQ(screens.screen(s.frame.center())->displayID, s.displayID);
    }
    EXPECT_EQ(ids.size(), list.size());
    // An identifier that is not listed finds nothing, rather than falling back to the main
    // display.
    EXPECT_FALSE(screens.screen(std::uint32_t(0xFFFFFFF0)));
}

// Window server rectangles count y downwards from the top of the main display, so the new y is the
// display's height minus the rectangle's maxY. On a display 900 high, y 890 with height 10 gives
// 900 - 900 = 0. The whole display maps to itself, and converting there and back must lose
// nothing.
TYPED_TEST_P(ScreensContract, WindowServerRectanglesFlipAboutTheMainDisplay) {
    auto& screens = *this->services().screens;
    const Rect main = screens.mainScreen()->frame;
    const Rect topLeftCorner { 0, main.maxY() - 10, 20, 10 };
    EXPECT_EQ(screens.rectToWindowServer(topLeftCorner), (Rect { 0, 0, 20, 10 }));
    EXPECT_EQ(screens.rectFromWindowServer(screens.rectToWindowServer(topLeftCorner)), topLeftCorner);
    EXPECT_EQ(screens.rectToWindowServer(main), main);
}

REGISTER_TYPED_TEST_SUITE_P(ScreensContract, ListsTheMainDisplayFirstAtTheOriginWithConsistentAreas,
                            WindowServerRectanglesFlipAboutTheMainDisplay);
// Without this, googletest reports a failure for a suite that is registered but that no backend
// instantiates, and backends may leave suites out.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScreensContract);

// ---- Panels
template <class B> class PanelsContract : public PlatformContract<B> {};
TYPED_TEST_SUITE_P(PanelsContract);

TYPED_TEST_P(PanelsContract, ANewPanelIsHiddenAndKeepsEvenAFrameAboveTheTopEdge) {
    auto& panels = *this->services().panels;
    auto panel = panels.makePanel({});
    EXPECT_FALSE(panel->isVisible());
    const Rect top = this->services().screens->mainScreen()->frame;
    // Starts 20 below the top edge and is 60 high, so 40 points reach past the screen. The frame
    // must come back unchanged, not pushed down to fit.
    const Rect above { top.midX() - 100, top.maxY() - 20, 200, 60 };
    panel->setFrame(above);
    EXPECT_EQ(panel->frame(), above);
    // Taken once into a variable, so both iterators belong to the same list. The panel must be in
    // it although it has not been shown.
    auto windows = panels.windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), panel), windows.end());
}

TYPED_TEST_P(PanelsContract, OrderingFrontAndOutShowsAndHidesItInTheWindowList) {
    auto& panels = *this->services().panels;
    auto a = this->shownPanel();
    auto b = this->shownPanel({ 500, 300, 100, 100 });
    EXPECT_NE(a->windowNumber(), b->windowNumber());
    EXPECT_TRUE(a->isVisible());
    // Looks in the list of windows on screen, fetched anew on each call, so the same lambda serves
    // before and after the panel is hidden.
    auto find = [&](std::int64_t number) -> std::optional<WindowInfo> {
        for (auto& w : panels.windowList())
            if (w.windowNumber == number) return w;
        return std::nullopt;
    };
    const auto info = find(a->windowNumber());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ownerPID, this->services().workspace->currentApplication()->processIdentifier());
    // The list uses the window server's coordinates, so the panel's own frame has to be flipped
    // before comparing.
    EXPECT_EQ(info->bounds, this->services().screens->rectToWindowServer(a->frame()));
    a->orderOut();
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(find(a->windowNumber()));
    // The second panel shows that hiding the first removed one entry and did not empty the list.
    EXPECT_TRUE(find(b->windowNumber()));
}

TYPED_TEST_P(PanelsContract, OnlyAPanelAllowedToBecomeKeyBecomesKey) {
    auto& panels = *this->services().panels;
    auto panel = this->shownPanel();
    // A request made while the panel may not become key has no effect, so it is repeated once that
    // is allowed.
    panel->makeKeyWindow();
    EXPECT_FALSE(panel->isKeyWindow());
    panel->setCanBecomeKeyWindow(true);
    panel->makeKeyWindow();
    // The window server may take a while to hand over focus on a loaded machine.
    EXPECT_TRUE(this->backend.runUntil([&] { return panel->isKeyWindow(); }, 5));
    EXPECT_EQ(panels.keyWindow(), panel);
}

TYPED_TEST_P(PanelsContract, AChildPanelKnowsItsParentAndMovesWithIt) {
    auto& panels = *this->services().panels;
    auto parent = this->shownPanel();
    // The child's frame is in screen coordinates. Moving the parent by (30, -10) must take it from
    // (120, 50) to (150, 40) with its size unchanged.
    auto child = panels.makeChildPanel(*parent, ChildPanelKind::popover, { 120, 50, 80, 40 });
    ASSERT_TRUE(child);
    EXPECT_EQ(child->parentWindow(), parent);
    EXPECT_EQ(parent->childWindows(), (std::vector<std::shared_ptr<Panel>> { child }));
    EXPECT_GE(child->level(), parent->level());
    parent->setFrame(parent->frame().offsetBy(30, -10));
    EXPECT_EQ(child->frame(), (Rect { 150, 40, 80, 40 }));
    // Removing the child has to clear the link on both sides: the parent's list and the child's
    // own parent.
    parent->removeChildWindow(child);
    EXPECT_FALSE(child->parentWindow());
    EXPECT_TRUE(parent->childWindows().empty());
}

TYPED_TEST_P(PanelsContract, AlphaAnimatesAlongItsCurveAndEndsAtTheTargetOnce) {
    auto panel = this->shownPanel();
    int completions = 0;
    // An ease-out curve: more than half the way after half the time.
    const auto started = std::chrono::steady_clock::now();
    panel->animateAlphaValue(0, 0.34, { 0.33, 1, 0.68, 1 }, [&] { ++completions; });
    // Half of the 0.34 seconds. This curve is then about 0.87 of the way along, so alpha going
    // from 1 to 0 stands near 0.13, where a linear fade would be at 0.5.
    this->backend.advance(0.17);
    const double midway = panel->alphaValue();
    // A real-time backend on a busy machine may draw no step before it is read, or reach the end first; then
    // only the end is checked (the curve itself is checked on the virtual clock).
    constexpr bool realTime = requires { TypeParam::runsInRealTime; };
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The requires test above asks whether the member exists, not what it holds, so a backend on
    // virtual time must leave runsInRealTime out entirely. Such a backend always gets the midway
    // check; a real-time one gets it when a step was drawn and less than 0.3 seconds went by.
    if (!realTime || (midway < 1 && elapsed < 0.3)) {
        EXPECT_GT(midway, 0);
        EXPECT_LT(midway, 0.5);
    }
    // Brings the total to 0.47 seconds, past the end of the animation, so the target must be exact
    // and the completion must have run once.
    this->backend.advance(0.3);
    EXPECT_EQ(panel->alphaValue(), 0);
    EXPECT_EQ(completions, 1);
    // Setting alpha ends an animation without its completion.
    panel->animateAlphaValue(1, 0.34, TimingCurve::linear(), [&] { ++completions; });
    // Interrupts the second animation at its start. The half second that follows is longer than
    // its 0.34, so an animation still running would move alpha off 0.5 or raise the count to 2.
    panel->setAlphaValue(0.5);
    this->backend.advance(0.5);
    EXPECT_EQ(panel->alphaValue(), 0.5);
    EXPECT_EQ(completions, 1);
}

REGISTER_TYPED_TEST_SUITE_P(PanelsContract, ANewPanelIsHiddenAndKeepsEvenAFrameAboveTheTopEdge,
                            OrderingFrontAndOutShowsAndHidesItInTheWindowList, OnlyAPanelAllowedToBecomeKeyBecomesKey,
                            AChildPanelKnowsItsParentAndMovesWithIt, AlphaAnimatesAlongItsCurveAndEndsAtTheTargetOnce);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PanelsContract);

// ---- Pointer and events
template <class B> class EventsContract : public PlatformContract<B> {};
TYPED_TEST_SUITE_P(EventsContract);

TYPED_TEST_P(EventsContract, APostedMoveSetsTheMouseLocationAndTheIdleTime) {
    auto& events = *this->services().events;
    events.post(Event::mouse(EventType::mouseMoved, { 321, 123 }));
    this->backend.advance(0.05);
    EXPECT_EQ(events.mouseLocation(), (Point { 321, 123 }));
    this->backend.advance(2);
    // The move was posted about 0.05 + 2 seconds ago. The margin of 0.5 allows for a backend whose
    // waits run long.
    EXPECT_NEAR(events.secondsSinceLastEventType(EventSourceFilter::mouseMoved), 2.05, 0.5);
}

TYPED_TEST_P(EventsContract, AClickOnAPanelReachesItsLocalMonitorWithTheWindowAndWhereInIt) {
    auto& events = *this->services().events;
    auto panel = this->shownPanel({ 100, 100, 300, 200 });
    std::vector<Event> seen;
    std::vector<unsigned> buttonsDuring;
    // The mask covers presses and releases but not moves, so the move posted below is not recorded
    // and two events are expected.
    auto monitor = events.addLocalMonitorForEvents(eventMask::mouseDowns | eventMask::mouseUps, [&](const Event& e) {
        seen.push_back(e);
        // Read inside the callback to show that the button state is already up to date when a
        // monitor runs: 1 (the left button's bit) during the press and 0 during the release.
        buttonsDuring.push_back(events.pressedMouseButtons());
        // Returning the event passes it on to the panel, and the count in received depends on
        // that.
        return std::optional<Event>(e);
    });
    ASSERT_TRUE(monitor.isActive());
    int received = 0;
    auto c = panel->didReceiveEvent.connect([&](const Event& e) { received += isMouseDown(e.type) || isMouseUp(e.type); });
    // Brings the pointer over the panel before pressing, as a real click would.
    events.post(Event::mouse(EventType::mouseMoved, { 110, 120 }));
    events.post(Event::mouse(EventType::leftMouseDown, { 110, 120 }));
    events.post(Event::mouse(EventType::leftMouseUp, { 110, 120 }));
    this->backend.runUntil([&] { return seen.size() == 2; }, 5);
    // Stops here if an event is missing, because both entries are indexed below.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, EventType::leftMouseDown);
    EXPECT_EQ(seen[0].window.lock(), panel);
    // The position is relative to the panel's origin: (110, 120) less (100, 100) gives (10, 20).
    EXPECT_EQ(seen[0].locationInWindow, (Point { 10, 20 }));
    EXPECT_EQ(seen[1].type, EventType::leftMouseUp);
    EXPECT_LT(seen[0].eventNumber, seen[1].eventNumber);
    EXPECT_EQ(buttonsDuring, (std::vector<unsigned> { 1u, 0u }));
    EXPECT_EQ(received, 2);
}

TYPED_TEST_P(EventsContract, ALocalMonitorSwallowsOrReplacesWhatThePanelGets) {
    auto& events = *this->services().events;
    auto panel = this->shownPanel();
    std::vector<int> clickCounts;
    auto c = panel->didReceiveEvent.connect([&](const Event& e) {
        if (e.type == EventType::rightMouseDown) clickCounts.push_back(e.clickCount);
    });
    bool swallow = true;
    auto monitor = events.addLocalMonitorForEvents(maskOf(EventType::rightMouseDown), [&](const Event& e) {
        // An empty optional swallows the event, so the panel's signal must not fire for it.
        if (swallow) return std::optional<Event>();
        Event replaced = e;
        // The posted events carry a count of 1, so a 7 at the panel can come only from this
        // replacement.
        replaced.clickCount = 7;
        return std::optional<Event>(replaced);
    });
    const Point inside = panel->frame().center();
    events.post(Event::mouse(EventType::rightMouseDown, inside, 1));
    events.post(Event::mouse(EventType::rightMouseUp, inside, 1));
    // Nothing is expected to arrive, so there is no condition to wait for and a short fixed time
    // has to do.
    this->backend.advance(0.05);
    EXPECT_TRUE(clickCounts.empty());
    swallow = false;
    events.post(Event::mouse(EventType::rightMouseDown, inside, 1));
    events.post(Event::mouse(EventType::rightMouseUp, inside, 1));
    this->backend.runUntil([&] { return !clickCounts.empty(); }, 5);
    EXPECT_EQ(clickCounts, (std::vector<int> { 7 }));
}

TYPED_TEST_P(EventsContract, AClickThroughAPanelThatIgnoresTheMouseGoesToGlobalMonitorsOnly) {
    auto& events = *this->services().events;
    auto panel = this->shownPanel();
    // The click now goes to whatever lies behind the panel, so this application's local monitors
    // must stay silent.
    panel->setIgnoresMouseEvents(true);
    int local = 0;
    std::vector<Event> global;
    auto l = events.addLocalMonitorForEvents(eventMask::mouseDowns, [&](const Event& e) {
        ++local;
        return std::optional<Event>(e);
    });
    // A global monitor returns nothing: it can watch events meant for others, but not change or
    // swallow them.
    auto g = events.addGlobalMonitorForEvents(eventMask::mouseDowns, [&](const Event& e) { global.push_back(e); });
    const Point inside = panel->frame().center();
    events.post(Event::mouse(EventType::leftMouseDown, inside));
    events.post(Event::mouse(EventType::leftMouseUp, inside));
    this->backend.runUntil([&] { return !global.empty(); }, 5);
    EXPECT_EQ(local, 0);
    ASSERT_EQ(global.size(), 1u);
    // The event belongs to no window of this application, so its weak window reference is empty.
    EXPECT_FALSE(global[0].window.lock());
    // A cancelled monitor hears nothing more.
    g.cancel();
    // The same click again, after the cancel. The count must stay at 1 once time has passed.
    events.post(Event::mouse(EventType::leftMouseDown, inside));
    events.post(Event::mouse(EventType::leftMouseUp, inside));
    this->backend.advance(0.1);
    EXPECT_EQ(global.size(), 1u);
}

TYPED_TEST_P(EventsContract, AClickOutsideEveryInputRegionFallsThroughAndOneInsideReachesThePanel) {
    auto& events = *this->services().events;
    auto panel = this->shownPanel({ 100, 100, 300, 200 });
    // The region is in screen coordinates and covers x from 100 up to but not including 200, the
    // left third of the panel.
    panel->setInputRegions(std::vector<Rect> { { 100, 100, 100, 200 } });
    int local = 0, global = 0;
    auto l = events.addLocalMonitorForEvents(eventMask::mouseDowns, [&](const Event& e) {
        ++local;
        return std::optional<Event>(e);
    });
    auto g = events.addGlobalMonitorForEvents(eventMask::mouseDowns, [&](const Event&) { ++global; });
    // Moves first, so a backend that works out the window under the pointer from moves has the new
    // position before the press.
    const auto click = [&](Point p) {
        events.post(Event::mouse(EventType::mouseMoved, p));
        events.post(Event::mouse(EventType::leftMouseDown, p));
        events.post(Event::mouse(EventType::leftMouseUp, p));
    };
    click({ 200, 200 });  // the region's right edge is outside it
    ASSERT_TRUE(this->backend.runUntil([&] { return global == 1; }, 5));
    EXPECT_EQ(local, 0);
    // One point further left is inside the region. Local goes to 1 while global stays at 1, so a
    // click reaches one kind of monitor and not both.
    click({ 199, 200 });
    ASSERT_TRUE(this->backend.runUntil([&] { return local == 1; }, 5));
    EXPECT_EQ(global, 1);

    // Without regions the whole frame takes the mouse again.
    panel->setInputRegions(std::nullopt);
    // Inside the frame, which runs to x 400, but outside the former region, so this click arrives
    // only if the region was really dropped.
    click({ 350, 200 });
    ASSERT_TRUE(this->backend.runUntil([&] { return local == 2; }, 5));
    EXPECT_EQ(global, 1);
}

// Content that takes clicks in its left half only (points top left, y down) and keeps what reaches it. It
// draws its whole frame, so a backend that cuts a window to its drawing keeps the window whole.
struct LeftHalfContent final : PanelContent {
    // Zero until layout is called, and until then hitTest refuses each point with x of 0 or more.
    Size size;
    std::vector<EventType> handled;
    void layout(Size s) override { size = s; }
    void draw(Canvas& canvas) override { canvas.fill(Path::rect({ { 0, 0 }, size }), Color { 0, 0, 0, 1 }); }
    // With a width of 300 the points below 150 are taken, and 150 itself is not.
    bool hitTest(Point p) const override { return p.x < size.width / 2; }
    bool handle(const Event& e) override {
        // Moves are left out because their number depends on the backend, which would make the
        // exact comparison of the list unreliable.
        if (e.type != EventType::mouseMoved) handled.push_back(e.type);
        return true;
    }
};

TYPED_TEST_P(EventsContract, APressTheContentDoesNotTakeReachesNoViewAndNeitherDoesItsRelease) {
    auto& events = *this->services().events;
    auto panel = this->shownPanel({ 100, 100, 300, 200 });
    auto content = std::make_shared<LeftHalfContent>();
    panel->setContent(content);
    // Called directly so that hitTest has its width of 300 before the first click, whether or not
    // the backend has laid the content out yet.
    content->layout({ 300, 200 });
    int received = 0;
    // Counts presses and releases but not drags, so the first sequence adds 2 although three
    // button events are posted.
    auto c = panel->didReceiveEvent.connect([&](const Event& e) { received += isMouseDown(e.type) || isMouseUp(e.type); });
    // Pressed in the right half, dragged and released over the left: the panel sees the press and the
    // release, its content none of the three.
    events.post(Event::mouse(EventType::mouseMoved, { 350, 200 }));
    // Screen x 350 is 250 inside the panel, in the half the content refuses. The release at 160 is
    // 60 inside, in the half it takes, yet it must follow the press and not reach the content.
    events.post(Event::mouse(EventType::leftMouseDown, { 350, 200 }));
    events.post(Event::mouse(EventType::leftMouseDragged, { 160, 200 }));
    events.post(Event::mouse(EventType::leftMouseUp, { 160, 200 }));
    ASSERT_TRUE(this->backend.runUntil([&] { return received == 2; }, 5));
    EXPECT_EQ(content->handled, std::vector<EventType> {});

    // Screen x 150 is 50 inside the panel, so this press and its release both reach the content.
    // The panel's count goes from 2 to 4.
    events.post(Event::mouse(EventType::mouseMoved, { 150, 200 }));
    events.post(Event::mouse(EventType::leftMouseDown, { 150, 200 }));
    events.post(Event::mouse(EventType::leftMouseUp, { 150, 200 }));
    ASSERT_TRUE(this->backend.runUntil([&] { return received == 4; }, 5));
    EXPECT_EQ(content->handled, (std::vector<EventType> { EventType::leftMouseDown, EventType::leftMouseUp }));
}

REGISTER_TYPED_TEST_SUITE_P(EventsContract, APostedMoveSetsTheMouseLocationAndTheIdleTime,
                            AClickOnAPanelReachesItsLocalMonitorWithTheWindowAndWhereInIt,
                            ALocalMonitorSwallowsOrReplacesWhatThePanelGets,
                            AClickThroughAPanelThatIgnoresTheMouseGoesToGlobalMonitorsOnly,
                            AClickOutsideEveryInputRegionFallsThroughAndOneInsideReachesThePanel,
                            APressTheContentDoesNotTakeReachesNoViewAndNeitherDoesItsRelease);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EventsContract);

// ---- Menus
template <class B> class MenusContract : public PlatformContract<B> {
protected:
    // Menu actions and tracking signals write to the same list, so its order shows which came
    // first.
    std::vector<std::string> log;
    CancellableSet observers;

    // Builds a menu with an enabled item, a disabled one, a separator and a submenu holding one
    // item. Each call also connects another pair of observers, so a test that calls it twice has
    // to clear them in between or each tracking line is logged twice.
    std::shared_ptr<Menu> makeMenu() {
        auto menu = Menu::make("Dock");
        auto more = Menu::make("More");
        MenuItem deep { "Deep" };
        deep.action = [this] { log.push_back("action Deep"); };
        more->addItem(deep);
        MenuItem one { "One" };
        one.action = [this] { log.push_back("action One"); };
        menu->addItem(one);
        MenuItem off { "Off" };
        off.isEnabled = false;
        // Present so that a backend that runs a disabled item's action leaves a trace in the log.
        off.action = [this] { log.push_back("action Off"); };
        menu->addItem(off);
        menu->addItem(MenuItem::separator());
        MenuItem sub { "More" };
        sub.submenu = more;
        menu->addItem(sub);
        auto& menus = *this->services().menus;
        observers += menus.didBeginTracking.connect([this](const std::shared_ptr<Menu>& m) {
            // Names the parent when there is one, as in "begin More in Dock", which shows that the
            // link to the parent menu is set by the time tracking begins.
            log.push_back("begin " + m->title() + (m->supermenu() ? " in " + m->supermenu()->title() : ""));
        });
        observers += menus.didEndTracking.connect([this](const std::shared_ptr<Menu>& m) {
            log.push_back("end " + m->title());
        });
        return menu;
    }
};
TYPED_TEST_SUITE_P(MenusContract);

TYPED_TEST_P(MenusContract, TheChosenItemsActionRunsAfterTrackingEnds) {
    auto menu = this->makeMenu();
    // The pick is arranged beforehand, because popUp returns only after the menu has closed.
    this->backend.chooseNextMenuItem({ "One" });
    const auto chosen = this->services().menus->popUp(menu, { 200, 300 });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->title, "One");
    // Compared right after popUp with no time allowed to pass, so the action must have run before
    // popUp returns, and after the end signal.
    EXPECT_EQ(this->log, (std::vector<std::string> { "begin Dock", "end Dock", "action One" }));
}

TYPED_TEST_P(MenusContract, ASubmenuTracksInsideItsMenuAndKnowsItsSupermenu) {
    auto menu = this->makeMenu();
    this->backend.chooseNextMenuItem({ "More", "Deep" });
    const auto chosen = this->services().menus->popUp(menu, { 200, 300 });
    ASSERT_TRUE(chosen);
    // Tracking nests: the submenu begins after its parent and ends before it, and the action waits
    // until both have ended.
    EXPECT_EQ(this->log, (std::vector<std::string> { "begin Dock", "begin More in Dock", "end More", "end Dock",
                                                     "action Deep" }));
}

TYPED_TEST_P(MenusContract, ADismissedMenuOrADisabledItemChoosesNothing) {
    // The empty path stands for dismissing the menu, the other for picking the disabled item. Both
    // must give no choice and run no action.
    for (const std::vector<std::string>& path : { std::vector<std::string> {}, std::vector<std::string> { "Off" } }) {
        auto menu = this->makeMenu();
        this->log.clear();
        this->backend.chooseNextMenuItem(path);
        EXPECT_FALSE(this->services().menus->popUp(menu, { 200, 300 }));
        EXPECT_EQ(this->log, (std::vector<std::string> { "begin Dock", "end Dock" }));
        // Drops this pass's observers, otherwise the second pass would log its begin and end lines
        // twice.
        this->observers.clear();
    }
}

REGISTER_TYPED_TEST_SUITE_P(MenusContract, TheChosenItemsActionRunsAfterTrackingEnds,
                            ASubmenuTracksInsideItsMenuAndKnowsItsSupermenu, ADismissedMenuOrADisabledItemChoosesNothing);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MenusContract);

// ---- Workspace
template <class B> class WorkspaceContract : public PlatformContract<B> {};
TYPED_TEST_SUITE_P(WorkspaceContract);

TYPED_TEST_P(WorkspaceContract, ThisApplicationRunsAndSetsItsOwnActivationPolicy) {
    auto& workspace = *this->services().workspace;
    const auto self = workspace.currentApplication();
    // Stops the test if there is no current application, because it is dereferenced from here on.
    ASSERT_TRUE(self);
    EXPECT_EQ(self->processIdentifier(), getpid());
    EXPECT_FALSE(self->isTerminated());
    const auto apps = workspace.runningApplications();
    EXPECT_TRUE(std::any_of(apps.begin(), apps.end(),
                            [&](auto& a) { return a->processIdentifier() == self->processIdentifier(); }));
    // The policy must read back at once, and differ between the two passes, so a setter that
    // ignores its argument fails in one of them.
    for (auto policy : { ActivationPolicy::accessory, ActivationPolicy::regular }) {
        EXPECT_TRUE(workspace.setActivationPolicy(policy));
        EXPECT_EQ(workspace.activationPolicy(), policy);
    }
    // Unknown identifiers and text that is no address are answered with an empty or false result,
    // not with an exception.
    EXPECT_FALSE(workspace.urlForApplication("com.example.no-such-application"));
    EXPECT_FALSE(workspace.open("not an address"));
}

REGISTER_TYPED_TEST_SUITE_P(WorkspaceContract, ThisApplicationRunsAndSetsItsOwnActivationPolicy);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WorkspaceContract);

// ---- Appearance, session, power, permissions
template <class B> class SystemContract : public PlatformContract<B> {};
TYPED_TEST_SUITE_P(SystemContract);

TYPED_TEST_P(SystemContract, AppearanceSessionAndPowerReadSanely) {
    auto& appearance = *this->services().appearance;
    // The two ways of asking for dark mode must agree, whichever appearance the machine has.
    EXPECT_EQ(appearance.isDark(), appearance.effectiveAppearance() == AppearanceName::darkAqua);
    const Color accent = appearance.controlAccentColor();
    for (double c : { accent.red, accent.green, accent.blue, accent.alpha }) {
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 1);
    }
    // Holds only in an unlocked session, so a desktop backend has to be run in one.
    EXPECT_FALSE(this->services().session->sessionScreenIsLocked());
    auto& power = *this->services().power;
    const auto providing = power.providingPowerSourceType();
    EXPECT_TRUE(providing == acPower || providing == batteryPower) << providing;
    // Passes with no power sources too, as on a machine without a battery.
    for (const auto& s : power.powerSources()) EXPECT_LE(s.currentCapacity, s.maxCapacity);
}

TYPED_TEST_P(SystemContract, PermissionProbesNeitherPromptNorRegister) {
    auto& permissions = *this->services().permissions;
    // Passing false asks for the trust state without prompting the user, so both calls must give
    // the same answer.
    EXPECT_EQ(permissions.isProcessTrusted(), permissions.isProcessTrustedWithOptions(false));
    const auto probe = AppService::daemon("com.tarnwick.ContractProbe.plist");
    const auto status = permissions.status(probe);
    // Either status is accepted for a service that was never registered, since backends may differ
    // in which they report.
    EXPECT_TRUE(status == AppServiceStatus::notRegistered || status == AppServiceStatus::notFound);
    EXPECT_FALSE(permissions.unregisterService(probe).ok());
}

REGISTER_TYPED_TEST_SUITE_P(SystemContract, AppearanceSessionAndPowerReadSanely, PermissionProbesNeitherPromptNorRegister);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SystemContract);

// ---- Pasteboard
template <class B> class PasteboardContract : public PlatformContract<B> {};
TYPED_TEST_SUITE_P(PasteboardContract);

TYPED_TEST_P(PasteboardContract, WritingTextBumpsTheChangeCountAndReadsBack) {
    auto& pasteboard = *this->services().pasteboard;
    const auto before = pasteboard.changeCount();
    EXPECT_TRUE(pasteboard.setString("hello"));
    // Setting text counts as one change although it replaces the old contents. From 5 the count
    // goes to 6, and the clear below returns 7.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_EQ(pasteboard.string(), "hello");
    EXPECT_EQ(pasteboard.clearContents(), before + 2);
    EXPECT_TRUE(pasteboard.pasteboardItems().empty());
    // After a clear the text is absent, not an empty string.
    EXPECT_FALSE(pasteboard.string());
    EXPECT_FALSE(pasteboard.writeObjects({}));
}

TYPED_TEST_P(PasteboardContract, ItemsKeepEveryTypeIncludingTheConcealedMarker) {
    auto& pasteboard = *this->services().pasteboard;
    PasteboardItem secret = PasteboardItem::text("hunter2");
    // The marker is one more type on the same item, next to its text, and must survive the round
    // trip so that readers can tell the text is concealed.
    secret.data[std::string(pasteboardType::concealed)] = bytesOf("1");
    PasteboardItem file;
    file.setString(pasteboardType::fileURL, "file:///tmp/a.txt");
    // Cleared first, so that the two items written next are the whole contents.
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.writeObjects({ secret, file }));
    const auto items = pasteboard.pasteboardItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].stringForType(pasteboardType::string), "hunter2");
    EXPECT_TRUE(items[0].dataForType(pasteboardType::concealed));
    EXPECT_EQ(items[1].stringForType(pasteboardType::fileURL), "file:///tmp/a.txt");
    // The combined list of types must show the marker as well, not only the item that carries it.
    const auto types = pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), std::string(pasteboardType::concealed)), types.end());
}

REGISTER_TYPED_TEST_SUITE_P(PasteboardContract, WritingTextBumpsTheChangeCountAndReadsBack,
                            ItemsKeepEveryTypeIncludingTheConcealedMarker);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PasteboardContract);

// ---- HTTP client
template <class B> class HttpContract : public PlatformContract<B> {
protected:
    // Sends a request and waits up to five seconds. An empty optional means that nothing arrived
    // in that time, while a Result inside it holds either the response or the error, so callers
    // check the two in that order.
    std::optional<Result<HttpResponse>> fetch(HttpRequest request) {
        std::optional<Result<HttpResponse>> result;
        // The token is kept in a variable until the wait is over, since it is the handle that can
        // cancel the request.
        auto token = this->services().http->send(request, [&](Result<HttpResponse> r) { result = std::move(r); });
        // Checked before time is allowed to pass, so a client that calls back from within send
        // fails here.
        EXPECT_FALSE(result) << "completions arrive on a later turn";
        this->backend.runUntil([&] { return bool(result); }, 5);
        return result;
    }
};
TYPED_TEST_SUITE_P(HttpContract);

TYPED_TEST_P(HttpContract, AResponseOfAnyStatusArrivesWithItsBody) {
    for (int status : { 200, 404 }) {
        HttpRequest request;
        request.url = this->backend.serveHttp("/status" + std::to_string(status), status, "body " + std::to_string(status));
        const auto result = this->fetch(request);
        ASSERT_TRUE(result);
        // A 404 is still a successful exchange: ok() tells whether a response came, and the status
        // code is read from it separately.
        ASSERT_TRUE(result->ok()) << result->error().message;
        EXPECT_EQ(result->value().statusCode, status);
        EXPECT_EQ(stringOf(result->value().body), "body " + std::to_string(status));
    }
}

TYPED_TEST_P(HttpContract, ABodyPastTheLimitAndANonWebAddressFail) {
    HttpRequest big;
    big.url = this->backend.serveHttp("/big", 200, std::string(100, 'x'));
    // The body is 100 bytes against a limit of 10. The request must fail as a whole, not succeed
    // with a shortened body.
    big.maxBodyBytes = 10;
    auto result = this->fetch(big);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_TRUE(isHttpError(result->error(), HttpErrorCode::bodyTooLarge)) << result->error().message;

    HttpRequest ftp;
    ftp.url = "ftp://example.invalid/file";
    // A refused address is reported through the completion like other errors, so fetch's check for
    // a later turn applies to it too.
    result = this->fetch(ftp);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_TRUE(isHttpError(result->error(), HttpErrorCode::badURL));
}

TYPED_TEST_P(HttpContract, ACancelledRequestNeverCompletes) {
    HttpRequest request;
    request.url = this->backend.serveHttp("/cancel", 200, "late");
    bool completed = false;
    auto token = this->services().http->send(request, [&](Result<HttpResponse>) { completed = true; });
    // Cancelled before time has passed, so the completion cannot have run yet, and the half second
    // below gives it the chance to arrive wrongly.
    token.cancel();
    this->backend.advance(0.5);
    EXPECT_FALSE(completed);
}

REGISTER_TYPED_TEST_SUITE_P(HttpContract, AResponseOfAnyStatusArrivesWithItsBody,
                            ABodyPastTheLimitAndANonWebAddressFail, ACancelledRequestNeverCompletes);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HttpContract);

// ---- Process runner
template <class B> class ProcessContract : public PlatformContract<B> {
protected:
    // Waits up to five seconds for the process to end. Empty means it did not finish in time, and
    // an error inside the Result means it could not be run.
    std::optional<Result<ProcessOutput>> runToEnd(ProcessRequest request) {
        std::optional<Result<ProcessOutput>> result;
        auto token = this->services().processes->run(request, [&](Result<ProcessOutput> r) { result = std::move(r); });
        this->backend.runUntil([&] { return bool(result); }, 5);
        return result;
    }
};
TYPED_TEST_SUITE_P(ProcessContract);

TYPED_TEST_P(ProcessContract, ACommandsStatusAndOutputArriveEvenWhenItFails) {
    // The status and output given here must be what the command really produces, because a backend
    // may run the real shell instead of a script.
    this->backend.provideCommand("/bin/sh", { "-c", "echo hello; exit 3" }, 3, "hello\n");
    const auto result = this->runToEnd({ "/bin/sh", { "-c", "echo hello; exit 3" } });
    ASSERT_TRUE(result);
    // Exit status 3 still counts as a completed run. An error is kept for a process that did not
    // start, as the next test shows.
    ASSERT_TRUE(result->ok()) << result->error().message;
    EXPECT_EQ(result->value().terminationStatus, 3);
    EXPECT_EQ(result->value().standardOutputText(), "hello\n");
}

TYPED_TEST_P(ProcessContract, AMissingExecutableFailsToLaunch) {
    // No command is provided for this path, so both scripted and real backends have nothing to
    // launch.
    const auto result = this->runToEnd({ "/nonexistent/tarnwick-tool", {} });
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().domain, processErrorDomain);
    EXPECT_EQ(result->error().code, long(ProcessErrorCode::launchFailed));
}

TYPED_TEST_P(ProcessContract, StreamedOutputArrivesBeforeTheEndAndIsNotGathered) {
    this->backend.provideCommand("/bin/sh", { "-c", "printf 'one\\ntwo'; exit 2" }, 2, "one\ntwo");
    // The doubled backslash reaches the shell as \n, which printf turns into a newline. The
    // arguments repeat those given to provideCommand exactly, so that a scripted backend can match
    // them.
    ProcessRequest request { "/bin/sh", { "-c", "printf 'one\\ntwo'; exit 2" } };
    std::string streamed;
    // Pieces may be split anywhere, so they are joined and only the whole is compared. Appending
    // copies the bytes, which the view does not own.
    request.onStandardOutput = [&streamed](std::string_view piece) { streamed.append(piece); };
    const auto result = this->runToEnd(request);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->ok()) << result->error().message;
    EXPECT_EQ(streamed, "one\ntwo");
    EXPECT_EQ(result->value().terminationStatus, 2);
    // Output handed to the callback is not also collected in the result. The text lacks a final
    // newline, so the last unfinished line has to be streamed too.
    EXPECT_TRUE(result->value().standardOutput.empty());
}

REGISTER_TYPED_TEST_SUITE_P(ProcessContract, ACommandsStatusAndOutputArriveEvenWhenItFails,
                            AMissingExecutableFailsToLaunch, StreamedOutputArrivesBeforeTheEndAndIsNotGathered);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ProcessContract);

}
