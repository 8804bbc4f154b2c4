/*
 * Takes a snapshot of the statistics service's current readings as an entity, writes it out as
 * text, and answers lookups for its one fixed identifier.
 */
#include "Tarnwick/Intents/IslandVitalsEntity.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"

namespace tarnwick {

namespace {
// The minimum is taken while both numbers are unsigned; converting first could turn a huge count
// negative. A count of 2^63 becomes 2^63 - 1.
std::int64_t clampedCount(std::uint64_t count) {
    constexpr auto largest = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return std::int64_t(std::min(count, largest));
}

// Rounds to a whole number: 42.6 gives "43%".
std::string wholePercent(double percent) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f%%", percent);
    return text;
}
}

// The service's usages are scaled by 100, so 0.25 becomes 25; without a GPU reading gpuPercent
// stays empty.
IslandVitalsEntity::IslandVitalsEntity(const SystemStatsService& stats)
    : cpuPercent(stats.cpuUsage.get() * 100), memoryUsed(clampedCount(stats.memoryUsed.get())),
      memoryTotal(clampedCount(stats.memoryTotal.get())) {
    if (const auto gpu = stats.gpuUsage.get()) gpuPercent = *gpu * 100;
}

std::optional<IslandVitalsEntity> IslandVitalsEntity::make(const SystemStatsService& stats) {
    if (stats.cpuHistory->empty()) return std::nullopt;
    return IslandVitalsEntity(stats);
}

std::string IslandVitalsEntity::exportedText() const {
    return "Latest computer vitals shown in Tarnwick:\nCPU: " + wholePercent(cpuPercent) +
           "\nGPU: " + (gpuPercent ? wholePercent(*gpuPercent) : std::string("Unavailable")) +
           "\nMemory: " + byteCountString(memoryUsed, ByteCountStyle::memory) + " of " +
           byteCountString(memoryTotal, ByteCountStyle::memory) + " used";
}

std::vector<IslandVitalsEntity> islandVitalsLookup(const IslandViewModel& model, const std::vector<std::string>& ids) {
    // Repeating the identifier in the request still gives one entity.
    if (std::find(ids.begin(), ids.end(), IslandVitalsEntity::vitalsID) == ids.end()) return {};
    auto entity = IslandVitalsEntity::make(*model.systemStats);
    if (!entity) return {};
    return { std::move(*entity) };
}

}
