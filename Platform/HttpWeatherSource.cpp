/*
 * Turns coordinates or an address into weather data by querying a JSON service over HttpClient and
 * mapping the answers to the platform's own types. weather and geocode build a URL with withQuery,
 * send it, and let answerError screen the reply before they parse its body. The JSON helpers throw
 * on an unexpected shape, and the parsers catch that and return a single unreadable error.
 * attribution and reverseGeocode send no request; they answer from a queue, guarded by a flag that
 * their token clears.
 */
#include "Platform/HttpWeatherSource.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "Foundation/RunLoop.hpp"
#include "Foundation/TimeZone.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/UserDefaults.hpp"

namespace tarnwick::platform {

namespace {

using nlohmann::json;

Error serviceError(WeatherServiceErrorCode code, std::string message) {
    return Error(weatherServiceErrorDomain, long(code), std::move(message));
}

Error unreadable() { return serviceError(WeatherServiceErrorCode::unreadable, "The weather service's answer could not be read."); }

// Requests ask for these; the answer must hold them.
constexpr const char* currentFields = "temperature_2m,weather_code,is_day";
constexpr const char* hourlyFields = "temperature_2m,weather_code,is_day";
// These names are also the keys parseForecast looks up. Dropping one here but not there makes at()
// throw, and the whole answer becomes unreadable.
constexpr const char* dailyFields = "weather_code,temperature_2m_max,temperature_2m_min";

// Adds items after those the base already carries, so a base ending in ?a=1 keeps a=1 in front. A
// base that does not parse comes back unchanged, without the items.
std::string withQuery(const std::string& base, const std::vector<UrlQueryItem>& items) {
    auto parts = UrlComponents::parse(base);
    if (!parts) return base;
    auto all = parts->queryItems().value_or(std::vector<UrlQueryItem> {});
    all.insert(all.end(), items.begin(), items.end());
    parts->setQueryItems(all);
    return parts->string().value_or(base);
}

// Six fixed decimals, never an exponent: 52.52 becomes 52.520000, and 0.00001 becomes 0.000010.
std::string number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    return buffer;
}

// A failed answer's sentence, or none for a 200 with its body.
std::optional<Error> answerError(const Result<HttpResponse>& r) {
    if (!r) {
        // Only this transport error gets a sentence of its own; others pass through with their
        // domain and code. The limit named in the text is the one callers set through
        // maxBodyBytes, so the two have to change together.
        if (isHttpError(r.error(), HttpErrorCode::bodyTooLarge))
            return serviceError(WeatherServiceErrorCode::tooLarge, "The weather service's answer is larger than 1 MiB.");
        return r.error();
    }
    if (r->statusCode != 200)
        return serviceError(WeatherServiceErrorCode::badStatus,
                            "The weather service answered with status " + std::to_string(r->statusCode) + ".");
    return std::nullopt;
}

// A number, or NaN for the null the service writes where it has no value.
double valueAt(const json& list, std::size_t i) {
    // at() throws when the index is past the end, which the parser's catch turns into an
    // unreadable answer.
    const json& v = list.at(i);
    if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!v.is_number()) throw std::runtime_error("not a number");
    return v.get<double>();
}

// Demands exactly count entries, so that one index addresses the same hour or day in each parallel
// array. The reference points into the parsed document and is valid only while that lives.
const json& arrayOf(const json& object, const char* key, std::size_t count) {
    const json& a = object.at(key);
    if (!a.is_array() || a.size() != count) throw std::runtime_error("bad array");
    return a;
}

constexpr long long unknownWeatherCode = -1;

// A code outside what a long long holds (1e300, -1e300) is an unknown code.
long long weatherCodeOf(const json& v) {
    if (!v.is_number()) throw std::runtime_error("not a code");
    // The library counts unsigned values as integers too, so this test must come before
    // is_number_integer. Otherwise 18446744073709551615 would be converted to a signed value
    // instead of being recognised as too large.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<long long>::max()) ? unknownWeatherCode : static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    // Reached by codes written with a fraction or exponent, and by integers too long for 64 bits,
    // which the library parses as floating point.
    return wmoCodeOfNumber(v.get<double>());
}

// Null is accepted for a list entry, so a single gap does not cost the whole forecast;
// weatherCodeOf by itself throws on null.
long long codeAt(const json& list, std::size_t i) {
    const json& v = list.at(i);
    return v.is_null() ? unknownWeatherCode : weatherCodeOf(v);
}

// Any number but zero is day; the service writes 0 and 1.
bool daylightOf(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (!v.is_number()) throw std::runtime_error("not a flag");
    return v.get<double>() != 0;
}

}

// Gives an address only for a stored https URL with a host. A missing, malformed or plain http
// setting yields none, which callers can treat as not configured.
std::optional<std::string> weatherServiceAddress(const UserDefaults& defaults, const char* key) {
    auto text = defaults.string(key);
    if (!text) return std::nullopt;
    auto url = Url::parse(*text);
    if (!url || url->scheme() != "https" || !url->host()) return std::nullopt;
    return url->absoluteString();
}

