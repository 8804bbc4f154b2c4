// Low Power Mode: the daemon switches it; a failed request tells the user where it can be allowed.
#include "Tarnwick/Model/IslandViewModel.hpp"

#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"

namespace tarnwick {

namespace {

IslandEvent lowPowerEvent(const char* title, const char* detail) {
    IslandEvent event;
    event.id = Uuid::random();
    event.systemImage = "battery.25percent";
    event.title = title;
    event.detail = detail;
    event.tint = IslandEvent::Tint::amber;
    event.duration = 5.0;
    return event;
}

}

void IslandViewModel::toggleLowPowerMode() {
    LowPowerHelper::setLowPowerMode(!isLowPowerModeEnabled.get(), [weak = lifetime(), this](bool applied) {
        if (weak.lock()) handleLowPowerToggleResult(applied);
    });
}

void IslandViewModel::handleLowPowerToggleResult(bool applied) {
    // The flag follows the system's own announcement, never the request.
    if (applied) {
        refreshLowPowerMode();
        return;
    }
    auto* permissions = platform::Services::isInstalled() ? platform::Services::current().permissions.get() : nullptr;
    const auto status = permissions ? permissions->status(platform::AppService::daemon(lowPowerDaemonPlist))
                                    : platform::AppServiceStatus::notFound;
    if (status == platform::AppServiceStatus::enabled) {
        showEvent(lowPowerEvent("Low Power Unavailable", "Repair in Settings"));
        return;
    }
    if (permissions) permissions->openLoginItemsSettings();
    showEvent(lowPowerEvent("Allow at Login", "Turn on Tarnwick"));
}

}
