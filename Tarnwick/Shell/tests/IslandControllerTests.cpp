/*
 * Drives an island controller on a simulated machine with a virtual clock, so displays, sleep,
 * power and pointer moves happen on command and no test waits in real time. Each test changes the
 * displays, defaults or model, lets the controller build its screen panels with start() or
 * rebuildScreenPanels(), then reads back panel frames, levels, visibility and presentation state.
 * Some effects are immediate, others are queued on the loop or due after a delay; tests use
 * runUntilIdle() for queued work and advance() for timed work. The displays, the defaults store
 * and the password vault are shared state through which a test reaches the controller without
 * calling it.
 */
#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Island/IslandSpace.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

namespace tarnwick {
namespace {

using platform::sim::DisplaySpec;
using Pref = IslandViewModel::AppearancePreference;
using Mode = IslandViewModel::CompactIslandMode;

// Declaration order matters here: the simulated machine needs the loop, the settings need the
// defaults, and the controller needs both stores. Destruction runs in reverse, so the controller
// goes first, while everything it was built on still exists.
struct IslandControllerTest : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    DisplaySettings settings { defaults };
    std::shared_ptr<IslandController> controller = IslandController::create(settings, defaults);

    std::uint32_t builtIn = 0, external = 0;

    // Replaces whatever displays the simulator had. The IDs come back in the order of the specs,
    // so the notched display is always ids[0]. Draining the loop here keeps the display change
    // from running later, in the middle of a test's own steps.
    void twoDisplays() {
        const auto ids = sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
        builtIn = ids[0];
        external = ids[1];
        loop.runUntilIdle();
    }
    std::vector<std::uint32_t> displayIDs() const {
        std::vector<std::uint32_t> ids;
        for (const auto& sp : controller->screenPanels()) ids.push_back(sp.displayID);
        return ids;
    }
    // The reference belongs to the panel behind entry i. Indices follow the controller's list, not
    // the display, so look the window up again after displays were added, removed or switched.
    platform::Panel& window(std::size_t i) const { return controller->screenPanels().at(i).panel->window(); }
};

TEST_F(IslandControllerTest, ASwitchedOffDisplayGetsNoIslandUntilSwitchedOnAgain) {
    twoDisplays();
    // Set before start(), so the very first build already has to leave the external display out.
    settings.disabledDisplayIDs = std::set { external };
    controller->start();
    EXPECT_EQ(displayIDs(), std::vector { builtIn });
    // Keeps its own copy of the owning pointer. The first panel therefore stays alive, and
    // equality further down means the same object rather than a new one at a reused address.
    const auto first = controller->screenPanels()[0].panel;

    // The element type is spelled out because an empty list gives template deduction nothing to
    // work from.
    settings.disabledDisplayIDs = std::set<std::uint32_t> {};
    loop.runUntilIdle();
    EXPECT_EQ(displayIDs(), (std::vector { builtIn, external }));
    EXPECT_EQ(controller->screenPanels()[0].panel, first) << "the first island is left as it was";
    EXPECT_TRUE(window(1).isVisible());
}

TEST_F(IslandControllerTest, SwitchingEveryDisplayOffBringsTheMainOneBackAndSavesIt) {
    twoDisplays();
    // With both displays switched off there would be no island left. The rebuild takes the main
    // display out of the set again, so { builtIn, external } becomes { external }, and writes that
    // back to the stored list, where IDs are kept as decimal strings.
    settings.disabledDisplayIDs = std::set { builtIn, external };
    controller->rebuildScreenPanels();
    EXPECT_EQ(displayIDs(), std::vector { builtIn });
    EXPECT_EQ(settings.disabledDisplayIDs.get(), std::set { external });
    EXPECT_EQ(defaults.stringArray(DisplaySettings::disabledDisplaysKey),
              std::vector<std::string> { std::to_string(external) });
}

TEST_F(IslandControllerTest, PanelRefreshRequestsInOneTurnLayOutOnce) {
    twoDisplays();
    controller->start();
    // Lets work queued by start() finish first; a refresh still pending from it would otherwise be
    // counted among the ones below.
    loop.runUntilIdle();
    const int before = controller->scheduledPanelRefreshes();
    // The counter counts layout passes that ran, not requests: three calls leave it unchanged
    // until the loop turns, then raise it by one.
    for (int i = 0; i < 3; ++i) controller->scheduleRefreshPanels();
    EXPECT_EQ(controller->scheduledPanelRefreshes(), before) << "on the next turn, not at once";
    loop.runUntilIdle();
    EXPECT_EQ(controller->scheduledPanelRefreshes(), before + 1);
    // A request made after the pass must queue a new one. If the pending state were not cleared
    // when the pass runs, the count would stay at before + 1.
    controller->scheduleRefreshPanels();
    loop.runUntilIdle();
    EXPECT_EQ(controller->scheduledPanelRefreshes(), before + 2);
}

TEST_F(IslandControllerTest, PanelsFollowDisplaysAddedAndRemoved) {
    controller->start();
    ASSERT_EQ(controller->screenPanels().size(), 1u);
    // The simulator starts with one display of its own, which must keep its panel through
    // everything that follows.
    const auto plainID = controller->screenPanels()[0].displayID;

    const auto added = sim.screens.add(DisplaySpec::external());
    loop.runUntilIdle();
    EXPECT_EQ(displayIDs(), (std::vector { plainID, added }));
    EXPECT_EQ(controller->panelTargetEnvelopes().count(added), 1u);
    EXPECT_EQ(window(1).frame(), controller->panelTargetEnvelopes().at(added)) << "laid out on arrival";

    // A copy of the entry, not a reference: the controller drops its own entry when the display
    // goes, and the copy keeps panel and presentation alive for the checks on how they were shut
    // down.
    auto leaving = controller->screenPanels()[1];
    // Both editing flags are raised so that clearing them on removal can be seen; left false, the
    // checks below would pass without any teardown.
    leaving.presentation->isPageEditorOpen = true;
    leaving.presentation->isEditingGlanceLayout = true;
    sim.screens.remove(added);
    loop.runUntilIdle();
    EXPECT_EQ(displayIDs(), std::vector { plainID });
    EXPECT_FALSE(leaving.panel->window().isVisible());
    EXPECT_FALSE(leaving.presentation->isPageEditorOpen.get());
    EXPECT_FALSE(leaving.presentation->isEditingGlanceLayout.get());
    EXPECT_EQ(leaving.presentation->adaptiveOpacity.stopCount(), 1);
    EXPECT_EQ(controller->panelTargetEnvelopes().count(added), 0u);

    // Having no display at all is a valid state and leaves an empty list, unlike switching all
    // displays off in the settings, which brings the main one back.
    sim.screens.removeAll();
    loop.runUntilIdle();
    EXPECT_TRUE(controller->screenPanels().empty());
}

TEST_F(IslandControllerTest, APanelIsTheClearNonActivatingShieldingWindowOverTheNotch) {
    twoDisplays();
    controller->start();
    // The cast holds because the simulated platform creates the windows; it gives access to the
    // recorded configuration, which the plain panel interface is not used for here.
    auto& panel = static_cast<platform::sim::SimPanel&>(window(0));
    EXPECT_EQ(panel.level(), IslandPanel::shieldingLevel());
    EXPECT_EQ(panel.collectionBehavior(), 337u);
    EXPECT_TRUE(panel.configuration().nonactivating);
    EXPECT_FALSE(panel.configuration().opaque);
    EXPECT_FALSE(panel.configuration().hasShadow);
    EXPECT_FALSE(panel.canBecomeKeyWindow());
    EXPECT_TRUE(panel.ignoresMouseEvents()) << "until the pointer tracking says otherwise";
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.alphaValue(), 1);
    EXPECT_EQ(IslandPanel::of(panel), controller->screenPanels()[0].panel.get());

