// A tile's quick actions: the entries by the view model's keys, what they run on the Sim, and the grid items
// that show them in the pane and in the recent-apps dock's menu.
#include <gtest/gtest.h>

#include "Platform/Sim/SimPasteboard.hpp"
#include "Platform/Sim/SimScriptRunner.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/QuickActionTileButton.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using K = TileAction::Kind;
using X = IslandViewModel::XcodeMenuAction;
using Keys = std::vector<std::string>;
using Labels = std::vector<std::string>;

// Each call draws a new random id, so two tiles with the same action still count as different
// tiles. No dynamic role is set, which is why the tiles made here keep their Edit entry among the
// offered ones. The blue tint is the value the timer's start entry is later expected to carry.
Tile tileOf(TileAction action, std::string label = "Tile") {
    Tile t;
    t.id = Uuid::random();
    t.label = std::move(label);
    t.tintHex = "#3366FF";
    t.action = std::move(action);
    return t;
}
// The same app tile as a user's, except for its role. In the table below that role brings Windows
// and Pin or Unpin into the list, and takes Edit out of what is offered while it stays in what is
// built.
Tile appRole(const std::string& bundleID) {
    Tile t = test::appTile(bundleID);
    t.dynamicRole = TileDynamicRole::app;
    return t;
}

// The order is kept, so comparing the result with a list checks the sequence of the entries as
// well as which ones are there.
Keys keysOf(const std::vector<QuickActionItem>& items) {
    Keys keys;
    for (const auto& i : items) keys.push_back(i.key);
    return keys;
}
Labels labelsOf(const std::vector<QuickActionItem>& items) {
    Labels labels;
    for (const auto& i : items) labels.push_back(i.label);
    return labels;
}
// The reference points into the caller's vector. With a vector returned straight from a call it
// lasts to the end of that full expression, long enough for `entry(v.buildTileActions(t),
// "next").action()`; to keep an entry longer, copy it. A missing key throws with the key as its
// message, so the test fails there instead of running some other entry.
const QuickActionItem& entry(const std::vector<QuickActionItem>& items, const std::string& key) {
    for (const auto& i : items)
        if (i.key == key) return i;
    throw std::out_of_range(key);
}

class QuickActionsTest : public test::ContentViewFixture {
protected:
    // Built once, over the model and presentation the base fixture has made by then. A test that
    // replaces either of them has to take a new view, as the table test does.
    ContentView v = view();

    // Puts a practice session on the apps topic into the model. An app cell then loses its pin
    // entry: the table expects Open and Edit built, and Open alone offered.
    void practise() {
        IslandPracticeSession session;
        session.topic = IslandLearningTopic::apps;
        model->practice = session;
    }
    // The minutes are cut to a whole number before the timer starts. Pausing is a toggle, so it
    // has to follow the start: `timer(5, true)` leaves a five-minute timer started and then
    // paused.
    void timer(double minutes, bool paused) {
        model->startTimer(std::int64_t(minutes));
        if (paused) model->toggleTimerPause();
    }
};

