#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

namespace tarnwick {

class IslandViewModel;

// One device battery of the dock.
struct EdgeDockBatteryEntry {
    std::string id;
    std::string name;
    std::string symbol;
    std::string value;
    std::optional<int> percent;
    bool isCharging { false };

    // The accessories that report a level, in their order: the single level, else the lower of left and
    // right (left alone when right is missing), else right, else the case.
    static std::vector<EdgeDockBatteryEntry> fromAccessories(const std::vector<AccessoryConnectionService::LiveAccessory>& accessories);

    // The computer's own entry.
    static constexpr const char* macID = "mac";
    static constexpr const char* macName = "Computer";

    // The computer, the accessories as given, then the device readings that are still fresh.
    static std::vector<EdgeDockBatteryEntry> entries(const IslandViewModel& model, const std::vector<EdgeDockBatteryEntry>& accessories);

    bool operator==(const EdgeDockBatteryEntry&) const = default;
};

}