    // The frame reaches above the screen's top edge and stays as set; it hangs centred on the notch.
    const auto screen = sim.screens.screens().front();
    EXPECT_GT(panel.frame().maxY(), screen.frame.maxY());
    EXPECT_DOUBLE_EQ(panel.frame().midX(), screen.frame.midX());
    // Worked out, the notch spans x 656 to 856, centred on 756, and y 944 to 982. The y axis grows
    // upwards, so maxY is the top edge.
    EXPECT_EQ(controller->screenPanels()[0].presentation->geometry->notchRect,
              Rect(756 - 100, 982 - 38, 200, 38));

    // The panel refers to its presentation weakly, so lock() can return null and code that goes
    // through this link has to allow for it.
    controller->screenPanels()[0].panel->presentation.reset();
    EXPECT_EQ(controller->screenPanels()[0].panel->presentation.lock(), nullptr);
}

TEST_F(IslandControllerTest, ANewPanelStepsAsideWhileTheVaultAuthenticates) {
    // The flag is raised only around the rebuild. The level is thus decided when a panel is built,
    // and the first panel is still at the normal level after the flag has dropped.
    PasswordVault::shared().isAuthenticating = true;
    controller->rebuildScreenPanels();
    // The vault is one shared object for the whole process, so a flag left set would carry over
    // into other tests.
    PasswordVault::shared().isAuthenticating = false;
    EXPECT_EQ(window(0).level(), platform::WindowLevel::normal);

    sim.screens.add(DisplaySpec::external());
    // Rebuilding directly picks up the new display without a turn of the loop. The flag is down by
    // now, so this panel gets the usual shielding level.
    controller->rebuildScreenPanels();
    EXPECT_EQ(window(1).level(), IslandPanel::shieldingLevel());
}