TEST_F(QuickActionsTest, EntriesFollowTheViewModelsKeysWithTheirLabelsInOrder) {
    const std::string xcode = ContentView::xcodeBundleIdentifier;
    struct Case {
        const char* name;
        Tile tile;
        // The lambdas reach the model and presentation through the fixture at the time they are
        // called. That lets the table be written before the loop swaps in a new model for each
        // case, and still change the new one.
        std::function<void()> arrange;
        Labels built;   // buildTileActions
        Labels offered; // quickActions(for:)
    };
    // Pairs of cases differ in one condition to show what it changes. A five-minute tile gets
    // Pause and Cancel for a five-minute timer but plain Start while a ten-minute one runs, so the
    // length has to match. With Xcode's enabled set cut down to build, Open goes too, not just the
    // other menu commands.
    const std::vector<Case> cases {
        { "user's idle app", test::appTile("com.example.notes"), [] {}, { "Open", "Edit" }, { "Open", "Edit" } },
        { "user's running app", test::appTile("com.example.notes"), [&] { model->runningBundleIDs = std::set<std::string> { "com.example.notes" }; },
          { "Open", "Quit", "Edit" }, { "Open", "Quit", "Edit" } },
        { "running app cell", appRole("com.example.notes"), [&] { model->runningBundleIDs = std::set<std::string> { "com.example.notes" }; },
          { "Open", "Windows", "Pin", "Quit", "Edit" }, { "Open", "Windows", "Pin", "Quit" } },
        { "pinned app cell", appRole("com.example.notes"), [&] { model->pinnedAppBundleIDs = std::vector<std::string> { "com.example.notes" }; },
          { "Open", "Unpin", "Edit" }, { "Open", "Unpin" } },
        { "app cell during practice", appRole("com.example.notes"), [&] { practise(); }, { "Open", "Edit" }, { "Open" } },
        { "Xcode running, all enabled", test::appTile(xcode), [&] { model->runningBundleIDs = std::set<std::string> { xcode }; },
          { "Open", "Quit", "Run", "Build", "Test", "Stop", "Upload", "Edit" }, { "Open", "Quit", "Run", "Build", "Test", "Stop", "Upload", "Edit" } },
        { "Xcode, only build enabled", test::appTile(xcode), [&] { model->enabledXcodeMenuActions = std::set<X> { X::build }; }, { "Build", "Edit" },
          { "Build", "Edit" } },
        { "Xcode cell, only build enabled", appRole(xcode), [&] { model->enabledXcodeMenuActions = std::set<X> { X::build }; }, { "Build", "Edit" },
          { "Build" } },
        { "link", tileOf(TileAction::openURL("https://example.com")), [] {}, { "Open", "Copy Link", "Edit" }, { "Open", "Copy Link", "Edit" } },
        { "shortcut", tileOf(TileAction::runShortcut("Morning")), [] {}, { "Run", "Shortcuts", "Edit" }, { "Run", "Shortcuts", "Edit" } },
        { "5-minute timer while a 10-minute one runs", tileOf(TileAction::startTimer(5)), [&] { timer(10, false); }, { "Start", "Edit" }, { "Start", "Edit" } },
        { "5-minute timer paused", tileOf(TileAction::startTimer(5)), [&] { timer(5, true); },
          { "Restart", "Resume", "Cancel", "Edit" }, { "Restart", "Resume", "Cancel", "Edit" } },
        { "5-minute timer running", tileOf(TileAction::startTimer(5)), [&] { timer(5, false); },
          { "Restart", "Pause", "Cancel", "Edit" }, { "Restart", "Pause", "Cancel", "Edit" } },
        { "mute while muted", tileOf(TileAction::of(K::toggleMute)), [&] { model->isMuted = true; }, { "Unmute", "Edit" }, { "Unmute", "Edit" } },
        { "pin while pinned", tileOf(TileAction::of(K::togglePin)), [&] { presentation->togglePin(); }, { "Unpin", "Edit" }, { "Unpin", "Edit" } },
        { "media, nothing playing", tileOf(TileAction::of(K::toggleMediaPlayPause)), [] {}, { "Previous", "Play", "Next", "Edit" },
          { "Previous", "Play", "Next", "Edit" } },
        { "lock", tileOf(TileAction::of(K::lockScreen)), [] {}, { "Lock", "Sleep", "Standby", "Edit" }, { "Lock", "Sleep", "Standby", "Edit" } },
        { "low power on", tileOf(TileAction::of(K::toggleLowPowerMode)), [&] { model->isLowPowerModeEnabled = true; }, { "Turn Off", "Edit" },
          { "Turn Off", "Edit" } },
        { "passwords", tileOf(TileAction::of(K::openPasswords)), [] {}, { "Open", "Menu Bar", "Edit" }, { "Open", "Menu Bar", "Edit" } },
        { "Wi-Fi", tileOf(TileAction::of(K::openWiFiPanel)), [] {}, { "Open", "Edit" }, { "Open", "Edit" } },
    };
    for (const auto& c : cases) {
        // Each case on a fresh model and presentation.
        presentation.reset();
        // The presentation is constructed from a reference to the model, so the old one is dropped
        // before its model is replaced, and the new one is made after the new model exists.
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model, test::notchedGeometry());
        // The fixture's own view was taken before the swap, so the case needs one made over the
        // new pair.
        const ContentView fresh = view();
        c.arrange();
        const auto built = fresh.buildTileActions(c.tile);
        // The entries and the model's keys are produced separately, and this holds them to the
        // same keys in the same order. A key added on one side alone fails here, even if the
        // labels in the table were updated to suit.
        EXPECT_EQ(keysOf(built), model->quickActionKeys(c.tile)) << c.name << ": one key rule";
        EXPECT_EQ(labelsOf(built), c.built) << c.name;
        // What is offered can be shorter than what is built. For the running app cell five entries
        // are built and four are offered, Edit being the one left out.
        EXPECT_EQ(labelsOf(fresh.quickActions(c.tile)), c.offered) << c.name;
        EXPECT_EQ(keysOf(fresh.quickActions(c.tile)), model->availableQuickActionKeys(c.tile)) << c.name;
    }
}

