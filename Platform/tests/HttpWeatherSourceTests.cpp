/*
 * Runs the forecast source, the geocoder and their helpers against a simulated HTTP client, so no
 * network is used. A test first stubs an answer for an address pattern, then asks; the reply
 * reaches a local optional through a callback while the virtual loop runs until idle. What is
 * checked after that is the parsed result, the sentence of the error, or the requests the client
 * recorded. The steps from number to code and from code to condition are also tested directly, and
 * meet again where odd codes travel through a whole reply.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Foundation/Url.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/HttpWeatherSource.hpp"
#include "Platform/Sim/SimHttpClient.hpp"

namespace tarnwick::platform {
namespace {

constexpr const char* forecast = "https://api.example.org/v1/forecast";
constexpr const char* search = "https://geo.example.org/v1/search";

// An answer in the service's shape: seconds since 1970, WMO codes, nulls where it has no value.
constexpr const char* forecastAnswer = R"({
  "latitude": 52.52, "longitude": 13.4, "timezone": "Europe/Berlin",
  "current": { "time": 1797501600, "interval": 900, "temperature_2m": 3.4, "weather_code": 61, "is_day": 1 },
  "hourly": { "time": [1797501600, 1797505200, 1797508800], "temperature_2m": [3.4, null, 2.9],
              "weather_code": [61, 65, 99], "is_day": [1, 1, 0] },
  "daily": { "time": [1797462000, 1797548400], "weather_code": [73, 45],
             "temperature_2m_max": [4.1, 6.0], "temperature_2m_min": [-1.2, 0.5] } })";

// Members are built in the order written: http takes loop, and source and geocoder take http.
// Moving loop or http below its users would hand over objects that are not built yet. gtest makes
// a new fixture for each test, so stubs and recorded requests do not carry over.
class HttpWeather : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    std::shared_ptr<sim::SimHttpClient> http { std::make_shared<sim::SimHttpClient>(loop) };
    HttpWeatherSource source { http, forecast };
    HttpGeocoder geocoder { http, std::string(search), loop };

    // Turns the callback into a return value by running the loop until idle. got is declared
    // before c, so it outlives the handle whose callback writes to it. EXPECT_TRUE does not stop
    // the test, so a missing answer comes back as an error instead of a read of an empty optional.
    Result<WeatherReport> fetch() {
        std::optional<Result<WeatherReport>> got;
        Cancellable c = source.weather(52.52, 13.405, "Europe/Berlin", [&](Result<WeatherReport> r) { got = std::move(r); });
        loop.runUntilIdle();
        EXPECT_TRUE(got);
        return got ? *got : Result<WeatherReport>(Error());
    }
    // The geocoder is a parameter so that one built without an address can go through the same
    // steps as the fixture's own.
    Result<std::vector<MapItem>> find(const std::string& name, HttpGeocoder& g) {
        std::optional<Result<std::vector<MapItem>>> got;
        Cancellable c = g.geocode(name, [&](Result<std::vector<MapItem>> r) { got = std::move(r); });
        loop.runUntilIdle();
        EXPECT_TRUE(got);
        return got ? *got : Result<std::vector<MapItem>>(Error());
    }
};

TEST_F(HttpWeather, AsksForThePlaceInItsZoneWithUnixTimesAndReadsTheAnswer) {
    // The star lets the stub match whatever query string is added to the address.
    http->respond(std::string(forecast) + "*", 200, forecastAnswer);
    const auto r = fetch();
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(http->requests().size(), 1u);
    const auto url = Url::parse(http->requests()[0].url);
    ASSERT_TRUE(url);
    std::map<std::string, std::string> query;
    const auto items = url->queryItems();
    ASSERT_TRUE(items);
    // operator[] gives an empty string for a missing name, so a query item that was not sent shows
    // up below as a failed comparison.
    for (const auto& item : *items) query[item.name] = item.value.value_or("");
    EXPECT_EQ(query["latitude"], "52.520000");
    EXPECT_EQ(query["longitude"], "13.405000");
    EXPECT_EQ(query["timezone"], "Europe/Berlin");
    EXPECT_EQ(query["timeformat"], "unixtime");
    EXPECT_EQ(query["daily"], "weather_code,temperature_2m_max,temperature_2m_min");
    // 1,048,576 bytes, the limit that the size test goes over by one byte.
    EXPECT_EQ(http->requests()[0].maxBodyBytes, 1024u * 1024u);

    EXPECT_EQ(r->current.temperatureC, 3.4);
    EXPECT_EQ(r->current.condition, WeatherCondition::rain);
    EXPECT_TRUE(r->current.isDaylight);
    EXPECT_EQ(r->current.symbolName, std::nullopt);
    ASSERT_EQ(r->hourly.size(), 3u);
    // NaN is not equal to itself, so only isnan can check it. The hour stays in the list: dropping
    // it would move the 99 of the third hour from index 2 to index 1.
    EXPECT_TRUE(std::isnan(r->hourly[1].temperatureC)) << "a null is no value, for the reading's filter to drop";
    EXPECT_EQ(r->hourly[2].condition, WeatherCondition::strongStorms);
    EXPECT_FALSE(r->hourly[2].isDaylight);
    ASSERT_EQ(r->daily.size(), 2u);
    // 1797462000 is 23:00 UTC on 16 December 2026, which is midnight in Berlin: a day starts in
    // the zone asked for, not in UTC.
    EXPECT_EQ(r->daily[0].date, Date { 1797462000 });
    EXPECT_EQ(r->daily[0].lowTemperatureC, -1.2);
    EXPECT_EQ(r->daily[0].condition, WeatherCondition::snow);
    EXPECT_EQ(r->daily[1].condition, WeatherCondition::foggy);
}

TEST_F(HttpWeather, TurnsWMOCodesIntoConditionsByOneTable) {
    using C = WeatherCondition;
    // 4, 100 and -1 share the row of 3, so a code without a meaning of its own reads as cloudy.
    // The out-of-range tests build on this when they compare with the condition for -1.
    const std::vector<std::pair<std::vector<long long>, C>> table {
        { { 0 }, C::clear }, { { 1 }, C::mostlyClear }, { { 2 }, C::partlyCloudy }, { { 3, 4, 100, -1 }, C::cloudy },
        { { 45, 48 }, C::foggy }, { { 51, 53, 55 }, C::drizzle }, { { 56, 57 }, C::freezingDrizzle },
        { { 61, 63, 80, 81 }, C::rain }, { { 65, 82 }, C::heavyRain }, { { 66, 67 }, C::freezingRain },
        { { 71 }, C::flurries }, { { 73, 85 }, C::snow }, { { 75, 86 }, C::heavySnow }, { { 77 }, C::hail },
        { { 95 }, C::thunderstorms }, { { 96, 99 }, C::strongStorms },
    };
    for (const auto& [codes, condition] : table)
        for (long long code : codes) EXPECT_EQ(conditionForWMOCode(code), condition) << code;
}

// Converting a double that does not fit into long long is undefined in C++, so the range has to be
// checked before the cast. The range is lopsided: -2^63 fits, 2^63 does not. The table takes the
// doubles next to both edges: 2^63 - 1024 is the largest below the upper one, and -2^63 - 2048 is
// the first past the lower one. Fractions are cut toward zero, so 61.7 gives 61, and a negative
// number in range such as -5 is kept.
TEST(WMOCodeOfNumber, ANumberPastWhatACodeHoldsIsUnknown) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, long long>> table {
        { 95.0, 95 }, { 61.7, 61 }, { -5.0, -5 }, { 0.0, 0 },
        { 9223372036854774784.0, 9223372036854774784LL }, { -9223372036854775808.0, std::numeric_limits<long long>::min() },
        { 9223372036854775808.0, -1 }, { -9223372036854777856.0, -1 }, { 1e300, -1 }, { -1e300, -1 },
        { nan, -1 }, { -nan, -1 }, { inf, -1 }, { -inf, -1 },
    };
    for (const auto& [number, code] : table) EXPECT_EQ(wmoCodeOfNumber(number), code) << number;
}

// The same numbers as a reply writes them: JSON has no NaN, and a number too large for a double is either
// refused or read as infinite.
TEST_F(HttpWeather, ACodeOutOfRangeIsAnUnknownCode) {
    // The list mixes floats with whole numbers too large for a signed 64-bit integer, such as 2^63
    // and 2^64 - 1, because a JSON parser may store the two kinds differently. The code is spliced
    // into the current, hourly and daily parts, so each of the three readers meets it. is_day is
    // 1e300 or -1e300 here, and both must count as daylight, being other than zero.
    for (const std::string code : { "1e300", "-1e300", "9.3e18", "-9.3e18", "9223372036854775808", "18446744073709551615", "-5", "1e400" }) {
        const std::string body = R"({"current":{"temperature_2m":1,"weather_code":)" + code + R"(,"is_day":1e300},
            "hourly":{"time":[1],"temperature_2m":[1],"weather_code":[)" + code + R"(],"is_day":[-1e300]},
            "daily":{"time":[1],"weather_code":[)" + code + R"(],"temperature_2m_max":[1],"temperature_2m_min":[1]}})";
        http->respond(std::string(forecast) + "*", 200, body);
        const auto r = fetch();
        if (!r) {
            EXPECT_EQ(code, "1e400") << "only a number past a double's range may make the answer unreadable";
            EXPECT_EQ(r.error().message, "The weather service's answer could not be read.") << code;
            continue;
        }
        EXPECT_EQ(r->current.condition, conditionForWMOCode(-1)) << code;
        EXPECT_TRUE(r->current.isDaylight) << code;
        ASSERT_EQ(r->hourly.size(), 1u) << code;
        EXPECT_EQ(r->hourly[0].condition, conditionForWMOCode(-1)) << code;
        EXPECT_TRUE(r->hourly[0].isDaylight) << code;
        ASSERT_EQ(r->daily.size(), 1u) << code;
        EXPECT_EQ(r->daily[0].condition, conditionForWMOCode(-1)) << code;
    }
    // Empty lists are a readable answer: the fetch succeeds with just the current weather.
    http->respond(std::string(forecast) + "*", 200, R"({"current":{"temperature_2m":1,"weather_code":95.0,"is_day":0},
        "hourly":{"time":[],"temperature_2m":[],"weather_code":[],"is_day":[]},
        "daily":{"time":[],"weather_code":[],"temperature_2m_max":[],"temperature_2m_min":[]}})");
    const auto whole = fetch();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->current.condition, WeatherCondition::thunderstorms) << "a code written as a float still counts";
    EXPECT_FALSE(whole->current.isDaylight);
}

TEST_F(HttpWeather, EachBadAnswerFailsWithItsOwnSentence) {
    http->respond(std::string(forecast) + "*", 503, "busy");
    EXPECT_EQ(fetch().error().message, "The weather service answered with status 503.");
    // One byte over the limit. The spaces are not JSON either, so the sentence shows that size is
    // judged before the body is parsed.
    http->respond(std::string(forecast) + "*", 200, std::string(1024 * 1024 + 1, ' '));
    EXPECT_EQ(fetch().error().message, "The weather service's answer is larger than 1 MiB.");
    // In turn: a root that is not an object, a current part without its fields, two hourly times
    // with a single temperature beside a daily part without values, and text that is not JSON.
    for (const char* body : { "[]", "{\"current\":{}}", R"({"current":{"temperature_2m":1,"weather_code":1,"is_day":1},
        "hourly":{"time":[1,2],"temperature_2m":[1],"weather_code":[1,2],"is_day":[1,1]},"daily":{"time":[]}})", "<html>" }) {
        http->respond(std::string(forecast) + "*", 200, body);
        EXPECT_EQ(fetch().error().message, "The weather service's answer could not be read.") << body;
    }
    // Unlike the cases above, the transport's error comes through with its code, so a caller can
    // still tell what kind of failure it was.
    http->fail(std::string(forecast) + "*", httpError(HttpErrorCode::secureConnectionFailed, "The certificate is not trusted."));
    EXPECT_TRUE(isHttpError(fetch().error(), HttpErrorCode::secureConnectionFailed)) << "a TLS failure keeps its code";
}

// Host and legal page are taken from the configured address with its path dropped, which is why no
// request may be recorded.
TEST_F(HttpWeather, TheAttributionNamesTheServiceByItsHost) {
    std::optional<Result<WeatherAttribution>> got;
    Cancellable c = source.attribution([&](Result<WeatherAttribution> r) { got = std::move(r); });
    loop.runUntilIdle();
    // The first test asks whether the callback ran, the second whether its result is a success.
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->serviceName, "api.example.org");
    EXPECT_EQ((*got)->legalPageURL, "https://api.example.org/");
    EXPECT_EQ((*got)->combinedMarkDarkURL, std::nullopt);
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(HttpWeather, ThePlaceSearchGivesItsFirstResultOrNothing) {
    // Two matches come back and one is kept. The last field of the item joins name and country to
    // "São Paulo, Brazil".
    http->respond(std::string(search) + "*", 200,
                  R"({"results":[{"name":"São Paulo","latitude":-23.5,"longitude":-46.6,"timezone":"America/Sao_Paulo","country":"Brazil"},
                                 {"name":"Sao Paulo de Olivenca","latitude":-3.4,"longitude":-68.9,"timezone":"America/Manaus"}]})");
    const auto found = find("São Paulo", geocoder);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0], (MapItem { -23.5, -46.6, "America/Sao_Paulo", "São Paulo", "São Paulo, Brazil" }));
    // ã is sent as its UTF-8 bytes C3 A3, and the space as %20 rather than a plus sign.
    EXPECT_NE(http->requests()[0].url.find("name=S%C3%A3o%20Paulo"), std::string::npos) << http->requests()[0].url;

    // A reply without a results key means that nothing was found. It is a success with an empty
    // list, not an error.
    http->respond(std::string(search) + "*", 200, R"({"generationtime_ms":0.2})");
    const auto none = find("Atlantis", geocoder);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Without an address the search still answers through its callback, with an error instead of
    // an empty list, so "not set up" differs from "not found".
    HttpGeocoder unset { http, std::nullopt, loop };
    const auto r = find("Berlin", unset);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, noWeatherServiceConfigured);
}

// The coordinates come back as given and the city stays unset. The zone is checked only for being
// there, so the test does not depend on the zone of the machine.
TEST_F(HttpWeather, ReverseGeocodingAsksNothingAndAnswersTheSystemsZone) {
    std::optional<Result<std::vector<MapItem>>> got;
    Cancellable c = geocoder.reverseGeocode(35.6, 139.7, [&](Result<std::vector<MapItem>> r) { got = std::move(r); });
    loop.runUntilIdle();
    ASSERT_TRUE(got && *got);
    ASSERT_EQ((*got)->size(), 1u);
    EXPECT_EQ((**got)[0].latitude, 35.6);
    EXPECT_TRUE((**got)[0].timeZoneIdentifier);
    EXPECT_EQ((**got)[0].cityName, std::nullopt);
    EXPECT_TRUE(http->requests().empty());
}

TEST_F(HttpWeather, OnlyHttpsAddressesCountAsSet) {
    auto& d = UserDefaults::standard();
    struct Case { std::optional<std::string> stored; bool set; };
    for (const Case& c : std::initializer_list<Case> { { std::nullopt, false }, { "https://api.example.org/v1/forecast", true },
                                                       { "http://api.example.org/v1/forecast", false },
                                                       { "file:///etc/passwd", false }, { "https://", false },
                                                       { "not a url", false } }) {
        // The standard defaults are shared, so each case writes or removes the key first and does
        // not see the value of the case before it.
        if (c.stored) d.set(weatherForecastURLKey, *c.stored);
        else d.removeObject(weatherForecastURLKey);
        EXPECT_EQ(weatherServiceAddress(d, weatherForecastURLKey).has_value(), c.set) << c.stored.value_or("(none)");
    }
}

}
}
