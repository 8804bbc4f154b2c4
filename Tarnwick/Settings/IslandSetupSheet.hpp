#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class CalendarGlanceService;
class EdgeAppDockManager;
class FaceUnlockService;
class IslandPresentation;
class IslandViewModel;
class RemindersGlanceService;
class SystemPermissionMonitor;
class WeatherGlanceService;

// The first-run setup sheet. It draws nothing yet; its own issue fills it.
struct IslandSetupSheet {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    CalendarGlanceService* calendar { nullptr };
    RemindersGlanceService* reminders { nullptr };
    WeatherGlanceService* weather { nullptr };
    FaceUnlockSetupFlowModel* faceUnlockSetup { nullptr };
    FaceUnlockService* faceUnlock { nullptr };
    EdgeAppDockManager* edgeDocks { nullptr };
    // The application opens at login (its autostart entry exists).
    bool opensAtLogin { false };
    std::shared_ptr<SystemPermissionMonitor> permissions {};
    ui::View body(const ui::Environment&) const { return ui::EmptyView(); }
    TARNWICK_VIEW_MODIFIERS
};

}
