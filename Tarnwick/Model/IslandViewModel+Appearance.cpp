// The system's light or dark look: read once when the model is built, then followed through its signal.
#include "Platform/Appearance.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

namespace {
platform::Appearance* systemAppearance() {
    return platform::Services::isInstalled() ? platform::Services::current().appearance.get() : nullptr;
}
}

bool IslandViewModel::readSystemDarkMode() {
    const auto* appearance = systemAppearance();
    return appearance && appearance->isDark();
}

void IslandViewModel::observeSystemAppearance() {
    if (systemAppearanceObserver.isActive()) return;
    auto* appearance = systemAppearance();
    if (!appearance) return;
    // The token is the model's, so no change is delivered once the model has gone.
    systemAppearanceObserver = appearance->didChangeEffectiveAppearance.connect(
        [this](const platform::AppearanceName&) { refreshSystemDarkMode(); });
}

void IslandViewModel::refreshSystemDarkMode() {
    const bool dark = readSystemDarkMode();
    if (dark != isSystemDarkMode.get()) isSystemDarkMode = dark;
}

void IslandViewModel::setSystemDarkMode(bool dark) {
    if (auto* appearance = systemAppearance()) appearance->setDarkMode(dark);
}

}
