/*
 * Checks how simulated windows, pointer, keyboard, menus and alerts act on each other. Input is
 * either posted at once with `click` and `post`, or described as an `InputSequence` whose steps
 * happen as the test advances the virtual clock. The tests then look at which panel, monitor or
 * application received an event, and in which order. Menus move the clock themselves while they
 * track, so that test does not advance the loop.
 */
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick::platform::sim {
namespace {

class SimWindowingTest : public test::SimFixture {
protected:

    // Sets the level at creation and the frame before ordering in, so the panel is already in its
    // place when it becomes visible.
    std::shared_ptr<Panel> panel(Rect frame, int level = WindowLevel::normal) {
        PanelConfiguration c;
        c.level = level;
        auto p = sim.panels.makePanel(c);
        p->setFrame(frame);
        p->orderFrontRegardless();
        return p;
    }
};

// Order is decided by level first and by recency within a level. Four windows are listed: the two
// panels and the two of "Notes"; the hidden application's window is left out.
TEST_F(SimWindowingTest, TheWindowListStacksEveryApplicationFrontToBack) {
    auto notes = sim.workspace.launch(AppSpec::named("Notes", "com.example.notes",
                                                     { SimWindow::titled("First", { 0, 0, 400, 300 }),
                                                       SimWindow::titled("Second", { 50, 50, 400, 300 }) }));
    auto hidden = sim.workspace.launch(AppSpec::named("Hidden", std::nullopt, { SimWindow::titled("Gone", { 0, 0, 10, 10 }) }));
    hidden->hide();
    auto island = panel({ 700, 980, 500, 100 }, WindowLevel::shielding);
    auto plain = panel({ 10, 10, 50, 50 });
    std::vector<std::string> names;
    for (auto& w : sim.panels.windowList()) names.push_back(w.ownerName + "/" + std::to_string(w.layer));
    EXPECT_EQ(names, (std::vector<std::string> { "Tarnwick/2147483628", "Tarnwick/0", "Notes/0", "Notes/0" }));
    const auto list = sim.panels.windowList();
    EXPECT_EQ(list[2].name, "Second");  // the later window is in front
    EXPECT_EQ(list[2].ownerPID, notes->processIdentifier());
    // Frames measure y upward and the list's bounds measure it downward: the panel's top edge at
    // 980 + 100 = 1080 becomes y 0.
    EXPECT_EQ(list[0].bounds, (Rect { 700, 0, 500, 100 }));

    // Activating brings an application's windows in front of the others of their level.
    notes->activate();
    // Index 1, not 0: activation passes the plain panel on the normal level but not the shielding
    // one.
    EXPECT_EQ(sim.panels.windowList()[1].ownerName, "Notes");
    notes->forceTerminate();
    // Only the two panels remain, since an ended application takes its windows with it.
    EXPECT_EQ(sim.panels.windowList().size(), 2u);
}

// Five steps over 0.5 s make one every 0.1 s, each moving 20 points on both axes. After the wait
// of 1 s they fall at 1.1, 1.2, 1.3, 1.4 and 1.5 s.
TEST_F(SimWindowingTest, AGlideMovesThePointerInEvenStepsOnTheClock) {
    sim.events.warpTo({ 0, 100 });
    std::vector<Point> moves;
    auto g = sim.events.addGlobalMonitorForEvents(maskOf(EventType::mouseMoved),
                                                  [&](const Event& e) { moves.push_back(e.screenLocation); });
    InputSequence s;
    s.wait(1).glide({ 100, 200 }, 0.5, 5);
    EXPECT_DOUBLE_EQ(s.duration(), 1.5);
    sim.events.play(s);
    loop.advance(1.05);
    // At 1.05 s the wait is over, but the first step comes one interval into the glide, not at its
    // start.
    EXPECT_TRUE(moves.empty());
    loop.advance(0.25);
    // At 1.3 s three steps are done: 0 + 3 × 20 = 60 and 100 + 3 × 20 = 160.
    EXPECT_EQ(sim.events.mouseLocation(), (Point { 60, 160 }));
    loop.advance(0.2);
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves.back(), (Point { 100, 200 }));
    EXPECT_NEAR(sim.events.secondsSinceLastEventType(EventSourceFilter::mouseMoved), 0, 1e-9);
}

// The panel under the press owns the pointer until the release. The glide's two steps end at (150,
// 50), between the panels, and (250, 50), inside `b`, yet `a` gets both drags and the release.
TEST_F(SimWindowingTest, DragsAndTheReleaseGoToTheWindowThatTookThePress) {
    auto a = panel({ 0, 0, 100, 100 });
    auto b = panel({ 200, 0, 100, 100 });
    std::vector<EventType> toA, toB;
    auto ca = a->didReceiveEvent.connect([&](const Event& e) { toA.push_back(e.type); });
    auto cb = b->didReceiveEvent.connect([&](const Event& e) { toB.push_back(e.type); });
    InputSequence s;
    s.moveTo({ 50, 50 }).press().glide({ 250, 50 }, 0.2, 2).release();
    sim.events.play(s);
    loop.advance(0.3);
    EXPECT_EQ(toA, (std::vector<EventType> { EventType::mouseMoved, EventType::leftMouseDown,
                                             EventType::leftMouseDragged, EventType::leftMouseDragged,
                                             EventType::leftMouseUp }));
    EXPECT_TRUE(toB.empty());
    EXPECT_EQ(sim.events.pressedMouseButtons(), 0u);
}

// A swipe carries its stage in `phase` while the fingers are down and in `momentumPhase`
// afterwards, so one of the two is 0 in each event here.
TEST_F(SimWindowingTest, ATrackpadSwipeReachesTheLocalMonitorPhaseByPhase) {
    auto p = panel({ 0, 0, 400, 200 });
    std::vector<std::pair<unsigned, unsigned>> phases;
    auto m = sim.events.addLocalMonitorForEvents(maskOf(EventType::scrollWheel), [&](const Event& e) {
        EXPECT_TRUE(e.hasPreciseScrollingDeltas);
        EXPECT_EQ(e.window.lock(), p);
        phases.emplace_back(e.phase, e.momentumPhase);
        return std::optional<Event>(e);
    });
    InputSequence s;
    s.moveTo({ 100, 100 })
        .scroll(-20, 0, true, eventPhase::began)
        .wait(0.016)
        .scroll(-30, 0, true, eventPhase::changed)
        .wait(0.016)
        .scroll(0, 0, true, eventPhase::ended)
        .wait(0.016)
        .scroll(-10, 0, true, eventPhase::none, eventPhase::began);
    sim.events.play(s);
    loop.advance(0.1);
    EXPECT_EQ(phases, (std::vector<std::pair<unsigned, unsigned>> { { eventPhase::began, 0 }, { eventPhase::changed, 0 },
                                                                     { eventPhase::ended, 0 }, { 0, eventPhase::began } }));
    // The last scroll comes after three waits of 0.016 s, at 0.048 s, and the clock stands at 0.1
    // s.
    EXPECT_NEAR(sim.events.secondsSinceLastEventType(EventSourceFilter::scrollWheel), 0.1 - 0.048, 1e-9);
}

TEST_F(SimWindowingTest, KeysGoToTheKeyWindowElseOnlyATrustedProcessHearsThem) {
    auto p = panel({ 0, 0, 100, 100 });
    int toPanel = 0, global = 0;
    auto c = p->didReceiveEvent.connect([&](const Event& e) { toPanel += e.type == EventType::keyDown; });
    auto g = sim.events.addGlobalMonitorForEvents(maskOf(EventType::keyDown), [&](const Event&) { ++global; });
    struct Case {
        bool key;
        bool trusted;
        int toPanel;
        int global;
    };
    // The case that makes the panel key comes last, because the two before it need a machine
    // without a key window. There an untrusted process hears nothing and a trusted one hears the
    // key through its global monitor.
    for (const Case& k : { Case { false, false, 0, 0 }, Case { false, true, 0, 1 }, Case { true, false, 1, 0 } }) {
        toPanel = global = 0;
        p->setCanBecomeKeyWindow(k.key);
        if (k.key) p->makeKeyWindow();
        sim.permissions.setTrusted(k.trusted);
        sim.events.post(Event::key(EventType::keyDown, 49, " "));
        EXPECT_EQ(toPanel, k.toPanel) << k.key << k.trusted;
        EXPECT_EQ(global, k.global) << k.key << k.trusted;
    }
}

// The press gives the panel key status without a call to `makeKeyWindow`; ordering it out leaves
// no key window at all.
TEST_F(SimWindowingTest, APressOnAPanelThatMayBeKeyMakesItKeyAndOrderingOutResignsIt) {
    auto p = panel({ 0, 0, 100, 100 });
    p->setCanBecomeKeyWindow(true);
    sim.events.click({ 10, 10 });
    EXPECT_TRUE(p->isKeyWindow());
    p->orderOut();
    EXPECT_FALSE(sim.panels.keyWindow());
}

TEST_F(SimWindowingTest, APressOnAnotherApplicationsWindowActivatesIt) {
    auto notes = sim.workspace.launch(AppSpec::named("Notes", std::nullopt, { SimWindow::titled("N", { 0, 0, 200, 200 }) }));
    auto island = panel({ 0, 150, 200, 50 }, WindowLevel::shielding);
    // The island covers y 150 to 200 at a higher level, so without this it would take the second
    // click instead of the window below it.
    island->setIgnoresMouseEvents(true);
    // The window ends at y 200, so a click at y 300 misses it and activates nothing.
    sim.events.click({ 100, 300 });  // the desktop
    EXPECT_FALSE(notes->isActive());
    sim.events.click({ 100, 170 });  // through the island onto the window
    EXPECT_TRUE(notes->isActive());
}

// Two panels share one frame, so whichever `panelAt` returns shows whether the upper one was
// skipped. Alpha is restored before the second check so that each condition is tested alone.
TEST_F(SimWindowingTest, ATransparentPanelOrOneThatIgnoresTheMouseLetsClicksThrough) {
    auto below = panel({ 0, 0, 100, 100 });
    auto above = panel({ 0, 0, 100, 100 }, WindowLevel::status);
    EXPECT_EQ(sim.panels.panelAt({ 10, 10 }), above);
    above->setAlphaValue(0);
    EXPECT_EQ(sim.panels.panelAt({ 10, 10 }), below);
    above->setAlphaValue(1);
    above->setIgnoresMouseEvents(true);
    EXPECT_EQ(sim.panels.panelAt({ 10, 10 }), below);
    // The max edges are outside.
    EXPECT_FALSE(sim.panels.panelAt({ 100, 10 }));
}

// `popUp` returns only after tracking and runs the loop for the scripted second itself. A
// common-mode timer at 0.1 s fires ten times in it, the last at the very end; the default-mode one
// does not fire.
TEST_F(SimWindowingTest, MenuTrackingTimePausesDefaultModeTimersButNotCommonOnes) {
    int plain = 0, common = 0;
    Timer a = Timer::scheduled(loop, 0.1, true, 0, [&] { ++plain; });
    Timer b = Timer::scheduled(loop, 0.1, true, 0, [&] { ++common; }, RunLoopMode::common);
    auto menu = Menu::make("M");
    menu->addItem(MenuItem("Go"));
    sim.menus.answerNextPopUp({ { "Go" }, 1.0 });
    const double before = loop.uptime();
    EXPECT_TRUE(sim.menus.popUp(menu, { 0, 0 }));
    EXPECT_NEAR(loop.uptime() - before, 1.0, 1e-9);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(common, 10);
    // The loop has to leave its tracking state again, or default-mode timers would stay paused
    // after the menu closes.
    EXPECT_EQ(loop.state(), RunLoopState::ordinary);
}

// A menu without a script returns false and is still recorded, with nothing chosen.
TEST_F(SimWindowingTest, UnscriptedMenusAreDismissedAndAlertsGetTheirScriptedOrDefaultButton) {
    auto menu = Menu::make("M");
    menu->addItem(MenuItem("Go"));
    EXPECT_FALSE(sim.menus.popUp(menu, { 5, 6 }));
    ASSERT_EQ(sim.menus.popUps().size(), 1u);
    EXPECT_TRUE(sim.menus.popUps()[0].chosen.empty());
    EXPECT_EQ(sim.menus.popUps()[0].location, (Point { 5, 6 }));

    const Alert alert { "Move to Trash?", "", { "Move", "Cancel" } };
    sim.menus.answerNextAlert(1);
    EXPECT_EQ(sim.menus.runModal(alert), 1);
    // The scripted answer served one alert; without a new one the result is 0, the first button.
    EXPECT_EQ(sim.menus.runModal(alert), 0);
    EXPECT_EQ(sim.menus.alerts().size(), 2u);
}

}
}