// The range check has to precede the cast, because converting NaN, an infinity or an out-of-range
// double to an integer is undefined behaviour. The lower bound itself, -2^63, is representable and
// passes.
long long wmoCodeOfNumber(double number) {
    // 2^63 itself does not fit; every double below it that passes the check does.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0) return unknownWeatherCode;
    // The cast drops the fraction toward zero: 61.0 and 61.9 both give 61.
    return static_cast<long long>(number);
}

WeatherCondition conditionForWMOCode(long long code) {
    using C = WeatherCondition;
    switch (code) {
    case 0: return C::clear;
    case 1: return C::mostlyClear;
    case 2: return C::partlyCloudy;
    case 3: return C::cloudy;
    case 45: case 48: return C::foggy;
    case 51: case 53: case 55: return C::drizzle;
    case 56: case 57: return C::freezingDrizzle;
    case 61: case 63: case 80: case 81: return C::rain;
    case 65: case 82: return C::heavyRain;
    case 66: case 67: return C::freezingRain;
    case 71: return C::flurries;
    case 73: case 85: return C::snow;
    case 75: case 86: return C::heavySnow;
    case 77: return C::hail;
    case 95: return C::thunderstorms;
    case 96: case 99: return C::strongStorms;
    // Takes the unknown code -1 and the numbers with no case, such as 50, so a condition is always
    // returned.
    default: return C::cloudy;
    }
}

HttpWeatherSource::HttpWeatherSource(std::shared_ptr<HttpClient> http, std::string forecastURL)
    : m_http(std::move(http)), m_forecastURL(std::move(forecastURL)) {}

Result<WeatherReport> HttpWeatherSource::parseForecast(const Bytes& body) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which is
    // tested next, outside the try block.
    const json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return unreadable();
    try {
        WeatherReport report;
        const json& current = doc.at("current");
        // A null temperature becomes NaN and the report survives. A missing key or a string throws
        // and rejects the whole report.
        report.current.temperatureC = current.at("temperature_2m").is_null()
                                          ? std::numeric_limits<double>::quiet_NaN()
                                          : current.at("temperature_2m").get<double>();
        // Unlike the hourly and daily codes, a null here is not tolerated: weatherCodeOf throws
        // and the answer is unreadable.
        report.current.condition = conditionForWMOCode(weatherCodeOf(current.at("weather_code")));
        report.current.isDaylight = daylightOf(current.at("is_day"));

        const json& hourly = doc.at("hourly");
        const json& hourTimes = hourly.at("time");
        if (!hourTimes.is_array()) return unreadable();
        // The time array sets the length that the other hourly arrays must match. Zero hours is
        // valid and leaves the list empty.
        const std::size_t hours = hourTimes.size();
        const json& hourTemps = arrayOf(hourly, "temperature_2m", hours);
        const json& hourCodes = arrayOf(hourly, "weather_code", hours);
        const json& hourDay = arrayOf(hourly, "is_day", hours);
        for (std::size_t i = 0; i < hours; ++i) {
            HourWeather h;
            h.date = Date { hourTimes.at(i).get<double>() };
            h.temperatureC = valueAt(hourTemps, i);
            h.condition = conditionForWMOCode(codeAt(hourCodes, i));
            // A null flag counts as night. It is tested first because daylightOf throws on null.
            h.isDaylight = !hourDay.at(i).is_null() && daylightOf(hourDay.at(i));
            report.hourly.push_back(h);
        }

        const json& daily = doc.at("daily");
        const json& dayTimes = daily.at("time");
        if (!dayTimes.is_array()) return unreadable();
        const std::size_t days = dayTimes.size();
        const json& dayCodes = arrayOf(daily, "weather_code", days);
        const json& highs = arrayOf(daily, "temperature_2m_max", days);
        const json& lows = arrayOf(daily, "temperature_2m_min", days);
        for (std::size_t i = 0; i < days; ++i) {
            DayWeather d;
            // A null or textual time throws here, so an entry without a usable date rejects the
            // report instead of being skipped.
            d.date = Date { dayTimes.at(i).get<double>() };
            d.highTemperatureC = valueAt(highs, i);
            d.lowTemperatureC = valueAt(lows, i);
            d.condition = conditionForWMOCode(codeAt(dayCodes, i));
            report.daily.push_back(d);
        }
        return report;
    } catch (const std::exception&) {
        // Catches the library's missing-key and wrong-type exceptions as well as the runtime
        // errors thrown by the helpers above. The partly filled report is discarded.
        return unreadable();
    }
}

Cancellable HttpWeatherSource::weather(double latitude, double longitude, const std::string& timeZone,
                                       WeatherCompletion completion) {
    // The unixtime format matters: parseForecast reads times as numbers, and date strings would
    // make the answer unreadable.
    HttpRequest request = HttpRequest::get(withQuery(m_forecastURL, {
        { "latitude", number(latitude) },
        { "longitude", number(longitude) },
        { "timezone", timeZone },
        { "timeformat", "unixtime" },
        { "current", currentFields },
        { "hourly", hourlyFields },
        { "daily", dailyFields },
    }));
    // A body that grows past this ends the request with bodyTooLarge, which answerError turns into
    // the service's tooLarge error.
    request.maxBodyBytes = maxAnswerBytes;
    request.timeout = timeout;
    request.header("Accept", "application/json");
    // Captures the completion but not this object, so the reply can be handled after the source is
    // gone.
    return m_http->send(request, [completion](Result<HttpResponse> r) {
        if (!completion) return;
        if (auto error = answerError(r)) {
            completion(*error);
            return;
        }
        completion(parseForecast(r->body));
    });
}

