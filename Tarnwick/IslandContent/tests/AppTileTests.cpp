// Tile status, the app tile's window-count badge and task on the virtual clock, the guarded opening of its
// quick actions and the recent-apps scroller's hit test.
#include <gtest/gtest.h>

#include <mutex>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using K = TileAction::Kind;

// The id is random on every call, so two tiles of one kind differ; a test that later compares ids
// must keep the tile it made.
Tile tileOf(K kind) {
    Tile t;
    t.id = Uuid::random();
    t.label = std::string(TileAction::title(kind));
    t.action = TileAction::of(kind);
    return t;
}
// The dynamic role makes the difference between an app cell and a plain app tile: the tests below
// also use test::appTile without it and expect neither a window read nor a badge.
Tile appRole(const std::string& bundleID, const std::string& label = "Notes") {
    Tile t = test::appTile(bundleID, label);
    t.dynamicRole = TileDynamicRole::app;
    return t;
}

// The app tile rebuilt whenever the presentation changes, as the island's root rebuilds it.
struct AppTileHost {
    ContentView content;
    Tile tile;
    ui::View body(const Environment&) const {
        // The page is read at each build, and observing the presentation is what triggers the
        // rebuild. Without it, opening or closing the quick actions would not reach the tile, and
        // the polling test could not see its task stop and restart.
        return content.appTile(tile, content.presentation->expandedPage.get(), 0, true, true, false).observe(*content.presentation);
    }
};

// Runs the view's own WindowShelfService with its two system operations replaced, so tests count
// window reads instead of listing real windows. Timers follow the virtual clock of `loop`, while
// the reads run on the service's utility queue; a check on the counts must therefore wait for
// both.
class AppTileTest : public test::ContentViewFixture {
protected:
    ContentView v = view();
    std::shared_ptr<WindowShelfService> shelf = v.windowShelf.get();
    // Counted on the reading thread.
    std::mutex askedLock;
    std::map<std::string, int> askedCounts;

    void SetUp() override {
        shelf->operations.isTrusted = [] { return true; };
        // The lambda captures the fixture and runs on the utility queue, hence the lock and the
        // drain in TearDown. It answers three windows for whatever bundle is asked, which is where
        // the count of 3 in the polling test comes from.
        shelf->operations.inventory = [this](const std::string& bundleID, const WindowShelfReadContext&, const CancellationToken&) {
            std::lock_guard lock(askedLock);
            ++askedCounts[bundleID];
            std::vector<WindowShelfItem> listed;
            for (int i = 1; i <= 3; ++i)
                listed.push_back({ .id = std::to_string(i), .bundleIdentifier = bundleID, .title = "w", .windowID = std::uint32_t(i) });
            return WindowShelfInventoryResult::windows(std::move(listed), false);
        };
    }
    // A read still running on its queue after the test would count into a map that has gone.
    void TearDown() override { ASSERT_TRUE(WindowShelfService::utilityQueue().drain()); }
    // Every read asked so far has answered and been applied.
    int asked(const std::string& bundleID) {
        // The order matters. Draining first finishes the reads, and running the loop then applies
        // the answers they posted; the other way round an answer could still be waiting. The lock
        // comes last because a read takes it too, so holding it across the drain would deadlock.
        WindowShelfService::utilityQueue().drain();
        loop.runUntilIdle();
        std::lock_guard lock(askedLock);
        return askedCounts[bundleID];
    }
    // Asking for a count inserts its key through operator[], so the map holds one entry even when
    // no read ran. A read for a further bundle makes it two and the check fails. The lock inside
    // asked() is released on return, so taking it again here does not block.
    bool askedNothing() {
        (void)asked("");
        std::lock_guard lock(askedLock);
        return askedCounts.size() <= 1;
    }
    // The tile's tasks are scheduled on the loop's main queue, so advance() drives them. The
    // pointer lets a test destroy the cell halfway and see what its task does afterwards.
    std::unique_ptr<testing::LaidOutView> show(const Tile& tile) {
        return std::make_unique<testing::LaidOutView>(View(AppTileHost { v, tile }), ProposedSize { 120, 120 }, Environment {}, nullptr, &loop.main());
    }
};

