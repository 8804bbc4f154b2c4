#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/SystemServices/BrightnessScrollBridge.hpp"
#include "UI/UI.hpp"

namespace tarnwick::homewidget {

// The hover id of the summary chip; it shares the widget's one hover slot with accessories and scenes.
inline constexpr const char* summaryHoverID = "tarnwick.home.summary";

// The symbol of an accessory's chip, from its kind and state: an unknown lock reads locked, an unknown door closed.
std::string systemImage(const HomeAccessorySnapshot& accessory);
// The symbol of a scene's button: its type first, then the first keyword row its lower-cased name contains.
std::string systemImage(const HomeSceneSnapshot& scene);

inline constexpr const char* homeApplicationPath = "/System/Applications/Home.app";
// Opens the Home application through the workspace; nothing without a workspace or where none is installed.
void openHomeApplication(platform::Workspace* workspace);

// Each of n scene buttons in a row `rowWidth` wide, 4 apart.
double sceneButtonWidth(double rowWidth, int count);

// What each control of the Home widget does; every command goes through the service, which drops it while
// the link is not authenticated.
struct HomeWidgetActions {
    std::shared_ptr<HomeGlanceService> home;
    double temperatureStepC { 0.5 };
    // The one Open Home goes through; the installed platform's when unset.
    platform::Workspace* workspace { nullptr };

    // A click on a chip or tile: a thermostat opens the Home application, anything else is toggled.
    void activate(const HomeAccessorySnapshot& accessory) const;
    void warmer(const HomeAccessorySnapshot& accessory) const;
    void cooler(const HomeAccessorySnapshot& accessory) const;
    // Sent again when the mode is already set.
    void chooseMode(HomeAccessorySnapshot::ClimateMode mode, const HomeAccessorySnapshot& accessory) const;
    void stepBrightness(const HomeAccessorySnapshot& accessory, int steps) const;
    void runScene(const HomeSceneSnapshot& scene) const;
    void openHomeApp() const;
    void openPrivacySettings() const;
    // The unresponsive card: only while the service has a listener.
    void restartLink() const;

    // Warmer, Cooler, a divider, the four modes (the target one marked "✓ "), a divider, Adjust in Home.
    std::vector<ui::MenuEntry> climateMenu(const HomeAccessorySnapshot& accessory) const;
    // The scroll-to-dim bridge of a light's chip or tile: enabled while reachable, stepping only a reachable light.
    BrightnessScrollBridge brightnessScroll(const HomeAccessorySnapshot& accessory) const;
};

// The climate menu of a chip: attached (with the right click left to it) only to a thermostat.
struct ClimateMenuModifier {
    ui::View content;
    HomeAccessorySnapshot accessory;
    std::function<std::vector<ui::MenuEntry>()> menu;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
