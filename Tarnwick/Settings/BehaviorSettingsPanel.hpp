#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class EdgeAppDockManager;
class FaceUnlockService;
class IslandViewModel;
class LockScreenWidgetService;
class PhoneBatteryMonitor;

// The Behavior page. It draws nothing yet; its own issue fills it.
struct BehaviorSettingsPanel {
    std::shared_ptr<IslandViewModel> model;
    // Opens the Face Unlock setup, at a step when one is given.
    std::function<void(std::optional<FaceUnlockSetupFlowModel::Step>)> openFaceUnlockSetup;
    LockScreenWidgetService* lockScreenWidgets { nullptr };
    PhoneBatteryMonitor* phoneBattery { nullptr };
    EdgeAppDockManager* edgeDocks { nullptr };
    FaceUnlockService* faceUnlock { nullptr };
    ui::View body(const ui::Environment&) const { return ui::EmptyView(); }
    TARNWICK_VIEW_MODIFIERS
};

}