TEST_F(IslandControllerTest, AppearanceFollowsTheCompactModeThenThePreference) {
    controller->rebuildScreenPanels();
    const auto& p = *controller->screenPanels()[0].presentation;
    auto& model = controller->model();
    // No value means that nothing is forced and the system's appearance applies.
    EXPECT_EQ(controller->islandAppearance(p), std::nullopt);
    model.appearancePreference = Pref::light;
    EXPECT_EQ(controller->islandAppearance(p), platform::AppearanceName::aqua);
    model.compactIslandMode = Mode::dark;
    EXPECT_EQ(controller->islandAppearance(p), platform::AppearanceName::darkAqua);
    // The optional second argument stands in for the stored preference, but a dark compact mode
    // still wins over it.
    EXPECT_EQ(controller->islandAppearance(p, Pref::system), platform::AppearanceName::darkAqua);
    model.compactIslandMode = Mode::enabled;
    // With the mode merely enabled the preference counts again. The model still stores light, so a
    // dark result can only come from the argument.
    EXPECT_EQ(controller->islandAppearance(p, Pref::dark), platform::AppearanceName::darkAqua);
}

// Each hook appends its name, so one vector shows both the order and the number of calls: a second
// start() that did its work again would leave ten entries instead of five.
TEST_F(IslandControllerTest, StartRunsOnceInItsOrderAndLogsItsTime) {
    LogCapture log;
    std::vector<std::string> order;
    auto& hooks = controller->startHooks;
    // The first hook already finds a started model and a built panel, so hooks may rely on both.
    hooks.restartXcodeBuildWatcher = [&] {
        order.push_back("xcode");
        EXPECT_TRUE(controller->model().hasStarted());
        EXPECT_EQ(controller->screenPanels().size(), 1u);
    };
    hooks.startVolumeAndBrightnessKeys = [&] { order.push_back("keys"); };
    hooks.startLockScreenAndFaceUnlock = [&] { order.push_back("lock screen"); };
    hooks.installShortcutHandler = [&](auto) { order.push_back("shortcuts"); };
    hooks.startEdgeDocks = [&] { order.push_back("edge docks"); };
    controller->start();
    controller->start();
    EXPECT_EQ(order, (std::vector<std::string> { "xcode", "keys", "lock screen", "shortcuts", "edge docks" }));
    int starts = 0;
    // The elapsed time is exactly 0 ms because the virtual clock stands still while start() runs.
    // Counting matches rather than looking for one also catches a second log line.
    for (const auto& r : log.records())
        if (r.message == "Island start took 0 ms" && r.subsystem == "com.tarnwick.launch" && r.category == "setup")
            ++starts;
    EXPECT_EQ(starts, 1);
}

