#include "Tarnwick/PasswordsViews/PasswordsMenuBarExtra.hpp"

#include "Foundation/Logger.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Passwords/PasswordsLogFile.hpp"

namespace tarnwick {

namespace {
constexpr const char* kExtraBundleID = "com.apple.Passwords.MenuBarExtra";
constexpr const char* kPasswordsBundleID = "com.apple.Passwords";
}

void passwordsTileLog(const std::string& message) {
    static const Logger logger("Tarnwick", "PasswordsMenuBarExtra");
    logger.notice("{}", publicValue(message));
    PasswordsLogFile::tile().append(message);
}

void openPasswordsApplication() {
    auto* workspace = platform::workspace();
    auto url = workspace ? workspace->urlForApplication(kPasswordsBundleID) : std::nullopt;
    if (!url) {
        passwordsTileLog("Passwords.app is not installed");
        return;
    }
    workspace->openApplication(*url, platform::OpenConfiguration {});
}

void openPasswordsMenuBarExtra() {
    auto* workspace = platform::workspace();
    bool running = false;
    if (workspace)
        for (const auto& app : workspace->runningApplications(kExtraBundleID))
            if (app && !app->isTerminated()) running = true;
    if (!running) passwordsTileLog("extra not running; opening Passwords.app");
    // Driving a running extra through accessibility is not built; the application opens instead.
    openPasswordsApplication();
}

}
