/*
 * Picks a particle scene from a weather code and draws it as rain, snow or stars on an animated
 * canvas. No particle is stored: each frame computes position, size and opacity from the
 * particle's index and the current time, so the drawing functions keep no state. The view chooses
 * the scene, reads the layout scale and reduced-motion setting from the environment, and redraws
 * through a timeline.
 */
#include "Tarnwick/SystemServicesViews/WeatherAtmosphereView.hpp"

#include <cmath>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/EnvironmentValues.hpp"

namespace tarnwick {

// Intensity matters only for rain. Code 80 gives 0.7, for example, while code 0 gives stars at
// night and the default scene by day. A missing or unlisted code also gives the default scene, day
// or night.
AtmosphereScene AtmosphereScene::forWeather(std::optional<std::int64_t> weatherCode, bool isDay) {
    if (!weatherCode) return {};
    switch (*weatherCode) {
    case 0: case 1: return isDay ? AtmosphereScene {} : AtmosphereScene { Kind::stars };
    case 51: case 53: case 55: case 56: case 57: return { Kind::rain, 0.4 };
    case 61: case 63: case 66: case 67: case 80: return { Kind::rain, 0.7 };
    case 65: case 81: case 82: case 95: case 96: case 99: return { Kind::rain, 1.0 };
    case 71: case 73: case 75: case 77: case 85: case 86: return { Kind::snow };
    default: return {};
    }
}

int AtmosphereScene::particleCount() const {
    switch (kind) {
    case Kind::none: return 0;
    case Kind::stars: return 22;
    case Kind::snow: return 26;
    // The cast drops the fraction: intensity 0.4 gives 28 drops, 0.7 gives 36 and 1.0 gives 44.
    case Kind::rain: return int(26 * intensity + 18);
    }
    return 0;
}

// A repeatable hash into the range from 0 up to 1, not a real random source. The same particle
// must get the same numbers in every frame, or it would jump about. Each kind of scene uses its
// own three values of k.
double WeatherAtmosphereView::random(int i, int k) {
    const double x = std::sin(i * 127.1 + 311.7 * k) * 43758.5453;
    return x - std::floor(x);
}

void WeatherAtmosphereView::drawScene(platform::Canvas& canvas, const AtmosphereScene& scene, Size size, double factor,
                                      double t, const platform::Color& color) {
    if (scene.kind == AtmosphereScene::Kind::none) return;
    // Dividing the size by the factor undoes the canvas scale below, so the scene still fills the
    // view while drops and flakes grow with the layout. A width of 300 at factor 1.5 is laid out
    // as 200 units.
    const double w = factor == 1 ? size.width : size.width / factor;
    const double h = factor == 1 ? size.height : size.height / factor;
    canvas.save();
    canvas.concatenate(platform::AffineTransform::scale(factor, factor));
    const int count = scene.particleCount();
    auto disc = [&](double x, double y, double radius, double opacity) {
        platform::Path p;
        p.addEllipse({ x - radius, y - radius, radius * 2, radius * 2 });
        canvas.fill(p, color.multipliedAlpha(opacity), true);
    };
    for (int i = 0; i < count; ++i) {
        switch (scene.kind) {
        case AtmosphereScene::Kind::rain: {
            const double r1 = random(i, 1), r2 = random(i, 2), r3 = random(i, 3);
            const double s = scene.intensity * 0.4 + 0.6;
            const double x = r1 * w;
            const double v = r2 * 110 * s + 130;
            const double length = r3 * 12 + 11;
            // The fall wraps around: with h at 160, y runs from -20 up to 180 and starts again, so
            // a drop restarts above the top edge. fmod keeps the sign of its first argument, so
            // this range needs a time that is not negative.
            const double y = std::fmod(r3 * 900 + v * t, h + 40) - 20;
            platform::Path p;
            p.moveTo({ x, y });
            p.lineTo({ x - length * 3.5 / 18, y + length });
            canvas.stroke(p, color.multipliedAlpha(r2 * 0.1 + 0.07),
                          platform::StrokeStyle { 1.1, platform::LineCap::round, platform::LineJoin::miter, 10 });
            break;
        }
        case AtmosphereScene::Kind::snow: {
            const double r1 = random(i, 4), r2 = random(i, 5), r3 = random(i, 6);
            const double a = r3 * 12 + 9;
            const double v = r2 * 22 + 16;
            const double x = r1 * w + std::sin(r1 * 6.28 + (r3 + 0.5) * t) * a;
            // The 6-unit margin exceeds the largest radius, which stays below 2.6, so a flake is
            // fully out of sight when it wraps.
            const double y = std::fmod(r3 * 700 + v * t, h + 12) - 6;
            disc(x, y, r2 * 1.5 + 1.1, r1 * 0.12 + 0.1);
            break;
        }
        case AtmosphereScene::Kind::stars: {
            const double r1 = random(i, 7), r2 = random(i, 8), r3 = random(i, 9);
            // The absolute sine makes each star twinkle at its own pace, with opacity between 0.04
            // and 0.15.
            const double opacity = std::fabs(std::sin(r1 * 6.28 + (r3 * 0.7 + 0.4) * t)) * 0.11 + 0.04;
            disc(r1 * w, r2 * h * 0.82, r3 + 0.8, opacity);
            break;
        }
        case AtmosphereScene::Kind::none: break;
        }
    }
    canvas.restore();
}

ui::View WeatherAtmosphereView::body(const ui::Environment& env) const {
    const AtmosphereScene scene = AtmosphereScene::forWeather(weatherCode, isDay);
    // Returning here avoids running a timeline for a scene that draws nothing.
    if (scene.kind == AtmosphereScene::Kind::none) return ui::EmptyView();
    const double factor = env.get<IslandLayoutScaleKey>().factor;
    const bool paused = !isActive || env.get<ui::ReduceMotionKey>();
    return ui::View(ui::TimelineView(ui::TimelineSchedule::animation(frameInterval, paused),
                                     [scene, factor](const ui::TimelineContext& timeline) {
                                         // Time comes from the date, not from a frame count, so
                                         // after a pause the particles appear where the current
                                         // time puts them.
                                         const double t = timeline.date.timeIntervalSinceReferenceDate();
                                         return ui::View(ui::CanvasView([scene, factor, t](ui::DrawingContext& dc) {
                                             const platform::Paint paint = ui::ShapeStyle(ui::primary).resolve(
                                                 dc.environment, { 0, 0, dc.size.width, dc.size.height });
                                             // The primary style may resolve to a paint that is
                                             // not a plain colour; white is used then.
                                             const auto* color = std::get_if<platform::Color>(&paint);
                                             drawScene(dc.canvas, scene, dc.size, factor, t,
                                                       color ? *color : platform::Color { 1, 1, 1, 1 });
                                         }));
                                     }))
        .allowsHitTesting(false);
}

}