TEST_F(QuickActionsTest, SymbolsAndTintsShowTheStateOfTheMoment) {
    Tile timerTile = tileOf(TileAction::startTimer(5));
    // The length matches the tile's five minutes; with another length the tile would have no pause
    // or cancel entry to look up.
    timer(5, true);
    const auto paused = v.buildTileActions(timerTile);
    // The symbol shows what a click will do, not the present state: a paused timer shows play,
    // because the click resumes it.
    EXPECT_EQ(entry(paused, "timerPause").systemImage, "play.fill");
    EXPECT_EQ(entry(paused, "timerCancel").tint, Color(1.0, 0.3, 0.3));
    // Start takes the tile's own tint, the colour given by the helper, while cancel has a fixed
    // red whatever the tile's colour is.
    EXPECT_EQ(entry(paused, "timerStart").tint, Color(colorFromHex("#3366FF")));
    const auto media = v.buildTileActions(tileOf(TileAction::of(K::toggleMediaPlayPause)));
    EXPECT_EQ(entry(media, "playPause").systemImage, "play.fill");
    NowPlayingState playing;
    playing.title = "Song";
    playing.isPlaying = true;
    // The entries built above are values from the moment of the call and don't follow the model.
    // To see the label turn to Pause, the list is built again after the new state is set.
    model->nowPlaying = playing;
    EXPECT_EQ(entry(v.buildTileActions(tileOf(TileAction::of(K::toggleMediaPlayPause))), "playPause").label, "Pause");
    const auto wifi = v.buildTileActions(tileOf(TileAction::of(K::openWiFiPanel)));
    EXPECT_EQ(entry(wifi, "open").systemImage, TileAction::defaultSystemImage(K::openWiFiPanel));
    // The run entry has its own green, not the tint of the app's tile. Xcode isn't marked as
    // running here, so the entry doesn't depend on that.
    EXPECT_EQ(entry(v.buildTileActions(test::appTile(ContentView::xcodeBundleIdentifier)), "run").tint, Color(0.2, 0.78, 0.42));
}

TEST_F(QuickActionsTest, ShortcutNamesAreOneEscapedQueryValue) {
    // Left as they are, `&` would end the value, `#` would start a fragment and `+` may be read as
    // a space. The accented letter is escaped byte by byte in UTF-8, so one character becomes
    // `%C3%A9`.
    struct Case {
        std::string name, url;
    } cases[] = {
        { "Morning Routine", "shortcuts://open-shortcut?name=Morning%20Routine" },
        { "a&b=c", "shortcuts://open-shortcut?name=a%26b%3Dc" },
        { "1+1#x", "shortcuts://open-shortcut?name=1%2B1%23x" },
        { "Café", "shortcuts://open-shortcut?name=Caf%C3%A9" },
    };
    for (const auto& c : cases) EXPECT_EQ(ContentView::shortcutURL(c.name), c.url) << c.name;

    const Tile shortcut = tileOf(TileAction::runShortcut("Tea & Toast"));
    // The same escaping is checked through the entry's action, from the tile's shortcut name to
    // the address handed to the workspace.
    entry(v.buildTileActions(shortcut), "shortcuts").action();
    // A fatal check, since taking the last element of an empty list on the next line would be
    // undefined.
    ASSERT_FALSE(sim.workspace.openedURLs().empty());
    EXPECT_EQ(sim.workspace.openedURLs().back(), "shortcuts://open-shortcut?name=Tea%20%26%20Toast");
}

