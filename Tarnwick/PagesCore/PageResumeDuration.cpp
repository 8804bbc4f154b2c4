/*
 * Reads, normalises and labels the page resume duration, with an older on/off setting as fallback.
 */
#include "Tarnwick/PagesCore/PageResumeDuration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

double normalizedPageResumeDuration(double seconds) {
    if (!std::isfinite(seconds)) return 30;
    if (seconds <= 0) return 0;
    return std::round(std::min(seconds, 120.0));
}

std::string pageResumeDurationLabel(double seconds) {
    const auto whole = std::int64_t(normalizedPageResumeDuration(seconds));
    // Zero is caught first, since it divides by 60 too: 0 gives "0 s", 90 "90 s" and 120 "2 min".
    if (whole < 1 || whole % 60 != 0) return std::to_string(whole) + " s";
    return std::to_string(whole / 60) + " min";
}

double readPageResumeDuration(const UserDefaults& defaults) {
    if (const auto stored = defaults.object("tarnwick.pageResumeDuration.v1")) {
        if (stored->boolean() || !stored->isNumber()) return 30;
        const double seconds = *stored->numberValue();
        return std::isfinite(seconds) ? normalizedPageResumeDuration(seconds) : 30;
    }
    // Consulted only when the newer key is absent: true becomes 0, false the longest duration.
    const auto older = defaults.object("tarnwick.returnsToDefaultPageOnReopen.v1");
    const bool* returns = older ? older->boolean() : nullptr;
    if (!returns) return 30;
    return *returns ? 0 : 120;
}

}
