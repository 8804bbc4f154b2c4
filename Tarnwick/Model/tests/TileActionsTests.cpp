/*
 * Tests what performing a tile sets off, on a simulated machine whose records show the effect.
 * Actions that stay in the app reach callbacks that note a name in commands; the others show up as
 * processes, opened addresses, scripts or audio writes. Work that finishes later is let through by
 * running the virtual loop or draining the script queue before the records are read. The remaining
 * tests cover practice, the low power result and the settings panes, which the model handles
 * without a tile.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Apps/LaunchpadWindowController.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {
namespace {

using Args = std::vector<std::string>;
using K = TileAction::Kind;

// The base class has built the model before this constructor runs, so the callbacks can be
// installed at once. They hold a pointer to the fixture and append to commands.
struct TileActions : test::StartedModelFixture {
    std::vector<std::string> commands;
    TileActions() {
        auto record = [this](const char* name) { return [this, name] { commands.push_back(name); }; };
        // Wi-Fi and Bluetooth share one callback and differ only in the slot passed, so the slot
        // is turned into a name; "other" would expose a wrong one.
        model->islandCommands.openCrownSlot = [this](EarSlot slot) {
            commands.push_back(slot == EarSlot::wifi ? "wifi" : slot == EarSlot::bluetooth ? "bluetooth" : "other");
        };
        model->islandCommands.openNotifications = record("notifications");
        model->islandCommands.openWindows = record("windows");
        model->islandCommands.openFiles = record("files");
        model->islandCommands.openPasswords = record("passwords");
        model->onTogglePin = record("pin");
    }
    // Only the id and the action are set, because the tests look at what the action does.
    static Tile tile(TileAction action) {
        Tile t;
        t.id = Uuid::random();
        t.action = std::move(action);
        return t;
    }
    // Flattens the process records into path and argument pairs, so that a whole sequence can be
    // compared in order.
    std::vector<std::pair<std::string, Args>> runs() const {
        std::vector<std::pair<std::string, Args>> out;
        for (const auto& r : sim.processes.runs()) out.emplace_back(r.executable.string(), r.arguments);
        return out;
    }
};

TEST_F(TileActions, EachActionReachesItsCommandOnce) {
    struct Case {
        TileAction action;
        std::vector<std::string> commands;
    } cases[] = {
        { TileAction::of(K::openWiFiPanel), { "wifi" } },
        { TileAction::of(K::openBluetoothPanel), { "bluetooth" } },
        { TileAction::of(K::openNotificationCenter), { "notifications" } },
        { TileAction::of(K::openWindowSwitcher), { "windows" } },
        { TileAction::of(K::openFiles), { "files" } },
        { TileAction::of(K::openPasswords), { "passwords" } },
        { TileAction::of(K::togglePin), { "pin" } },
    };
    for (const auto& c : cases) {
        // Cleared per case, so the comparison also catches a command that runs twice or a second
        // one that runs along.
        commands.clear();
        model->perform(tile(c.action));
        EXPECT_EQ(commands, c.commands);
    }
    // Before the controller installs them, the commands do nothing.
    model->onTogglePin = nullptr;
    model->islandCommands = {};
    model->perform(tile(TileAction::of(K::togglePin)));
    model->perform(tile(TileAction::of(K::openFiles)));
    // The one "pin" is left from the last case of the loop; the two calls on empty callbacks added
    // nothing and did not fail.
    EXPECT_EQ(commands, std::vector<std::string> { "pin" });
}

TEST_F(TileActions, ToolsRunWithTheirArgumentsAndAreNotWaitedFor) {
    // The double space shows that the name travels as one argument and is neither split nor
    // tidied.
    model->perform(tile(TileAction::runShortcut("Morning  routine")));
    model->perform(tile(TileAction::of(K::lockScreen)));
    model->perform(tile(TileAction::of(K::startScreenSaver)));
    model->sleepNow();
    // The model starts the tools without waiting, so the loop runs dry before the list is read.
    // Its order is the order of the calls.
    loop.runUntilIdle();
    EXPECT_EQ(runs(), (std::vector<std::pair<std::string, Args>> {
                          { "/usr/bin/shortcuts", { "run", "Morning  routine" } },
                          { "/usr/bin/loginctl", { "lock-session" } },
                          { "/usr/bin/xdg-screensaver", { "activate" } },
                          { "/usr/bin/systemctl", { "suspend" } },
                      }));
}

TEST_F(TileActions, AppsOpenWhenInstalledAndTheirLaunchIsRecorded) {
    model->perform(tile(TileAction::openApp("com.example.missing")));
    EXPECT_TRUE(RecentAppsService::shared().recentBundleIDs->empty());
    sim.workspace.install(platform::sim::AppSpec::named("Notes", "com.apple.Notes"));
    model->perform(tile(TileAction::openApp("com.apple.Notes")));
    // The launch is recorded as soon as perform() returns, whereas the running app is looked for
    // only after the loop has run. The app that is not installed left no record.
    EXPECT_EQ(RecentAppsService::shared().recentBundleIDs.get(), std::vector<std::string> { "com.apple.Notes" });
    loop.runUntilIdle();
    EXPECT_TRUE(sim.workspace.application("com.apple.Notes"));

    model->perform(tile(TileAction::openURL("https://example.com/a b")));
    model->perform(tile(TileAction::openURL("no scheme here")));
    // The address with a space is passed on unchanged, and the text without a scheme is never
    // opened.
    EXPECT_EQ(sim.workspace.openedURLs(), std::vector<std::string> { "https://example.com/a b" });
}

TEST_F(TileActions, MediaPlayPauseGoesToThePlayerScriptWhileTheHelperIsNotRunning) {
    model->perform(tile(TileAction::of(K::toggleMediaPlayPause)));
    // The command runs on the script queue and not on the virtual loop, so the queue has to be
    // emptied before the executed scripts are read.
    ASSERT_TRUE(NowPlayingService::scriptQueue().drain());
    EXPECT_EQ(sim.scriptRunner.executed(), std::vector<std::string> { NowPlayingService::commandScript("Music", "playpause") });
}

TEST_F(TileActions, TheLaunchpadTogglesAndMuteFlipsTheCachedState) {
    auto& launchpad = LaunchpadWindowController::shared();
    model->perform(tile(TileAction::of(K::openLaunchpad)));
    EXPECT_TRUE(launchpad.isWindowVisible());
    model->perform(tile(TileAction::of(K::openLaunchpad)));
    // Hiding ends only when the fade does, and virtual time stands still until it is advanced.
    loop.advance(1);  // the fade-out
    EXPECT_FALSE(launchpad.isWindowVisible());
    // The docks' launcher tile names the system's launcher, which is the launchpad here.
    model->perform(tile(TileAction::openApp(launcherBundleIdentifier)));
    EXPECT_TRUE(launchpad.isWindowVisible());
    // The controller is shared and the fixture does not reset it, so the window is put away before
    // the test goes on.
    launchpad.hide();
    loop.advance(1);

    sim.audioOutputs.add("Speakers", 0.5f, true);
    // The audio service has to take up the new output before the toggle has a device to act on.
    model->audio->switchOutputDevice();
    model->perform(tile(TileAction::of(K::toggleMute)));
    EXPECT_FALSE(model->audio->isMuted);
    // Exactly one write, to output 1. It says false because the cached state was muted and the
    // toggle turns it round.
    EXPECT_EQ(sim.audioOutputs.muteWrites, (std::vector<std::pair<std::uint32_t, bool>> { { 1, false } }));
}

TEST_F(TileActions, DuringPracticeATileOnlyTellsTheLesson) {
    std::vector<IslandPracticeSignal> signals;
    // Subscribed before practice begins, so the count of four also shows that beginning sends no
    // signal of its own.
    auto watch = model->practiceEvents.sink([&](const IslandPracticeSignal& s) { signals.push_back(s); });
    model->beginPractice(IslandLearningTopic::apps);
    // The app is installed so that its tile would really launch it outside practice; otherwise an
    // idle workspace would prove nothing.
    sim.workspace.install(platform::sim::AppSpec::named("Notes", "com.apple.Notes"));
    for (const auto& action : { TileAction::openApp("com.apple.Notes"), TileAction::of(K::lockScreen),
                                TileAction::of(K::togglePin), TileAction::openURL("https://example.com") })
        model->perform(tile(action));
    EXPECT_EQ(signals.size(), 4u);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(sim.processes.runs().empty());
    EXPECT_TRUE(sim.workspace.openedURLs().empty());
}

TEST_F(TileActions, LowPowerFailuresSayWhereToAllowTheDaemon) {
    using S = platform::AppServiceStatus;
    const auto daemon = platform::AppService::daemon(IslandViewModel::lowPowerDaemonPlist);
    struct Case {
        S status;
        const char* title;
        const char* detail;
        int loginItems;
    } cases[] = {
        { S::requiresApproval, "Allow at Login", "Turn on Tarnwick", 1 },
        { S::notRegistered, "Allow at Login", "Turn on Tarnwick", 1 },
        { S::notFound, "Allow at Login", "Turn on Tarnwick", 1 },
        { S::enabled, "Low Power Unavailable", "Repair in Settings", 0 },
    };
    // The simulator's counter keeps growing, so the expectation is a running total: 1, 2, 3, and
    // still 3 after the enabled case, which opens nothing.
    int openings = 0;
    for (const auto& c : cases) {
        sim.permissions.setStatus(daemon, c.status);
        // The handler must leave the flag as it was, whatever the daemon's status.
        const bool before = model->isLowPowerModeEnabled.get();
        // The daemon's client and its own Login Items step are tested with the client; here, its refusal.
        model->handleLowPowerToggleResult(false);
        ASSERT_TRUE(model->activeEvent.get());
        const IslandEvent& e = *model->activeEvent.get();
        EXPECT_EQ(e.title, c.title);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(e.systemImage, "battery.25percent");
        EXPECT_EQ(e.tint, IslandEvent::Tint::amber);
        EXPECT_EQ(e.duration, 5.0);
        openings += c.loginItems;
        EXPECT_EQ(sim.permissions.loginItemsOpenings(), openings);
        EXPECT_EQ(model->isLowPowerModeEnabled.get(), before);
        // Removes the event so that the next case cannot pass on this one's.
        model->activeEvent = std::nullopt;
    }
    // Applied: no event; the flag waits for the system.
    model->handleLowPowerToggleResult(true);
    EXPECT_EQ(model->activeEvent.get(), std::nullopt);
}

TEST_F(TileActions, SettingsPanesOpenByAddressAndSoundFallsBack) {
    model->openSoundSettings();
    model->openFullDiskAccessSettings();
    EXPECT_EQ(sim.workspace.openedURLs(), (std::vector<std::string> {
                                              "x-apple.systempreferences:com.apple.Sound-Settings.extension",
                                              "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
                                          }));
    // Once the first address is refused, the same call must end at the older one; only the last
    // opened address is checked.
    sim.workspace.refuseOpening("x-apple.systempreferences:com.apple.Sound-Settings.extension");
    model->openSoundSettings();
    EXPECT_EQ(sim.workspace.openedURLs().back(), "x-apple.systempreferences:com.apple.preference.sound");
}

}
}
