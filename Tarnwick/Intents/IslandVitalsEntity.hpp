#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

class SystemStatsService;

// The computer's load as an App Intents entity, with the service's values when it is made.
struct IslandVitalsEntity {
    std::string id { "mac-vitals" };
    double cpuPercent { 0 };
    std::optional<double> gpuPercent;
    std::uint64_t memoryUsed { 0 };
    std::uint64_t memoryTotal { 0 };
    explicit IslandVitalsEntity(const SystemStatsService& stats);
};

}
