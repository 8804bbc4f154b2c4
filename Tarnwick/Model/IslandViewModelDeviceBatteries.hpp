#pragma once
#include <map>
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/Model/PhoneBatteryReading.hpp"

namespace tarnwick {

// The batteries of the user's other devices. A reading that repeats the published values within its
// freshness window only moves a confirmation date, which nothing observes, so the views stay still.
struct IslandViewModelDeviceBatteries : IslandViewModelArea {
    explicit IslandViewModelDeviceBatteries(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<std::optional<PhoneBatteryReading>> publishedPhoneBattery { m_model, std::nullopt };
    Published<std::map<std::string, PhoneBatteryReading>> publishedDeviceBatteries { m_model, {} };
    std::map<std::string, Date> deviceBatteryConfirmedAt;
    std::optional<Date> phoneBatteryConfirmedAt;
};

}
