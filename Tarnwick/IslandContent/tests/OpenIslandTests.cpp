// The open island: which pane fills it, its insets and reactions, tile presses, the window-shelf pane's
// callbacks on the virtual clock, the quick-actions grid, the home content and the Xcode menus, on the Sim.
#include <gtest/gtest.h>

#include <mutex>

#include <atomic>

#include "Platform/Sim/SimAccessibility.hpp"
#include "Platform/Sim/SimMenus.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Pane = ContentView::ExpandedPane;
using K = TileAction::Kind;
using Signal = IslandPracticeSignal;

using test::appTile;

// The id is new on every call, so two tiles of one kind are never the same tile. Tests that press
// such a tile twice therefore show that the effect depends on the kind of action and not on the
// tile's identity.
Tile actionTile(K kind) {
    Tile t;
    t.id = Uuid::random();
    t.label = std::string(TileAction::title(kind));
    t.action = TileAction::of(kind);
    return t;
}

// Drives one ContentView directly through its methods, and lays it out where the drawn result
// matters. Presses and callbacks are checked by the state they leave in the presentation, the
// model, the shelf service or the simulated machine.
class OpenIslandTest : public test::ContentViewFixture {
protected:
    ContentView v = view();
    // Taken from `v`, so it has to stay declared after it: members are initialised in the order of
    // their declaration. Tests that replace the service's operations thereby act on the service
    // this view uses.
    std::shared_ptr<WindowShelfService> shelf = v.windowShelf.get();

    // A 200 × 32 notch at expanded scale 1.25.
    void useNotch32() {
        // The geometry is changed in a copy and assigned whole, so the presentation gets one
        // finished value and not a notch and a scale that briefly disagree.
        NotchGeometry g = test::notchedGeometry();
        g.notchRect = Rect(g.notchRect.minX(), g.notchRect.minY(), 200, 32);
        g.expandedScale = 1.25;
        presentation->geometry = g;
    }
    // A practice lives in two places: the model holds the session and the presentation holds the
    // tasks with the signals already done. Both are set here. The three tasks cover the signals
    // that the shelf and the app tiles are tested for.
    void startPractice() {
        IslandPracticeSession session;
        session.topic = IslandLearningTopic::apps;
        model->practice = session;
        IslandFeaturePractice practice;
        practice.topic = IslandLearningTopic::apps;
        practice.tasks = { { Signal::recentAppOpened, "Open" }, { Signal::windowChosen, "Choose" }, { Signal::windowClosed, "Close" } };
        presentation->featurePractice = practice;
    }
    // With no practice set the answer is false, so an expectation that nothing was recorded also
    // holds when there is no practice at all. Tests of that kind start one first.
    bool recorded(Signal s) const {
        const auto& p = presentation->featurePractice.get();
        return p && p->done.contains(s);
    }
    // Changes of the active window-shelf tile from now on.
    int shelfTileChanges() const { return m_shelfChanges; }
    void countShelfTileChanges() {
        // Starts at -1 because subscribing delivers the present value at once, which brings the
        // count to 0. After that each delivery is a change made by the code under test.
        m_shelfChanges = -1;
        m_shelfSink = presentation->activeWindowShelfTile.sink([this](const std::optional<Tile>&) { ++m_shelfChanges; });
    }

private:
    int m_shelfChanges { 0 };
    // Keeps the subscription alive for the length of the test. Its closure uses the counter
    // through `this`; being declared after the counter, it is destroyed before it.
    Cancellable m_shelfSink;
};

// Pane choice

TEST_F(OpenIslandTest, ThePaneIsTheFirstRowWhoseFlagIsSetAndSomePanesTurnSiriContextOff) {
    expand();
    const Tile quick = appTile("com.example.quick");
    const Tile shelfTile = appTile("com.example.shelf");
    struct Row {
        const char* name;
        std::function<void(IslandPresentation&)> set;
        Pane expected;
        bool siriOff;
    };
    // The first eight rows set the flag of the expected pane and that of the pane one step below
    // it. Together they form a chain from files down to quick actions, so the whole order is fixed
    // without trying every pair. A new pane needs a row against its upper and its lower neighbour.
    const Row rows[] = {
        { "files over passwords", [](IslandPresentation& p) { p.isPasswordsOpen = true; p.isFilesOpen = true; }, Pane::files, true },
        { "passwords over settings", [](IslandPresentation& p) { p.settingsSection = SettingsSection::general; p.isPasswordsOpen = true; }, Pane::passwords, true },
        { "settings over the page editor", [](IslandPresentation& p) { p.isPageEditorOpen = true; p.settingsSection = SettingsSection::general; }, Pane::settings, true },
        { "page editor over notifications", [](IslandPresentation& p) { p.isNotificationCenterOpen = true; p.isPageEditorOpen = true; }, Pane::pageEditor, true },
        { "notifications over the crown editor", [](IslandPresentation& p) { p.crownEditorLane = EarPosition::left; p.isNotificationCenterOpen = true; }, Pane::notificationCenter, false },
        { "crown editor over a panel", [](IslandPresentation& p) { p.activeCrownSlot = EarSlot::battery; p.crownEditorLane = EarPosition::right; }, Pane::crownEditor, true },
        { "panel over the shelf", [&](IslandPresentation& p) { p.activeWindowShelfTile = shelfTile; p.activeCrownSlot = EarSlot::battery; }, Pane::earPanel, false },
        { "shelf over quick actions", [&](IslandPresentation& p) { p.activeQuickActionTile = quick; p.activeWindowShelfTile = shelfTile; }, Pane::windowShelf, false },
        { "quick actions", [&](IslandPresentation& p) { p.activeQuickActionTile = quick; }, Pane::quickActions, false },
        { "home during a practice", [](IslandPresentation& p) { p.featurePractice = IslandFeaturePractice {}; }, Pane::learningHome, false },
        { "home", [](IslandPresentation&) {}, Pane::home, false },
    };
    for (const auto& row : rows) {
        // Clears what the row before has set. Without this the files flag of the first row would
        // stay on and win in all the rows that follow.
        test::closeEveryPane(*presentation);
        row.set(*presentation);
        EXPECT_EQ(v.expandedPane(), row.expected) << row.name;
        EXPECT_EQ(ContentView::paneTurnsSiriContextOff(v.expandedPane()), row.siriOff) << row.name;
    }
}

// Two flags are set on purpose: the losing pane must not be drawn underneath. The lower bound on
// the pane's top edge uses the notch's height, since content placed higher would be hidden behind
// it.
TEST_F(OpenIslandTest, TheOpenIslandShowsTheOpenPaneInPlaceOfTheHomeContent) {
    expand();
    presentation->isPasswordsOpen = true;
    presentation->isFilesOpen = true;
    loop.runUntilIdle();
    auto laid = laidOut({}, { 700, 400 });
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_TRUE(laid->find(testing::label("Files tray")));
    EXPECT_FALSE(laid->find(testing::text("Passwords")));
    const Rect files = laid->frameOf(testing::label("Files tray"));
    EXPECT_GT(files.minY(), presentation->geometry->notchRect.height()) << "clear of the notch";
}