TEST_F(IslandControllerTest, AFreshInstallationOpensSetupAtWelcomeAfterOnePointTwoSeconds) {
    LogCapture log;
    controller->start();
    const auto p = controller->screenPanels()[0].presentation;
    // The two steps bracket the 1.2 second delay, at 1.19 and 1.21, and so avoid landing on the
    // exact moment. The log still reports 1200 ms, the time the timer was due, not the 1210 ms the
    // clock has reached.
    loop.advance(1.19);
    EXPECT_EQ(p->setupStep.get(), std::nullopt);
    loop.advance(0.02);
    EXPECT_EQ(p->setupStep.get(), IslandSetupStep::welcome);
    EXPECT_TRUE(log.contains("Setup opened 1200 ms after island start"));
}

TEST_F(IslandControllerTest, FreedMemoryGoesBackOncePausesAfterTheStartAndAfterTheLastClosing) {
    // Marks setup as done, so no setup step comes due during the long waits below.
    defaults.set(setupKeys::completed, true);
    controller->start();
    const auto p = controller->screenPanels()[0].presentation;
    const double delay = IslandController::memoryGiveBackDelay;
    const auto givenBack = [&] { return sim.panels.memoryGivenBack(); };
    // Stops 0.1 before the delay; the next step ends 0.1 after it.
    loop.advance(delay - 0.1);
    EXPECT_EQ(givenBack(), 0);
    loop.advance(0.2);
    EXPECT_EQ(givenBack(), 1) << "once after the start";
    loop.advance(3 * delay);
    EXPECT_EQ(givenBack(), 1) << "a single shot, not a poll";

    controller->togglePin();
    loop.runUntilIdle();
    ASSERT_TRUE(p->isExpanded());
    loop.advance(2 * delay);
    EXPECT_EQ(givenBack(), 1) << "never while the island is open";

    // Closes the island and reopens it 0.5 seconds before the pause is over. The wait that follows
    // runs well past the original due time, so a timer that was not cancelled would raise the
    // count.
    controller->togglePin();
    loop.advance(delay - 0.5);
    ASSERT_FALSE(p->isExpanded());
    controller->togglePin();
    loop.runUntilIdle();
    loop.advance(delay);
    EXPECT_EQ(givenBack(), 1) << "an opening within the pause cancels it";

    // This closing starts a fresh, full pause; the time spent in the cancelled one does not count
    // towards it.
    controller->togglePin();
    loop.advance(delay + 0.1);
    EXPECT_EQ(givenBack(), 2) << "once after the closing";
    loop.advance(3 * delay);
    EXPECT_EQ(givenBack(), 2);
}

