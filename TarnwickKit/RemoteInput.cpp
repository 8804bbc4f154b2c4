#include "TarnwickKit/RemoteInput.hpp"

#include <cmath>

namespace tarnwick {

namespace PointerAcceleration {

double gain(double speed) {
    if (!std::isfinite(speed) || speed <= slowSpeed) return 1.0;
    if (speed >= fastSpeed) return maxGain;
    return ((speed - slowSpeed) / (fastSpeed - slowSpeed)) * (maxGain - 1) + 1;
}

PointerDelta scaled(double dx, double dy, double speed) {
    const double g = gain(speed);
    return { dx * g, dy * g };
}

}

std::optional<PointerDelta> PointerMotionCoalescer::add(double dx, double dy, double at) {
    pendingX += dx;
    pendingY += dy;
    // A comparison with NaN is false, so the movement keeps waiting.
    if (!(at - lastFlush >= interval)) return std::nullopt;
    lastFlush = at;
    const PointerDelta collected { pendingX, pendingY };
    pendingX = pendingY = 0;
    if (collected.dx == 0 && collected.dy == 0) return std::nullopt;
    return collected;
}

std::optional<PointerDelta> PointerMotionCoalescer::flush() {
    if (pendingX == 0 && pendingY == 0) return std::nullopt;
    const PointerDelta collected { pendingX, pendingY };
    pendingX = pendingY = 0;
    return collected;
}

}