// Compares addresses and not contents. The pane has to use the sandbox's own store and operations,
// because an equal copy would send the practice's changes somewhere the sandbox doesn't see.
TEST_F(OpenIslandTest, TheFilesPaneWorksOnThePracticeSandboxWhileOneIsSet) {
    auto made = FilesPracticeSandbox::create();
    ASSERT_TRUE(made);
    const auto sandbox = made.value();
    presentation->practiceFiles = sandbox;
    EXPECT_EQ(presentation->filesStore(), sandbox->store);
    EXPECT_EQ(&presentation->filesOperations(), &*sandbox->operations);
}

TEST_F(OpenIslandTest, TheFilesPaneClosesOnEscapeWhenNothingInItIsOpen) {
    expand();
    presentation->openFiles();
    loop.runUntilIdle();
    auto laid = laidOut({}, { 700, 400 });
    loop.runUntilIdle();
    laid->root().update();
    // 53 is the macOS virtual key code for Escape. The pane has to be laid out and updated before
    // this, since the key goes to the drawn tree and not to the presentation.
    laid->key(53);
    loop.runUntilIdle();
    EXPECT_FALSE(presentation->isFilesOpen.get());
}

// One notification is reused and changed between the steps. Mail is installed from the start, so
// in the first step nothing but the sample flag can keep it from opening. The second step gives an
// identifier that no application has, which must pass without effect.
TEST_F(OpenIslandTest, OpeningANotificationFromTheHistoryOpensItsApplicationUnlessItIsASample) {
    sim.workspace.install(platform::sim::AppSpec::named("Mail", "com.example.mail"));
    AppNotificationState n;
    n.bundleIdentifier = "com.example.mail";
    n.isPreview = true;
    v.openNotificationApp(n);
    loop.runUntilIdle();
    EXPECT_TRUE(sim.workspace.runningApplications("com.example.mail").empty()) << "a sample opens nothing";
    n.isPreview = false;
    n.bundleIdentifier = "com.example.missing";
    v.openNotificationApp(n);
    loop.runUntilIdle();
    EXPECT_TRUE(sim.workspace.runningApplications("com.example.missing").empty());
    n.bundleIdentifier = "com.example.mail";
    v.openNotificationApp(n);
    loop.runUntilIdle();
    EXPECT_EQ(sim.workspace.runningApplications("com.example.mail").size(), 1u);
}

// Removing does two things: it takes the entry out of the list and keeps its id in a set of
// removed ones. While a practice list exists the removal works on that list, so `b` leaves the
// practice but stays in the real history.
TEST_F(OpenIslandTest, RemovingANotificationTakesItOutOfTheHistoryForGood) {
    AppNotificationState a, b;
    a.bundleIdentifier = b.bundleIdentifier = "com.example.mail";
    a.rowID = 1;
    b.rowID = 2;
    model->notificationHistory = { a, b };
    model->removeNotificationFromHistory(a);
    ASSERT_EQ(model->notificationHistory->size(), 1u);
    EXPECT_EQ(model->notificationHistory->front(), b);
    EXPECT_TRUE(model->removedNotificationHistoryIDs.contains(a.id()));
    model->practiceNotifications = std::vector { a, b };
    model->removeNotificationFromHistory(b);
    EXPECT_EQ(*model->practiceNotifications.get(), std::vector { a });
    EXPECT_EQ(model->notificationHistory->size(), 1u) << "a practice leaves the history alone";
}

// The container

TEST_F(OpenIslandTest, InsetsKeepTheContentClearOfTheNotchAndTheLessonPanel) {
    // At scale 1.25 the 32 pt notch measures 32 / 1.25 = 25.6 in unscaled units. The top inset is
    // therefore (25.6 + 14) * 1.25 = 49.5 pt, which is the notch itself plus a scaled margin of
    // 17.5.
    useNotch32();
    expand();
    const double f = 1.25;
    ASSERT_DOUBLE_EQ(presentation->effectiveScale(), f);
    auto insets = v.expandedContentInsets();
    EXPECT_DOUBLE_EQ(insets.horizontal, 18 * f);
    EXPECT_NEAR(insets.top, (25.6 + 14) * f, 1e-9);
    EXPECT_DOUBLE_EQ(insets.bottom, 14 * f);

    presentation->activeWindowShelfTile = appTile("com.example.notes");
    insets = v.expandedContentInsets();
    EXPECT_DOUBLE_EQ(insets.top, 0) << "the shelf uses the whole height";
    EXPECT_DOUBLE_EQ(insets.bottom, 0);

    // The shelf tile is still active here, so this checks the two rules together: the shelf alone
    // would give 0 at the bottom, but the lesson panel's height and the margin are kept.
    startPractice();
    insets = v.expandedContentInsets();
    EXPECT_DOUBLE_EQ(insets.bottom, (presentation->learningPanelHeight() + 14) * f) << "a practice keeps the lesson panel's room";
    EXPECT_GT(presentation->learningPanelHeight(), 0);
}

TEST_F(OpenIslandTest, TheLessonPanelAndTheShelfMessageShowOnlyWhileTheirStateHolds) {
    const std::string note = "Couldn’t bring the window forward.";
    expand();
    // This view laid out, so that its shelf is the one drawn.
    auto laid = std::make_unique<ui::testing::LaidOutView>(ui::View(v), ui::ProposedSize { 700, 400 }, ui::Environment {}, nullptr, &loop.main());
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_FALSE(laid->find(testing::text("Done")));
    // The message is set while no shelf is active, to show that the text depends on the pane as
    // well as on the service.
    shelf->message = std::optional<std::string>(note);
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_FALSE(laid->find(testing::text(note))) << "no shelf shown";

    startPractice();
    presentation->activeWindowShelfTile = appTile("com.example.notes", "Notes");
    loop.runUntilIdle();
    laid->root().update();
    ASSERT_TRUE(laid->find(testing::text("Done"))) << "the practice's strip";
    // The strip is in the tree before it is visible. Half a second on the virtual clock lets the
    // fade run, and the update after it brings the new opacity into the tree.
    loop.advance(0.5);
    laid->root().update();
    EXPECT_GT(laid->get(testing::text("Done")).opacity(), 0.9) << "drawn once it has faded in";
    // Set once the shelf's load has settled: a load clears the message.
    shelf->message = std::optional<std::string>(note);
    loop.runUntilIdle();
    laid->root().update();
    ASSERT_TRUE(laid->find(testing::text(note))) << "the shelf’s message while its pane shows";
    EXPECT_GT(laid->frameOf(testing::text("Done")).minY(), laid->frameOf(testing::text(note)).maxY()) << "the strip at the bottom";
    shelf->message = std::optional<std::string>();
    loop.runUntilIdle();
    laid->root().update();
    EXPECT_FALSE(laid->find(testing::text(note))) << "gone with the service's message";
}

