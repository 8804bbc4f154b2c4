/*
 * Checks the apps dock, pinning, quick action keys, timer progress and launch recording of the
 * view model against a simulated workspace. The tests set the model's published properties or call
 * its methods, then compare the outcome as lists of bundle identifiers or keys, or read it back
 * from the stored defaults. Several start a practice partway through, after which the same calls
 * answer differently, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"

namespace tarnwick {
namespace {

using Keys = std::vector<std::string>;
constexpr const char* xcode = "com.apple.dt.Xcode";

struct AppsDock : test::StartedModelFixture {
    // Builds a tile like those the model generates for an app. With `dynamic` false it has no role
    // and stands for a tile the user made, which pinning and the quick actions treat differently.
    Tile appTile(const std::string& bundleID, bool dynamic = true) {
        Tile t;
        t.id = RecentAppsService::stableTileID(bundleID);
        t.label = bundleID;
        t.action = TileAction::openApp(bundleID);
        if (dynamic) t.dynamicRole = TileDynamicRole::app;
        return t;
    }
    // Each identifier also serves as the app's name.
    void install(std::initializer_list<const char*> ids) {
        for (const char* id : ids) sim.workspace.install(platform::sim::AppSpec::named(id, id));
    }
    // For an app tile the payload is the bundle identifier, so this list shows both the dock's
    // content and its order.
    std::vector<std::string> dockIDs() const {
        std::vector<std::string> out;
        for (const auto& t : model->appsDockTiles()) out.push_back(t.action.payload);
        return out;
    }
    void practise() { model->beginPractice(IslandLearningTopic::apps); }
};

TEST_F(AppsDock, IsTheLauncherThenPinnedThenRecentsNotRepeated) {
    EXPECT_EQ(dockIDs(), Keys { launcherBundleIdentifier });
    install({ "com.apple.mail", "com.apple.Notes" });
    // Notes is about to be both recent and pinned, and the launcher is also among the recents;
    // each must still appear once in the dock.
    model->recentAppTiles = std::vector<Tile> { appTile("com.apple.mail"), appTile("com.apple.Notes"),
                                                appTile(launcherBundleIdentifier) };
    model->setAppPinned("com.apple.Notes", true);
    EXPECT_EQ(dockIDs(), (Keys { launcherBundleIdentifier, "com.apple.Notes", "com.apple.mail" }));
    const Tile launcher = model->appsDockTiles().front();
    EXPECT_EQ(launcher.label, "Apps");
    EXPECT_EQ(launcher.systemImage, "square.grid.3x3.fill");
    EXPECT_TRUE(launcher.isIconOnly());
    EXPECT_EQ(launcher.id, RecentAppsService::stableTileID(launcherBundleIdentifier));

    // Pinned apps leave the dock while a practice runs.
    practise();
    const auto ids = dockIDs();
    // Only the count is compared: the launcher plus the recents leaves no place for the pinned
    // Notes.
    EXPECT_EQ(ids.size(), 1 + model->recentAppTiles->size()) << "the launcher and the practice's sample apps";
}

TEST_F(AppsDock, TheCompactDockHoldsTheFirstSix) {
    std::vector<Tile> recents;
    // Seven recents and the launcher make eight tiles, two more than the compact dock takes.
    for (int i = 0; i < 7; ++i) recents.push_back(appTile("app." + std::to_string(i)));
    model->recentAppTiles = recents;
    EXPECT_EQ(model->appsDockTiles().size(), 8u);
    EXPECT_EQ(model->compactAppsDockTiles().size(), 6u);
    // Five recents and the launcher fill the six places exactly. The recents asked for on their
    // own do not count the launcher, hence five in the last check.
    recents.resize(5);
    model->recentAppTiles = recents;
    EXPECT_EQ(model->compactAppsDockTiles().size(), 6u);
    EXPECT_EQ(model->recentAppTilesForDock(false).size(), 5u);
}

TEST_F(AppsDock, PinningAtPositionsAndByIdentifier) {
    model->pinnedAppBundleIDs = Keys { "a", "b", "c" };
    // With the key removed, any write made by the next call would show as a stored object.
    UserDefaults::standard().removeObject("tarnwick.pinnedApps.v1");
    model->setAppPinned("b", true);
    EXPECT_FALSE(UserDefaults::standard().object("tarnwick.pinnedApps.v1")) << "already pinned: nothing written";
    // The launcher cannot be pinned, so the list stays as it was.
    model->setAppPinned(launcherBundleIdentifier, true);
    EXPECT_EQ(model->pinnedAppBundleIDs.get(), (Keys { "a", "b", "c" }));

    // A position before the start is taken as the front.
    model->setAppTilePinned(appTile("d"), -3);
    EXPECT_EQ(model->pinnedAppBundleIDs.get(), (Keys { "d", "a", "b", "c" }));
    // A position past the end is taken as the end. The app is already pinned, so it moves there
    // and is not listed twice.
    model->setAppTilePinned(appTile("a"), 99);
    EXPECT_EQ(model->pinnedAppBundleIDs.get(), (Keys { "d", "b", "c", "a" }));
    // No position means unpin.
    model->setAppTilePinned(appTile("b"), std::nullopt);
    EXPECT_EQ(model->pinnedAppBundleIDs.get(), (Keys { "d", "c", "a" }));
    EXPECT_EQ(UserDefaults::standard().object("tarnwick.pinnedApps.v1"), PlistValue(PlistValue::Array { "d", "c", "a" }));
    // A user-made tile is not handled, nor is anything during practice.
    model->setAppTilePinned(appTile("e", false), 0);
    practise();
    model->setAppTilePinned(appTile("e"), 0);
    EXPECT_EQ(model->pinnedAppBundleIDs.get(), (Keys { "d", "c", "a" }));
    // Pinning by identifier still works during a practice, unlike pinning a tile at a position,
    // and adds the app at the end.
    model->setAppPinned("e", true);
    EXPECT_EQ(model->pinnedAppBundleIDs.get(), (Keys { "d", "c", "a", "e" }));
}

TEST_F(AppsDock, ThePinnedOrderComesBackAtTheNextStart) {
    install({ "a", "b", "c" });
    // The insertions build the order step by step: a, then c a, then c b a.
    model->setAppTilePinned(appTile("a"), 0);
    model->setAppTilePinned(appTile("c"), 0);
    model->setAppTilePinned(appTile("b"), 1);
    // The first model is destroyed before the second is made, so the order can only come from what
    // was stored. It is checked before start() because the constructor already reads it.
    model.reset();
    model = std::make_unique<IslandViewModel>();
    EXPECT_EQ(model->pinnedAppBundleIDs.get(), (Keys { "c", "b", "a" }));
    model->start();
    auto ids = dockIDs();
    // Other tiles may follow the pinned ones, so only the first four are compared.
    ids.resize(std::min<std::size_t>(ids.size(), 4));
    EXPECT_EQ(ids, (Keys { launcherBundleIdentifier, "c", "b", "a" })) << "the pinned tiles follow the launcher";
}

TEST_F(AppsDock, AStoredPinnedListKeepsWhatCanBeRead) {
    auto& defaults = UserDefaults::standard();
    // An array is read item by item: the number 7 and the second b are dropped, and nothing is set
    // aside. A value that is not an array gives an empty list, and the whole value is kept under a
    // key with the unreadable prefix.
    const struct {
        PlistValue stored;
        Keys read;
        bool keptAside;
    } cases[] = {
        { PlistValue::Array { "b", 7, "a", "b" }, { "b", "a" }, false },
        { PlistValue(std::string("a")), {}, true },
    };
    for (const auto& c : cases) {
        // A copy left from before would be found by the search below and counted for this case.
        for (const auto& [key, value] : defaults.dictionaryRepresentation())
            if (key.starts_with("tarnwick.pinnedApps.v1.unreadable-")) defaults.removeObject(key);
        defaults.set("tarnwick.pinnedApps.v1", c.stored);
        model.reset();
        model = std::make_unique<IslandViewModel>();
        EXPECT_EQ(model->pinnedAppBundleIDs.get(), c.read);
        std::optional<PlistValue> aside;
        for (const auto& [key, value] : defaults.dictionaryRepresentation())
            if (key.starts_with("tarnwick.pinnedApps.v1.unreadable-")) aside = value;
        EXPECT_EQ(aside, c.keptAside ? std::optional(c.stored) : std::nullopt);
    }
}

TEST_F(AppsDock, QuittingAsksEveryInstanceExceptDuringPractice) {
    auto first = sim.workspace.launch(platform::sim::AppSpec::named("Mail", "com.apple.mail"));
    auto stubborn = platform::sim::AppSpec::named("Mail", "com.apple.mail");
    // The second instance has the same bundle identifier but declines to quit, which tells a
    // request apart from a forced end.
    stubborn.refusesTermination = true;
    auto second = sim.workspace.launch(stubborn);
    // The first quit is sent during the practice and must not reach the real app; the same call
    // works once the practice has ended.
    practise();
    model->quitApp("com.apple.mail");
    EXPECT_FALSE(first->isTerminated());
    model->endPractice();
    model->quitApp("com.apple.mail");
    EXPECT_TRUE(first->isTerminated());
    EXPECT_FALSE(second->isTerminated()) << "a polite request only";
}

TEST_F(AppsDock, DuringPracticeOnlyTheThreeSampleAppsRun) {
    // Maps is in the running set and iCal is not, yet the practice turns both answers round. The
    // com.example identifiers are still answered from the set.
    model->runningBundleIDs = std::set<std::string> { "com.apple.Maps", "com.example.real" };
    EXPECT_TRUE(model->isRunning("com.apple.Maps"));
    practise();
    EXPECT_FALSE(model->isRunning("com.apple.Maps"));
    EXPECT_TRUE(model->isRunning("com.apple.iCal"));
    EXPECT_TRUE(model->isRunning("com.example.real"));
    EXPECT_FALSE(model->isRunning("com.example.other"));
}

TEST_F(AppsDock, TheNowPlayingAppOpensWhenItHasATrackElseMusic) {
    install({ "com.spotify.client", "com.apple.Music" });
    // The state has a title, which is enough for its own app to be opened. With no state at all
    // the second call falls back to Music.
    NowPlayingState paused;
    paused.title = "Song";
    paused.bundleIdentifier = "com.spotify.client";
    model->nowPlaying = paused;
    model->openNowPlayingApp();
    model->nowPlaying = std::nullopt;
    model->openNowPlayingApp();
    // Both opens are checked only after the loop has gone idle, so that they can finish.
    loop.runUntilIdle();
    EXPECT_TRUE(sim.workspace.application("com.spotify.client"));
    EXPECT_TRUE(sim.workspace.application("com.apple.Music"));
}

TEST_F(AppsDock, QuickActionKeysByActionAndState) {
    using K = TileAction::Kind;
    // The table depends on this set: Mail and Xcode are running, Notes is not, and the quit key
    // shows only for running apps.
    model->runningBundleIDs = std::set<std::string> { "com.apple.mail", xcode };
    Tile timer;
    timer.action = TileAction::startTimer(25);
    const auto of = [](K k) {
        Tile t;
        t.action = TileAction::of(k);
        return t;
    };
    // Each case gives a tile and its keys in display order. The two Mail rows differ only in the
    // tile's role: the user's own tile offers neither windows nor pinApp.
    struct Case {
        const char* name;
        Tile tile;
        Keys keys;
    } cases[] = {
        { "running generated app", appTile("com.apple.mail"), { "open", "windows", "pinApp", "quit", "edit" } },
        { "idle generated app", appTile("com.apple.Notes"), { "open", "pinApp", "edit" } },
        { "user's running app", appTile("com.apple.mail", false), { "open", "quit", "edit" } },
        { "launcher", appTile(launcherBundleIdentifier), { "open", "edit" } },
        { "xcode", appTile(xcode), { "open", "pinApp", "quit", "run", "build", "test", "stop", "upload", "edit" } },
        { "url", [] { Tile t; t.action = TileAction::openURL("https://x"); return t; }(), { "open", "copyLink", "edit" } },
        { "shortcut", [] { Tile t; t.action = TileAction::runShortcut("n"); return t; }(), { "run", "shortcuts", "edit" } },
        { "idle timer", timer, { "timerStart", "edit" } },
        { "mute", of(K::toggleMute), { "mute", "edit" } },
        { "pin", of(K::togglePin), { "pin", "edit" } },
        { "media", of(K::toggleMediaPlayPause), { "prev", "playPause", "next", "edit" } },
        { "lock", of(K::lockScreen), { "lock", "sleep", "screenSaver", "edit" } },
        { "screen saver", of(K::startScreenSaver), { "start", "edit" } },
        { "low power", of(K::toggleLowPowerMode), { "toggle", "edit" } },
        { "passwords", of(K::openPasswords), { "open", "menuBar", "edit" } },
        { "files", of(K::openFiles), { "open", "edit" } },
        { "wifi", of(K::openWiFiPanel), { "open", "edit" } },
    };
    for (const auto& c : cases) EXPECT_EQ(model->quickActionKeys(c.tile), c.keys) << c.name;
    // The available keys leave out edit for a generated tile but keep it for one the user made.
    EXPECT_EQ(model->availableQuickActionKeys(appTile("com.apple.mail")), (Keys { "open", "windows", "pinApp", "quit" }));
    EXPECT_EQ(model->availableQuickActionKeys(appTile("com.apple.mail", false)), (Keys { "open", "quit", "edit" }));

    using X = IslandViewModel::XcodeMenuAction;
    // Once the enabled menu actions are known, they replace the full list of Xcode keys. With run
    // and stop enabled, only those two and edit remain.
    model->enabledXcodeMenuActions = std::set<X> { X::run, X::stop };
    EXPECT_EQ(model->quickActionKeys(appTile(xcode)), (Keys { "run", "stop", "edit" }));
    model->enabledXcodeMenuActions = std::set<X> { X::quit, X::build };
    EXPECT_EQ(model->quickActionKeys(appTile(xcode)), (Keys { "quit", "build", "edit" })) << "pinApp goes with open";

    // Pause and cancel belong to the preset that is running: the 25-minute tile gains them and the
    // 10-minute tile does not.
    model->startTimer(25);
    EXPECT_EQ(model->quickActionKeys(timer), (Keys { "timerStart", "timerPause", "timerCancel", "edit" }));
    Tile ten;
    ten.action = TileAction::startTimer(10);
    EXPECT_EQ(model->quickActionKeys(ten), (Keys { "timerStart", "edit" }));

    practise();
    // Outside a practice an idle generated app also offers pinApp, as the Notes row shows.
    EXPECT_EQ(model->quickActionKeys(appTile("com.example.idle")), (Keys { "open", "edit" }));
}

TEST_F(AppsDock, HidingAKeyCountsAndSavesAndShowsItAgain) {
    model->runningBundleIDs = std::set<std::string> { "com.apple.mail" };
    Tile mail = appTile("com.apple.mail", false);
    model->tiles = std::vector<Tile> { mail };
    // Saving has to be on for the later check that the change reached the defaults.
    model->tilesAutosave = true;
    // The three keys are open, quit and edit. Hiding quit leaves two, and passing true counts the
    // hidden one as well.
    EXPECT_EQ(model->quickActionCount(mail, false), 3);
    model->toggleQuickActionHidden("quit", mail.id);
    const Tile hidden = model->tiles->front();
    EXPECT_EQ(model->quickActionCount(hidden, false), 2);
    EXPECT_EQ(model->quickActionCount(hidden, true), 3);
    EXPECT_TRUE(UserDefaults::standard().data("tarnwick.tiles.v1"));
    model->toggleQuickActionHidden("quit", mail.id);
    EXPECT_EQ(model->quickActionCount(model->tiles->front(), false), 3);
    // An unknown tile identifier changes nothing. Equality with the first tile also shows that
    // hiding and showing a key leaves no trace.
    model->toggleQuickActionHidden("quit", Uuid::random());
    EXPECT_EQ(model->tiles->front(), mail);
}

TEST_F(AppsDock, TimerProgressBelongsToTheRunningPreset) {
    // End dates are built from the model's own clock, since the result is compared to within
    // 1e-12.
    const Date now = model->clock.now.get();
    // Progress is the share of time left. A total of 1500.3 seconds still counts as the 25-minute
    // preset and 1500.5 does not. A paused timer uses its stored 300 of 1500 seconds, giving 0.2,
    // and one that ended 10 seconds ago gives 0, not a negative share.
    struct Case {
        TimerActivityState state;
        std::optional<double> progress;
    } cases[] = {
        { { Date { now.secondsSince1970 + 750 }, false, 0, 1500.3 }, 750 / 1500.3 },
        { { Date { now.secondsSince1970 + 750 }, false, 0, 1500.5 }, std::nullopt },
        { { now, true, 300, 1500 }, 0.2 },
        { { Date { now.secondsSince1970 - 10 }, false, 0, 1500 }, 0.0 },
    };
    for (const auto& c : cases) {
        model->timerActivity = c.state;
        const auto p = model->timerProgress(25);
        ASSERT_EQ(p.has_value(), c.progress.has_value());
        if (p) EXPECT_NEAR(*p, *c.progress, 1e-12);
    }
    model->timerActivity.reset();
    EXPECT_EQ(model->timerProgress(25), std::nullopt);
}

TEST_F(AppsDock, ALaunchPublishesOnlyWhenTheFirst24TilesChange) {
    install({ "org.example.A", "org.example.B" });
    int publications = 0;
    Cancellable watch = model->recentAppTiles.publisher().sink([&](const std::vector<Tile>&) { ++publications; });
    // Starts the count afresh, so a value delivered on subscribing is not counted.
    publications = 0;
    model->noteAppLaunch("org.example.A");
    ASSERT_EQ(publications, 1);
    EXPECT_EQ(model->recentAppTiles->front().action, TileAction::openApp("org.example.A"));
    model->noteAppLaunch("org.example.A");
    // An app that is not installed yields no tile, so the list stays the same although the launch
    // is recorded.
    model->noteAppLaunch("org.example.NotInstalled");
    EXPECT_EQ(publications, 1) << "the tiles are the same";
    EXPECT_EQ(RecentAppsService::shared().recentBundleIDs->front(), "org.example.NotInstalled") << "it is still recorded";
    practise();
    // Taken after the practice has begun, so that publications from starting it do not count as
    // the launch's.
    const int before = publications;
    model->noteAppLaunch("org.example.B");
    EXPECT_GT(publications, before) << "a launch publishes even during a practice";
}

}
}
