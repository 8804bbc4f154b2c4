// One frame of the weather backdrop's heaviest scene, 44 rain streaks at 560 × 156 points and layout factor
// 1.5, drawn through the QPainter canvas at 2× into one reused image. Best and median of 201 frames, in
// microseconds. Built on request, not part of CI.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAtmosphereView.hpp"

using namespace tarnwick;

int main() {
    platform::desktop::QtTextShaper::ensureApplication();
    const double factor = 1.5;
    const Size size { 560 * factor, 156 * factor };
    platform::desktop::QPainterCanvas canvas(size, 2, { 0, 0, 0, 1 });
    const AtmosphereScene rain { AtmosphereScene::Kind::rain, 1.0 };
    std::vector<double> micros;
    double t = 819'000'000;
    for (int i = 0; i < 221; ++i) {
        const auto start = std::chrono::steady_clock::now();
        WeatherAtmosphereView::drawScene(canvas, rain, size, factor, t, { 1, 1, 1, 1 });
        const auto end = std::chrono::steady_clock::now();
        t += 1.0 / 30;
        if (i >= 20) micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    std::printf("rain 44 streaks 560x156 @1.5: best %.1f us, median %.1f us (%zu frames)\n", micros.front(),
                micros[micros.size() / 2], micros.size());
    return 0;
}
