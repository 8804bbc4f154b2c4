#include "Tarnwick/Intents/IslandVitalsEntity.hpp"

#include "Tarnwick/SystemServices/SystemStatsService.hpp"

namespace tarnwick {

IslandVitalsEntity::IslandVitalsEntity(const SystemStatsService& stats)
    : cpuPercent(stats.cpuUsage.get() * 100), memoryUsed(stats.memoryUsed.get()), memoryTotal(stats.memoryTotal.get()) {
    if (const auto gpu = stats.gpuUsage.get()) gpuPercent = *gpu * 100;
}

}