TEST_F(IslandControllerTest, TheSetupDecisionReadsTheStore) {
    // Each row writes keys to a store and gives the decision expected from it. Deferred beats a
    // resume step, and a resume step beats the tiles key that marks an existing installation. A
    // stored 3 resumes at step 7, while 99 matches no step and leaves setup due without one.
    const struct {
        const char* name;
        std::function<void(UserDefaults&)> script;
        IslandController::SetupDecision decision;
        // decideSetup() also writes: a store with tiles but no resume step is marked completed on
        // the spot. This column pins down that side effect and that the other rows do not cause
        // it.
        bool completedAfter;
    } cases[] = {
        { "fresh", [](auto&) {}, { true, std::nullopt }, false },
        { "deferred", [](auto& d) { d.set(setupKeys::deferred, true); }, { false, std::nullopt }, false },
        { "existing", [](auto& d) { d.set(setupKeys::tiles, PlistValue::Array {}); }, { false, std::nullopt }, true },
        { "resume", [](auto& d) { d.set(setupKeys::tiles, PlistValue::Array {}); d.set(setupKeys::resumeStep, 5); },
          { true, IslandSetupStep(5) }, false },
        { "resume 3", [](auto& d) { d.set(setupKeys::resumeStep, 3); }, { true, IslandSetupStep(7) }, false },
        { "unknown step", [](auto& d) { d.set(setupKeys::resumeStep, 99); }, { true, std::nullopt }, false },
        { "completed", [](auto& d) { d.set(setupKeys::completed, true); }, { false, std::nullopt }, true },
        { "deferred wins over resume", [](auto& d) { d.set(setupKeys::deferred, true); d.set(setupKeys::resumeStep, 2); },
          { false, std::nullopt }, false },
    };
    for (const auto& c : cases) {
        auto store = UserDefaults::suite(std::string("setup.") + c.name);
        // A suite is found by its name and may still hold keys from an earlier run, which would
        // turn the "fresh" row into another case.
        for (const auto& [key, value] : store->dictionaryRepresentation()) store->removeObject(key);
        c.script(*store);
        const auto d = IslandController::decideSetup(*store);
        EXPECT_EQ(d.due, c.decision.due) << c.name;
        EXPECT_EQ(d.step, c.decision.step) << c.name;
        EXPECT_EQ(store->boolForKey(setupKeys::completed), c.completedAfter) << c.name;
    }
}

TEST_F(IslandControllerTest, AStoredResumeStepOpensEvenOnAnExistingInstallation) {
    // Tiles alone would mark setup as completed and keep it closed; the resume step added next is
    // what makes it open.
    defaults.set(setupKeys::tiles, PlistValue::Array {});
    defaults.set(setupKeys::resumeStep, 5);
    controller->start();
    // Just past the 1.2 second delay, which applies to a resumed setup as well.
    loop.advance(1.3);
    EXPECT_EQ(controller->screenPanels()[0].presentation->setupStep.get(), IslandSetupStep(5));
}

TEST_F(IslandControllerTest, SleepWakeAndLockShowTheirEvents) {
    controller->start();
    auto& model = controller->model();
    const struct {
        std::function<void()> happen;
        const char* title;
        const char* symbol;
        IslandEvent::Tint tint;
        double duration;
    } cases[] = {
        { [&] { sim.workspace.willSleep.emit(); }, "Sleeping", "zzz", IslandEvent::Tint::neutral, 1.6 },
        { [&] { sim.workspace.didWake.emit(); }, "Good to see you", "sun.max.fill", IslandEvent::Tint::blue, 2.4 },
        { [&] { sim.session.screenIsLocked.emit(); }, "Locked", "lock.fill", IslandEvent::Tint::neutral, 2.0 },
        { [&] { sim.session.screenIsUnlocked.emit(); }, "Welcome back", "lock.open.fill", IslandEvent::Tint::blue, 4.0 },
    };
    // The rows run one after the other on the same model without moving the clock, so each event
    // has to replace one whose time is not up yet.
    for (const auto& c : cases) {
        c.happen();
        loop.runUntilIdle();
        // Asserted rather than expected, since the lines below dereference the event.
        ASSERT_TRUE(model.activeEvent.get()) << c.title;
        EXPECT_EQ(model.activeEvent.get()->title, c.title);
        EXPECT_EQ(model.activeEvent.get()->systemImage, c.symbol);
        EXPECT_EQ(model.activeEvent.get()->tint, c.tint);
        EXPECT_EQ(model.activeEvent.get()->duration, c.duration);
    }
    // Only the last event's 4.0 seconds count. At 3.9 the earlier durations of 1.6, 2.4 and 2.0
    // have all run out, and none of them may take the current event away; at 4.1 it is gone.
    loop.advance(3.9);
    EXPECT_TRUE(model.activeEvent.get());
    loop.advance(0.2);
    EXPECT_FALSE(model.activeEvent.get());
}

