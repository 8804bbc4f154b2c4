#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

double normalizedIslandScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0) return 1.05;
    return std::clamp(std::round(scale / 0.05) * 0.05, 0.75, 1.25);
}

}
