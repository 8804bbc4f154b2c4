#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

class IslandViewModel;
class SystemStatsService;

// The computer's load as an App Intents entity, with the service's values when it is made.
struct IslandVitalsEntity {
    static constexpr const char* typeName = "IslandVitalsEntity";
    static constexpr const char* typeDisplayName = "Computer Vitals";
    static constexpr const char* vitalsID = "mac-vitals";
    std::string id { vitalsID };
    double cpuPercent { 0 };
    std::optional<double> gpuPercent;
    // The service's counters, clamped to the largest signed 64-bit value.
    std::int64_t memoryUsed { 0 };
    std::int64_t memoryTotal { 0 };
    explicit IslandVitalsEntity(const SystemStatsService& stats);
    // None before the service's first CPU sample.
    static std::optional<IslandVitalsEntity> make(const SystemStatsService& stats);
    // Four lines: the heading, CPU, GPU ("Unavailable" without a reading) and memory in the memory style.
    std::string exportedText() const;
};

// The vitals of the model's statistics service when "mac-vitals" is asked for and a sample was taken.
std::vector<IslandVitalsEntity> islandVitalsLookup(const IslandViewModel& model, const std::vector<std::string>& ids);

}
