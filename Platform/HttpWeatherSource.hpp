#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/RunLoop.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Weather.hpp"

namespace tarnwick {
class UserDefaults;
}

namespace tarnwick::platform {

// The user's own weather service: an Open-Meteo-style forecast (no key, WMO codes) and place search, at
// the https addresses the user set. Nothing is built in.
inline constexpr const char* weatherForecastURLKey = "tarnwick.weather.forecastURL.v1";
inline constexpr const char* weatherPlaceSearchURLKey = "tarnwick.weather.placeSearchURL.v1";

// The address under `key` when it is an https URL with a host; anything else counts as unset.
std::optional<std::string> weatherServiceAddress(const UserDefaults& defaults, const char* key);

// What a forecast answer's WMO code means as a condition.
WeatherCondition conditionForWMOCode(long long code);
// The code a number of the answer holds: -1, an unknown code, when it is not finite or past what a long
// long holds.
long long wmoCodeOfNumber(double number);

class HttpWeatherSource final : public WeatherSource {
public:
    HttpWeatherSource(std::shared_ptr<HttpClient> http, std::string forecastURL);

    Cancellable weather(double latitude, double longitude, const std::string& timeZone, WeatherCompletion completion) override;
    Cancellable attribution(AttributionCompletion completion) override;

    // The report a forecast answer holds, or the sentence why not.
    static Result<WeatherReport> parseForecast(const Bytes& body);

    static constexpr std::size_t maxAnswerBytes = 1024 * 1024;
    static constexpr double timeout = 30;

private:
    std::shared_ptr<HttpClient> m_http;
    std::string m_forecastURL;
};

// Forward search through the place search; reverse geocoding needs no service: the computer's own zone.
class HttpGeocoder final : public Geocoder {
public:
    HttpGeocoder(std::shared_ptr<HttpClient> http, std::optional<std::string> placeSearchURL, RunLoop& loop);

    Cancellable geocode(const std::string& address, Completion completion) override;
    Cancellable reverseGeocode(double latitude, double longitude, Completion completion) override;

    static Result<std::vector<MapItem>> parsePlaces(const Bytes& body);

private:
    std::shared_ptr<HttpClient> m_http;
    std::optional<std::string> m_placeSearchURL;
    RunLoop& m_loop;
};

// Errors of the weather service's answers.
inline constexpr const char* weatherServiceErrorDomain = "tarnwick.weather.service";
enum class WeatherServiceErrorCode : long { badStatus = 1, unreadable = 2, tooLarge = 3 };

}