// The drag is remembered as a page and a section. Turning arranging on leaves it alone and turning
// it off clears it. A page change clears it when the new page differs from the one in the key, so
// being told of page 2 again, while the drag is on page 2, must not end it.
TEST_F(OpenIslandTest, EndingArrangingOrLeavingThePageEndsTheSectionDrag) {
    const ContentView::PrimarySectionKey onHome { ContentView::ExpandedPage(2), IslandPageSection::widgets };
    v.draggingHomeSection.set(onHome);
    v.sectionArrangingChanged(true);
    EXPECT_TRUE(v.draggingHomeSection.get());
    v.sectionArrangingChanged(false);
    EXPECT_FALSE(v.draggingHomeSection.get());

    v.draggingHomeSection.set(onHome);
    v.expandedPageChanged(ContentView::ExpandedPage(2));
    EXPECT_TRUE(v.draggingHomeSection.get()) << "a drag on the page shown stays";
    v.expandedPageChanged(ContentView::ExpandedPage(1));
    EXPECT_FALSE(v.draggingHomeSection.get());
}

// Tile presses

TEST_F(OpenIslandTest, DuringAPracticeOnlyTheTilesThePracticeAllowsRun) {
    expand();
    startPractice();
    // No mail application is installed or started in this test; the press is turned into the
    // practice's signal.
    v.performTile(appTile("com.example.mail"));
    EXPECT_TRUE(recorded(Signal::recentAppOpened)) << "an app tile only tells the practice";

    struct Case {
        K kind;
        std::function<void()> prepare;
        std::function<bool()> ran;
    };
    // Every case looks at a different piece of state, so what an earlier press has opened can't
    // make a later one pass. The pin case is inverted: the fixture opens the island by pinning it,
    // so a press that ran leaves it unpinned.
    const Case cases[] = {
        { K::openNotificationCenter, [] {}, [&] { return presentation->isNotificationCenterOpen.get(); } },
        { K::openWiFiPanel, [] {}, [&] { return presentation->activeCrownSlot.get() == EarSlot::wifi; } },
        { K::openFiles, [] {}, [&] { return presentation->isFilesOpen.get(); } },
        { K::openPasswords, [] {}, [&] { return presentation->isPasswordsOpen.get(); } },
        { K::openWindowSwitcher, [] {}, [&] { return presentation->activeWindowShelfTile->has_value(); } },
        { K::startTimer, [] {}, [&] { return model->hasTimerActivity(); } },
        { K::togglePin, [] {}, [&] { return !presentation->isPinned.get(); } },
    };
    for (const auto& c : cases) {
        c.prepare();
        v.performTile(actionTile(c.kind));
        loop.runUntilIdle();
        // The pin tile always runs; the others here lack their sample data or are never allowed.
        EXPECT_EQ(c.ran(), c.kind == K::togglePin || c.kind == K::openNotificationCenter || c.kind == K::openWiFiPanel)
            << TileAction::title(c.kind);
    }
}

// The counterpart of the refusals above: files need a practice sandbox, passwords a practice vault
// and the window switcher sample windows. Each is supplied just before its press.
TEST_F(OpenIslandTest, APracticeWithItsSampleDataLetsFilesPasswordsAndTheWindowShelfRun) {
    expand();
    startPractice();
    presentation->practiceFiles = FilesPracticeSandbox::create().value();
    v.performTile(actionTile(K::openFiles));
    EXPECT_TRUE(presentation->isFilesOpen.get());
    presentation->practiceVault = std::make_shared<PasswordVault>();
    v.performTile(actionTile(K::openPasswords));
    EXPECT_TRUE(presentation->isPasswordsOpen.get());
    // Opening files or passwords must not count as opening a recent app, though both presses went
    // through performTile like an app tile's.
    EXPECT_FALSE(recorded(Signal::recentAppOpened));

    // Launched in front, and with the same identifier as the sample window, because the switcher
    // picks the frontmost application and a practice needs samples to show for it.
    sim.workspace.launch(platform::sim::AppSpec::named("Notes", "com.example.notes"), true);
    shelf->showSampleWindows({ WindowShelfItem { .id = "1", .bundleIdentifier = "com.example.notes", .title = "Sample", .windowID = 1 } }, {}, {});
    v.performTile(actionTile(K::openWindowSwitcher));
    ASSERT_TRUE(presentation->activeWindowShelfTile.get());
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->action.payload, "com.example.notes");
}

// Covers both routes of performTile outside a practice. Panels, files, passwords and the pin
// change the presentation at once, so they are checked straight after the press. The app tile
// starts an application, and the loop has to run before the simulated workspace shows it.
TEST_F(OpenIslandTest, TilesRunInsideTheIslandOrThroughTheViewModel) {
    expand();
    sim.workspace.install(platform::sim::AppSpec::named("Mail", "com.example.mail"));
    v.performTile(actionTile(K::openBluetoothPanel));
    EXPECT_EQ(presentation->activeCrownSlot.get(), EarSlot::bluetooth);
    // This is a new tile with another id. The panel closes because its slot is already the active
    // one, which is how the press acts as a toggle.
    v.performTile(actionTile(K::openBluetoothPanel));
    EXPECT_FALSE(presentation->activeCrownSlot.get()) << "the second press closes the panel";
    v.performTile(actionTile(K::openFiles));
    EXPECT_TRUE(presentation->isFilesOpen.get());
    v.performTile(actionTile(K::openPasswords));
    EXPECT_TRUE(presentation->isPasswordsOpen.get());
    v.performTile(actionTile(K::togglePin));
    EXPECT_FALSE(presentation->isPinned.get()) << "the fixture opened the island by pinning it";
    v.performTile(appTile("com.example.mail"));
    loop.runUntilIdle();
    EXPECT_EQ(sim.workspace.runningApplications("com.example.mail").size(), 1u);
}

TEST_F(OpenIslandTest, APressClearsTheActiveWindowShelfTileFirstWithItsReaction) {
    expand();
    presentation->activeWindowShelfTile = appTile("com.example.notes");
    // The fitted width belongs to the shelf tile. performTile doesn't get to clear it by name
    // here; it goes away as a reaction to the tile being cleared, so its absence shows that the
    // reaction was not skipped.
    presentation->windowShelfFittedPaneWidth = 400.0;
    countShelfTileChanges();
    v.performTile(actionTile(K::openWiFiPanel));
    EXPECT_FALSE(presentation->activeWindowShelfTile.get());
    EXPECT_FALSE(presentation->windowShelfFittedPaneWidth.get()) << "the reaction ran";
    EXPECT_EQ(presentation->activeCrownSlot.get(), EarSlot::wifi) << "then the tile ran";
    // The press closes the Wi-Fi panel again, and the shelf tile is already empty. Writing the
    // empty value once more would notify the observers and bring the count to 2.
    v.performTile(actionTile(K::openWiFiPanel));
    EXPECT_EQ(shelfTileChanges(), 1) << "nothing is written while no tile is active";
}

