#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick {

// One application found by the launchpad's discovery; its name only when names were asked for.
struct LaunchpadDiscoveredApp {
    std::filesystem::path url;
    std::optional<std::string> name;
    // The entry's id ("org.example.Editor"), by which its icon is found.
    std::string entryId;

    bool operator==(const LaunchpadDiscoveredApp&) const = default;
};

}