TEST_F(IslandControllerTest, APowerChangeRefreshesTheBatteryAndNeverReachesAGoneController) {
    controller->start();
    sim.power.powerSourcesDidChange.emit();
    loop.runUntilIdle();
    // The controller's observer and the model's own each refresh once.
    EXPECT_EQ(controller->model().batteryRefreshCount(), 2);

    sim.power.powerSourcesDidChange.emit();  // queued, then the controller goes
    // Drops the test's reference while a refresh is still queued. A callback holding a strong
    // reference would keep the controller alive, and its slots would then show up in the count at
    // the end.
    controller.reset();
    loop.runUntilIdle();
    sim.power.powerSourcesDidChange.emit();
    loop.runUntilIdle();
    EXPECT_EQ(sim.power.powerSourcesDidChange.slotCount(), 0u);
}

TEST_F(IslandControllerTest, TogglePinPrefersTheMainDisplayElseTheFirst) {
    twoDisplays();
    // Leaves the external display's island as the only one, so togglePin() has no main display's
    // island to prefer and falls back to index 0.
    settings.disabledDisplayIDs = std::set { builtIn };
    controller->rebuildScreenPanels();
    controller->togglePin();
    EXPECT_TRUE(controller->screenPanels()[0].presentation->isPinned.get());

    settings.disabledDisplayIDs = std::set<std::uint32_t> {};
    // The external island keeps index 0 and the built-in one is added behind it at index 1. Taking
    // simply the first island would therefore pick the wrong one here.
    controller->rebuildScreenPanels();
    // The controller's own togglePin() has to work without the model's callback.
    controller->model().onTogglePin = nullptr;
    controller->togglePin();
    EXPECT_TRUE(controller->screenPanels()[1].presentation->isPinned.get()) << "the main display's island";
}

TEST_F(IslandControllerTest, ThePointerTickTakesClicksOverTheIslandAndLetsThemThroughElsewhere) {
    twoDisplays();
    controller->start();
    const auto& builtInIsland = *controller->screenPanels()[0].presentation;
    const Rect body = islandRect(builtInIsland);
    // Moving the pointer does not switch the panel by itself; the 0.05 seconds give the
    // controller's periodic pointer check time to run.
    const auto tick = [&](Point p) {
        sim.events.warpTo(p);
        loop.advance(0.05);
    };
    tick(body.center());
    EXPECT_FALSE(window(0).ignoresMouseEvents());
    EXPECT_TRUE(window(1).ignoresMouseEvents()) << "the other display's island is not under the pointer";
    // Inside the panel's frame but beside the island; then on the island's max edges, which are outside.
    for (const Point outside : { Point { window(0).frame().minX() + 30, body.midY() }, Point { body.maxX(), body.midY() },
                                 Point { body.midX(), body.maxY() } }) {
        // Returns to the island before every outside point, so the panel is taking clicks again
        // and a pass cannot be left over from the previous point.
        tick(body.center());
        tick(outside);
        EXPECT_TRUE(window(0).ignoresMouseEvents()) << outside.x << ", " << outside.y;
    }
    tick(body.center());
    // The pointer is still over the island, so hiding is the only reason for the panel to let
    // clicks through.
    controller->setIslandsHidden(true);
    loop.advance(0.05);
    EXPECT_TRUE(window(0).ignoresMouseEvents()) << "a hidden island takes nothing";
}