// Goes through three states of the workspace: nothing running, the launcher in front, and an
// ordinary application in front. The first two must leave the shelf closed, so the tile seen at
// the end can come from the last press alone.
TEST_F(OpenIslandTest, TheWindowSwitcherOpensTheShelfOfTheFrontmostApplicationOnly) {
    expand();
    v.performTile(actionTile(K::openWindowSwitcher));
    EXPECT_FALSE(presentation->activeWindowShelfTile.get()) << "no eligible application";

    sim.workspace.launch(platform::sim::AppSpec::named("Apps", launcherBundleIdentifier), true);
    v.performTile(actionTile(K::openWindowSwitcher));
    EXPECT_FALSE(presentation->activeWindowShelfTile.get()) << "the launcher has no shelf";

    const auto notes = sim.workspace.launch(platform::sim::AppSpec::named("Notes", "com.example.notes"), true);
    // Its one window as accessibility reads it.
    auto window = sim.accessibility.application(notes->processIdentifier())->child("AXWindows");
    window->text("AXRole", "AXWindow").text("AXTitle", "Draft").set("AXPosition", { Point { 0, 0 } }).set("AXSize", { Size { 300, 200 } });
    // Accessibility permission is granted before the press, since the window list is read through
    // accessibility and the title is expected to come from it.
    sim.permissions.setTrusted(true);
    v.performTile(actionTile(K::openWindowSwitcher));
    ASSERT_TRUE(presentation->activeWindowShelfTile.get());
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->action.payload, "com.example.notes");
    EXPECT_EQ(shelf->selectedBundleIdentifier.get(), "com.example.notes");
    // The tile and the selection are there as soon as the press returns, but the windows are read
    // later. The loop is run until the list arrives; looking at the front of an empty list would
    // be undefined.
    ASSERT_TRUE(loop.runUntil([&] { return shelf->windows->size() == 1; }));
    EXPECT_EQ(shelf->windows->front().title, "Draft");
}

// A tile that is already among the recent apps keeps its place, so the dock doesn't reorder under
// the pointer. One that is missing is put in front of them. Matching goes by the application's
// identifier, since the tiles passed in are built anew.
TEST_F(OpenIslandTest, TheShelfDockListsTheRecentAppsWithoutTheLauncherAndTheTileInFront) {
    const Tile mail = appTile("com.example.mail"), notes = appTile("com.example.notes");
    model->recentAppTiles = { RecentAppsService::launcherTile({}), mail, notes };
    auto ids = [](const std::vector<Tile>& tiles) {
        std::vector<std::string> out;
        for (const auto& t : tiles) out.push_back(t.action.payload);
        return out;
    };
    EXPECT_EQ(ids(v.recentAppTilesForDock(appTile("com.example.notes"))), (std::vector<std::string> { "com.example.mail", "com.example.notes" }));
    EXPECT_EQ(ids(v.recentAppTilesForDock(appTile("com.example.maps"))),
              (std::vector<std::string> { "com.example.maps", "com.example.mail", "com.example.notes" }));
    EXPECT_EQ(v.recentAppTilesForDock(actionTile(K::openFiles)).size(), 3u) << "a tile without an app matches none of them";
}

// The first press is spent on closing the shelf, and the files tile does nothing. The same press
// runs the tile once no shelf is open. performTile differs: it clears the shelf and runs the tile
// in one press.
TEST_F(OpenIslandTest, RunOrCloseClosesAnOpenShelfAndDoesNothingElse) {
    expand();
    presentation->activeWindowShelfTile = appTile("com.example.notes");
    v.runTileOrCloseWindowShelf(actionTile(K::openFiles));
    EXPECT_FALSE(presentation->activeWindowShelfTile.get());
    EXPECT_FALSE(presentation->isFilesOpen.get());
    v.runTileOrCloseWindowShelf(actionTile(K::openFiles));
    EXPECT_TRUE(presentation->isFilesOpen.get());
}

// The window-shelf pane

TEST_F(OpenIslandTest, TheShelfPaneIsSizedFromTheNotch) {
    // The inset is in unscaled units, 32 / 1.25 + 14 = 39.6, whereas the insets of the container
    // are already multiplied by the scale.
    useNotch32();
    EXPECT_NEAR(v.windowShelfMinimumPaneWidth(), 484, 1e-9);
    EXPECT_NEAR(v.windowShelfTopContentInset(), 39.6, 1e-9);
}

TEST_F(OpenIslandTest, ChoosingASampleWindowTellsThePracticeAndClosesTheShelfAfterSixTenths) {
    expand();
    startPractice();
    const Tile notes = appTile("com.example.notes");
    // The last argument names the applications whose windows count as live even during a practice.
    // Notes is not among them, so its window is a sample.
    shelf->showSampleWindows({ WindowShelfItem { .id = "1", .bundleIdentifier = "com.example.notes", .title = "Sample", .windowID = 1 }, WindowShelfItem { .id = "2", .bundleIdentifier = "com.example.live", .title = "Live", .windowID = 2 } }, {}, { "com.example.live" });
    presentation->activeWindowShelfTile = notes;
    v.chooseShelfWindow(WindowShelfItem { .id = "1", .bundleIdentifier = "com.example.notes", .title = "Sample", .windowID = 1 }, notes);
    EXPECT_TRUE(recorded(Signal::windowChosen));
    // The two steps bracket the delay: at 0.59 the shelf must still be open and at 0.61 closed.
    // Virtual time makes this exact, where a real clock would need a margin.
    loop.advance(0.59);
    EXPECT_TRUE(presentation->activeWindowShelfTile.get());
    loop.advance(0.02);
    EXPECT_FALSE(presentation->activeWindowShelfTile.get());

    // Another tile's shelf is open by the time the delay ends: it stays.
    presentation->activeWindowShelfTile = notes;
    v.chooseShelfWindow(WindowShelfItem { .id = "1", .bundleIdentifier = "com.example.notes", .title = "Sample", .windowID = 1 }, notes);
    const Tile other = appTile("com.example.other");
    presentation->activeWindowShelfTile = other;
    loop.advance(0.7);
    ASSERT_TRUE(presentation->activeWindowShelfTile.get());
    // The delayed close compares tiles, not just whether some shelf is open, so a choice made in
    // one shelf can't close the one opened after it.
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->id, other.id);
}

