// The controller's bindings to the view model, the shared services and the display settings, the islands'
// layout triggers, and mirroring.
#include <gtest/gtest.h>

#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Intents/TarnwickAppShortcuts.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Shell/tests/ControllerFixture.hpp"

namespace tarnwick {
namespace {

using Mode = IslandViewModel::CompactIslandMode;
using Style = IslandPresentation::PresentationStyle;
using Gate = WindowSelectionExpansionGate;

// Assigns a value equal to the present one. A copy is made first, so the assignment does not read
// from the storage it writes to. Published announces such an assignment as well, so it is up to
// each subscription whether an equal value counts, and that is what the tests below use this for.
template <class T> void again(Published<T>& p) { p = T(p.get()); }

// The controller is started before the test body runs, so the bindings are in place when the first
// assignment is made. There are two displays and so two panels: one animated refresh raises
// layouts() by 2, which is the number most of the tests here compare with.
struct BindingsTest : test::ControllerFixture {
    BindingsTest() { start(); }
};

TEST_F(BindingsTest, ABurstOfChangesInOneTurnLaysEachPanelOutOnceAnimated) {
    // Three different bound properties are assigned in the same turn. Were each answered on its
    // own, the count would rise by 6 instead of 2.
    const auto before = layouts();
    model().islandScale = 1.2;
    model().batteryPercentagePlacement = IslandViewModel::BatteryPercentagePlacement::beside;
    model().compactDisplayLayout.modify([](auto& l) { l.right = EarSlot::weekday; });
    EXPECT_EQ(layouts(), before) << "nothing is laid out inside the assignments";
    loop.runUntilIdle();
    EXPECT_EQ(layouts(), before + 2);
}

TEST_F(BindingsTest, AnExportWithoutATokenOpensThePasswordsPaneToSaySo) {
    ASSERT_FALSE(island(0).isPasswordsOpen.get());
    // Importing with no token fails and leaves its message in lastError. The controller reacts to
    // that by opening the pane, on the first island at least, so the message can be seen.
    PasswordVault::shared().importCredentials(std::nullopt);
    loop.runUntilIdle();
    EXPECT_TRUE(island(0).isPasswordsOpen.get());
    EXPECT_EQ(PasswordVault::shared().lastError.get(), PasswordVault::missingImportTokenMessage);
}

TEST_F(BindingsTest, ARefreshAskedForDuringARefreshQueuesTheNext) {
    // The guard asks just once. Each refresh assigns the geometry again, so asking every time
    // would queue refreshes without end and the loop would not become idle. dropFirst skips the
    // value delivered on subscribing, which belongs to no refresh.
    int asked = 0;
    // The layout assigns the island's geometry; asking then is asking during the refresh.
    auto token = island(0).geometry.publisher().dropFirst().sink([&](const auto&) {
        if (asked++ == 0) controller->schedulePositionRefresh();
    });
    const auto before = layouts();
    model().islandScale = 0.8;
    loop.runUntilIdle();
    ASSERT_GE(asked, 1);
    // The scale change gives the first refresh with two layouts, and the request made from inside
    // it gives the second with two more. A request that was merged into the running refresh would
    // leave the count at 2.
    EXPECT_EQ(layouts(), before + 4) << "two refreshes of two panels";
}

TEST_F(BindingsTest, PositionRefreshesAskedForInOneTurnLayOutOnce) {
    loop.runUntilIdle();
    const auto before = layouts();
    // The first request queues a refresh and the other two find it waiting, so the three of them
    // cost one.
    for (int i = 0; i < 3; ++i) controller->schedulePositionRefresh();
    EXPECT_EQ(layouts(), before) << "laid out on the next turn, not at once";
    loop.runUntilIdle();
    EXPECT_EQ(layouts(), before + 2) << "one refresh of two panels";
}

TEST_F(BindingsTest, QueuedReactionsDoNothingOnceTheControllerIsGone) {
    // Four kinds of work are left waiting on purpose: the scale's layout, the library's, the popup
    // routing's and a direct position refresh. None has run when the controller is destroyed.
    model().islandScale = 1.2;
    model().pageLibrary.modify([](IslandPageLibrary& l) { l.nextPageID += 1; });
    settings.popupRouting = DisplaySettings::PopupRouting::allDisplays;
    controller->schedulePositionRefresh();
    std::vector<std::shared_ptr<platform::Panel>> windows;
    // Holding the windows keeps them alive past the controller, so their counters can still be
    // read at the end.
    for (std::size_t i = 0; i < controller->screenPanels().size(); ++i) windows.push_back(window(i).shared_from_this());
    controller.reset();
    std::vector<int> before;
    // The counts are taken after the reset, so a frame change made by the teardown itself is not
    // held against the queued work.
    for (const auto& w : windows) before.push_back(static_cast<platform::sim::SimPanel&>(*w).frameChanges());
    loop.runUntilIdle();
    // The loop is first run idle for what is due at once, then moved on by a second for delayed
    // work such as the shortcut update half a second after a change.
    loop.advance(1);
    for (std::size_t i = 0; i < windows.size(); ++i)
        EXPECT_EQ(static_cast<platform::sim::SimPanel&>(*windows[i]).frameChanges(), before[i])
            << "a queued layout reached panel " << i << " after its controller had gone";
}

// One row per subscription: an equal assignment, a new value, and whether the equal one counts.
struct Row {
    const char* name;
    std::function<void(IslandViewModel&, DisplaySettings&)> touch;
    std::function<void(IslandViewModel&, DisplaySettings&)> change;
    // False means the subscription filters equal values, so repeating the present one causes no
    // layout. The two rows that set it to true lay out on every assignment.
    bool equalCounts { false };
};

TEST_F(BindingsTest, EveryRowActsOnANewValueOnlyOnTheNextTurn) {
    using VM = IslandViewModel;
    // The rows run in order on the same model and settings, and nothing is reset between them. A
    // change therefore has to differ from whatever the earlier rows left behind, which is why the
    // flags whose starting value is not fixed here are negated and lists and counters are added
    // to.
    const std::vector<Row> rows {
        { "1 surface", [](VM& m, auto&) { again(m.surfacePreferences); }, [](VM& m, auto&) { m.isSystemDarkMode = !m.isSystemDarkMode.get(); }, true },
        { "6 event", [](VM& m, auto&) { again(m.activeEvent); }, [](VM& m, auto&) { IslandEvent e; e.id = Uuid::random(); m.activeEvent = e; } },
        { "7/8 accessory", [](VM& m, auto&) { again(m.accessoryCard); }, [](VM& m, auto&) { AccessoryConnectionSnapshot c; c.address = "a"; m.accessoryCard = c; } },
        { "10 communication", [](VM& m, auto&) { again(m.communicationActivity); }, [](VM& m, auto&) { m.communicationActivity = CommunicationActivity(CallCommunicationState { "c" }); } },
        { "12 tiles", [](VM& m, auto&) { again(m.tiles); }, [](VM& m, auto&) { m.tiles.modify([](auto& t) { t.push_back(Tile {}); }); } },
        { "13 scale", [](VM& m, auto&) { again(m.islandScale); }, [](VM& m, auto&) { m.islandScale = 0.9; } },
        { "14 ringing", [](VM& m, auto&) { again(m.timerRinging); }, [](VM& m, auto&) { m.timerRinging = true; } },
        { "15 activities", [](VM& m, auto&) { again(m.activities); }, [](VM& m, auto&) { m.activities = { IslandActivity {} }; } },
        { "16 arrangement", [](VM& m, auto&) { again(m.expandedPageArrangement); }, [](VM& m, auto&) { m.expandedPageArrangement = VM::ExpandedPageArrangement::homeAppsActions; } },
        { "17 library", [](VM& m, auto&) { again(m.pageLibrary); }, [](VM& m, auto&) { m.pageLibrary.modify([](auto& l) { l.nextPageID += 5; }); } },
        { "18 stacking", [](VM& m, auto&) { again(m.glanceWidgetsStacked); }, [](VM& m, auto&) { m.glanceWidgetsStacked = !m.glanceWidgetsStacked.get(); } },
        { "19 recents", [](VM& m, auto&) { again(m.recentAppsPlacement); }, [](VM& m, auto&) { m.recentAppsPlacement = VM::RecentAppsPlacement::ownPage; } },
        { "20 actions", [](VM& m, auto&) { again(m.actionsDockPlacement); }, [](VM& m, auto&) { m.actionsDockPlacement = VM::ActionsDockPlacement::ownPage; } },
        { "21 recent tiles", [](VM& m, auto&) { again(m.recentAppTiles); }, [](VM& m, auto&) { m.recentAppTiles.modify([](auto& t) { t.push_back(Tile {}); }); } },
        { "22 dock tiles", [](VM& m, auto&) { again(m.actionDockTiles); }, [](VM& m, auto&) { m.actionDockTiles.modify([](auto& t) { t.push_back(Tile {}); }); } },
        { "23 fraction", [](VM& m, auto&) { again(m.combinedMenuControlsFraction); }, [](VM& m, auto&) { m.combinedMenuControlsFraction = 0.3; } },
        { "24 message height", [](VM& m, auto&) { again(m.expandedMessageContentHeight); }, [](VM& m, auto&) { m.expandedMessageContentHeight = 120.0; } },
        { "25 now playing", [](VM& m, auto&) { again(m.nowPlaying); }, [](VM& m, auto&) { m.nowPlaying = NowPlayingState { "Song" }; } },
        { "26 xcode", [](VM& m, auto&) { again(m.xcodeSchemes); }, [](VM& m, auto&) { m.xcodeSchemes = { "App" }; } },
        { "27 xcode menu", [](VM& m, auto&) { again(m.enabledXcodeMenuActions); }, [](VM& m, auto&) { m.enabledXcodeMenuActions = std::set<VM::XcodeMenuAction> {}; } },
        { "28 crown", [](VM& m, auto&) { again(m.crownLayout); }, [](VM& m, auto&) { m.crownLayout.modify([](auto& c) { c.left.clear(); }); } },
        { "29 glance", [](VM& m, auto&) { again(m.glanceLayout); }, [](VM& m, auto&) { m.glanceLayout = GlanceLayout {}; } },
        { "30 sections", [](VM& m, auto&) { again(m.homeSectionOrder); }, [](VM& m, auto&) { m.homeSectionOrder = { IslandPageSection::widgets }; } },
        { "31 compact mode", [](VM& m, auto&) { again(m.compactIslandMode); }, [](VM& m, auto&) { m.compactIslandMode = Mode::clear; } },
        { "32 locale", [](VM& m, auto&) { again(m.clockLocale); }, [](VM& m, auto&) { m.clockLocale = "fr_FR"; }, true },
        { "33 seconds", [](VM& m, auto&) { again(m.clockShowsSeconds); }, [](VM& m, auto&) { m.clockShowsSeconds = true; } },
        { "34 battery", [](VM& m, auto&) { again(m.batteryPercentagePlacement); }, [](VM& m, auto&) { m.batteryPercentagePlacement = VM::BatteryPercentagePlacement::beside; } },
        { "35 compact layout", [](VM& m, auto&) { again(m.compactDisplayLayout); }, [](VM& m, auto&) { m.compactDisplayLayout.modify([](auto& l) { l.left = EarSlot::date; }); } },
        { "36 notifications", [](VM& m, auto&) { again(m.notificationIntegrationStatus); }, [](VM& m, auto&) { m.notificationIntegrationStatus = NotificationIntegrationStatus::ready; } },
        { "36 messages", [](VM& m, auto&) { again(m.messagesIntegrationEnabled); }, [](VM& m, auto&) { m.messagesIntegrationEnabled = !m.messagesIntegrationEnabled.get(); } },
        { "36 calls", [](VM& m, auto&) { again(m.callIntegrationStatus); }, [](VM& m, auto&) { m.callIntegrationStatus = CallIntegrationStatus::checking; } },
        { "36 companion", [](VM& m, auto&) { again(m.companionCodeUpgraded); }, [](VM& m, auto&) { m.companionCodeUpgraded = true; } },
        { "D3 routing", [](auto&, DisplaySettings& s) { again(s.popupRouting); }, [](auto&, DisplaySettings& s) { s.popupRouting = DisplaySettings::PopupRouting::allDisplays; } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Whatever the row before left in the queue is finished first, so its layouts are not
        // counted for this row.
        loop.runUntilIdle();
        auto before = layouts();
        row.touch(model(), settings);
        loop.runUntilIdle();
        EXPECT_EQ(layouts() - before, row.equalCounts ? 2u : 0u) << "an equal value";
        before = layouts();
        row.change(model(), settings);
        EXPECT_EQ(layouts(), before) << "not in the assignment";
        // Reading the count before and after this call shows both halves of the rule: the
        // assignment itself lays nothing out, and the next turn does it once for each panel.
        loop.runUntilIdle();
        EXPECT_EQ(layouts() - before, 2u) << "one animated layout of each panel on a later turn";
    }
}

TEST_F(BindingsTest, ChangesOutsideTheProjectionsReachNothing) {
    Tile tile;
    tile.id = Uuid::random();
    tile.label = "Mail";
    model().tiles = { tile };
    model().nowPlaying = NowPlayingState { "Song" };
    model().xcodeWorkspaces = { "A.xcworkspace" };
    loop.runUntilIdle();
    // A full second lets the shortcut update caused by the set-up go out, so the count read below
    // starts from rest.
    loop.advance(1);
    const auto before = layouts();
    const int shortcuts = TarnwickAppShortcuts::parameterUpdateCount();

    // The icon and tint of a tile and the progress of a song are not among the things the layout
    // depends on, so the subscriptions compare their reduced values, find them equal and stay
    // quiet.
    model().tiles.modify([](auto& t) { t[0].systemImage = "star"; t[0].tintHex = "#FF0000"; });
    model().nowPlaying.modify([](auto& n) { n->elapsed = 42; n->isPlaying = true; });
    // Still fewer than two workspaces, no schemes, no destinations: the Xcode flags stay false.
    model().xcodeWorkspaces = { "B.xcworkspace" };
    loop.runUntilIdle();
    EXPECT_EQ(layouts(), before);
    loop.advance(1);
    // Replacing one workspace by another leaves their number at one, so no layout follows. The
    // names are shortcut parameters, though, and that gives the single update. Had the tile's new
    // icon counted as well, the two would still fall into the same half second.
    EXPECT_EQ(TarnwickAppShortcuts::parameterUpdateCount(), shortcuts + 1) << "only the workspace list counted";

    model().xcodeWorkspaces = { "A.xcworkspace", "B.xcworkspace" };
    loop.runUntilIdle();
    EXPECT_EQ(layouts(), before + 2) << "two workspaces give a choice";
}

TEST_F(BindingsTest, TheShortcutParametersGoOnceHalfASecondAfterTheLastRename) {
    // The update that starting the controller asks for is let out first, and the one for the new
    // tile after it, so the renames begin with nothing waiting.
    loop.advance(1);
    Tile tile;
    tile.id = Uuid::random();
    tile.label = "One";
    model().tiles = { tile };
    loop.advance(1);
    const int before = TarnwickAppShortcuts::parameterUpdateCount();
    for (const char* label : { "Two", "Three", "Four" }) {
        model().tiles.modify([&](auto& t) { t[0].label = label; });
        // The renames fall at 0, 0.3 and 0.6 seconds, each inside the half second of the one
        // before, so each starts the wait again. When the loop ends the last is 0.3 old. Another
        // 0.21 makes 0.51, just past the delay.
        loop.advance(0.3);
    }
    EXPECT_EQ(TarnwickAppShortcuts::parameterUpdateCount(), before);
    loop.advance(0.21);
    EXPECT_EQ(TarnwickAppShortcuts::parameterUpdateCount(), before + 1);
    loop.advance(2);
    EXPECT_EQ(TarnwickAppShortcuts::parameterUpdateCount(), before + 1);
}

TEST_F(BindingsTest, InstallingSendsTheShortcutParametersOnceAfterHalfASecond) {
    const int before = TarnwickAppShortcuts::parameterUpdateCount();
    // Binding a controller that has been started already must not leave two sets of subscriptions
    // sending. 0.49 is just short of the delay and 0.51 just past it, and the count rises by one
    // in between.
    controller->bindModel();
    loop.advance(0.49);
    EXPECT_EQ(TarnwickAppShortcuts::parameterUpdateCount(), before);
    loop.advance(0.02);
    EXPECT_EQ(TarnwickAppShortcuts::parameterUpdateCount(), before + 1);
}

TEST_F(BindingsTest, PanelsStepDownWhileAnyAuthenticationRunsAndComeBackAfterTheLast) {
    const int shielding = IslandPanel::shieldingLevel();
    auto& faces = FaceUnlockService::shared().authenticationRequestCount;
    const auto before = layouts();
    // Nothing runs the loop in this test. The panels have to step down inside the assignment,
    // unlike the layouts of the other bindings, which wait for the next turn.
    faces = 1;
    EXPECT_EQ(window(0).level(), platform::WindowLevel::normal) << "at once";
    EXPECT_EQ(window(1).level(), platform::WindowLevel::normal);
    EXPECT_EQ(layouts(), before + 2) << "laid out with animation in the same call";
    faces = 2;
    faces = 1;
    EXPECT_EQ(window(0).level(), platform::WindowLevel::normal) << "two overlapping authentications";
    // Going from 1 to 2 and back changes the number but not the fact that an authentication is
    // running, so no further layout is made.
    EXPECT_EQ(layouts(), before + 2);
    // The vault starts before the face count drops to zero, so at no moment is neither of them
    // asking. The panels return to the shielding level when both sources have ended.
    PasswordVault::shared().isAuthenticating = true;
    faces = 0;
    EXPECT_EQ(window(0).level(), platform::WindowLevel::normal) << "the vault still asks";
    PasswordVault::shared().isAuthenticating = false;
    EXPECT_EQ(window(0).level(), shielding);
    EXPECT_EQ(window(1).level(), shielding);
}

TEST_F(BindingsTest, DormancyStopsTheAdaptiveOpacityAtOnceAndWakingLaysOut) {
    const int stops = island(0).adaptiveOpacity.stopCount();
    // Two different timings meet here. Stopping the opacity happens inside the assignment, once on
    // each island, and falling dormant queues no layout. Waking goes the ordinary way and lays
    // both panels out on the next turn.
    SystemActivity::shared().isDormant = true;
    EXPECT_EQ(island(0).adaptiveOpacity.stopCount(), stops + 1);
    EXPECT_EQ(island(1).adaptiveOpacity.stopCount(), stops + 1);
    auto before = layouts();
    loop.runUntilIdle();
    EXPECT_EQ(layouts(), before);
    SystemActivity::shared().isDormant = false;
    loop.runUntilIdle();
    EXPECT_EQ(layouts(), before + 2);
}

TEST_F(BindingsTest, TheAppearanceIsAppliedOnTheTurnAfterItChanges) {
    model().appearancePreference = IslandViewModel::AppearancePreference::dark;
    EXPECT_NE(window(0).appearance(), platform::AppearanceName::darkAqua);
    loop.runUntilIdle();
    EXPECT_EQ(window(0).appearance(), platform::AppearanceName::darkAqua);
    EXPECT_EQ(window(1).appearance(), platform::AppearanceName::darkAqua);
}

TEST_F(BindingsTest, ComposingAReminderMakesThePanelUnderThePointerKey) {
    // The pointer is put over the second panel, so the choice made by pointer differs from the
    // fallback, which is the first panel.
    sim.events.warpTo(window(1).frame().center());
    model().remindersGlance->isComposing = true;
    loop.runUntilIdle();
    // Permission to become key is given to the first panel too, though the second one is made key.
    EXPECT_TRUE(panel(0).allowsKey());
    EXPECT_TRUE(window(1).isKeyWindow());

    // Composing has to go back to false first, so that the next true is a change again. The point
    // below lies outside both islands.
    model().remindersGlance->isComposing = false;
    loop.runUntilIdle();
    sim.events.warpTo({ -500, -500 });
    model().remindersGlance->isComposing = true;
    loop.runUntilIdle();
    EXPECT_TRUE(window(0).isKeyWindow()) << "the pointer over no island: the first panel";
}

TEST_F(BindingsTest, CollapsingTheLastOpenIslandEndsTheReminderBeingComposed) {
    expand(island(0));
    expand(island(1));
    loop.runUntilIdle();
    model().remindersGlance->isComposing = true;
    loop.runUntilIdle();
    // An island stays open while its pointer flag is set. The flag is cleared and the style synced
    // by hand, which collapses this island without moving the pointer.
    island(0).pointerIsActive = false;
    island(0).syncPresentationStyle();
    loop.runUntilIdle();
    EXPECT_TRUE(model().remindersGlance->isComposing.get()) << "the other island is still open";
    island(1).pointerIsActive = false;
    island(1).syncPresentationStyle();
    loop.runUntilIdle();
    EXPECT_FALSE(model().remindersGlance->isComposing.get());
}

TEST_F(BindingsTest, ANewExpansionModeBuildsEveryIslandAnewAndHiddenOnesStayOff) {
    const auto first = controller->screenPanels()[0].panel;
    island(0).isPageEditorOpen = true;
    // The old presentation is held here so that it can still be read after the rebuild has
    // replaced it. The page editor opened on it must be closed by then.
    auto old = controller->screenPanels()[0].presentation;
    again(settings.expansionMode);
    loop.runUntilIdle();
    EXPECT_EQ(controller->screenPanels()[0].panel, first) << "an equal mode changes nothing";

    settings.expansionMode = DisplaySettings::ExpansionMode::mirror;
    EXPECT_EQ(controller->screenPanels()[0].panel, first) << "on the next turn";
    loop.runUntilIdle();
    EXPECT_NE(controller->screenPanels()[0].panel, first);
    EXPECT_FALSE(old->isPageEditorOpen.get());
    // Mirroring watches 19 publishers on each island, so two islands make 38.
    EXPECT_EQ(controller->mirrorSubscriptionCount(), 2u * 19u);
    EXPECT_TRUE(window(0).isVisible());

    // The islands are hidden before the mode changes. The rebuild makes new panels and must leave
    // them off screen, and in independent mode no mirror subscription may remain.
    controller->setIslandsHidden(true);
    settings.expansionMode = DisplaySettings::ExpansionMode::independent;
    loop.runUntilIdle();
    EXPECT_EQ(controller->mirrorSubscriptionCount(), 0u);
    EXPECT_FALSE(window(0).isVisible());
    EXPECT_FALSE(window(1).isVisible());
}

TEST_F(BindingsTest, SwitchingADisplayBackOnRebuildsAndLaysOutWithoutAnimation) {
    // Switching the external display off leaves one panel, so switching it on again has to build
    // the set anew.
    settings.disabledDisplayIDs = std::set { external };
    loop.runUntilIdle();
    ASSERT_EQ(controller->screenPanels().size(), 1u);
    const auto plain = controller->plainPanelLayouts();
    const auto animated = layouts();
    settings.disabledDisplayIDs = std::set<std::uint32_t> {};
    loop.runUntilIdle();
    EXPECT_EQ(controller->screenPanels().size(), 2u);
    // The two kinds of layout are counted apart. A rebuild places both panels without animation,
    // so the plain count rises by 2 and the animated one stays where it was.
    EXPECT_EQ(controller->plainPanelLayouts(), plain + 2);
    EXPECT_EQ(layouts(), animated);
}

// Layout triggers: every assignment of these, also of an equal value, asks for a layout and a key-window
// decision.
TEST_F(BindingsTest, AnEqualValueOfEveryTriggerStillLaysOutAndDecidesTheKeyWindow) {
    // The triggers are touched on the first island alone, yet the count rises by 2, because a
    // request from one island lays out every panel.
    IslandPresentation& p = island(0);
    const std::vector<std::pair<const char*, std::function<void()>>> triggers {
        { "presentationStyle", [&] { again(p.presentationStyle); } },
        { "activeCrownSlot", [&] { again(p.activeCrownSlot); } },
        { "wifiPanelHeight", [&] { again(p.wifiPanelHeight); } },
        { "notificationHoverState", [&] { again(p.notificationHoverState); } },
        { "expandedPage", [&] { again(p.expandedPage); } },
        { "isArrangingSections", [&] { again(p.isArrangingSections); } },
        { "isEditingGlanceLayout", [&] { again(p.isEditingGlanceLayout); } },
        { "isWeatherSettingsPopoverOpen", [&] { again(p.isWeatherSettingsPopoverOpen); } },
        { "isPageEditorOpen", [&] { again(p.isPageEditorOpen); } },
        { "editingPage", [&] { again(p.editingPage); } },
        { "isEditingPages", [&] { again(p.isEditingPages); } },
        { "isEditingActionDock", [&] { again(p.isEditingActionDock); } },
        { "editingActionDockTileID", [&] { again(p.editingActionDockTileID); } },
        { "isEditingHomeActions", [&] { again(p.isEditingHomeActions); } },
        { "editingHomeActionTileID", [&] { again(p.editingHomeActionTileID); } },
        { "activeQuickActionTile", [&] { again(p.activeQuickActionTile); } },
        { "activeWindowShelfTile", [&] { again(p.activeWindowShelfTile); } },
        { "recentAppsDockActionTile", [&] { again(p.recentAppsDockActionTile); } },
        { "isFilesOpen", [&] { again(p.isFilesOpen); } },
        { "isScrolledForMoreFiles", [&] { again(p.filesSession->isScrolledForMoreFiles); } },
        { "isPasswordsOpen", [&] { again(p.isPasswordsOpen); } },
        { "windowShelfFittedPaneWidth", [&] { again(p.windowShelfFittedPaneWidth); } },
        { "isEditingQuickActions", [&] { again(p.isEditingQuickActions); } },
        { "isNotificationCenterOpen", [&] { again(p.isNotificationCenterOpen); } },
        { "settingsSection", [&] { again(p.settingsSection); } },
        { "settingsContentHeight", [&] { again(p.settingsContentHeight); } },
        { "setupStep", [&] { again(p.setupStep); } },
        { "navigationLesson", [&] { again(p.navigationLesson); } },
        { "featurePractice", [&] { again(p.featurePractice); } },
        { "learningIntroTopic", [&] { again(p.learningIntroTopic); } },
        { "practiceFiles", [&] { again(p.practiceFiles); } },
        { "learningLibraryPresented", [&] { again(p.learningLibraryPresented); } },
        { "crownEditorLane", [&] { again(p.crownEditorLane); } },
        { "isRecentAppsExpanded", [&] { again(p.isRecentAppsExpanded); } },
    };
    EXPECT_EQ(triggers.size(), 34u) << "with the fitted Files height, 35";
    for (const auto& [name, touch] : triggers) {
        SCOPED_TRACE(name);
        loop.runUntilIdle();
        // A stale permission that only the key-window decision takes back.
        panel(0).setAllowsKey(true);
        // No trigger here leaves the panel in need of the keyboard, so the permission set above
        // reads false afterwards only if the decision was made again. The count alone would not
        // show that.
        const auto before = layouts();
        touch();
        loop.runUntilIdle();
        EXPECT_EQ(layouts() - before, 2u);
        EXPECT_FALSE(panel(0).allowsKey());
    }

    loop.runUntilIdle();
    panel(0).setAllowsKey(true);
    const auto before = layouts();
    // The fitted height is the exception among the layout properties: equal values are filtered.
    // The stale permission surviving shows that the key-window decision was skipped as well as the
    // layout.
    again(p.filesSession->fittedContentHeight);
    loop.runUntilIdle();
    EXPECT_EQ(layouts(), before) << "an equal fitted Files height is no change";
    EXPECT_TRUE(panel(0).allowsKey());
    p.filesSession->fittedContentHeight = p.filesSession->fittedContentHeight.get() + 40;
    loop.runUntilIdle();
    EXPECT_EQ(layouts(), before + 2);
}

TEST_F(BindingsTest, DockWidthsLayOutOnceSettledAndOnlyForAdaptiveOpacity) {
    IslandPresentation& p = island(0);
    // Each call moves both docks, 0.03 apart, so after it the last width change is 0.03 old. The
    // step has to differ between calls, so that the widths really change: 100 and 120 first, then
    // 110 and 130.
    const auto widen = [&](double step) {
        p.settingsNavigationDock.width = 100 + step;
        loop.advance(0.03);
        p.actionNavigationDock.width = 120 + step;
        loop.advance(0.03);
    };
    // Without adaptive opacity the widths matter to no layout, so even waiting past the settling
    // time brings none.
    model().setAdaptiveOpacityEnabled(false);
    loop.runUntilIdle();
    auto before = layouts();
    widen(0);
    loop.advance(0.1);
    EXPECT_EQ(layouts(), before);

    model().setAdaptiveOpacityEnabled(true);
    // Turning adaptive opacity on can ask for layouts itself. They are let through before the
    // count is read.
    loop.advance(0.1);
    before = layouts();
    widen(10);
    EXPECT_EQ(layouts(), before) << "still moving";
    // The last change is now 0.091 old and the widths have settled. Both docks together cost one
    // layout of each panel, not one for each width.
    loop.advance(0.061);
    EXPECT_EQ(layouts(), before + 2);
}

// Mirroring.
struct MirrorTest : test::ControllerFixture {
    // The mode is chosen before the start, so the panels are built with their mirror subscriptions
    // from the beginning and no rebuild falls into a test.
    MirrorTest() {
        settings.expansionMode = DisplaySettings::ExpansionMode::mirror;
        start();
    }
    // Source and target are roles given by these tests, not by the controller. A change made on
    // island(1) is carried to island(0) in the same way, which some tests below depend on.
    IslandPresentation& source() const { return island(0); }
    IslandPresentation& target() const { return island(1); }
};

TEST_F(MirrorTest, WatchedChangesReachTheOtherIslandThroughItsSetters) {
    Tile tile;
    tile.id = Uuid::random();
    tile.label = "Safari";
    // Six properties change in one turn and nothing is copied yet. The pass on a later turn reads
    // the source as it stands then, so it carries all of them over.
    source().isPinned = true;
    source().expandedPage = IslandPresentation::ExpandedPage(2);
    source().glanceCarouselPage = 1;
    source().activeQuickActionTile = tile;
    source().settingsSection = SettingsSection::general;
    source().isRecentAppsExpanded = true;
    EXPECT_FALSE(target().isPinned.get()) << "on a later turn";
    loop.runUntilIdle();
    EXPECT_TRUE(target().isPinned.get());
    EXPECT_EQ(target().expandedPage->rawValue, 2);
    EXPECT_EQ(target().glanceCarouselPage.get(), 1);
    EXPECT_EQ(target().activeQuickActionTile.get()->id, tile.id);
    EXPECT_EQ(target().settingsSection.get(), SettingsSection::general);
    EXPECT_TRUE(target().isRecentAppsExpanded.get());
    // The flag that marks a pass in progress has to be down again at the end.
    EXPECT_FALSE(controller->isApplyingMirror());
}

// A pass's own assignments echo back from the targets; a change made on the source before the echoes run
// is not overwritten by them.
TEST_F(MirrorTest, EchoesOfAPassDoNotUndoALaterChangeOnTheSource) {
    // The order in the queue decides this test: the request for the pin, then the block below,
    // then the echoes made while the pass assigned the target. When the block runs, the target
    // still has its old page and crown slot. An echo that copied them back would undo both
    // assignments on the source.
    source().isPinned = true;
    // Queued behind the pin's request, so it runs after the pass and before the echoes it queued.
    MainQueue::shared().async([&] {
        ASSERT_TRUE(target().isPinned.get()) << "the pass ran";
        source().expandedPage = IslandPresentation::ExpandedPage(2);
        source().activeCrownSlot = EarSlot::battery;
    });
    loop.runUntilIdle();
    EXPECT_EQ(source().expandedPage->rawValue, 2);
    EXPECT_EQ(target().expandedPage->rawValue, 2);
    EXPECT_EQ(source().activeCrownSlot.get(), EarSlot::battery);
    EXPECT_EQ(target().activeCrownSlot.get(), EarSlot::battery);
}

TEST_F(MirrorTest, TilesAreComparedByIdentifierOnly) {
    Tile tile;
    tile.id = Uuid::random();
    tile.label = "Mail";
    Tile renamed = tile;
    renamed.label = "Post";
    // This first change is mirrored to the source too, so both islands hold the tile labelled
    // Post. The source then gets the tile labelled Mail with the same id, and the comparison finds
    // nothing to copy.
    target().activeWindowShelfTile = renamed;
    loop.runUntilIdle();
    source().activeWindowShelfTile = tile;
    loop.runUntilIdle();
    EXPECT_EQ(target().activeWindowShelfTile.get()->label, "Post") << "the target keeps its own tile";
}

TEST_F(MirrorTest, AnExpansionWakesOnlyIslandsThatWaitWhenTheSourceIsReady) {
    struct Case {
        Gate sourceGate, targetGate;
        bool wakes;
    };
    // The three cases cover a ready source with a waiting target, which is woken, a source that
    // waits itself, and a target that is ready and so has nothing to wait for.
    for (const Case c : { Case { Gate::ready, Gate::waitingForExit, true }, Case { Gate::waitingForExit, Gate::waitingForExit, false },
                          Case { Gate::ready, Gate::ready, false } }) {
        // The trace number holds both gates, the source's in the tens and the target's in the
        // units.
        SCOPED_TRACE(int(c.sourceGate) * 10 + int(c.targetGate));
        // The target is closed before the gates are set, so an active pointer flag at the end can
        // only come from being woken.
        target().pointerIsActive = false;
        target().syncPresentationStyle();
        target().windowSelectionExpansionGate = c.targetGate;
        source().windowSelectionExpansionGate = c.sourceGate;
        expand(source());
        loop.runUntilIdle();
        EXPECT_EQ(target().pointerIsActive, c.wakes);
        // The gate ends up ready for either of two reasons: the target was woken, or it was ready
        // to begin with as in the third case.
        EXPECT_EQ(target().windowSelectionExpansionGate == Gate::ready, c.wakes || c.targetGate == Gate::ready);
        // Closing the source makes expanding it a change again in the next case.
        source().pointerIsActive = false;
        source().syncPresentationStyle();
        loop.runUntilIdle();
    }
}

TEST_F(MirrorTest, APinOpensAndAnUnpinClosesAnIslandThatIsAwakeAlready) {
    // The target's gate is ready, so the wake passes it by: the pin alone must open it.
    target().pointerIsActive = false;
    target().windowSelectionExpansionGate = Gate::ready;
    target().syncPresentationStyle();
    ASSERT_FALSE(target().isExpanded());
    // The target's pointer flag stays false throughout, so the pin alone holds it open, and taking
    // the pin away is enough to close it.
    source().togglePin();
    loop.runUntilIdle();
    EXPECT_TRUE(target().isPinned.get());
    EXPECT_TRUE(target().isExpanded());
    source().togglePin();
    loop.runUntilIdle();
    EXPECT_FALSE(target().isExpanded());
}

TEST_F(MirrorTest, OpeningFilesWakesTheTargetAndClosingDoesNot) {
    expand(source());
    source().isFilesOpen = true;
    // The gate is set after the source opened Files but before the loop runs, so the mirror pass
    // meets a waiting target.
    target().windowSelectionExpansionGate = Gate::waitingForExit;
    loop.runUntilIdle();
    EXPECT_TRUE(target().isFilesOpen.get());
    EXPECT_EQ(target().windowSelectionExpansionGate, Gate::ready);

    // The flag set by waking is cleared, so that a second waking would show in the last check.
    target().pointerIsActive = false;
    source().isFilesOpen = false;
    loop.runUntilIdle();
    EXPECT_FALSE(target().isFilesOpen.get());
    EXPECT_FALSE(target().pointerIsActive) << "closing wakes nobody";
}

TEST_F(MirrorTest, APageEditorStaysOpenWhileTheSourceShowsItsPage) {
    target().isPageEditorOpen = true;
    loop.runUntilIdle();
    // An equal pin starts a mirror pass in which the source shows what it showed before. The
    // editor on the target must survive such a pass. Arranging sections below is a real change of
    // what is shown, and that closes it.
    again(source().isPinned);
    loop.runUntilIdle();
    EXPECT_TRUE(target().isPageEditorOpen.get());

    source().isArrangingSections = true;
    loop.runUntilIdle();
    EXPECT_FALSE(target().isPageEditorOpen.get());
}

TEST_F(MirrorTest, ARequestWhoseSourceLeftThePanelsIsDropped) {
    // Holding the presentation keeps it alive after its panel is gone. The request is then dropped
    // because its source is no longer among the panels, not because the object has vanished.
    const auto leaving = controller->screenPanels()[1].presentation;
    // The pin's mirror request is queued here, and the direct rebuild below removes the island
    // before that request gets its turn.
    leaving->isPinned = true;
    settings.disabledDisplayIDs = std::set { external };
    // The rebuild runs before the request does.
    controller->rebuildScreenPanels();
    loop.runUntilIdle();
    ASSERT_EQ(controller->screenPanels().size(), 1u);
    EXPECT_FALSE(island(0).isPinned.get());
}

TEST_F(MirrorTest, OneIslandMirrorsNobody) {
    settings.disabledDisplayIDs = std::set { external };
    loop.runUntilIdle();
    // The single island keeps its 19 subscriptions, so a change still starts a pass. With no other
    // island to copy to, the pass must leave the source's own value alone.
    EXPECT_EQ(controller->mirrorSubscriptionCount(), 19u);
    island(0).isPinned = true;
    loop.runUntilIdle();
    EXPECT_TRUE(island(0).isPinned.get());
}

}
}
