#include "Platform/Screens.hpp"

#include <cmath>

#include "Platform/DisplayRate.hpp"

namespace tarnwick::platform {

namespace {
double g_displayFrameInterval = 1.0 / 60;
}

double displayFrameInterval() { return g_displayFrameInterval; }

void setDisplayRate(double framesPerSecond) {
    // Outside what a display shows, the rate is a wrong report.
    if (!std::isfinite(framesPerSecond) || framesPerSecond < 10 || framesPerSecond > 500) return;
    g_displayFrameInterval = 1 / framesPerSecond;
}

std::optional<Screen> Screens::screen(std::uint32_t displayID) const {
    for (auto& s : screens())
        if (s.displayID == displayID) return s;
    return std::nullopt;
}

std::optional<Screen> Screens::screen(Point containing) const {
    for (auto& s : screens())
        if (s.frame.contains(containing)) return s;
    return std::nullopt;
}

// Flipping about the main display's height maps each space onto the other, so one formula serves both ways.
static Rect flipped(const Rect& r, double mainHeight) {
    return { r.minX(), mainHeight - r.maxY(), r.width(), r.height() };
}

Rect Screens::rectFromWindowServer(const Rect& bounds) const {
    const auto main = mainScreen();
    return flipped(bounds, main ? main->frame.height() : 0);
}

Rect Screens::rectToWindowServer(const Rect& frame) const {
    const auto main = mainScreen();
    return flipped(frame, main ? main->frame.height() : 0);
}

}