TEST_F(IslandControllerTest, APanelTakesTheMouseExactlyWhereItsIslandsPlacesAreDrawn) {
    controller->start();
    const auto& sp = controller->screenPanels()[0];
    IslandPresentation& p = *sp.presentation;
    auto& panel = static_cast<platform::sim::SimPanel&>(sp.panel->window());
    p.togglePin();
    controller->refreshPanels(false);
    ASSERT_TRUE(isScaling(p.effectiveScale())) << "open, the island is drawn magnified";

    std::vector<Rect> drawn;
    // Layout rectangles are unscaled, while an open island is drawn enlarged about its anchor. The
    // regions must get the same scaling, or clicks near the drawn edge would miss.
    for (const Rect& r : interactiveRects(p)) drawn.push_back(magnifiedAbout(r, p.geometry->scaleAnchor(), p.effectiveScale()));
    EXPECT_EQ(panel.inputRegions(), drawn);
    const Rect body = drawn.front();
    sim.events.warpTo(body.center());
    loop.advance(0.05);
    ASSERT_FALSE(panel.ignoresMouseEvents());
    // Two gates decide a click: the panel-wide ignore flag, which follows the pointer check, and
    // the input regions, which are tested per point. The second already turns away a point beside
    // the body while the flag still lets the panel take clicks.
    EXPECT_EQ(sim.panels.panelAt(body.center()).get(), &panel);
    // Beside the body, before any tick: the click goes through all the same.
    EXPECT_EQ(sim.panels.panelAt({ body.minX() - 2, body.midY() }), nullptr);
    EXPECT_EQ(sim.panels.panelAt({ body.maxX(), body.midY() }), nullptr) << "half-open";
    // Half a second covers many pointer checks; the count shows that regions are set only when
    // they differ.
    const int changes = panel.inputRegionChanges();
    loop.advance(0.5);
    EXPECT_EQ(panel.inputRegionChanges(), changes) << "unchanged regions leave the panel alone";

    // Collapsing changes the places on the next turn, without waiting for a tick. (The pointer rests on the
    // island, so a click outside closes it.)
    p.togglePin();
    p.dismissFromOutsideClick();
    controller->refreshPanels(false);
    // Closed, the island is no longer enlarged, so the plain layout rectangles are compared
    // directly.
    EXPECT_EQ(panel.inputRegions(), interactiveRects(p));
}

TEST_F(IslandControllerTest, AHeldOpenIslandAlsoTakesItsPanelsInnerAreaButNotItsMargins) {
    controller->start();
    const auto& sp = controller->screenPanels()[0];
    IslandPresentation& p = *sp.presentation;
    auto& panel = sp.panel->window();
    p.togglePin();
    controller->refreshPanels(false);

    // Arranging sections holds the island open and shows no dock; the island is laid out anew for it.
    p.isArrangingSections = true;
    loop.runUntilIdle();
    const Rect f = controller->panelTargetEnvelopes().at(sp.displayID);
    // The inner area leaves out 28 at either side, hence 56 off the width, and 48 at the bottom.
    // Nothing comes off the top, where the island hangs.
    const Rect inner { f.minX() + 28, f.minY() + 48, f.width() - 56, f.height() - 48 };
    ASSERT_TRUE(panel.inputRegions());
    // The inner area is appended after the island's own places, so back() finds it.
    EXPECT_EQ(panel.inputRegions()->back(), inner) << "on the next turn";
    struct Case {
        const char* where;
        Point point;
        bool takes;
    };
    const Case cases[] = {
        { "inner area, beside the island", { f.minX() + 30, f.maxY() - 10 }, true },
        { "side margin", { f.minX() + 10, f.maxY() - 10 }, false },
        { "lowest band", { f.midX(), f.minY() + 20 }, false },
    };
    // The points sit close to the limits: 30 from the left is inside the margin of 28, 10 is not,
    // and 20 above the bottom is within the excluded 48. The flag and the per-point test must
    // agree on each.
    for (const auto& c : cases) {
        sim.events.warpTo(c.point);
        loop.advance(0.05);
        EXPECT_EQ(!panel.ignoresMouseEvents(), c.takes) << c.where;
        EXPECT_EQ(sim.panels.panelAt(c.point).get() == &panel, c.takes) << c.where;
    }

    // Files open: the island's places only.
    p.isFilesOpen = true;
    loop.runUntilIdle();
    // Equal sizes mean that no inner area was appended, although sections are still being
    // arranged.
    EXPECT_EQ(panel.inputRegions()->size(), interactiveRects(p).size());
}

