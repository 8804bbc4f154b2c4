// What each tile action does when its tile is pressed.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Platform/ProcessRunner.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {

namespace {

// Turns a pressed tile into its effect by switching on the action's kind. The work is handed on:
// to the workspace for apps and addresses, to runSystemTool() for shortcuts, to the model's own
// methods, or to commands that the surrounding interface may or may not have set. Practice mode is
// tested before the switch, so a press there reports a signal and does nothing else.
constexpr const char* shortcutsTool = "/usr/bin/shortcuts";

using platform::workspace;

// Calling an empty std::function throws, so a command that was not set is skipped.
void call(const std::function<void()>& command) {
    if (command) command();
}

}

void IslandViewModel::perform(const Tile& tile) {
    if (isPracticing()) {
        practiceEvents.send(IslandPracticeSignal::recentAppOpened);
        return;
    }
    using K = TileAction::Kind;
    const TileAction& action = tile.action;
    switch (action.kind) {
    case K::openApp: {
        // The launcher's system application has its counterpart here in the launchpad.
        if (action.payload == launcherBundleIdentifier) {
            LaunchpadWindowController::shared().show();
            return;
        }
        auto* ws = workspace();
        // A missing workspace also gives no URL, so the one test below covers both cases and `ws`
        // is not null after it.
        const auto url = ws ? ws->urlForApplication(action.payload) : std::nullopt;
        if (!url) return;
        ws->openApplication(*url, {});
        // Recorded at once, whether or not the launch then succeeds.
        noteAppLaunch(action.payload);
        return;
    }
    case K::openURL:
        // The workspace refuses text without a valid scheme, or with a line break.
        if (auto* ws = workspace()) ws->open(action.payload);
        return;
    case K::runShortcut:
        // Absent here, so the run ends silently.
        runSystemTool(shortcutsTool, { "run", action.payload });
        return;
    // The minutes need no check here: startTimer() clamps them to maximumTimerMinutes.
    case K::startTimer: startTimer(action.minutes); return;
    case K::toggleMute: toggleMute(); return;
    case K::togglePin: call(onTogglePin); return;
    case K::toggleMediaPlayPause:
        media->togglePlayPause();
        return;
    case K::lockScreen: lockSession(); return;
    case K::startScreenSaver: startScreenSaver(); return;
    case K::openLaunchpad: {
        auto& launchpad = LaunchpadWindowController::shared();
        // This kind toggles the window, whereas the launcher's tile above only shows it.
        if (launchpad.isWindowVisible()) launchpad.hide();
        else launchpad.show();
        return;
    }
    case K::openWiFiPanel:
        // Tested in place because call() takes commands without an argument, and this one needs
        // the slot.
        if (islandCommands.openCrownSlot) islandCommands.openCrownSlot(EarSlot::wifi);
        return;
    case K::openBluetoothPanel:
        if (islandCommands.openCrownSlot) islandCommands.openCrownSlot(EarSlot::bluetooth);
        return;
    case K::openNotificationCenter: call(islandCommands.openNotifications); return;
    case K::toggleLowPowerMode: toggleLowPowerMode(); return;
    case K::openWindowSwitcher: call(islandCommands.openWindows); return;
    case K::openFiles: call(islandCommands.openFiles); return;
    // There is no default case, so a compiler can warn when a new kind is left out of the switch.
    case K::openPasswords: call(islandCommands.openPasswords); return;
    }
}

}
