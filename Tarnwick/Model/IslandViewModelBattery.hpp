#pragma once
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Model/BatterySnapshot.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"

namespace tarnwick {

// The computer's battery and its power-saving mode, with what keeps them current.
struct IslandViewModelBattery : IslandViewModelArea {
    explicit IslandViewModelBattery(ObservableObject* model)
        : IslandViewModelArea(model), battery(model, readBatterySnapshot()),
          isLowPowerModeEnabled(model, readLowPowerMode()) {}

    // One reading of the power sources: the first present internal battery, else a fallback.
    static BatterySnapshot readBatterySnapshot();
    static bool readLowPowerMode();

    Published<BatterySnapshot> battery;
    // Set at the end of start: from then on a change of charging announces itself.
    bool hasSeenFirstBattery { false };
    Timer batteryTimer;
    std::optional<Cancellable> powerSourceSource;
    Published<bool> isLowPowerModeEnabled;
    std::optional<Cancellable> lowPowerModeObserver;
};

}