Cancellable HttpWeatherSource::attribution(AttributionCompletion completion) {
    // The service is named by its host and linked at its address; it publishes no marks.
    WeatherAttribution a;
    auto url = Url::parse(m_forecastURL);
    a.serviceName = url && url->host() ? *url->host() : m_forecastURL;
    // Keeps only scheme and host, so the path and query of the forecast address do not end up in
    // the link. Without a host, the configured text is used as it is.
    a.legalPageURL = url && url->host() ? *url->scheme() + "://" + *url->host() + "/" : m_forecastURL;
    auto pending = std::make_shared<bool>(true);
    // The queued closure and the token share the flag. Cancelling first makes the closure do
    // nothing; running first clears the flag, so a later cancel has no effect.
    MainQueue::shared().async([pending, completion, a] {
        if (std::exchange(*pending, false) && completion) completion(a);
    });
    return Cancellable([pending] { *pending = false; });
}

HttpGeocoder::HttpGeocoder(std::shared_ptr<HttpClient> http, std::optional<std::string> placeSearchURL, RunLoop& loop)
    : m_http(std::move(http)), m_placeSearchURL(std::move(placeSearchURL)), m_loop(loop) {}

Result<std::vector<MapItem>> HttpGeocoder::parsePlaces(const Bytes& body) {
    const json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return unreadable();
    std::vector<MapItem> items;
    auto results = doc.find("results");
    // Absent or null results mean that nothing matched: a successful empty list, not an error.
    if (results == doc.end() || results->is_null()) return items;
    if (!results->is_array()) return unreadable();
    try {
        for (const json& r : *results) {
            MapItem item;
            // Coordinates are required. One entry without numeric ones throws and rejects the
            // whole list, whereas zone, name and country may be missing.
            item.latitude = r.at("latitude").get<double>();
            item.longitude = r.at("longitude").get<double>();
            // A zone the system does not know is left unset, and the place is still returned.
            if (auto zone = r.find("timezone"); zone != r.end() && zone->is_string() && timezone::isKnown(zone->get<std::string>()))
                item.timeZoneIdentifier = zone->get<std::string>();
            if (auto name = r.find("name"); name != r.end() && name->is_string()) {
                item.cityName = name->get<std::string>();
                // The name "Paris" with the country "France" gives "Paris, France"; without a
                // country the context equals the name. Without a name, both fields stay unset.
                std::string context = *item.cityName;
                if (auto country = r.find("country"); country != r.end() && country->is_string())
                    context += ", " + country->get<std::string>();
                item.cityWithContext = context;
            }
            items.push_back(std::move(item));
        }
    } catch (const std::exception&) {
        return unreadable();
    }
    return items;
}

Cancellable HttpGeocoder::geocode(const std::string& address, Completion completion) {
    auto pending = std::make_shared<bool>(true);
    if (!m_placeSearchURL) {
        // Posted instead of called directly, so that the caller receives its token first and can
        // still cancel the error.
        m_loop.post([pending, completion] {
            if (std::exchange(*pending, false) && completion) completion(weatherNotConfiguredError());
        });
        return Cancellable([pending] { *pending = false; });
    }
    HttpRequest request = HttpRequest::get(withQuery(*m_placeSearchURL, {
        { "name", address },
        { "count", "1" },
        { "format", "json" },
    }));
    request.maxBodyBytes = HttpWeatherSource::maxAnswerBytes;
    request.timeout = HttpWeatherSource::timeout;
    request.header("Accept", "application/json");
    return m_http->send(request, [completion](Result<HttpResponse> r) {
        if (!completion) return;
        if (auto error = answerError(r)) {
            completion(*error);
            return;
        }
        auto places = parsePlaces(r->body);
        // Holds the result to one place even if the service ignores count. The size test keeps
        // resize from adding a blank place to an empty list.
        if (places && places->size() > 1) places->resize(1);
        completion(places);
    });
}

Cancellable HttpGeocoder::reverseGeocode(double latitude, double longitude, Completion completion) {
    // A computer's clock zone is where it is; no city is known.
    MapItem item;
    item.latitude = latitude;
    item.longitude = longitude;
    const std::string zone = timezone::systemIdentifier();
    // With an unknown system zone the item carries just the coordinates, and the lookup still
    // succeeds.
    if (timezone::isKnown(zone)) item.timeZoneIdentifier = zone;
    auto pending = std::make_shared<bool>(true);
    m_loop.post([pending, completion, item] {
        if (std::exchange(*pending, false) && completion) completion(std::vector<MapItem> { item });
    });
    return Cancellable([pending] { *pending = false; });
}

}
