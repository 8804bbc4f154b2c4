/*
 * Turns one progress value into a list of opacities from top to bottom, then tints them with the
 * fill colour. Both profiles hold an upper opacity A, fall to a lower opacity B, and meet at 0 and
 * at 1, so the ends are evenly clear or evenly full. The surface settings are put into the
 * environment here too.
 */
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
double smoothstep(double x) { return x * x * (3 - 2 * x); }
}

// At p = 0.5 the top holds 0.73 down to location 0.15, then falls to 0.15 at the bottom. Progress
// outside 0 to 1 could give NaN from pow.
std::vector<IslandSurfaceBlend::ProfileStop> IslandSurfaceBlend::firstProfileStops(double p) {
    const double A = 1 - std::pow(1 - p, 1.9);
    const double B = std::pow(p, 2.7);
    const double q = 0.3 * p;
    std::vector<ProfileStop> stops { { 0, A }, { q, A } };
    for (int k = 1; k <= 15; ++k) {
        const double t = k / 16.0;
        // This part of the fall is finished at a third of the way, which makes the upper drop
        // steeper.
        const double u = std::min(1.0, t / 0.33);
        const double w = 0.42 * (1 - smoothstep(t)) + 0.58 * (1 - smoothstep(u));
        stops.push_back({ q + t * (1 - q), B + w * (A - B) });
    }
    stops.push_back({ 1, B });
    return stops;
}

std::vector<IslandSurfaceBlend::ProfileStop> IslandSurfaceBlend::secondProfileStops(double p) {
    const double e = std::pow(p, 1.6);
    const double A = 1 - std::pow(1 - e, 1.45);
    const double B = std::pow(e, 1.8);
    // The middle of the fall moves from 0.4 down to 0.85 as progress grows; its lower end is
    // capped at 1.
    const double c = 0.4 + 0.45 * e;
    const double s = std::max(0.0, c - 0.24);
    const double f = std::min(1.0, c + 0.24);
    std::vector<ProfileStop> stops { { 0, A }, { s, A } };
    for (int k = 1; k <= 7; ++k) {
        const double x = k / 8.0;
        stops.push_back({ s + x * (f - s), A + smoothstep(x) * (B - A) });
    }
    stops.push_back({ f, B });
    stops.push_back({ 1, B });
    return stops;
}

std::vector<platform::GradientStop> IslandSurfaceBlend::gradientStops(const ui::Color& color, bool usesFirstProfile) const {
    std::vector<platform::GradientStop> out;
    for (const auto& stop : usesFirstProfile ? firstProfileStops(progress) : secondProfileStops(progress))
        out.push_back({ color.rgba.multipliedAlpha(stop.opacity), stop.location });
    return out;
}

ui::View islandSurfaceSettings(ui::View content, const IslandSurfaceSettings& settings) {
    return content.environment<IslandSurfaceSettingsKey>(settings).environment<GlassEffectEnabledEnvironmentKey>(settings.glassEffectEnabled);
}

}