TEST_F(AppTileTest, StatusByActionAndState) {
    model->runningBundleIDs = std::set<std::string> { "com.example.notes" };
    EXPECT_EQ(v.tileStatus(test::appTile("com.example.notes")), TileStatus::active());
    EXPECT_EQ(v.tileStatus(test::appTile("com.example.mail")), TileStatus::idle());

    Tile ten;
    ten.action = TileAction::startTimer(10);
    // A countdown belongs to the tile whose preset started it: with 25 minutes running, the
    // 10-minute tile stays idle. Starting 10 gives it the progress, and pausing keeps the progress
    // kind with isPaused set instead of falling back to idle.
    model->startTimer(25);
    EXPECT_EQ(v.tileStatus(ten), TileStatus::idle()) << "another preset's countdown";
    model->startTimer(10);
    model->toggleTimerPause();
    const TileStatus paused = v.tileStatus(ten);
    EXPECT_EQ(paused.kind, TileStatus::Kind::progress);
    EXPECT_TRUE(paused.isPaused);

    // Each row switches one piece of state on and off. The window switcher's row opens the shelf
    // for an unrelated tile, so the shelf need not belong to the tile whose status is asked.
    struct Case {
        K kind;
        std::function<void(bool)> set;
    } cases[] = {
        { K::toggleMute, [&](bool on) { model->isMuted = on; } },
        { K::openWiFiPanel, [&](bool on) { presentation->activeCrownSlot = on ? std::optional(EarSlot::wifi) : std::nullopt; } },
        { K::openBluetoothPanel, [&](bool on) { presentation->activeCrownSlot = on ? std::optional(EarSlot::bluetooth) : std::nullopt; } },
        { K::openNotificationCenter, [&](bool on) { presentation->isNotificationCenterOpen = on; } },
        { K::openWindowSwitcher, [&](bool on) { presentation->activeWindowShelfTile = on ? std::optional(appRole("a")) : std::nullopt; } },
        { K::openFiles, [&](bool on) { presentation->isFilesOpen = on; } },
        { K::openPasswords, [&](bool on) { presentation->isPasswordsOpen = on; } },
    };
    for (const auto& c : cases) {
        c.set(true);
        EXPECT_EQ(v.tileStatus(tileOf(c.kind)), TileStatus::active()) << TileAction::title(c.kind);
        // Switching off checks the way back to idle and also leaves the shared model and
        // presentation as the next row expects them.
        c.set(false);
        EXPECT_EQ(v.tileStatus(tileOf(c.kind)), TileStatus::idle()) << TileAction::title(c.kind);
    }
    presentation->togglePin();
    EXPECT_EQ(v.tileStatus(tileOf(K::togglePin)), TileStatus::idle()) << "a Pin tile is always idle";
    EXPECT_EQ(v.tileStatus(tileOf(K::openWiFiPanel)), TileStatus::idle());
}

TEST_F(AppTileTest, TheWindowCountIsAskedAtOnceAndEveryTenSecondsWhileNothingElseIsOpen) {
    expand();
    const Tile notes = appRole("com.example.notes");
    auto shown = show(notes);
    loop.runUntilIdle();
    EXPECT_EQ(asked("com.example.notes"), 1);
    ASSERT_TRUE(shelf->counts->contains("com.example.notes"));
    EXPECT_EQ(shelf->counts->at("com.example.notes"), 3);
    // The first read comes at 0 s and the next at 10 s: 9.9 s is still short of it, and 0.2 s more
    // makes 10.1 s and passes it.
    loop.advance(9.9);
    EXPECT_EQ(asked("com.example.notes"), 1);
    loop.advance(0.2);
    EXPECT_EQ(asked("com.example.notes"), 2);

    presentation->activeQuickActionTile = notes;
    loop.runUntilIdle();
    // Thirty seconds would hold three more reads if the task were still polling.
    loop.advance(30);
    EXPECT_EQ(asked("com.example.notes"), 2) << "stopped while the quick actions show";
    presentation->activeQuickActionTile = std::nullopt;
    loop.runUntilIdle();
    // No time is advanced after closing, so this third read is the one a restarted task makes at
    // once, not the end of an old ten-second wait.
    EXPECT_EQ(asked("com.example.notes"), 3) << "restarted when they close";

    shown.reset();
    loop.advance(30);
    EXPECT_EQ(asked("com.example.notes"), 3) << "a cell that left ends in its sleep";
}

TEST_F(AppTileTest, TheLauncherAndTilesWithoutTheRoleNeverAsk) {
    expand();
    // The two tiles fail different conditions: the launcher has the role but an excluded bundle,
    // while the mail tile has an ordinary bundle and no role. The 25 s below cover the read at the
    // start and those due at 10 s and 20 s.
    auto launcher = show(appRole(launcherBundleIdentifier));
    auto users = show(test::appTile("com.example.mail"));
    loop.runUntilIdle();
    loop.advance(25);
    EXPECT_TRUE(askedNothing());
    // The key is the bundle identifier even without the role, so the role is not what withholds
    // the task; a tile whose action opens no app has no key at all.
    EXPECT_EQ(v.appTileTaskKey(test::appTile("com.example.mail"), presentation->expandedPage.get()), "com.example.mail")
        << "the task runs, but asks nothing";
    EXPECT_EQ(v.appTileTaskKey(tileOf(K::toggleMute), presentation->expandedPage.get()), std::nullopt);
}