TEST_F(OpenIslandTest, ALiveSampleOrAFailedActivationLeavesTheShelfAndThePracticeAlone) {
    expand();
    startPractice();
    const Tile notes = appTile("com.example.live");
    shelf->showSampleWindows({ WindowShelfItem { .id = "1", .bundleIdentifier = "com.example.notes", .title = "Sample", .windowID = 1 } }, {}, { "com.example.live" });
    // Shared with the operation below, which the service may call away from the test's thread,
    // hence the atomics. Waiting for the action to end before going on also keeps the captured
    // locals alive for as long as they are used.
    std::atomic<int> raises = 0;
    std::atomic<bool> answer = false;
    shelf->operations.raiseWindow = [&](const WindowShelfItem&, const WindowShelfReadContext&, const CancellationToken&) {
        ++raises;
        return answer ? WindowShelfRaiseResult::raised : WindowShelfRaiseResult::failed;
    };
    shelf->operations.activateApplication = [](WindowShelfItem) -> Task<WindowShelfApplicationActivationResult> {
        co_return WindowShelfApplicationActivationResult::activated;
    };
    presentation->activeWindowShelfTile = notes;
    const WindowShelfItem live { .id = "9", .bundleIdentifier = "com.example.live", .title = "Live", .windowID = 9 };
    // The first choice is answered with a failed raise and the second with a successful one.
    // Neither may record the signal or close the shelf: the failure because nothing came forward,
    // the success because the window belongs to a live application and is no part of the practice.
    v.chooseShelfWindow(live, notes);
    ASSERT_TRUE(loop.runUntil([&] { return !shelf->isActionInFlight(); }));
    answer = true;
    v.chooseShelfWindow(live, notes);
    ASSERT_TRUE(loop.runUntil([&] { return !shelf->isActionInFlight(); }));
    // Well beyond the six tenths after which a chosen sample closes the shelf, so a close that had
    // been scheduled would have happened by now.
    loop.advance(1);
    EXPECT_EQ(raises, 2) << "a live application's window is raised for real";
    EXPECT_FALSE(recorded(Signal::windowChosen));
    EXPECT_TRUE(presentation->activeWindowShelfTile.get()) << "no delayed close";
}

TEST_F(OpenIslandTest, ClosingASampleWindowTellsThePracticeAndARealOneGoesToTheService) {
    startPractice();
    shelf->showSampleWindows({ WindowShelfItem { .id = "1", .bundleIdentifier = "com.example.notes", .title = "Sample", .windowID = 1 } }, {}, { "com.example.live" });
    const WindowShelfItem live { .id = "9", .bundleIdentifier = "com.example.live", .title = "Live", .windowID = 9 };
    shelf->operations.isTrusted = [] { return true; };
    // Gives a window for the live application and an empty list for any other, so a second window
    // in the shelf must come from the samples.
    shelf->operations.inventory = [live](const std::string& app, const WindowShelfReadContext&, const CancellationToken&) {
        return WindowShelfInventoryResult::windows(app == live.bundleIdentifier ? std::vector { live } : std::vector<WindowShelfItem> {}, false);
    };
    // The close operation may run on the service's own queue while the test reads the list. Both
    // sides take the lock, and the reader returns a copy so that the comparison works on a list
    // nothing else is changing.
    std::mutex lock;
    std::vector<std::uint32_t> closed;
    shelf->operations.closeWindow = [&](const WindowShelfItem& w, const WindowShelfReadContext&, const CancellationToken&) {
        std::lock_guard held(lock);
        closed.push_back(w.windowID.value_or(0));
        return WindowShelfCloseResult::failed;
    };
    const auto closedSoFar = [&] {
        std::lock_guard held(lock);
        return closed;
    };
    shelf->loadWindows("com.example.live");
    ASSERT_TRUE(loop.runUntil([&] { return shelf->windows->size() == 2; })) << "the sample and the live window";
    // The live window goes to the close operation with its number, 9, and the practice hears
    // nothing of it. The operation answers with a failure, which matters little here: what counts
    // is that it was asked.
    v.closeShelfWindow(live);
    EXPECT_FALSE(recorded(Signal::windowClosed));
    ASSERT_TRUE(loop.runUntil([&] { return !shelf->isActionInFlight(); }));
    EXPECT_EQ(closedSoFar(), std::vector<std::uint32_t> { 9 });
    v.closeShelfWindow(WindowShelfItem { .id = "1", .bundleIdentifier = "com.example.notes", .title = "Sample", .windowID = 1 });
    EXPECT_TRUE(recorded(Signal::windowClosed));
    // The sample list must still exist and be empty. An absent list would mean that no samples are
    // in use at all, which is a different state from having closed the last one.
    EXPECT_TRUE(shelf->sampleWindows->has_value() && (*shelf->sampleWindows.get()).empty()) << "the sample is removed";
    EXPECT_EQ(closedSoFar().size(), 1u);
}

TEST_F(OpenIslandTest, OpeningTheAppFromTheShelfRunsThePracticeGateAndClosesTheShelfOnce) {
    expand();
    startPractice();
    const Tile notes = appTile("com.example.notes");
    presentation->activeWindowShelfTile = notes;
    // Counting starts after the tile is set, so the single change expected below is the close. Two
    // would mean that the practice gate and the launch had each cleared the tile.
    countShelfTileChanges();
    v.launchFromWindowShelf(notes);
    EXPECT_TRUE(recorded(Signal::recentAppOpened));
    EXPECT_FALSE(presentation->activeWindowShelfTile.get());
    EXPECT_EQ(shelfTileChanges(), 1);

    // Ends the practice and leaves the application running already, so the second launch takes the
    // ordinary route and has nothing new to start. The shelf must close all the same.
    model->practice = std::nullopt;
    sim.workspace.launch(platform::sim::AppSpec::named("Notes", "com.example.notes"));
    presentation->activeWindowShelfTile = notes;
    v.launchFromWindowShelf(notes);
    loop.runUntilIdle();
    EXPECT_FALSE(presentation->activeWindowShelfTile.get()) << "closed even though the app was running";
}

