#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The weather service's widget: the place, the temperature and a summary, with (wide) up to five days of
// forecast; without a reading a status whose tap asks for location access or opens the weather settings.
struct WeatherWidget {
    std::shared_ptr<WeatherGlanceService> weather;
    bool isWide { false };
    bool isLockScreen { false };
    // Opens the weather settings popover on the island the controller targets.
    std::function<void()> openWeatherSettings;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static bool needsLocationPermission(const WeatherGlanceService& weather);
    static std::string statusText(const WeatherGlanceService& weather);
    struct Summary {
        std::string symbol;
        std::string text;
        bool operator==(const Summary&) const = default;
    };
    static Summary summary(const WeatherGlanceService::Reading& reading, Date now, WeatherGlanceService::Unit unit,
                           const std::string& locale);
    static std::string readingSymbol(const WeatherGlanceService::Reading& reading);
    static std::string daySymbol(const WeatherGlanceService::DayForecast& day);
    // 23, or 27 when a shown low or high has more than three characters before its degree sign.
    static double valueWidth(const std::vector<WeatherGlanceService::DayForecast>& days, WeatherGlanceService::Unit unit,
                             const std::string& locale);
    static double leftColumnWidth(double contentWidth, bool isWide);
    void tap() const;
};

// One day's range bar against the span of the forecast shown.
struct WeatherForecastRange {
    double low { 0 }, high { 0 }, lower { 0 }, upper { 0 };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static ui::Color color(double celsius);
    struct Bar {
        double x { 0 }, width { 0 };
        bool operator==(const Bar&) const = default;
    };
    // The fill's place in a bar area `w` unscaled points wide.
    static Bar bar(double low, double high, double lower, double upper, double w);
};

}
