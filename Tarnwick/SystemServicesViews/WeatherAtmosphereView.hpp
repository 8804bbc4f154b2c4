#pragma once
#include <cstdint>
#include <optional>

#include "UI/UI.hpp"

namespace tarnwick {

// What the backdrop shows for a weather code.
struct AtmosphereScene {
    enum class Kind { none, stars, snow, rain };
    Kind kind { Kind::none };
    double intensity { 0 };  // rain only

    static AtmosphereScene forWeather(std::optional<std::int64_t> weatherCode, bool isDay);
    // Streaks, flakes or stars drawn per frame.
    int particleCount() const;
    bool operator==(const AtmosphereScene&) const = default;
};

// A transparent, animated backdrop for weather views: rain, snow or stars in the primary colour at low
// opacity, drawn as a pure function of the time. It takes no clicks.
struct WeatherAtmosphereView {
    std::optional<std::int64_t> weatherCode;
    bool isDay { true };
    bool isActive { true };

    // One frame at `t` seconds since 2001 in an area of `size` (canvas points), scaled by `factor`.
    static void drawScene(platform::Canvas& canvas, const AtmosphereScene& scene, Size size, double factor, double t,
                          const platform::Color& color);
    // The particle's k-th number in 0...1.
    static double random(int i, int k);

    static constexpr double frameInterval = 1.0 / 30;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