TEST_F(OpenIslandTest, TheLoadingTaskFollowsTheTilesApplicationAndTheDisappearActionOnlyItsOwnSelection) {
    std::mutex lock;
    std::vector<std::string> loadsMade;
    // Replacing the trust check and the inventory keeps the test independent of the simulated
    // accessibility tree. Any application then has one window, and the loads can be told apart by
    // the identifier they ask for.
    shelf->operations.isTrusted = [] { return true; };
    shelf->operations.batchInventory = [&](const std::string& app, const std::vector<std::string>&, const WindowShelfReadContext&,
                                           const CancellationToken&) {
        // Loads only: the periodic refresh reads on the other queue.
        if (WindowShelfService::userInitiatedQueue().isCurrent()) {
            std::lock_guard held(lock);
            loadsMade.push_back(app);
        }
        WindowShelfBatchInventoryResult r;
        r.windows = { WindowShelfItem { .id = "5", .bundleIdentifier = app, .title = "Window", .windowID = 5 } };
        r.counts[app] = 1;
        return r;
    };
    const auto loads = [&] {
        // The queue is drained and the loop run before the copy is taken, so a load that is still
        // under way can't be missed. Draining happens outside the lock; the operation takes the
        // same lock and would otherwise wait for it forever.
        WindowShelfService::userInitiatedQueue().drain();
        loop.runUntilIdle();
        std::lock_guard held(lock);
        return loadsMade;
    };
    expand();
    testing::LaidOutView laid(View(v), ProposedSize { 700, 400 }, {}, nullptr, &loop.main());
    // Brings the view to rest after a change of tile. The update lets the pane appear or go, the
    // loop then runs the work this starts, and half a second of virtual time covers the
    // transition. The second update is needed for what happens when the transition has ended, such
    // as the disappear action.
    const auto settle = [&] {
        WindowShelfService::userInitiatedQueue().drain();
        loop.runUntilIdle();
        laid.root().update();
        loop.runUntilIdle();
        loop.advance(0.5);
        laid.root().update();
        loop.runUntilIdle();
    };
    presentation->activeWindowShelfTile = appTile("com.example.notes");
    settle();
    EXPECT_EQ(loads(), std::vector<std::string> { "com.example.notes" });

    // A different tile, with a new id and label, for the same application. The loading work is
    // tied to the application's identifier, so this must not read the windows again.
    presentation->activeWindowShelfTile = appTile("com.example.notes", "Notes again");
    settle();
    EXPECT_EQ(loads().size(), 1u) << "the same application keeps its list";

    presentation->activeWindowShelfTile = appTile("com.example.mail");
    settle();
    EXPECT_EQ(loads().back(), "com.example.mail");

    // Closing the pane clears the service's selection, as long as it is still the application that
    // this pane had loaded.
    presentation->activeWindowShelfTile = std::nullopt;
    settle();
    EXPECT_FALSE(shelf->selectedBundleIdentifier.get()) << "the pane's own selection ends with it";

    // The service moved on to another app before the pane went: that selection stays.
    presentation->activeWindowShelfTile = appTile("com.example.mail");
    settle();
    shelf->loadWindows("com.example.maps");
    presentation->activeWindowShelfTile = std::nullopt;
    settle();
    EXPECT_EQ(shelf->selectedBundleIdentifier.get(), "com.example.maps");
}

// withShelfApp hands the service and the identifier to its closure, and skips the closure for a
// tile that isn't an application. The loadWindows call stands in for any action; the selection
// shows whether it ran.
TEST_F(OpenIslandTest, RetryAndAccessibilityActOnlyForAnApplicationTile) {
    v.withShelfApp(actionTile(K::openFiles), [](WindowShelfService& s, const std::string& app) { s.loadWindows(app); });
    EXPECT_FALSE(shelf->selectedBundleIdentifier.get());
    v.withShelfApp(appTile("com.example.notes"), [](WindowShelfService& s, const std::string& app) { s.loadWindows(app); });
    EXPECT_EQ(shelf->selectedBundleIdentifier.get(), "com.example.notes");
    // The service compares the request with its selection, which is Notes after the load above. A
    // request for Mail, such as one left over from an earlier tile, must not bring up the system's
    // prompt.
    shelf->requestAccessibility("com.example.mail");
    EXPECT_EQ(sim.permissions.accessibilityPrompts(), 0) << "only for the selected app";
    shelf->requestAccessibility("com.example.notes");
    EXPECT_EQ(sim.permissions.accessibilityPrompts(), 1);
}

// The width comes with the id of the tile it was measured for. A measurement from a shelf that is
// no longer active is dropped, so it can't size the pane of the present one.
TEST_F(OpenIslandTest, AFittedWidthCountsOnlyForTheActiveShelfTile) {
    const Tile notes = appTile("com.example.notes");
    presentation->activeWindowShelfTile = notes;
    presentation->setWindowShelfFittedPaneWidth(420, appTile("com.example.other").id);
    EXPECT_FALSE(presentation->windowShelfFittedPaneWidth.get());
    presentation->setWindowShelfFittedPaneWidth(420, notes.id);
    EXPECT_EQ(presentation->windowShelfFittedPaneWidth.get(), 420);
}

// Quick actions