TEST_F(AppTileTest, TheBadgeShowsFromTwoWindowsOfAnAppCellWithItsTexts) {
    const Tile notes = appRole("com.example.notes");
    // Two windows is the threshold. The last argument hides the badge whatever the count: the same
    // tile with two windows shows it for false and not for true. The launcher and a tile without
    // the role stay without a badge even at five.
    EXPECT_FALSE(ContentView::showsWindowCountBadge(notes, "com.example.notes", 1, false));
    EXPECT_TRUE(ContentView::showsWindowCountBadge(notes, "com.example.notes", 2, false));
    EXPECT_TRUE(ContentView::showsWindowCountBadge(notes, std::nullopt, 2, false)) << "a missing identifier alone does not hide it";
    EXPECT_FALSE(ContentView::showsWindowCountBadge(notes, "com.example.notes", 2, true));
    EXPECT_FALSE(ContentView::showsWindowCountBadge(appRole(launcherBundleIdentifier), launcherBundleIdentifier, 5, false));
    EXPECT_FALSE(ContentView::showsWindowCountBadge(test::appTile("com.example.notes"), "com.example.notes", 5, false));

    EXPECT_EQ(ContentView::windowCountBadgeHelp("Notes", 2, false), "Show 2 windows for Notes");
    EXPECT_EQ(ContentView::windowCountBadgeHelp("Notes", 3, true), "Show at least 3 windows for Notes");
    EXPECT_EQ(ContentView::windowCountBadgeAccessibilityLabel("Notes", 2, false), "Notes, 2 windows");
    EXPECT_EQ(ContentView::windowCountBadgeAccessibilityLabel("Notes", 3, true), "Notes, at least 3 windows");
    // The flag adds a plus to the number, so 3 becomes "3+", and the label is capped on its own:
    // 100 gives "99+" with the flag off.
    EXPECT_EQ(WindowShelfCountBadge::label(3, true), "3+");
    EXPECT_EQ(WindowShelfCountBadge::label(2, false), "2");
    EXPECT_EQ(WindowShelfCountBadge::label(100, false), "99+");

    expand();
    // The count is seeded and its text looked for before the loop is run, because the cell's own
    // read answers three windows and would replace the 2.
    shelf->counts = std::map<std::string, int> { { "com.example.notes", 2 } };
    auto shown = show(notes);
    EXPECT_TRUE(shown->find(testing::text("2")));
    ASSERT_TRUE(shown->click(testing::text("2")));
    ASSERT_TRUE(presentation->activeWindowShelfTile.get()) << "the badge opens the app's windows";
    EXPECT_EQ(presentation->activeWindowShelfTile.get()->id, notes.id);
}

TEST_F(AppTileTest, SecondaryActionsOpenTheEditorOrTheQuickActions) {
    expand();
    Tile mute = tileOf(K::toggleMute);
    model->tiles = std::vector<Tile> { mute };
    v.openTileQuickActions(mute);
    EXPECT_EQ(presentation->editingHomeActionTileID.get(), mute.id) << "two entries open the editor";
    // Opening the editor sets both the tile's id and the editing flag, so both are put back before
    // the next tile is tried.
    presentation->editingHomeActionTileID = std::nullopt;
    presentation->isEditingHomeActions = false;
    Tile lock = tileOf(K::lockScreen);
    model->tiles = std::vector<Tile> { lock };
    v.openTileQuickActions(lock);
    EXPECT_EQ(presentation->activeQuickActionTile.get(), lock) << "four entries open the quick actions";
    presentation->activeQuickActionTile = std::nullopt;
    const Tile notes = appRole("com.example.notes");
    // Unlike the two tiles before it, this one is not among the model's tiles, and its quick
    // actions open all the same.
    v.openTileQuickActions(notes);
    EXPECT_EQ(presentation->activeQuickActionTile.get(), notes) << "an app cell always does";
}

