/*
 * Provides one shared all-default payload, built on first use, and a memory ratio that is never
 * above 1.
 */
#include "TarnwickKit/SystemStatsPayload.hpp"

#include <algorithm>

namespace tarnwick {

const SystemStatsPayload& SystemStatsPayload::empty() {
    static const SystemStatsPayload value;
    return value;
}

double SystemStatsPayload::memoryFraction() const {
    if (memoryTotal == 0) return 0;
    return std::min(1.0, double(memoryUsed) / double(memoryTotal));
}

}