TEST_F(OpenIslandTest, QuickActionGridColumnsAndWidth) {
    using M = ContentView::QuickActionGridMetrics;
    struct Case {
        int count;
        bool compact, oneRow;
        double width;
        M expected;
    };
    // The width is the columns times the tile's side plus the gaps of 8 between them: 4 * 104 + 3
    // * 8 = 440, or 344 with compact tiles of 80. In one row, nine tiles don't fit into 640, so
    // the columns stop at 5, since six would need 664. No tiles still give at least one column in
    // the full form.
    const Case cases[] = {
        { 7, false, false, 640, { 4, 104, 440 } },
        { 7, true, false, 640, { 4, 80, 344 } },
        { 9, false, true, 640, { 5, 104, 552 } },
        { 0, false, true, 640, { 1, 104, 104 } },
        { 0, true, true, 640, { RecentAppsDock::columnCount(0), 80, 80.0 * RecentAppsDock::columnCount(0) + std::max(RecentAppsDock::columnCount(0) - 1, 0) * 8 } },
        { 3, false, true, 640, { 3, 104, 328 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentView::quickActionGridMetrics(c.count, c.compact, c.oneRow, c.width), c.expected) << c.count << (c.compact ? " compact" : " full");
}

TEST_F(OpenIslandTest, HiddenQuickActionsShowOnlyWhileTheFullFormIsEdited) {
    expand();
    Tile tile = appTile("com.example.notes");
    tile.hiddenQuickActions = { "quit" };
    // Actions are matched with the tile's hidden list by their id, the first field, and not by the
    // title. The missing handlers are fine here, as nothing is clicked.
    const std::vector<ContentView::QuickActionItem> actions { { "open", "Open", "arrow.up.forward.app", Color::white, nullptr },
                                                                  { "quit", "Quit", "xmark.circle", Color::white, nullptr } };
    EXPECT_EQ(ContentView::shownQuickActions(actions, tile, false).size(), 1u);
    EXPECT_EQ(ContentView::shownQuickActions(actions, tile, true).size(), 2u);

    presentation->isEditingQuickActions = true;
    // Makes a fresh view for each look, so the editing flag is read as it stands at that call and
    // no update of an older tree is needed.
    auto show = [&](bool compact) {
        return std::make_unique<testing::LaidOutView>(v.quickActionsView(tile, compact, actions), ProposedSize { 600, 300 }, Environment {}, nullptr, &loop.main());
    };
    EXPECT_TRUE(show(false)->find(testing::text("Quit"))) << "editing the full form lists it";
    EXPECT_FALSE(show(true)->find(testing::text("Quit"))) << "the compact form never does";
    presentation->isEditingQuickActions = false;
    EXPECT_FALSE(show(false)->find(testing::text("Quit")));
    EXPECT_TRUE(show(false)->find(testing::text("Open")));
}

// Both conditions are tested apart. With the Xcode tile, a single workspace leaves nothing to
// choose, while one scheme is enough to show the section. Another application's tile gets none,
// even with the same context.
TEST_F(OpenIslandTest, TheXcodeSectionNeedsTheXcodeTileAndContextChoices) {
    const Tile xcode = appTile(ContentView::xcodeBundleIdentifier);
    EXPECT_FALSE(v.showsXcodeSection(xcode));
    model->xcodeWorkspaces = { "App.xcworkspace" };
    EXPECT_FALSE(v.showsXcodeSection(xcode)) << "one workspace is no choice";
    model->xcodeSchemes = { "App" };
    EXPECT_TRUE(v.showsXcodeSection(xcode));
    EXPECT_FALSE(v.showsXcodeSection(appTile("com.example.notes")));
}

// Home content

TEST_F(OpenIslandTest, HomePagesPitchAndHowFarTheyDrawBeyondTheirFrame) {
    NotchGeometry g = test::notchedGeometry();
    // Narrower than the least pitch, so the pages stay 300 apart; at 640 the pitch follows the
    // island's width.
    g.expandedSize.width = 280;
    presentation->geometry = g;
    EXPECT_DOUBLE_EQ(v.homePagesPitch(), 300);
    g.expandedSize.width = 640;
    presentation->geometry = g;
    EXPECT_DOUBLE_EQ(v.homePagesPitch(), 640);

    std::optional<ContentView::ExpandedPage> withWidgets, without;
    for (auto id : model->pageIDs()) {
        // Sorts the model's pages by whether they hold widgets and keeps the last one of each
        // sort. The conditional picks which of the two variables is assigned. Taking the pages
        // from the model avoids relying on fixed page numbers, and the assertion after the loop
        // stops the test if either sort is missing.
        const auto sections = v.primarySections(id);
        (std::ranges::find(sections, IslandPageSection::widgets) != sections.end() ? withWidgets : without) = ContentView::ExpandedPage(id);
    }
    ASSERT_TRUE(withWidgets && without);
    using O = ContentView::HomePagesOverdraw;
    // With widgets on the page, the overdraw is 32 on both values in the dark scheme, or in the
    // light one with native glass. Otherwise it is 0 and 12. The page without widgets gets the
    // smaller pair even though dark and native glass both hold at that point.
    test::useGlass(*model, true, false);
    presentation->expandedPage = *withWidgets;
    EXPECT_EQ(v.homePagesOverdraw(ColorScheme::dark), (O { 32, 32 }));
    EXPECT_EQ(v.homePagesOverdraw(ColorScheme::light), (O { 0, 12 }));
    test::useGlass(*model, true, true);
    EXPECT_EQ(v.homePagesOverdraw(ColorScheme::light), (O { 32, 32 })) << "native glass";
    presentation->expandedPage = *without;
    EXPECT_EQ(v.homePagesOverdraw(ColorScheme::dark), (O { 0, 12 }));
}

TEST_F(OpenIslandTest, DuringALessonTheHomeContentGetsTheRoomLeftAndNeverLessThanNothing) {
    NotchGeometry g = test::notchedGeometry();
    g.notchRect = Rect(g.notchRect.minX(), g.notchRect.minY(), 200, 32);
    g.expandedScale = 1;
    g.expandedSize.height = 400;
    presentation->geometry = g;
    presentation->navigationLesson = IslandNavigationLesson {};
    // The rest follows from this height: 400 - 230 leaves 170, and the notch of 32 with a margin
    // of 14 above and below takes 60, so 110. At a height of 250 the same sum is negative and is
    // held at 0. At 900 it would be 610, more than the page needs, so the page's estimate is the
    // limit.
    ASSERT_DOUBLE_EQ(presentation->learningPanelHeight(), 230);
    EXPECT_DOUBLE_EQ(v.learningHomeHeight(), 110);
    g.expandedSize.height = 250;
    presentation->geometry = g;
    EXPECT_DOUBLE_EQ(v.learningHomeHeight(), 0) << "250 leaves -40";
    g.expandedSize.height = 900;
    presentation->geometry = g;
    EXPECT_DOUBLE_EQ(v.learningHomeHeight(), v.estimatedPrimaryHeight(presentation->expandedPage.get())) << "at most the page's height";
}

// Xcode menus

TEST_F(OpenIslandTest, TheProjectTitleDropsOneXcodeSuffix) {
    // One ending is taken off and the rest is kept, even when it ends in another known suffix.
    // Removing both would show a workspace and a project of the same base name alike.
    EXPECT_EQ(ContentView::xcodeDisplayName("App.xcworkspace"), "App");
    EXPECT_EQ(ContentView::xcodeDisplayName("Tool.xcodeproj"), "Tool");
    EXPECT_EQ(ContentView::xcodeDisplayName("Both.xcodeproj.xcworkspace"), "Both.xcodeproj");
    EXPECT_EQ(ContentView::xcodeDisplayName("Plain"), "Plain");
    // The title follows the selection first. Without one, a lone workspace can be named, but with
    // none or several it is unclear which is meant and the title falls back to the neutral word.
    EXPECT_EQ(v.xcodeProjectTitle(), "Active");
    model->xcodeWorkspaces = { "Tool.xcodeproj" };
    EXPECT_EQ(v.xcodeProjectTitle(), "Tool");
    model->xcodeWorkspaces = { "Tool.xcodeproj", "App.xcworkspace" };
    EXPECT_EQ(v.xcodeProjectTitle(), "Active");
    model->selectedXcodeWorkspace = "App.xcworkspace";
    EXPECT_EQ(v.xcodeProjectTitle(), "App");
}

TEST_F(OpenIslandTest, TheMenusEntriesFollowTheContext) {
    // Turns the entries into plain strings so that order, dividers and check marks are compared in
    // one go. A divider becomes a dash, as its own title says nothing.
    auto titles = [](const std::vector<MenuEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.kind == MenuEntry::Kind::divider ? "-" : e.title + (e.checked ? " ✓" : ""));
        return out;
    };
    using S = std::vector<std::string>;
    EXPECT_EQ(titles(v.xcodeProjectEntries()), (S { "Active ✓" }));
    model->xcodeWorkspaces = { "Tool.xcodeproj" };
    EXPECT_EQ(titles(v.xcodeProjectEntries()), (S { "Active ✓" })) << "one workspace: no list";
    model->xcodeWorkspaces = { "Tool.xcodeproj", "App.xcworkspace" };
    model->selectedXcodeWorkspace = "App.xcworkspace";
    // The names are shown without their suffixes, while the check mark is found by comparing the
    // full workspace name with the selection. With a selection made, the neutral entry loses its
    // mark.
    EXPECT_EQ(titles(v.xcodeProjectEntries()), (S { "Active", "-", "Tool", "App ✓" }));

    // An empty list gives one entry in place of an empty menu. It is disabled, since choosing it
    // would have nothing to select.
    EXPECT_EQ(titles(v.xcodeSchemeEntries()), (S { "No schemes" }));
    EXPECT_TRUE(v.xcodeSchemeEntries().front().disabled);
    EXPECT_EQ(titles(v.xcodeDestinationEntries()), (S { "No run destinations" }));
    model->xcodeSchemes = { "App", "Tests" };
    model->activeXcodeScheme = "Tests";
    model->xcodeRunDestinations = { "My Mac", "iPhone" };
    model->selectedXcodeRunDestination = "My Mac";
    EXPECT_EQ(titles(v.xcodeSchemeEntries()), (S { "App", "Tests ✓" }));
    EXPECT_EQ(titles(v.xcodeDestinationEntries()), (S { "My Mac ✓", "iPhone" }));
}

TEST_F(OpenIslandTest, TheMenusShowTheirValuesWithHelpAndAccessibilityTexts) {
    auto menus = v.xcodeMenus();
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].help(), "Project: Active");
    EXPECT_EQ(menus[1].help(), "Scheme: \u2014") << "no active scheme: an em dash";
    EXPECT_EQ(menus[2].help(), "Destination: Destination");
    // An entity stands for something real in Xcode. The texts shown so far are placeholders, so
    // none of the three menus may carry one.
    EXPECT_FALSE(menus[0].entity || menus[1].entity || menus[2].entity);

    model->xcodeWorkspaces = { "App.xcworkspace" };
    model->activeXcodeScheme = "App";
    model->selectedXcodeRunDestination = "My Mac";
    // Asked for again because the result is a list of values made from the model at the time of
    // the call; the earlier one doesn't follow later changes.
    menus = v.xcodeMenus();
    EXPECT_EQ(menus[0].value, "App");
    // The entity keeps the full workspace name although the menu shows it without its suffix: the
    // shortened title would no longer identify the file.
    EXPECT_EQ(menus[0].entity, std::string(XcodeWorkspaceEntity::prefix) + "App.xcworkspace");
    EXPECT_EQ(menus[1].entity, std::string(XcodeSchemeEntity::prefix) + "App");
    EXPECT_EQ(menus[2].help(), "Destination: My Mac");

    testing::LaidOutView laid(v.xcodeHeaderMenu(false), ProposedSize { 600, 60 }, {}, nullptr, &loop.main());
    const auto tree = accessibilityTree(laid.root());
    // Points into `tree`, which is therefore held in a variable for as long as the node is read.
    // The assertion stops the test before a null pointer is used and prints the whole tree to show
    // what was there.
    const AccessibilityNode* scheme = tree.find("Scheme");
    ASSERT_TRUE(scheme) << tree.description();
    EXPECT_EQ(scheme->value, "App");
    EXPECT_EQ(scheme->hint, "Scheme: App");
}

