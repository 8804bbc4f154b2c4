/*
 * Holds one process-wide, unowned shaper pointer, which must outlive its use; while it is null, a
 * fixed-metric shaper answers.
 */
#include "Tarnwick/Shell/IslandEnvironment.hpp"

#include "Platform/Sim/FixedMetricTextShaper.hpp"

namespace tarnwick {

namespace {
const platform::TextShaper* g_shaper = nullptr;
}

const platform::TextShaper& islandTextShaper() {
    static const platform::sim::FixedMetricTextShaper fixed;
    return g_shaper ? *g_shaper : fixed;
}

void setIslandTextShaper(const platform::TextShaper* shaper) { g_shaper = shaper; }

}