TEST_F(QuickActionsTest, CopyLinkReplacesThePasteboardWithTheTilesAddress) {
    // Something is on the pasteboard beforehand, so the count of one item below shows that the
    // link took its place and was not added beside it.
    sim.pasteboard.setString("old");
    entry(v.buildTileActions(tileOf(TileAction::openURL("https://example.com/a?b=1"))), "copyLink").action();
    EXPECT_EQ(sim.pasteboard.string(), "https://example.com/a?b=1");
    EXPECT_EQ(sim.pasteboard.pasteboardItems().size(), 1u);
}

TEST_F(QuickActionsTest, MediaCommandsFallBackToThePlayersScriptWhileTheHelperIsNotLive) {
    // A precondition: with a live helper the command would have no reason to go by script, and the
    // count below would say nothing about the fallback.
    ASSERT_FALSE(model->media->mediaRemote.isLive());
    entry(v.buildTileActions(tileOf(TileAction::of(K::toggleMediaPlayPause))), "next").action();
    // The script runs on the service's queue, not inside the click, so the queue is emptied before
    // the list of executed scripts is read.
    ASSERT_TRUE(NowPlayingService::scriptQueue().drain());
    const auto ran = sim.scriptRunner.executed();
    // Exactly one run is expected. Zero would mean the command was lost, and two would skip a
    // track more than asked.
    EXPECT_EQ(std::count(ran.begin(), ran.end(), NowPlayingService::commandScript("Music", "next track")), 1);
}

TEST_F(QuickActionsTest, CancellingTheTimerEndsItAndItsRinging) {
    timer(5, false);
    const Tile t = tileOf(TileAction::startTimer(5));
    // The list is built while the timer is running; without a matching timer there would be no
    // cancel entry and the lookup would throw.
    entry(v.buildTileActions(t), "timerCancel").action();
    EXPECT_FALSE(model->timerActivity.has_value());
    EXPECT_FALSE(model->primaryTimerActivity().has_value());
    // The list is built again after the cancel. Pause and cancel are gone, and the start key
    // stands alone beside edit, as for a tile whose timer was never started.
    EXPECT_EQ(keysOf(v.buildTileActions(t)), (Keys { "timerStart", "edit" }));
}

TEST_F(QuickActionsTest, PinningAndUnpinningAnAppClosesThePaneAndTheDockMenu) {
    expand();
    const Tile cell = appRole("com.example.notes");
    // The rounds depend on each other: the first starts unpinned and pins the app, the second
    // finds it pinned and unpins it. The flag is the state before the click, so the expected state
    // after it is its opposite.
    for (bool pinnedBefore : { false, true }) {
        // The action closes both the pane and the menu, so each round opens them again. Otherwise
        // the second round's checks would pass without the action closing anything.
        presentation->openQuickActionsFromDock(cell);
        presentation->recentAppsDockActionTile = cell;
        // Copied, not bound by reference, because the list it comes from is gone at the end of
        // this line and the action is called later.
        const auto pin = entry(v.buildTileActions(cell), "pinApp");
        EXPECT_EQ(pin.label, pinnedBefore ? "Unpin" : "Pin");
        pin.action();
        const auto& pinned = model->pinnedAppBundleIDs.get();
        EXPECT_EQ(std::ranges::find(pinned, "com.example.notes") != pinned.end(), !pinnedBefore);
        EXPECT_FALSE(presentation->activeQuickActionTile.get());
        EXPECT_FALSE(presentation->recentAppsDockActionTile.get());
    }
}

