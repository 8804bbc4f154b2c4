// One-shot system tools and settings panes: started and forgotten, failures leave no trace.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Platform/ProcessRunner.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace {

constexpr const char* screenSaverTool = "/usr/bin/xdg-screensaver";
constexpr const char* suspendTool = "/usr/bin/systemctl";
// Locks the session; the desktop's locker blanks the display as it does.
constexpr const char* lockTool = "/usr/bin/loginctl";

constexpr const char* soundSettings = "x-apple.systempreferences:com.apple.Sound-Settings.extension";
constexpr const char* olderSoundSettings = "x-apple.systempreferences:com.apple.preference.sound";
constexpr const char* automationSettings = "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
constexpr const char* fullDiskAccessSettings = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
constexpr const char* contactsSettings = "x-apple.systempreferences:com.apple.preference.security?Privacy_Contacts";

bool openAddress(const char* address) {
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return false;
    return platform::Services::current().workspace->open(address);
}

}

void IslandViewModel::runSystemTool(const std::string& path, const std::vector<std::string>& arguments) {
    if (!platform::Services::isInstalled() || !platform::Services::current().processes) return;
    // Not waited for: the run holds itself until it ends (cancelling would end the tool), and its answer
    // is dropped.
    auto running = std::make_shared<Cancellable>();
    *running = platform::Services::current().processes->run({ path, arguments }, [running](const auto&) {
        MainQueue::shared().async([running] { *running = Cancellable(); });
    });
}

void IslandViewModel::startScreenSaver() { runSystemTool(screenSaverTool, { "activate" }); }
void IslandViewModel::sleepNow() { runSystemTool(suspendTool, { "suspend" }); }
void IslandViewModel::lockSession() { runSystemTool(lockTool, { "lock-session" }); }

void IslandViewModel::openSoundSettings() {
    if (openAddress(soundSettings)) return;
    openAddress(olderSoundSettings);
}

void IslandViewModel::openAutomationPrivacySettings() { openAddress(automationSettings); }
void IslandViewModel::openFullDiskAccessSettings() { openAddress(fullDiskAccessSettings); }
void IslandViewModel::openContactsPrivacySettings() { openAddress(contactsSettings); }

}
