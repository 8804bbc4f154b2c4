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
    // Whether a power-source service answers now. A desktop's answers come after start; the first one is
    // the first reading, so a charger already plugged in at launch announces nothing.
    static bool powerSourcesAnswer();

    Published<BatterySnapshot> battery;
    // Set at the end of start: from then on a change of charging announces itself.
    bool hasSeenFirstBattery { false };
    // Whether `battery` was read from a service that answered.
    bool batteryReadingAnswered { false };
    Timer batteryTimer;
    std::optional<Cancellable> powerSourceSource;
    Published<bool> isLowPowerModeEnabled;
    std::optional<Cancellable> lowPowerModeObserver;
};

}