TEST_F(AppTileTest, TheGuardedOpeningNeedsTheOpenPageWithNothingElseOpen) {
    const Tile notes = appRole("com.example.notes");
    // The page is taken while the island is collapsed and is still the open one after expand(), as
    // the successful call further down shows. The collapsed check has to come before expand().
    const auto page = presentation->expandedPage.get();
    EXPECT_FALSE(v.openAppCellQuickActions(notes, page)) << "collapsed";
    expand();
    struct Case {
        const char* name;
        std::function<void()> set, reset;
    } cases[] = {
        { "arranging", [&] { presentation->isArrangingSections = true; }, [&] { presentation->isArrangingSections = false; } },
        { "crown panel", [&] { presentation->activeCrownSlot = EarSlot::wifi; }, [&] { presentation->activeCrownSlot = std::nullopt; } },
        { "window shelf", [&] { presentation->activeWindowShelfTile = notes; }, [&] { presentation->activeWindowShelfTile = std::nullopt; } },
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_FALSE(v.openAppCellQuickActions(notes, page)) << c.name;
        EXPECT_FALSE(presentation->activeQuickActionTile.get()) << c.name;
        // Each blocker is removed before the next is set, so a refusal can be put down to the row
        // named, and the later success starts with nothing open.
        c.reset();
    }
    EXPECT_FALSE(v.openAppCellQuickActions(notes, ContentView::ExpandedPage(page.rawValue + 7))) << "another page";
    EXPECT_TRUE(v.openAppCellQuickActions(notes, page));
    EXPECT_EQ(presentation->activeQuickActionTile.get(), notes);
    // The successful call becomes a blocker itself: a second one is refused while the first one's
    // quick actions are open.
    EXPECT_FALSE(v.openAppCellQuickActions(notes, page)) << "quick actions already open";
}

TEST_F(AppTileTest, TheScrollerHitTestTurnsTheWindowPointToATopLeftOrigin) {
    // Disabled answers true although no frame has been recorded yet, so that answer does not
    // depend on a frame.
    EXPECT_TRUE(v.isInsideRecentAppsScroller({ 0, 0 }, 300, false)) << "disabled";
    EXPECT_FALSE(v.isInsideRecentAppsScroller({ 50, 250 }, 300, true)) << "no frame recorded";
    // Frames are stored per page, measured from the top left. This one covers x 10 to 210 and y 20
    // to 80. In a 300-point window y 250 becomes 300 - 250 = 50, inside; y 50 becomes 250,
    // outside.
    presentation->recentAppsScrollFrames[presentation->expandedPage.get()] = Rect(10, 20, 200, 60);
    EXPECT_TRUE(v.isInsideRecentAppsScroller({ 50, 250 }, 300, true)) << "y 250 from the bottom is 50 from the top";
    EXPECT_FALSE(v.isInsideRecentAppsScroller({ 50, 50 }, 300, true));
    EXPECT_FALSE(v.isInsideRecentAppsScroller({ 50, 250 }, std::nullopt, true)) << "a window without content";
}

}
}

namespace tarnwick {
namespace {

// A Low Power request that failed shows on the tile that was clicked, for as long as its event lasts.
TEST_F(AppTileTest, AFailedLowPowerRequestShowsOnItsTileWhileItsEventLasts) {
    const auto daemon = platform::AppService::daemon(IslandViewModel::lowPowerDaemonPlist);
    const Tile lowPower = tileOf(K::toggleLowPowerMode);
    struct Shown {
        ContentView content;
        Tile tile;
        ui::View body(const Environment&) const {
            // Observes the model, not the presentation as AppTileHost does, because the failure
            // event is published there.
            return content.appTile(tile, content.presentation->expandedPage.get(), 0, true, true, false).observe(*content.model);
        }
    };
    for (const auto& [status, label] : { std::pair { platform::AppServiceStatus::enabled, "Unavailable" },
                                          std::pair { platform::AppServiceStatus::requiresApproval, "Allow at Login" } }) {
        // The label depends on the daemon's status, so it is set before the failed result is
        // handled: a daemon that awaits approval asks for it, an enabled one only reports that the
        // mode is unavailable.
        sim.permissions.setStatus(daemon, status);
        testing::LaidOutView laid(View(Shown { v, lowPower }), ProposedSize { 120, 120 }, Environment {}, nullptr, &loop.main());
        EXPECT_TRUE(laid.find(testing::text(lowPower.label)));
        model->handleLowPowerToggleResult(false);
        loop.runUntilIdle();
        laid.root().update();
        EXPECT_TRUE(laid.find(testing::text(label))) << label;
        EXPECT_TRUE(laid.find(testing::symbol("exclamationmark.triangle.fill"))) << label;
        // Six seconds outlast the event, so the tile falls back to its own label without a click.
        loop.advance(6);
        laid.root().update();
        EXPECT_TRUE(laid.find(testing::text(lowPower.label))) << label << ": back once the event has gone";
        model->activeEvent = std::nullopt;
        loop.runUntilIdle();
    }
}

}
}