TEST_F(QuickActionsTest, WindowsOpensTheShelfExceptForTheLauncher) {
    expand();
    v.showAppWindows(test::appTile(launcherBundleIdentifier));
    EXPECT_FALSE(presentation->activeWindowShelfTile.get());
    // A link tile has no app whose windows could be shown, so the shelf stays closed for it just
    // as for the launcher.
    v.showAppWindows(tileOf(TileAction::openURL("https://example.com")));
    EXPECT_FALSE(presentation->activeWindowShelfTile.get());
    const Tile notes = appRole("com.example.notes");
    v.showAppWindows(notes);
    // Fatal, because the next line dereferences the tile. The two refused calls came first, so a
    // tile found here was put there by this call.
    ASSERT_TRUE(presentation->activeWindowShelfTile.get());
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->id, notes.id);
    EXPECT_EQ(v.windowShelf.get()->selectedBundleIdentifier.get(), "com.example.notes");
}

// The grid

TEST_F(QuickActionsTest, HidingAKeyTwiceRestoresTheTileAndUpdatesTheShownPane) {
    expand();
    Tile mute = tileOf(TileAction::of(K::toggleMute));
    // The saved list and the open pane each hold their own copy of the tile. Both have to change
    // when a key is hidden, and so both are checked after each toggle.
    model->tiles = std::vector<Tile> { mute };
    presentation->activeQuickActionTile = mute;
    v.toggleQuickActionHidden("mute", mute);
    EXPECT_TRUE(model->tiles->front().hiddenQuickActions.contains("mute"));
    ASSERT_TRUE(presentation->activeQuickActionTile.get());
    EXPECT_TRUE(presentation->activeQuickActionTile.get()->hiddenQuickActions.contains("mute")) << "the pane shows the new set";
    // The tile passed in is still the original, with nothing hidden. The key comes back all the
    // same, so the toggle goes by the saved tile's set; going by the argument it would hide the
    // key a second time.
    v.toggleQuickActionHidden("mute", mute);
    EXPECT_EQ(model->tiles->front().hiddenQuickActions, std::set<std::string> {});
    EXPECT_EQ(presentation->activeQuickActionTile.get()->hiddenQuickActions, std::set<std::string> {});
}

TEST_F(QuickActionsTest, HidingWhileAnotherTilesPaneShowsChangesOnlyTheSavedTile) {
    expand();
    const Tile mute = tileOf(TileAction::of(K::toggleMute));
    const Tile pin = tileOf(TileAction::of(K::togglePin));
    model->tiles = std::vector<Tile> { mute, pin };
    presentation->activeQuickActionTile = pin;
    v.toggleQuickActionHidden("mute", mute);
    EXPECT_TRUE(model->tiles->front().hiddenQuickActions.contains("mute"));
    // The whole tile is compared, so a hidden key written to the pane's tile by mistake, or the
    // pane switching to the other tile, would fail here.
    EXPECT_EQ(presentation->activeQuickActionTile.get(), pin);
}

TEST_F(QuickActionsTest, ADockMenuItemRunsOnlyWhileTheMenuStillShowsItsApp) {
    expand();
    const Tile notes = appRole("com.example.notes");
    const Tile mail = appRole("com.example.mail");
    int runs = 0;
    // Made by hand with a counter as its action, so the test can tell whether the item ran without
    // depending on what opening an app does.
    const QuickActionItem item { "open", "Open", "arrow.up.forward.app", Color::white, [&] { ++runs; } };
    presentation->recentAppsDockActionTile = mail;
    // A click can arrive for an app the menu has already left. Then nothing runs, and the menu
    // stays open for the app it now shows.
    v.runDockMenuAction(item, notes);
    EXPECT_EQ(runs, 0) << "the menu moved to another app";
    EXPECT_TRUE(presentation->recentAppsDockActionTile.get());
    presentation->recentAppsDockActionTile = notes;
    v.runDockMenuAction(item, notes);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(presentation->recentAppsDockActionTile.get()) << "the menu closes after";
}

