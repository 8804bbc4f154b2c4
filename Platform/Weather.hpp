#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"

namespace tarnwick::platform {

inline constexpr const char* weatherErrorDomain = "tarnwick.weather";
inline constexpr long weatherNotConfiguredCode = 1;
// What every weather surface says while the user has set no weather service.
inline constexpr const char* noWeatherServiceConfigured = "No weather service is configured.";
Error weatherNotConfiguredError();

// A weather service's conditions, by the names of the weather service's own cases; `other` is any the
// table does not know.
enum class WeatherCondition {
    clear, frigid, hot, mostlyClear, mostlyCloudy, partlyCloudy, cloudy, breezy, windy, foggy, haze, smoky,
    blowingDust, drizzle, freezingDrizzle, rain, sunShowers, heavyRain, hurricane, tropicalStorm, sleet, wintryMix,
    freezingRain, flurries, sunFlurries, snow, blowingSnow, blizzard, heavySnow, hail, isolatedThunderstorms,
    scatteredThunderstorms, thunderstorms, strongStorms, other
};
std::string_view toRaw(WeatherCondition condition);
std::optional<WeatherCondition> weatherConditionFromRaw(std::string_view raw);

// Temperatures are degrees Celsius.
struct CurrentWeather {
    double temperatureC { 0 };
    WeatherCondition condition { WeatherCondition::other };
    bool isDaylight { true };
    std::optional<std::string> symbolName;
    std::optional<std::string> conditionDescription;
    bool operator==(const CurrentWeather&) const = default;
};

struct HourWeather {
    Date date;
    double temperatureC { 0 };
    WeatherCondition condition { WeatherCondition::other };
    bool isDaylight { true };
    std::optional<std::string> symbolName;
    bool operator==(const HourWeather&) const = default;
};

struct DayWeather {
    Date date;
    double lowTemperatureC { 0 };
    double highTemperatureC { 0 };
    WeatherCondition condition { WeatherCondition::other };
    std::optional<std::string> symbolName;
    bool operator==(const DayWeather&) const = default;
};

// One answer for a place: now, the hours ahead and the days ahead, in the service's own spans.
struct WeatherReport {
    CurrentWeather current;
    std::vector<HourWeather> hourly;
    std::vector<DayWeather> daily;
    bool operator==(const WeatherReport&) const = default;
};

// Who the weather comes from, shown beside it: the service's name, its legal page and its marks.
struct WeatherAttribution {
    std::string serviceName;
    std::string legalPageURL;
    std::optional<std::string> combinedMarkLightURL;
    std::optional<std::string> combinedMarkDarkURL;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("serviceName", self.serviceName);
        field("legalPageURL", self.legalPageURL);
        field("combinedMarkLightURL", self.combinedMarkLightURL);
        field("combinedMarkDarkURL", self.combinedMarkDarkURL);
    }
    bool operator==(const WeatherAttribution&) const = default;
};

// The weather data for a place, and the attribution that goes with them. Both requests may run side by
// side; each completion runs once, on the main queue, unless its token is cancelled first.
class WeatherSource {
public:
    using WeatherCompletion = std::function<void(Result<WeatherReport>)>;
    using AttributionCompletion = std::function<void(Result<WeatherAttribution>)>;
    virtual ~WeatherSource() = default;

    // `timeZone` is the place's zone, so that the daily values are the place's own days.
    [[nodiscard]] virtual Cancellable weather(double latitude, double longitude, const std::string& timeZone,
                                              WeatherCompletion completion) = 0;
    [[nodiscard]] virtual Cancellable attribution(AttributionCompletion completion) = 0;
};

// One place a geocoder found.
struct MapItem {
    double latitude { 0 };
    double longitude { 0 };
    std::optional<std::string> timeZoneIdentifier;
    std::optional<std::string> cityName;
    std::optional<std::string> cityWithContext;
    bool operator==(const MapItem&) const = default;
};

// Places for a text, or for a coordinate; items best first. Each completion runs once, on the main queue,
// unless its token is cancelled first.
class Geocoder {
public:
    using Completion = std::function<void(Result<std::vector<MapItem>>)>;
    virtual ~Geocoder() = default;

    [[nodiscard]] virtual Cancellable geocode(const std::string& address, Completion completion) = 0;
    [[nodiscard]] virtual Cancellable reverseGeocode(double latitude, double longitude, Completion completion) = 0;
};

}
