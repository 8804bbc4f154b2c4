/*
 * Translates weather conditions to and from their text names, and builds the error for a missing
 * service. Both directions scan one table from the front, so a name reads back as the condition
 * that produced it.
 */
#include "Platform/Weather.hpp"

#include <array>
#include <utility>

namespace tarnwick::platform {

namespace {
using C = WeatherCondition;
// The size is written out by hand. A 36th pair would not compile, while a missing one would leave
// a blank entry pairing `clear` with an empty name.
constexpr std::array<std::pair<C, std::string_view>, 35> conditionNames { {
    { C::clear, "clear" }, { C::frigid, "frigid" }, { C::hot, "hot" }, { C::mostlyClear, "mostlyClear" },
    { C::mostlyCloudy, "mostlyCloudy" }, { C::partlyCloudy, "partlyCloudy" }, { C::cloudy, "cloudy" },
    { C::breezy, "breezy" }, { C::windy, "windy" }, { C::foggy, "foggy" }, { C::haze, "haze" },
    { C::smoky, "smoky" }, { C::blowingDust, "blowingDust" }, { C::drizzle, "drizzle" },
    { C::freezingDrizzle, "freezingDrizzle" }, { C::rain, "rain" }, { C::sunShowers, "sunShowers" },
    { C::heavyRain, "heavyRain" }, { C::hurricane, "hurricane" }, { C::tropicalStorm, "tropicalStorm" },
    { C::sleet, "sleet" }, { C::wintryMix, "wintryMix" }, { C::freezingRain, "freezingRain" },
    { C::flurries, "flurries" }, { C::sunFlurries, "sunFlurries" }, { C::snow, "snow" },
    { C::blowingSnow, "blowingSnow" }, { C::blizzard, "blizzard" }, { C::heavySnow, "heavySnow" },
    { C::hail, "hail" }, { C::isolatedThunderstorms, "isolatedThunderstorms" },
    { C::scatteredThunderstorms, "scatteredThunderstorms" }, { C::thunderstorms, "thunderstorms" },
    { C::strongStorms, "strongStorms" }, { C::other, "other" },
} };
}

Error weatherNotConfiguredError() { return Error(weatherErrorDomain, weatherNotConfiguredCode, noWeatherServiceConfigured); }

std::string_view toRaw(WeatherCondition condition) {
    for (const auto& [c, name] : conditionNames)
        if (c == condition) return name;
    // Reached only by a value with no row, such as an integer cast to the enum.
    return "other";
}

std::optional<WeatherCondition> weatherConditionFromRaw(std::string_view raw) {
    for (const auto& [c, name] : conditionNames)
        if (name == raw) return c;
    // An unknown name gives none rather than `other`, and the match is exact: "rain" is found,
    // "Rain" is not.
    return std::nullopt;
}

}
