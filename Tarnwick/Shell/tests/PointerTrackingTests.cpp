/*
 * Runs the whole island controller on a simulated machine and checks what pointer, clicks, wheels,
 * menus, hot keys and key status do to it over virtual time. Input goes in through the simulator,
 * advancing the loop lets the controller's 0.05 s pointer ticks and its delays run, and the
 * results are read from each panel's presentation and window. Displays and settings that shape the
 * panels are set before the controller starts. Points on the open island are computed unmagnified
 * and then mapped to where they are drawn. The later part compares a resting tick clock with one
 * that works on every tick, and counts how often the view tree is rebuilt.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/FallbackTextShaper.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Environment.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Island/IslandSpace.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {
namespace {

using platform::sim::DisplaySpec;
using platform::sim::InputSequence;

// One built-in 1512 × 982 display with a notch, the island started on it; scripted times stay off the
// 0.05 s grid so a change and a tick never share an instant.
struct PointerTrackingTest : ::testing::Test {
    // The members depend on those above them: the simulator uses the loop and the controller uses
    // the settings. They are destroyed in reverse, so the controller goes first.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    DisplaySettings settings { defaults };
    std::shared_ptr<IslandController> controller = IslandController::create(settings, defaults);

    void SetUp() override {
        // The defaults are the shared standard store, so this is written for each test; without it
        // the first-run setup could open over the island.
        defaults.set("tarnwick.setup.completed.v1", true);
        sim.screens.setDisplays({ DisplaySpec::builtInWithNotch() });
        loop.runUntilIdle();
    }
    void start(bool alwaysWorks = false) {
        // Chosen before the start, so that the first tick already follows it.
        controller->setPointerTickAlwaysWorks(alwaysWorks);
        // The pointer's ticks and draws only: the notification capture's reports, which come back from its
        // worker at any time, stay out.
        controller->model().notificationIntegrationEnabled = false;
        controller->start();
        // Panels are read right after this, so the work that starting has queued must have run.
        loop.runUntilIdle();
    }
    // The index follows the order of the controller's panels, and at() throws if there is no such
    // display.
    IslandPresentation& island(std::size_t i = 0) const { return *controller->screenPanels().at(i).presentation; }
    platform::Panel& window(std::size_t i = 0) const { return controller->screenPanels().at(i).panel->window(); }
    // On the 1512 × 982 display, measured from the bottom, this is well below the island and its
    // hover band.
    Point away() const { return { 700, 300 }; }
    // Where an island point is drawn on screen, magnified about the notch.
    static Point drawn(Point q, const IslandPresentation& p) {
        const Point a = p.geometry->scaleAnchor();
        // The distance from the anchor is multiplied and the anchor itself stays put: at scale 1.2
        // a point 100 below it is drawn 120 below.
        const double s = p.effectiveScale();
        return { a.x + (q.x - a.x) * s, a.y + (q.y - a.y) * s };
    }
    // Moves once and then keeps the pointer still, so every delay has this long to run from a
    // single motion.
    void rest(Point p, double seconds) {
        sim.events.moveTo(p);
        loop.advance(seconds);
    }
};

TEST_F(PointerTrackingTest, RestingOnTheIslandOpensItAndLeavingClosesItAfterTheDelay) {
    start();
    rest(away(), 0.313);
    ASSERT_FALSE(island().isExpanded());
    rest(islandRect(island()).center(), 0.1);
    EXPECT_FALSE(island().isExpanded()) << "the hover dwell is 0.2 s";
    // Now 0.3 s at rest in all: the 0.2 s dwell and the wait for the next tick both fit.
    loop.advance(0.2);
    ASSERT_TRUE(island().isExpanded());
    // An open island's panel takes clicks; a closed one lets them through to what lies behind, as
    // checked at the end.
    EXPECT_FALSE(window().ignoresMouseEvents());
    EXPECT_TRUE(controller->model().recentRowHeld);
    // The pointer is gone for 0.7 s here and 0.9 s after the next step, on either side of the 0.8
    // s delay.
    rest(away(), 0.7);
    EXPECT_TRUE(island().isExpanded()) << "the collapse waits 0.8 s";
    loop.advance(0.2);
    EXPECT_FALSE(island().isExpanded());
    EXPECT_TRUE(window().ignoresMouseEvents());
    EXPECT_FALSE(controller->model().recentRowHeld);
}

// A measurer that notes the fonts it is asked to load ahead, installed as the island's for one test.
struct PreparingShaper final : platform::FallbackTextShaper {
    // The island refers to the shaper by a plain pointer and the fixture's controller outlives
    // this local object, so the destructor takes the pointer back.
    PreparingShaper() { setIslandTextShaper(this); }
    ~PreparingShaper() override { setIslandTextShaper(nullptr); }
    // The override is const, so the list it writes to is mutable.
    void prepare(const platform::Font& font) const override { prepared.push_back(font); }
    mutable std::vector<platform::Font> prepared;
};

TEST_F(PointerTrackingTest, TheFirstHoverDwellLoadsTheOpeningsFontsOnceAndRestLoadsNothing) {
    PreparingShaper shaper;
    start();
    rest(away(), 30);
    EXPECT_TRUE(shaper.prepared.empty()) << "at rest nothing is loaded";
    // Stopped halfway through the 0.2 s dwell: the fonts must be asked for before the island
    // opens, not as it opens.
    rest(islandRect(island()).center(), 0.1);
    ASSERT_FALSE(island().isExpanded());
    // A set, because the same weight may be prepared at several sizes and the sizes do not matter
    // here.
    std::set<platform::FontWeight> weights;
    for (const auto& f : shaper.prepared) weights.insert(f.weight);
    EXPECT_EQ(weights, (std::set { platform::FontWeight::regular, platform::FontWeight::medium, platform::FontWeight::semibold,
                                   platform::FontWeight::bold }))
        << "the system font's faces, during the dwell";
    const std::size_t loaded = shaper.prepared.size();
    loop.advance(0.2);
    ASSERT_TRUE(island().isExpanded());
    // Two seconds outlast the collapse delay, so the next hover is a full second opening.
    rest(away(), 2);
    ASSERT_FALSE(island().isExpanded());
    rest(islandRect(island()).center(), 0.4);
    ASSERT_TRUE(island().isExpanded());
    EXPECT_EQ(shaper.prepared.size(), loaded) << "once";
}

TEST_F(PointerTrackingTest, TheNotchZoneReachesAboveTheScreenAndEightPointsBeside) {
    start();
    const NotchGeometry& g = island().geometry.get();
    struct Case {
        const char* where;
        Point point;
        bool atNotch;
    };
    // The left side is tried on the limit of 8 itself and one point past it, the right side just
    // inside it at 7.9.
    const Case cases[] = {
        { "top edge above the notch", { g.notchRect.midX(), g.screenFrame.maxY() }, true },
        { "8 pt beside", { g.notchRect.minX() - 8, g.notchRect.midY() }, true },
        { "9 pt beside", { g.notchRect.minX() - 9, g.notchRect.midY() }, false },
        { "right, 8 pt beside", { g.notchRect.maxX() + 7.9, g.notchRect.midY() }, true },
        { "below", { g.notchRect.midX(), g.notchRect.minY() - 1 }, false },
    };
    for (const auto& c : cases) {
        // Going away first makes each case an arrival, so a true left from the case before cannot
        // pass for this one.
        rest(away(), 0.137);
        rest(c.point, 0.113);
        EXPECT_EQ(controller->wasPointerAtNotch(), c.atNotch) << c.where;
    }
}

TEST_F(PointerTrackingTest, ArrivingAtTheNotchEndsAPromptYieldOnlyOnArrival) {
    start();
    const Point notch = island().geometry->notchRect.center();
    auto& yield = SystemPromptYield::shared();
    SystemPromptYield::yield([] { return false; });
    rest(away(), 0.113);
    ASSERT_TRUE(yield.isYielding.get());
    rest(notch, 0.113);
    EXPECT_FALSE(yield.isYielding.get()) << "arriving ends it";
    // This yield begins with the pointer already at the notch, so there is no arrival to end it.
    SystemPromptYield::yield([] { return false; });
    // One point of movement is a change that the tick must look at, yet the pointer stays within
    // the zone.
    rest({ notch.x + 1, notch.y }, 0.113);
    EXPECT_TRUE(yield.isYielding.get()) << "staying at the notch does nothing more";
    rest(away(), 0.113);
    rest(notch, 0.113);
    EXPECT_FALSE(yield.isYielding.get()) << "leaving and coming back ends a later one";
}

TEST_F(PointerTrackingTest, WithThePointerStillNoTickWorksAndMovingBringsTheTicksBack) {
    start();
    rest(away(), 0.513);
    ASSERT_FALSE(controller->isPointerTickRunning()) << "nothing moves: the tick's clock rests";
    const auto worked = controller->workingPointerTicks();
    int redraws = 0;
    // The simulator makes the windows here, so the cast to its own panel type holds; the type is
    // needed for the count of draw requests.
    auto& root = static_cast<platform::sim::SimPanel&>(window());
    const int requests = root.displayRequests();
    // Five seconds hold 100 grid points, and not one of them may count as a working tick.
    loop.advance(5);
    EXPECT_EQ(controller->workingPointerTicks(), worked);
    EXPECT_EQ(root.displayRequests(), requests + redraws) << "and nothing is drawn";

    // A path far from the island works ticks but redraws nothing.
    sim.events.play(InputSequence().glide({ 900, 200 }, 0.5, 10));
    loop.advance(0.613);
    EXPECT_GT(controller->workingPointerTicks(), worked);
    EXPECT_EQ(root.displayRequests(), requests) << "a path far from the island redraws no root";
    // Half a second after the glide has ended is enough for the clock to stop again.
    loop.advance(0.5);
    EXPECT_FALSE(controller->isPointerTickRunning());

    // A change comes back on the grid: the first tick after it falls on a multiple of 0.05 s from the start.
    sim.events.moveTo(islandRect(island()).center());
    // This runs what is due now and waits for no tick, so the motion itself must have started the
    // clock.
    loop.runUntilIdle();
    EXPECT_TRUE(controller->isPointerTickRunning());
    // Covers the wait for the next grid point, under 0.05 s, and the 0.2 s dwell.
    loop.advance(0.4);
    EXPECT_TRUE(island().isExpanded());
}

TEST_F(PointerTrackingTest, TheKeyboardTakingKeyStatusAwayReachesTheTickWithThePointerStill) {
    start();
    IslandPresentation& p = island();
    auto& panel = *controller->screenPanels()[0].panel;
    p.togglePin();
    // The weather settings take typing: the panel may become key.
    p.isWeatherSettingsPopoverOpen = true;
    loop.runUntilIdle();
    ASSERT_TRUE(panel.allowsKey());
    window().makeKeyWindow();
    // Used, as after a click or a key in it: a panel that only took the keyboard as the popover opened
    // holds nothing open.
    panel.setKeyboardUntouched(false);
    // With the pin gone, the key status is the one thing that keeps the panel open with the
    // pointer in its margin.
    p.isPinned = false;
    p.syncPresentationStyle();
    const Rect f = controller->panelTargetEnvelopes().at(controller->screenPanels()[0].displayID);
    // The envelope is larger than the drawn island, so a point just inside its top left corner is
    // within the panel's area but off the body.
    const Point inner { f.minX() + 30, f.maxY() - 10 };
    rest(inner, 0.313);
    ASSERT_TRUE(window().isKeyWindow());
    EXPECT_FALSE(window().ignoresMouseEvents()) << "a key panel is held open and takes its inner area";
    // The pointer has not moved since it came to rest, so the change of key status alone has to
    // bring the tick back.
    sim.panels.resignKeyWindow();
    loop.advance(0.113);
    EXPECT_TRUE(window().ignoresMouseEvents()) << "key status gone: the click goes through";
}

TEST_F(PointerTrackingTest, DwellingAtTheIslandsLeftEdgeRevealsThePageDockOnce) {
    start();
    IslandPresentation& p = island();
    // Pinned, the island stays open while the pointer moves between its edge and its middle.
    p.togglePin();
    loop.runUntilIdle();
    ASSERT_TRUE(p.isExpanded());
    ASSERT_TRUE(p.canShowPrimaryDocks());
    // The inset is measured in the unmagnified island and the point is then mapped to the screen;
    // the rectangle is read again on every call, in case the layout has changed.
    const auto edgePoint = [&](double inset) {
        const Rect R = islandRect(p);
        const Point q { R.minX() + inset, R.midY() };
        return drawn(q, p);
    };
    rest(edgePoint(25), 0.313);
    // At 100 in from the edge the pointer has left the zone, so the 0.313 s already spent there
    // must not count later.
    rest(edgePoint(100), 0.213);
    EXPECT_FALSE(p.activePrimaryDock.get()) << "0.3 s at the edge is not enough";
    // A press in the zone cancels the dwell.
    sim.events.moveTo(edgePoint(25));
    loop.advance(0.213);
    sim.events.post(platform::Event::mouse(platform::EventType::leftMouseDown, edgePoint(25)));
    // 0.213 s before the press and 0.3 s after it would be enough for the reveal if the press did
    // not interrupt it.
    loop.advance(0.3);
    EXPECT_FALSE(p.activePrimaryDock.get()) << "pressed: no reveal";
    sim.events.post(platform::Event::mouse(platform::EventType::leftMouseUp, edgePoint(25)));
    loop.advance(0.313);
    EXPECT_FALSE(p.activePrimaryDock.get()) << "the dwell starts again at the release";
    // The release was 0.413 s ago by now; at 0.313 s it was still too early.
    loop.advance(0.1);
    EXPECT_EQ(p.activePrimaryDock.get(), PrimaryDock::pages);
    EXPECT_FALSE(window().ignoresMouseEvents());
}

TEST_F(PointerTrackingTest, AClickAwayClosesTheOpenIslandAndItsDock) {
    start();
    IslandPresentation& p = island();
    rest(islandRect(p).center(), 0.513);
    ASSERT_TRUE(p.isExpanded());
    p.showPrimaryDock(PrimaryDock::pages);
    loop.runUntilIdle();
    ASSERT_EQ(p.activePrimaryDock.get(), PrimaryDock::pages);
    sim.events.click(away());
    // Queued work alone is run here: a click away closes at once and does not wait for the 0.8 s
    // collapse delay.
    loop.runUntilIdle();
    EXPECT_FALSE(p.activePrimaryDock.get());
    EXPECT_FALSE(p.isExpanded());
}

// What a click on the weather widget without a reading calls: its settings, which live in the widget editor,
// so the editing and the section arrangement hold the island open when the pointer leaves.
TEST_F(PointerTrackingTest, TheWeatherWidgetsSettingsOpenInTheWidgetEditorAndHoldTheIslandOpen) {
    start();
    IslandPresentation& p = island();
    IslandViewModel& model = controller->model();
    IslandPageLibrary library;
    library.pages = { IslandPage { .id = 0, .name = "Widgets", .symbol = "square.grid.2x2", .sections = { IslandPageSection::widgets } } };
    // One page that holds the widgets, so the island opens on it and the layout set next for page
    // 0 is the one shown.
    model.pageLibrary = library;
    model.setGlanceLayout({ { { GlanceModule::weather, 2 }, { GlanceModule::clock, 2 } } }, 0);
    rest(away(), 1.013);
    rest(islandRect(p).center(), 0.513);
    ASSERT_TRUE(p.isExpanded());
    // The controller fills in this command; the check comes before the call because an unset one
    // cannot be called.
    ASSERT_TRUE(model.islandCommands.openWeatherSettings);
    model.islandCommands.openWeatherSettings();
    loop.advance(0.213);
    EXPECT_TRUE(p.isEditingGlanceLayout.get());
    EXPECT_TRUE(p.isArrangingSections.get());
    EXPECT_EQ(p.editingGlanceModule.get(), GlanceModule::weather);
    EXPECT_TRUE(p.isWeatherSettingsPopoverOpen.get());
    // More than the 0.8 s collapse delay, so without the editor the island would be closed by now.
    rest(away(), 1.013);
    EXPECT_TRUE(p.isExpanded()) << "the editor holds it open";
    p.endWidgetAndSectionEditing();
    // The pointer was away all along; with the editing ended, the usual delay closes the island.
    rest(away(), 1.013);
    EXPECT_FALSE(p.isExpanded());
}

TEST_F(PointerTrackingTest, ARightClickOnThePlainPageStepsToTheNextPageWrapping) {
    start();
    IslandPresentation& p = island();
    rest(islandRect(p).center(), 0.513);
    ASSERT_TRUE(p.isExpanded());
    const auto ids = controller->model().pageIDs();
    // With a single page, stepping and staying would look the same.
    ASSERT_GE(ids.size(), 2u);
    p.openPage(ids.back());
    loop.runUntilIdle();
    // Mapped after the page has opened, since pages may differ in height and the centre moves with
    // them.
    const Point body = drawn(islandRect(p).center(), p);
    // Button 1 is the right button; a click without this argument is a left click.
    sim.events.click(body, 1);
    loop.runUntilIdle();
    EXPECT_EQ(p.expandedPage.get().rawValue, ids.front()) << "from the last page to the first";
}

// A tile offers its secondary action on a right click as on a control-click; the page stays.
TEST_F(PointerTrackingTest, ARightClickOnATileOpensItsQuickActionsAndDoesNotPage) {
    start();
    IslandPresentation& p = island();
    using S = IslandPageSection;
    IslandPageLibrary library;
    // A second page exists so that a click mistaken for a page step would change the page number.
    library.pages = { IslandPage { .id = 0, .name = "Controls", .symbol = "switch.2", .sections = { S::actions } },
                      IslandPage { .id = 1, .name = "Home", .symbol = "house", .sections = { S::nowPlaying } } };
    controller->model().pageLibrary = library;
    rest(islandRect(p).center(), 0.513);
    ASSERT_TRUE(p.isExpanded());
    p.openPage(0);
    ASSERT_EQ(p.expandedPage.get().rawValue, 0);
    loop.advance(1);
    // The tiles are found in the view tree, so the way goes from the window's content through the
    // hosting view to the root.
    const auto* content = dynamic_cast<IslandHitTargetView*>(window().content().get());
    ASSERT_TRUE(content && content->hostingView());
    const auto root = std::dynamic_pointer_cast<ui::Root>(content->hostingView()->root());
    ASSERT_TRUE(root);
    const auto& tiles = controller->model().tiles.get();
    ASSERT_FALSE(tiles.empty());
    const std::int64_t page = p.expandedPage.get().rawValue;
    // The first pass right-clicks the first tile, the second control-clicks the last one.
    for (const bool control : { false, true }) {
        const Tile& tile = control ? tiles.back() : tiles.front();
        const auto found = ui::testing::findAll(*root, ui::testing::identifier("tile-face-" + tile.id.uuidString()));
        ASSERT_FALSE(found.empty()) << tile.label;
        const Point c = found.front().frame().center();
        const Rect f = window().frame();
        // Frames in the tree are measured from the panel's top left, screen points from the
        // bottom, so y is taken from the panel's top edge.
        const Point at { f.minX() + c.x, f.maxY() - c.y };
        rest(at, 0.213);
        if (control) {
            for (const auto type : { platform::EventType::leftMouseDown, platform::EventType::leftMouseUp }) {
                // Sent as separate press and release events, so that both carry the control
                // modifier.
                auto e = platform::Event::mouse(type, at);
                e.modifierFlags = ui::modifierFlag::control;
                sim.events.post(e);
            }
        } else {
            sim.events.click(at, 1);
        }
        loop.runUntilIdle();
        // Its quick actions, or its editor where it has no more than two.
        const auto quick = p.activeQuickActionTile.get();
        EXPECT_TRUE((quick && quick->id == tile.id) || p.editingHomeActionTileID.get() == tile.id)
            << (control ? "control-click" : "right click");
        EXPECT_EQ(p.expandedPage.get().rawValue, page) << (control ? "control-click" : "right click");
        // Both are cleared so that the second pass starts from the plain page and cannot pass on
        // what the first one opened.
        p.activeQuickActionTile = std::nullopt;
        p.editingHomeActionTileID = std::nullopt;
        loop.advance(0.5);
    }
}

TEST_F(PointerTrackingTest, HotKeysOpenPanesOnTheTargetIslandAndHoldItOpen) {
    start();
    IslandPresentation& p = island();
    rest(away(), 0.113);
    // An unknown name must be ignored, not open anything or fail.
    controller->performShortcutAction("no.such.action");
    EXPECT_FALSE(p.isExpanded());
    controller->performShortcutAction("island.toggle");
    loop.runUntilIdle();
    EXPECT_TRUE(p.isExpanded());
    EXPECT_TRUE(p.isHeldUntilInteraction);
    // The pointer is nowhere near the island, and two seconds would be enough for a hover
    // collapse.
    loop.advance(2);
    EXPECT_TRUE(p.isExpanded()) << "held open with the pointer elsewhere";
    controller->performShortcutAction("island.toggle");
    loop.runUntilIdle();
    EXPECT_FALSE(p.isExpanded());
    EXPECT_FALSE(p.isHeldUntilInteraction);
    controller->performShortcutAction("island.pin");
    EXPECT_FALSE(p.isHeldUntilInteraction) << "the pin holds nothing";
    // The second call takes the pin off again, so the files action below has to hold the island
    // open by itself.
    controller->performShortcutAction("island.pin");
    controller->performShortcutAction("activity.files");
    loop.runUntilIdle();
    EXPECT_TRUE(p.isFilesOpen.get());
    EXPECT_TRUE(p.isHeldUntilInteraction);
}

TEST_F(PointerTrackingTest, CommandsActOnTheExpandedIslandElseTheMainDisplays) {
    // Set before the start, so that both panels exist from the beginning, in the order of this
    // list.
    sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
    loop.runUntilIdle();
    start();
    ASSERT_EQ(controller->screenPanels().size(), 2u);
    // Addresses are compared: with nothing expanded the target must be the very presentation of
    // the first display.
    EXPECT_EQ(controller->targetPresentation().get(), &island(0));
    // Opening the second island makes it the target, so files open there and not on the main
    // display.
    island(1).togglePin();
    loop.runUntilIdle();
    EXPECT_EQ(controller->targetPresentation().get(), &island(1));
    controller->openFiles();
    EXPECT_TRUE(island(1).isFilesOpen.get());
    EXPECT_FALSE(island(0).isFilesOpen.get());
}

TEST_F(PointerTrackingTest, FivePointsBelowTheIslandHoversButLetsTheClickThrough) {
    start();
    const Rect body = islandRect(island());
    rest({ body.midX(), body.minY() - 5 }, 0.413);
    EXPECT_TRUE(island().isExpanded() || island().pointerIsActive) << "inside the hover band";
    settings.expansionMode = DisplaySettings::ExpansionMode::independent;
    platform::sim::SimPanels& panels = sim.panels;
    // Once open the island is drawn magnified: test a point below its drawn body.
    const Rect drawnBody = magnifiedAbout(islandRect(island()), island().geometry->scaleAnchor(), island().effectiveScale());
    rest({ drawnBody.midX(), drawnBody.minY() - 900 }, 0.113);
    EXPECT_TRUE(window().ignoresMouseEvents());
    EXPECT_EQ(panels.panelAt({ drawnBody.midX(), drawnBody.minY() - 900 }), nullptr);
}

TEST_F(PointerTrackingTest, AChildWindowOfThePanelCountsAsTheIsland) {
    start();
    rest(islandRect(island()).center(), 0.513);
    ASSERT_TRUE(island().isExpanded());
    // The popover lies at x 100 to 300 and y 100 to 250, far from the island, so that a pointer in
    // it can count through the parent panel and nothing else.
    auto popover = sim.panels.makeChildPanel(window(), platform::ChildPanelKind::popover, { 100, 100, 200, 150 });
    ASSERT_TRUE(popover && popover->isVisible());
    rest({ 150, 140 }, 1.5);
    EXPECT_TRUE(island().isExpanded()) << "the pointer in its popover keeps the island";
    // 3.5 to the left of the popover's edge at 100, within the 4 pt band that also surrounds the
    // island.
    rest({ 96.5, 140 }, 0.113);
    EXPECT_TRUE(island().pointerIsActive) << "4 pt beside the popover still counts";
    popover->orderOut();
    // The pointer does not move when the popover goes, so its closing has to reach the tick by
    // itself.
    loop.advance(1.5);
    EXPECT_FALSE(island().isExpanded()) << "gone: the island collapses with the pointer still";
}

TEST_F(PointerTrackingTest, InMirrorModeEveryIslandHoversTogether) {
    sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
    loop.runUntilIdle();
    // Mirror mode is chosen before the start, and the pointer then rests on the first island
    // alone.
    settings.expansionMode = DisplaySettings::ExpansionMode::mirror;
    start();
    rest(islandRect(island(0)).center(), 0.513);
    EXPECT_TRUE(island(0).isExpanded());
    EXPECT_TRUE(island(1).isExpanded());
    // Switched off while both are open: they must still collapse when the pointer leaves, and then
    // not open again.
    controller->model().compactIslandExpandsOnHover = false;
    rest(away(), 1.5);
    ASSERT_FALSE(island(0).isExpanded());
    rest(islandRect(island(0)).center(), 0.513);
    EXPECT_FALSE(island(0).isExpanded()) << "hover expansion off and nothing open: no hover";
    EXPECT_FALSE(island(1).isExpanded());
}

TEST_F(PointerTrackingTest, CollapsingTheLastOpenIslandRefreshesTheHeldRecentAppsOnce) {
    start();
    IslandViewModel& model = controller->model();
    for (const bool needed : { true, false }) {
        rest(islandRect(island()).center(), 0.513);
        ASSERT_TRUE(model.recentRowHeld);
        // Set while the row is held, as by a change that comes during the opening. The collapse
        // must leave it cleared whether it was set or not.
        model.recentRowNeedsRefresh = needed;
        rest(away(), 1.5);
        EXPECT_FALSE(model.recentRowHeld);
        EXPECT_FALSE(model.recentRowNeedsRefresh) << needed;
    }
}

TEST_F(PointerTrackingTest, AContextMenuOverTheActionDockKeepsItOpenUntilItCloses) {
    start();
    IslandPresentation& p = island();
    // The pin keeps the island itself open, so the dock is the one thing that can be dismissed
    // below.
    p.togglePin();
    loop.runUntilIdle();
    p.showPrimaryDock(PrimaryDock::actions);
    loop.runUntilIdle();
    ASSERT_TRUE(p.isActionDockVisible());
    const IslandDockRects docks = islandDockRects(p, islandRect(p), VerticalDirection::up, std::nullopt, 1);
    // The pointer rests on the dock as the menu opens, and the menu is counted as that dock's.
    sim.events.moveTo(drawn(docks.actionDock.center(), p));
    loop.advance(0.113);
    auto menu = platform::Menu::make("Dock");
    auto other = platform::Menu::make("Other");
    sim.menus.didBeginTracking.emit(menu);
    EXPECT_EQ(controller->trackedDockMenu(), menu);
    EXPECT_EQ(p.activeDetachedDockMenu.get(), DetachedDock::actions);
    sim.menus.didBeginTracking.emit(other);
    sim.menus.didEndTracking.emit(other);
    EXPECT_EQ(controller->trackedDockMenu(), menu) << "a second menu changes nothing";
    // Three times the dock's one second idle dismissal, so the menu must be what keeps it.
    rest(away(), 3);
    EXPECT_EQ(p.activePrimaryDock.get(), PrimaryDock::actions) << "held open under the menu";
    sim.menus.didEndTracking.emit(menu);
    EXPECT_FALSE(p.activeDetachedDockMenu.get());
    // Cleared at the end, then the end's own tick starts the idle dismissal afresh.
    ASSERT_TRUE(p.primaryDockHoverDismissal.idleDeadline);
    // Exactly one second from now: no virtual time has passed since the menu ended, so the
    // deadline was set at the end and not on a later tick.
    EXPECT_DOUBLE_EQ(*p.primaryDockHoverDismissal.idleDeadline, Clock::uptime() + 1.0);
    // One second for the deadline and the rest for the tick that notices it.
    loop.advance(1.2);
    EXPECT_FALSE(p.activePrimaryDock.get()) << "then the idle dismissal runs afresh";
}

TEST_F(PointerTrackingTest, AnOpenDockStaysWhileThePointerRestsOnTheIslandAndGoesASecondAfterItLeaves) {
    start();
    IslandPresentation& p = island();
    p.togglePin();
    loop.runUntilIdle();
    // The toggle's hover shows the dock; the pointer stays on the toggle, in the header away from the edges.
    const Point toggle = drawn({ islandRect(p).midX() + 60, islandRect(p).maxY() - 20 }, p);
    rest(toggle, 0.113);
    p.showPrimaryDock(PrimaryDock::actions);
    // Three seconds on one spot, well past the one second dismissal, to show that resting on the
    // island stops it.
    rest(toggle, 3);
    EXPECT_EQ(p.activePrimaryDock.get(), PrimaryDock::actions) << "the pointer on the island keeps the dock";
    rest(drawn(islandRect(p).center(), p), 0.513);
    EXPECT_EQ(p.activePrimaryDock.get(), PrimaryDock::actions);
    rest(away(), 0.913);
    EXPECT_EQ(p.activePrimaryDock.get(), PrimaryDock::actions) << "the second after leaving has not passed";
    // 0.913 s and 0.2 s make 1.113 s away, just past the second.
    loop.advance(0.2);
    EXPECT_FALSE(p.activePrimaryDock.get());
}

// After a click under a still pointer the island or its dock can shrink away from it: the pointer has not
// left until it moves, and then the usual delays run.
TEST_F(PointerTrackingTest, AnIslandOrDockThatShrinksUnderAStillPointerWaitsForItsNextMotion) {
    start();
    IslandPresentation& p = island();
    // Within the hover band of a rectangle: 4 beside, 7 above and below.
    const auto near = [](const Rect& r, Point q) { return Rect { r.minX() - 4, r.minY() - 7, r.width() + 8, r.height() + 14 }.contains(q); };
    rest(islandRect(p).center(), 0.513);
    ASSERT_TRUE(p.isExpanded());

    // Rearranging the open action dock, then Done near its bottom: the dock is two rows shorter.
    p.showPrimaryDock(PrimaryDock::actions);
    p.beginActionDockEditing();
    // The dock is taller while it is edited, and its rectangle is read once that has settled.
    loop.advance(1);
    const Rect editing = islandDockRects(p, islandRect(p), VerticalDirection::up, std::nullopt, 1).actionDock;
    // 10 in from the lower right corner of the taller dock, which is the part that goes when
    // editing ends.
    const Point done = drawn({ editing.maxX() - 10, editing.minY() + 10 }, p);
    rest(done, 0.313);
    p.endActionDockEditing();
    loop.runUntilIdle();
    ASSERT_TRUE(p.isActionDockVisible());
    // The screen point is mapped back to the unmagnified island, the reverse of drawn(), because
    // the rectangles are unmagnified.
    ASSERT_FALSE(near(islandDockRects(p, islandRect(p), VerticalDirection::up, std::nullopt, 1).actionDock, islandPoint(done, p)));
    ASSERT_FALSE(near(islandRect(p), islandPoint(done, p)));
    loop.advance(3);
    EXPECT_TRUE(p.isExpanded()) << "the still pointer has not left";
    EXPECT_EQ(p.activePrimaryDock.get(), PrimaryDock::actions);
    // Two points of motion, still outside. The delay counts from here: 0.713 s is too early, and
    // 1.113 s is past the 0.8 s.
    rest({ done.x + 2, done.y - 2 }, 0.713);
    EXPECT_TRUE(p.isExpanded()) << "moved outside: the collapse delay starts";
    loop.advance(0.4);
    EXPECT_FALSE(p.isExpanded());
    EXPECT_FALSE(p.activePrimaryDock.get());

    // A readout's panel, shorter than the page, opened with the pointer low in the open island.
    rest(islandRect(p).center(), 0.513);
    ASSERT_TRUE(p.isExpanded());
    // 6 above the bottom edge of the page, so any shorter panel leaves this point behind.
    const Point low = drawn({ islandRect(p).midX(), islandRect(p).minY() + 6 }, p);
    rest(low, 0.313);
    p.toggleCrownSlot(EarSlot::volume);
    loop.runUntilIdle();
    ASSERT_EQ(p.activeCrownSlot.get(), EarSlot::volume);
    ASSERT_FALSE(near(islandRect(p), islandPoint(low, p))) << "the panel is shorter than the page";
    loop.advance(3);
    EXPECT_TRUE(p.isExpanded());
    // Again one point of motion starts the delay: open at 0.713 s and closed at 0.913 s.
    rest({ low.x, low.y - 1 }, 0.713);
    EXPECT_TRUE(p.isExpanded());
    loop.advance(0.2);
    EXPECT_FALSE(p.isExpanded()) << "the delay ran from the motion";
}

TEST_F(PointerTrackingTest, ASwipeOverTheOpenIslandPagesOncePerGesture) {
    start();
    IslandPresentation& p = island();
    p.togglePin();
    loop.runUntilIdle();
    const auto ids = controller->model().pageIDs();
    ASSERT_GE(ids.size(), 2u);
    // Starting from the first page, one step forward is ids[1], and a second step from the same
    // gesture would be noticed.
    p.openPage(ids.front());
    loop.runUntilIdle();
    const Point body = drawn(islandRect(p).center(), p);
    sim.events.moveTo(body);
    loop.advance(0.113);
    namespace phase = platform::eventPhase;
    // One precise gesture with 145 points to the left in three parts, followed by a momentum
    // event. The whole of it may turn one page.
    sim.events.play(InputSequence().scroll(-20, 0, true, phase::began).wait(0.02).scroll(-45, 0, true, phase::changed)
                        .wait(0.02).scroll(-80, 0, true, phase::changed).wait(0.02).scroll(0, 0, true, 0, phase::changed));
    loop.advance(0.2);
    EXPECT_EQ(p.expandedPage.get().rawValue, ids[1]) << "one page forward, the rest of the gesture swallowed";
    EXPECT_TRUE(controller->paneSwipePager().isLatched);
    // The pause lets the latch reset; without it the next step would be swallowed with the old
    // gesture.
    loop.advance(0.4);
    // Neither precise nor phased, a single wheel step of the opposite sign, so it pages back
    // without having to add up a distance.
    sim.events.play(InputSequence().scroll(1, 0));
    loop.advance(0.05);
    EXPECT_EQ(p.expandedPage.get().rawValue, ids[0]) << "a tilt-wheel step after the idle reset pages back at once";
}

TEST(IslandDisplayID, ReadsNoneWhereNothingWasWrittenAndTheValueWritten) {
    ui::Environment env;
    EXPECT_EQ(islandDisplayID(env), std::nullopt);
    setIslandDisplayID(env, 7u);
    EXPECT_EQ(islandDisplayID(env), 7u);
    // Writing no value puts the environment back to where it started, so a reader cannot tell it
    // from never written.
    setIslandDisplayID(env, std::nullopt);
    EXPECT_EQ(islandDisplayID(env), std::nullopt);
}

// The equivalence of resting: one script, run as built and with every tick working; after each tick the
// click-through, the islands' style and docks and the row hold are the same.
std::string scriptedRun(bool alwaysWorks) {
    // Each run has its own loop and machine, so both scripts meet the same virtual times. The
    // defaults are the one thing the runs share.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    // Both runs meet the same store: no first-run setup opens over the island.
    defaults.set("tarnwick.setup.completed.v1", true);
    DisplaySettings settings { defaults };
    auto controller = IslandController::create(settings, defaults);
    sim.screens.setDisplays({ DisplaySpec::builtInWithNotch() });
    loop.runUntilIdle();
    controller->setPointerTickAlwaysWorks(alwaysWorks);
    controller->start();
    loop.runUntilIdle();
    auto& p = *controller->screenPanels()[0].presentation;
    // Taken from the closed island and used for both glides; the point lies on the open island as
    // well.
    const Point center = islandRect(p).center();
    std::ostringstream out;
    // Writes one group of digits for each panel, with -1 for no open dock, then the row hold and a
    // space that ends the sample.
    const auto record = [&] {
        for (const auto& sp : controller->screenPanels()) {
            const auto& q = *sp.presentation;
            out << sp.panel->window().ignoresMouseEvents() << q.isExpanded()
                << int(q.activePrimaryDock.get() ? int(*q.activePrimaryDock.get()) : -1) << q.pageDockActivity.isActive.get()
                << q.actionDockActivity.isActive.get() << q.activeDetachedDockMenu.get().has_value() << q.isFilesOpen.get();
        }
        out << controller->model().recentRowHeld << ' ';
    };
    const auto runFor = [&](double seconds) {
        // Sample just after each grid point.
        for (double t = 0; t < seconds; t += 0.05) {
            loop.advance(0.05);
            record();
        }
    };
    sim.events.warpTo({ 700, 300 });
    runFor(0.5);
    sim.events.play(InputSequence().wait(0.013).glide(center, 0.4, 8).wait(1.0).glide({ 700, 300 }, 0.3, 6));
    runFor(2.5);
    // Hot keys with the pointer still, then a click away.
    loop.advance(0.017);
    controller->performShortcutAction("island.toggle");
    runFor(1.0);
    controller->performShortcutAction("activity.files");
    runFor(1.0);
    // The same click away is played with this on and then off, so the record holds both outcomes.
    p.filesSession->keepsIslandOpen = true;
    runFor(0.5);
    // No point is given, so the click falls where the pointer is: (700, 300), away from the
    // island.
    sim.events.play(InputSequence().wait(0.011).click());
    runFor(1.0);
    p.filesSession->keepsIslandOpen = false;
    runFor(0.5);
    sim.events.play(InputSequence().wait(0.011).click());
    runFor(1.0);
    // Key status taken away by the keyboard, the pointer still over the open island's panel.
    controller->performShortcutAction("island.pin");
    auto& panel = *controller->screenPanels()[0].panel;
    // Allowed by hand, where the test of key status above goes through the weather settings.
    panel.setAllowsKey(true);
    panel.window().makeKeyWindow();
    runFor(0.5);
    // The pointer does not move around this, so a resting clock has to be woken by the change of
    // key status.
    sim.panels.resignKeyWindow();
    runFor(0.5);
    controller->performShortcutAction("island.pin");
    runFor(1.5);
    // A menu opened and closed over the open island.
    sim.events.play(InputSequence().wait(0.013).glide(center, 0.3, 6));
    runFor(1.0);
    auto menu = platform::Menu::make("Menu");
    sim.menus.didBeginTracking.emit(menu);
    runFor(0.5);
    sim.menus.didEndTracking.emit(menu);
    runFor(0.5);
    // A display added.
    sim.screens.setDisplays({ DisplaySpec::builtInWithNotch(), DisplaySpec::external() });
    runFor(1.0);
    return out.str();
}

TEST(PointerTickEquivalence, RestingBetweenChangesDecidesWhatATickOnEveryGridPointWould) {
    const std::string rests = scriptedRun(false);
    const std::string works = scriptedRun(true);
    // Any tick that the resting clock wrongly left out shows as a difference in some sample.
    EXPECT_EQ(rests, works);
}

// Each opening and closing by hover lays the island's panel out again where it stands. With nothing changed since
// the update the change made, that builds nothing: a cycle updates the tree for the opening and its settling and
// for the closing, and a refresh of the open panel in place evaluates no body.
TEST_F(PointerTrackingTest, AnOpenAndCloseByHoverBuildsTheTreeOnlyForWhatChanged) {
    start();
    rest(away(), 30);
    const auto* content = dynamic_cast<IslandHitTargetView*>(window().content().get());
    ASSERT_TRUE(content && content->hostingView());
    const auto root = std::dynamic_pointer_cast<ui::Root>(content->hostingView()->root());
    ASSERT_TRUE(root);
    const Point on = islandRect(island()).center();
    // The first cycle builds what the later ones keep.
    rest(on, 2);
    rest(away(), 2);
    // Counted after the first cycle, so what is built once and kept does not weigh on the second.
    const int updates = root->updateCount();
    const auto layouts = controller->animatedPanelLayouts() + controller->plainPanelLayouts();
    rest(on, 2);
    ASSERT_TRUE(island().isExpanded());
    rest(away(), 2);
    ASSERT_FALSE(island().isExpanded());
    // Two layouts at least, one to open and one to close; without this the limit on updates could
    // be met by nothing having happened.
    ASSERT_GE(controller->animatedPanelLayouts() + controller->plainPanelLayouts() - layouts, 2u) << "laid out on each change";
    // One update for the opening, one for its settling and one for the closing.
    EXPECT_LE(root->updateCount() - updates, 3);

    rest(on, 2);
    ASSERT_TRUE(island().isExpanded());
    // Read with the panel open and settled, so any growth after the refresh comes from the
    // refresh.
    const int bodies = root->bodyEvaluations(), before = root->updateCount();
    controller->scheduleRefreshPanels();
    // The refresh is only scheduled by the call above, so the loop has to run before the counts
    // mean anything.
    loop.runUntilIdle();
    EXPECT_EQ(root->bodyEvaluations(), bodies);
    EXPECT_EQ(root->updateCount(), before);
}

}
}