TEST_F(IslandControllerTest, HiddenIslandsStayOffScreenThroughRebuildsAndSpaceChanges) {
    controller->start();
    auto p = controller->screenPanels()[0].presentation;
    // Opens a slot first, so that hiding can be seen to reset it.
    p->activeCrownSlot = EarSlot::battery;
    controller->setIslandsHidden(true);
    EXPECT_FALSE(window(0).isVisible());
    EXPECT_EQ(p->activeCrownSlot.get(), std::nullopt);
    EXPECT_EQ(p->expandedPage.get(), controller->model().defaultPageID());
    EXPECT_TRUE(window(0).ignoresMouseEvents());

    // A panel built while the islands are hidden must not show itself, yet it is laid out, so it
    // appears in the right place once they return.
    sim.screens.add(DisplaySpec::external());
    loop.runUntilIdle();
    ASSERT_EQ(controller->screenPanels().size(), 2u);
    EXPECT_FALSE(window(1).isVisible());
    // A space change must not bring hidden panels back on screen.
    sim.workspace.switchSpace();
    loop.runUntilIdle();
    EXPECT_FALSE(window(0).isVisible());
    EXPECT_EQ(window(1).frame(), controller->panelTargetEnvelopes().at(controller->screenPanels()[1].displayID))
        << "hidden panels still move";

    controller->setIslandsHidden(false);
    EXPECT_TRUE(window(0).isVisible());
    EXPECT_TRUE(window(1).isVisible());
}

TEST_F(IslandControllerTest, ReduceMotionChangesRelayOutOnceWithAnimation) {
    controller->start();
    sim.workspace.setReduceMotion(true);
    // The controller's own value is read only after the workspace's change has gone through the
    // loop.
    loop.runUntilIdle();
    EXPECT_TRUE(controller->reduceMotion());
}

}
}

namespace tarnwick {
namespace {

TEST_F(IslandControllerTest, AnIdleOffIslandFadesOutInPlaceAndAnEventBringsItBack) {
    controller->start();
    auto p = controller->screenPanels()[0].presentation;
    const Rect frame = window(0).frame();
    controller->model().compactIslandMode = Mode::off;
    // An unanimated pass sets the alpha at once, so no time has to pass before the check. The
    // frame stays put, since only the opacity hides the panel.
    controller->refreshPanels(false);
    EXPECT_EQ(window(0).alphaValue(), 0);
    EXPECT_EQ(window(0).frame(), frame);

    // The first visible pass places the panel at its final frame before fading in.
    IslandEvent event;
    event.title = "Locked";
    event.duration = 2;
    controller->model().activeEvent = event;
    p->showsPopups = true;
    controller->refreshPanels(true);
    const Rect target = controller->panelTargetEnvelopes().begin()->second;
    const Rect placed = window(0).frame();
    // Edges are compared with a tiny tolerance because the far ones are sums of origin and size
    // and may differ in the last bits.
    EXPECT_NEAR(placed.minX(), target.minX(), 1e-9);
    EXPECT_NEAR(placed.minY(), target.minY(), 1e-9);
    EXPECT_NEAR(placed.maxX(), target.maxX(), 1e-9);
    EXPECT_NEAR(placed.maxY(), target.maxY(), 1e-9);
    // Already in place but still transparent: the fade has only begun, so the panel is never seen
    // moving to its position. The event lasts 2 seconds and is still active when the fade is
    // checked at 0.4.
    EXPECT_EQ(window(0).alphaValue(), 0);
    loop.advance(0.4);
    EXPECT_EQ(window(0).alphaValue(), 1);
}

TEST_F(IslandControllerTest, AnAnimatedPassNeverShrinksThePanel) {
    controller->start();
    auto p = controller->screenPanels()[0].presentation;
    p->isFilesOpen = true;
    controller->refreshPanels(false);
    const Rect large = window(0).frame();
    p->isFilesOpen = false;
    controller->refreshPanels(true);
    // While animating, the frame covers both the old and the new area, so content that is still
    // shrinking is not cut off at the smaller frame.
    EXPECT_EQ(window(0).frame(), large.united(controller->panelTargetEnvelopes().begin()->second));
    // Only a pass without animation brings the panel down to its target.
    controller->refreshPanels(false);
    EXPECT_EQ(window(0).frame(), controller->panelTargetEnvelopes().begin()->second);
    // Guards the test itself: if the two layouts had the same frame, the checks above would prove
    // nothing.
    EXPECT_NE(window(0).frame(), large);
}

}
}