TEST_F(QuickActionsTest, EntriesRunOrToggleAsTheyAreClickedInAndOutOfEditing) {
    expand();
    Tile link = tileOf(TileAction::openURL("https://example.com"), "Example");
    model->tiles = std::vector<Tile> { link };
    presentation->activeQuickActionTile = link;
    // Lays the grid out afresh from the pane's present tile, so a change to its hidden set shows
    // in the next grid. If the pane has no tile, the link stands in.
    auto grid = [&](bool compact) {
        auto laid = std::make_unique<testing::LaidOutView>(v.quickActionsView(presentation->activeQuickActionTile.get().value_or(link), compact),
                                                           ProposedSize { 600, 300 }, Environment {}, nullptr, &loop.main());
        // The entries have an entrance in the pane, so time is moved on until it has ended. An
        // opacity read before that could be a value part of the way through.
        loop.runUntilIdle();
        loop.advance(1);  // landed
        return laid;
    };
    sim.pasteboard.setString("old");
    auto shown = grid(false);
    ASSERT_TRUE(shown->click(testing::text("Copy Link")));
    EXPECT_EQ(sim.pasteboard.string(), "https://example.com") << "outside editing the entry runs";

    // Put back to a known value, so that an unchanged pasteboard after the next click proves the
    // entry did not run.
    sim.pasteboard.setString("old");
    presentation->isEditingQuickActions = true;
    // A new grid is laid out after the flag is set, so the click lands on the editing form.
    shown = grid(false);
    ASSERT_TRUE(shown->click(testing::text("Copy Link")));
    EXPECT_EQ(sim.pasteboard.string(), "old") << "editing never runs the entry";
    EXPECT_TRUE(model->tiles->front().hiddenQuickActions.contains("copyLink"));
    // The pane's tile is the updated one: the entry stays, drawn hidden with its plus badge.
    shown = grid(false);
    EXPECT_TRUE(shown->find(testing::symbol("plus.circle.fill")));
    EXPECT_TRUE(shown->find(testing::symbol("minus.circle.fill"))) << "the shown entries";
    // A hidden entry is dimmed to 0.4 while editing but not removed, so that it can be clicked
    // again to bring it back.
    EXPECT_NEAR(shown->get(testing::text("Copy Link")).opacity(), 0.4, 1e-9);

    // The menu form has no editing and no entrance, whatever the pane's flag says.
    auto menu = std::make_unique<testing::LaidOutView>(v.quickActionsView(link, true), ProposedSize { 600, 300 }, Environment {}, nullptr, &loop.main());
    EXPECT_FALSE(menu->find(testing::symbol("plus.circle.fill")));
    // The editing flag is still on at this point. The tile passed in has nothing hidden, so a grid
    // that obeyed the flag would draw minus badges; this is the check that shows the menu ignores
    // it.
    EXPECT_FALSE(menu->find(testing::symbol("minus.circle.fill")));
    // The loop is not advanced after this layout, unlike in the helper above. An entrance would
    // therefore still show as an opacity below one.
    EXPECT_NEAR(menu->get(testing::text("Open")).opacity(), 1.0, 1e-9) << "drawn landed in the first frame";
}

TEST(QuickActionTileButton, TooltipsMetricsAndWhatAClickDoes) {
    int ran = 0, toggled = 0;
    // One counter for each of the two things a click can do, so the totals at the end show which
    // path each click took.
    QuickActionTileButton b { .item = { "quit", "Quit", "xmark.circle.fill", Color::red, [&] { ++ran; } }, .onToggleHide = [&] { ++toggled; } };
    EXPECT_EQ(b.help(), "Quit");
    b.activate();
    // The flag sends the same click to the other callback. The first click ran the action and the
    // second only toggles, leaving both counters at one.
    b.isEditing = true;
    EXPECT_EQ(b.help(), "Hide Quit");
    b.activate();
    // Changes the tooltip's verb from Hide to Show, as a click would now bring the entry back. No
    // click follows, so the counts still come from the two above.
    b.isHidden = true;
    EXPECT_EQ(b.help(), "Show Quit");
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(toggled, 1);
    // True asks for the compact form used in the menu; each of its five measures is smaller than
    // the pane's.
    EXPECT_EQ(QuickActionTileButton::metrics(true), (QuickActionTileButton::Metrics { 4, 24, 30, 11.5, 64 }));
    EXPECT_EQ(QuickActionTileButton::metrics(false), (QuickActionTileButton::Metrics { 6, 26, 34, 12.5, 70 }));
}

}
}
