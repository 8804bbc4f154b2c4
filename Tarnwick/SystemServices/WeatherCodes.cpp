// The weather code of a condition, its names and symbols, and temperature text.
#include <cmath>
#include <limits>

#include "Foundation/MeasurementSystem.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

std::int64_t WeatherGlanceService::weatherCode(platform::WeatherCondition condition) {
    using C = platform::WeatherCondition;
    switch (condition) {
    case C::clear: case C::frigid: case C::hot: return 0;
    case C::mostlyClear: return 1;
    case C::mostlyCloudy: case C::partlyCloudy: return 2;
    case C::cloudy: case C::breezy: case C::windy: return 3;
    case C::foggy: case C::haze: case C::smoky: case C::blowingDust: return 45;
    case C::drizzle: return 53;
    case C::freezingDrizzle: return 57;
    case C::rain: case C::sunShowers: return 63;
    case C::heavyRain: case C::hurricane: case C::tropicalStorm: return 65;
    case C::sleet: case C::wintryMix: return 66;
    case C::freezingRain: return 67;
    case C::flurries: case C::sunFlurries: return 71;
    case C::snow: case C::blowingSnow: return 73;
    case C::blizzard: case C::heavySnow: return 75;
    case C::hail: return 77;
    case C::isolatedThunderstorms: case C::scatteredThunderstorms: case C::thunderstorms: return 95;
    case C::strongStorms: return 99;
    case C::other: break;
    }
    return 3;
}

std::string WeatherGlanceService::conditionName(std::int64_t code) {
    switch (code) {
    case 0: return "Clear";
    case 1: return "Mostly Clear";
    case 2: return "Partly Cloudy";
    case 3: return "Overcast";
    case 45: case 48: return "Fog";
    case 51: case 53: case 55: return "Drizzle";
    case 56: case 57: return "Freezing Drizzle";
    case 61: return "Light Rain";
    case 63: return "Moderate Rain";
    case 65: return "Heavy Rain";
    case 66: case 67: return "Freezing Rain";
    case 71: return "Light Snow";
    case 73: return "Moderate Snow";
    case 75: return "Heavy Snow";
    case 77: return "Snow Grains";
    case 80: case 81: return "Showers";
    case 82: return "Heavy Showers";
    case 85: case 86: return "Snow Showers";
    case 95: case 96: case 99: return "Thunderstorm";
    default: return "Cloudy";
    }
}

std::string WeatherGlanceService::Reading::conditionName() const {
    if (conditionDescription) return *conditionDescription;
    return WeatherGlanceService::conditionName(weatherCode);
}

std::string WeatherGlanceService::symbolName(std::int64_t code, bool isDay) {
    switch (code) {
    case 0: return isDay ? "sun.max.fill" : "moon.stars.fill";
    case 1: case 2: return isDay ? "cloud.sun.fill" : "cloud.moon.fill";
    case 45: case 48: return "cloud.fog.fill";
    case 51: case 53: case 55: return "cloud.drizzle.fill";
    case 56: case 57: case 66: case 67: return "cloud.sleet.fill";
    case 61: case 63: return "cloud.rain.fill";
    case 65: case 80: case 81: case 82: return "cloud.heavyrain.fill";
    case 71: case 73: case 75: case 77: case 85: case 86: return "cloud.snow.fill";
    case 95: case 96: case 99: return "cloud.bolt.rain.fill";
    default: return "cloud.fill";
    }
}

bool WeatherGlanceService::usesFahrenheit(Unit unit, std::string_view locale) {
    switch (unit) {
    case Unit::fahrenheit: return true;
    case Unit::celsius: return false;
    case Unit::automatic: break;
    }
    return measurementSystem(locale) == MeasurementSystem::us;
}

bool WeatherGlanceService::usesFahrenheit() const { return usesFahrenheit(unit.get(), text::currentLocaleIdentifier()); }

std::string WeatherGlanceService::formatTemperature(double celsius, Unit unit, std::string_view locale) {
    const double value = usesFahrenheit(unit, locale) ? celsius * 9 / 5 + 32 : celsius;
    const double rounded = std::trunc(value + std::copysign(0.49999999999999994, value));
    // 2^63 itself does not fit; every double below it does.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(rounded) || rounded >= limit || rounded < -limit) return "\u2014";
    const auto whole = static_cast<long long>(rounded);
    return std::to_string(whole) + "\u00B0";
}

}
