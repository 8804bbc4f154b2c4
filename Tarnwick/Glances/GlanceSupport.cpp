#include "Tarnwick/Glances/GlanceSupport.hpp"

#include <cmath>

#include "Foundation/TextFormat.hpp"

namespace tarnwick {

std::string glanceColorHex(const std::optional<std::vector<double>>& components, const char* fallback) {
    if (!components || components->size() < 3) return fallback;
    int channel[3];
    for (int i = 0; i < 3; ++i) {
        const double c = (*components)[std::size_t(i)];
        if (!std::isfinite(c)) return fallback;
        channel[i] = int(std::clamp(roundHalfAwayFromZero(c * 255.0), 0.0, 255.0));
    }
    return formatted("#%02X%02X%02X", channel[0], channel[1], channel[2]);
}

}
