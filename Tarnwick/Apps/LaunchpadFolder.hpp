#pragma once
#include <string>
#include <vector>

#include "Foundation/Uuid.hpp"
#include "Tarnwick/Apps/LaunchpadApp.hpp"

namespace tarnwick {

// A folder of the launchpad's grid: its id is made once and never changes; folders are never nested.
struct LaunchpadFolder {
    Uuid id;
    std::string name;
    std::vector<LaunchpadApp> apps;

    bool operator==(const LaunchpadFolder&) const = default;
};

}