// The two labels get the same proposal, so a difference in height comes from the compact form
// alone.
TEST_F(OpenIslandTest, TheCompactLabelUsesTheSmallerTextAndTheHairlineFollowsThePixels) {
    testing::LaidOutView full(v.xcodeMenuLabel("folder.fill", "App", false), ProposedSize { 200, 40 }, {}, nullptr, &loop.main());
    testing::LaidOutView compact(v.xcodeMenuLabel("folder.fill", "App", true), ProposedSize { 200, 40 }, {}, nullptr, &loop.main());
    EXPECT_DOUBLE_EQ(full.get(testing::text("App")).font()->size, 12);
    EXPECT_DOUBLE_EQ(compact.get(testing::text("App")).font()->size, 11);
    EXPECT_LT(compact.size().height, full.size().height);

    // The width is 0.8 times the scale, rounded to whole pixels and at least one. For 1.2 on a
    // two-pixel display, 0.96 pt is 1.92 pixels, so 2 pixels or 1.0 pt. At scale 1 the plain 0.8
    // is kept and not rounded, though it would be 1.6 pixels.
    EXPECT_DOUBLE_EQ(ContentView::xcodeHairlineWidth(1, 2), 0.8);
    EXPECT_DOUBLE_EQ(ContentView::xcodeHairlineWidth(1.2, 2), 1.0) << "2 pixels";
    EXPECT_DOUBLE_EQ(ContentView::xcodeHairlineWidth(1.1, 1), 1.0) << "at least one pixel";
    EXPECT_DOUBLE_EQ(ContentView::xcodeHairlineWidth(1.25, 2), 1.0);
    EXPECT_DOUBLE_EQ(ContentView::xcodeHairlineWidth(1.6, 2), 1.5) << "2.56 rounds to 3 pixels";
}

TEST_F(OpenIslandTest, EachChoiceInTheSimMenusCallsTheViewModelsSelection) {
    // Xcode runs and every script answers; the context reads list what the menus offer.
    sim.workspace.launch(platform::sim::AppSpec::named("Xcode", "com.apple.dt.Xcode"));
    // The reply has a section for each list and each current value the context asks for. Its names
    // match those set in the model below, so a context read during the test finds the same choices
    // and doesn't take away the entry that is about to be picked.
    sim.processes.respond("/usr/bin/osascript", std::nullopt, 0,
                          "<<WS>>\nTool.xcodeproj\nApp.xcworkspace\n<<CW>>\nApp.xcworkspace\n<<SC>>\nApp\nTests\n"
                          "<<AS>>\nApp\n<<DS>>\nMy Mac\niPhone");
    model->xcodeWorkspaces = { "Tool.xcodeproj", "App.xcworkspace" };
    model->xcodeSchemes = { "App", "Tests" };
    model->xcodeRunDestinations = { "My Mac", "iPhone" };
    Environment env;
    // Hands the simulated menus to the view's environment, so a click opens its pop-up there and
    // gets the prepared answer.
    env.set<MenusKey>(platform::Services::current().menus);
    auto laid = std::make_unique<testing::LaidOutView>(v.xcodeHeaderMenu(true), ProposedSize { 600, 60 }, env, nullptr, &loop.main());
    auto choose = [&](const char* menu, std::vector<std::string> path) {
        // The answer has to be waiting before the click, since the pop-up takes it when it opens.
        // The view is laid out anew each time so that its menus are built from the model as the
        // last choice has left it.
        sim.menus.answerNextPopUp({ std::move(path) });
        laid = std::make_unique<testing::LaidOutView>(v.xcodeHeaderMenu(true), ProposedSize { 600, 60 }, env, nullptr, &loop.main());
        EXPECT_TRUE(laid->click(testing::label(menu))) << menu;
        loop.runUntilIdle();
    };
    // Destinations come before schemes: choosing a scheme empties the destination list, and after
    // that there would be no iPhone entry to pick.
    choose("Destination", { "iPhone" });
    EXPECT_EQ(model->selectedXcodeRunDestination.get(), "iPhone");
    choose("Scheme", { "Tests" });
    EXPECT_EQ(model->activeXcodeScheme.get(), "Tests");
    EXPECT_TRUE(model->xcodeRunDestinations->empty()) << "the destinations wait for Xcode's new list";
    ASSERT_FALSE(sim.menus.popUps().empty());
    // The last pop-up is the scheme menu, since this is read before the project is chosen. It must
    // offer exactly the two schemes of the model.
    const auto& schemes = *sim.menus.popUps().back().menu;
    EXPECT_EQ(schemes.items().size(), 2u);
    // The path uses the title as the menu shows it, and the selection has to come back as the full
    // workspace name.
    choose("Project", { "App" });
    EXPECT_EQ(model->selectedXcodeWorkspace.get(), "App.xcworkspace");
}

}
}
