/*
 * Checks the service's pure functions, which turn a weather report into hours, days and a reading,
 * carry the reading through JSON, and give codes, temperatures and cities their text. No service
 * is built and no loop runs: each test passes its input, the place's zone, a fixed moment and,
 * where text depends on it, a locale. Dates are written as offsets in seconds from that moment, so
 * expected labels can be worked out by hand. Rejected input shows up as an empty optional or an
 * error.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {
namespace weatherreadingstests {
namespace {

using W = WeatherGlanceService;
using platform::WeatherCondition;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// 2026-12-17 10:00 UTC, a Thursday: 11:00 in Berlin, 19:00 in Tokyo, 02:00 in Los Angeles.
const Date now { 1797501600 };

// The label is left empty because makeHourForecasts() fills it in from the date and the zone. The
// defaults describe a valid hour, so a case names only what it is about.
W::HourForecast hour(double offset, double temperature = 5, std::int64_t code = 3) {
    return { Date { now.secondsSince1970 + offset }, "", temperature, code, true, std::nullopt };
}

// The offset may be any moment within a day: makeDayForecasts() moves it to the day's start in the
// place's zone and sets the label.
W::DayForecast day(double offset, double low = 1, double high = 6) {
    return { Date { now.secondsSince1970 + offset }, "", low, high, 3, std::nullopt };
}

// No list and an empty list both come out as an empty vector, so a test that must tell them apart
// compares the optional itself.
std::vector<double> offsets(const std::optional<std::vector<W::HourForecast>>& hours) {
    std::vector<double> out;
    if (hours)
        for (const auto& h : *hours) out.push_back(h.date.secondsSince1970 - now.secondsSince1970);
    return out;
}

// An hour counts until its end: one begun at -3540 has 60 seconds left and stays, one begun at
// -3600 ends exactly now and goes. Invalid hours are removed before the limit of six applies, so
// they take no place from later ones.
TEST(WeatherHours, KeepOnlyHoursNotYetEndedWithFiniteTemperaturesOncePerDateUpToSix) {
    struct Case {
        const char* name;
        std::vector<W::HourForecast> hours;
        std::vector<double> kept;
    };
    const std::vector<Case> cases {
        { "an hour begun 59 minutes ago stays, one begun 60 minutes ago has ended", { hour(-3600), hour(-3540) }, { -3540 } },
        { "sorted, the first of two equal dates kept", { hour(7200, 1), hour(0, 2), hour(0, 3) }, { 0, 7200 } },
        { "a non-finite temperature gives way to the next hour",
          { hour(0, nan), hour(3600, inf), hour(7200) }, { 7200 } },
        { "seven valid hours: the first six",
          { hour(0), hour(3600), hour(7200), hour(10800), hour(14400), hour(18000), hour(21600) },
          { 0, 3600, 7200, 10800, 14400, 18000 } },
        { "a date that is no number is skipped", { { Date { nan }, "", 4, 3, true, {} }, hour(0) }, { 0 } },
    };
    for (const auto& c : cases) EXPECT_EQ(offsets(W::makeHourForecasts(c.hours, "Europe/Berlin", now)), c.kept) << c.name;
    // One hour has ended and the other has no usable temperature, so nothing remains and the
    // result is an empty optional.
    EXPECT_EQ(W::makeHourForecasts({ hour(-7200), hour(0, nan) }, "Europe/Berlin", now), std::nullopt)
        << "no valid hour is none, not an empty list";
}

TEST(WeatherHours, AreLabelledInThePlacesZoneWithTwoDigitTwentyFourHourNumbers) {
    // 10:00 UTC is 19:00 in Tokyo, and three hours later 22:00, hence the two labels.
    const auto hours = W::makeHourForecasts({ hour(0), hour(3 * 3600) }, "Asia/Tokyo", now);
    ASSERT_TRUE(hours);
    EXPECT_EQ((*hours)[0].hourLabel, "19");
    EXPECT_EQ((*hours)[1].hourLabel, "22");
    // Half an hour before now it is 01:30 in Los Angeles. The hour is still running, and its label
    // keeps the leading zero.
    EXPECT_EQ((*W::makeHourForecasts({ hour(-1800) }, "America/Los_Angeles", now))[0].hourLabel, "01");
}

// Three unusable entries for today come before the good one, so the check for one entry per day
// must look at valid days only; otherwise today would be lost. Today and the five days after it
// are valid, and the limit of five cuts off the last.
TEST(WeatherDays, KeepValidDaysFromTodayInThePlacesZoneMovedToTheirStartUpToFive) {
    // Berlin's day of `now` starts at 2026-12-16 23:00 UTC.
    const double berlinMidnight = -11 * 3600.0;
    const auto days = W::makeDayForecasts(
        { day(berlinMidnight - 3600),            // yesterday in Berlin
          day(berlinMidnight + 600, 4, 2),       // low above high
          day(berlinMidnight + 1200, nan, 2),    // no low
          day(berlinMidnight + 1800, 1, inf),    // no high
          day(berlinMidnight + 3600, 0, 5),      // today, kept and moved to its start
          day(berlinMidnight + 7200, -1, 9),     // today again: dropped
          day(berlinMidnight + 86400), day(berlinMidnight + 2 * 86400), day(berlinMidnight + 3 * 86400),
          day(berlinMidnight + 4 * 86400), day(berlinMidnight + 5 * 86400) },
        "Europe/Berlin", now, "en_US");
    ASSERT_TRUE(days);
    ASSERT_EQ(days->size(), 5u);
    // The entry was stamped an hour into the day and is moved back to midnight in Berlin, 11 hours
    // before now. The low of 0 shows that the first valid entry won over the later one with -1.
    EXPECT_EQ((*days)[0].date, (Date { now.secondsSince1970 + berlinMidnight }));
    EXPECT_EQ((*days)[0].lowC, 0);
    EXPECT_EQ((*days)[0].dayLabel, "Thu");
    // Thursday plus four days is Monday, the fifth and last day kept.
    EXPECT_EQ((*days)[4].dayLabel, "Mon");
    EXPECT_EQ(W::makeDayForecasts({ day(berlinMidnight - 3600) }, "Europe/Berlin", now, "en_US"), std::nullopt);
}

TEST(WeatherDays, AreTheirPlacesCalendarDaysInTheUsersLanguage) {
    // 02:00 in Los Angeles is still Thursday there; 19:00 in Tokyo is Thursday too, and the next day is Friday.
    const auto la = W::makeDayForecasts({ day(-3600) }, "America/Los_Angeles", now, "de_DE");
    ASSERT_TRUE(la);
    EXPECT_EQ((*la)[0].dayLabel, "Do.");
    EXPECT_EQ((*la)[0].date, (Date { now.secondsSince1970 - 2 * 3600 })) << "midnight in Los Angeles";
    // Six hours from now it is 01:00 on Friday in Tokyo, although in UTC it is still Thursday.
    const auto tokyo = W::makeDayForecasts({ day(6 * 3600) }, "Asia/Tokyo", now, "en_US");
    ASSERT_TRUE(tokyo);
    EXPECT_EQ((*tokyo)[0].dayLabel, "Fri");
}

// The two days start at midnight in Berlin, 11 hours before now and 13 hours after it, so the
// first is today and the second tomorrow. Their differing highs and lows show which one a reading
// used.
platform::WeatherReport report(double temperature = 7.4) {
    platform::WeatherReport r;
    r.current = { temperature, WeatherCondition::drizzle, false, "cloud.drizzle", "Light drizzle" };
    r.hourly = { { now, 7, WeatherCondition::rain, false, std::nullopt } };
    r.daily = { { Date { now.secondsSince1970 - 11 * 3600 }, 2, 9, WeatherCondition::heavySnow, std::nullopt },
                { Date { now.secondsSince1970 + 13 * 3600 }, 1, 3, WeatherCondition::clear, std::nullopt } };
    return r;
}

// The high and low belong to the day that contains now in the place's zone, not simply to the
// first day listed. The condition's own description, "Light drizzle", wins over the name that code
// 53 would give.
TEST(WeatherReading, TakesTodaysHighAndLowFromTheDayOfNowInThePlacesZone) {
    const auto r = W::makeReading(report(), "Berlin", "Europe/Berlin", now, "en_US");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->highC, 9);
    EXPECT_EQ(r->lowC, 2);
    EXPECT_EQ(r->weatherCode, 53);
    EXPECT_EQ((*r->hours)[0].weatherCode, 63);
    EXPECT_EQ((*r->days)[0].weatherCode, 75);
    EXPECT_EQ(r->fetchedAt, now);
    EXPECT_EQ(r->conditionName(), "Light drizzle");

    // With today removed, tomorrow's 3 and 1 must not be passed off as today's values. High and
    // low stay empty, yet the reading succeeds and still lists its days.
    auto later = report();
    later.daily.erase(later.daily.begin());
    const auto without = W::makeReading(later, "Berlin", "Europe/Berlin", now, "en_US");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->highC, std::nullopt);
    EXPECT_EQ(without->lowC, std::nullopt);
    EXPECT_EQ(without->city, "Berlin");
    EXPECT_TRUE(without->days);
}

TEST(WeatherReading, FailsOnACurrentTemperatureThatIsNoNumber) {
    // A missing high or low can be left out, but a reading without a current temperature is an
    // error, with the reason held in the underlying error.
    const auto r = W::makeReading(report(nan), "Berlin", "Europe/Berlin", now, "en_US");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().underlying->message, "Invalid current temperature");
}

// The accented city checks that text beyond ASCII survives the trip, and equality covers the
// nested hours and days too.
TEST(WeatherReading, RoundTripsThroughItsJsonWithAbsentFieldsLeftOut) {
    const auto r = W::makeReading(report(), "São Paulo", "America/Sao_Paulo", now, "en_US");
    ASSERT_TRUE(r);
    const auto data = W::encodeReading(*r);
    ASSERT_TRUE(data);
    EXPECT_EQ(W::decodeReading(*data), *r);

    W::Reading bare;
    bare.temperatureC = 3;
    bare.weatherCode = 2;
    // The date is stored as seconds since the reference date, not since 1970, and keeps its
    // fraction: 100.5 goes in and 100.5 stands in the JSON.
    bare.fetchedAt = Date::fromTimeIntervalSinceReferenceDate(100.5);
    const auto bareData = W::encodeReading(bare);
    ASSERT_TRUE(bareData);
    EXPECT_EQ(std::string(bareData->begin(), bareData->end()),
              R"({"temperatureC":3,"weatherCode":2,"isDay":true,"fetchedAt":100.5})");
    bare.temperatureC = inf;
    EXPECT_EQ(W::encodeReading(bare), std::nullopt) << "a number with no JSON form skips the write";
}

// Unknown keys are ignored and optional ones may be absent, but one bad part rejects the whole
// reading. The bad texts have, in turn, no fetch date, a fractional code, a number in place of a
// boolean, an hour with nothing but its date, and no JSON at all.
TEST(WeatherReading, DecodesOnlyWithEveryRequiredKeyOfTheRightType) {
    auto decode = [](std::string text) { return W::decodeReading(Bytes(text.begin(), text.end())); };
    const auto minimal = decode(R"({"temperatureC":1.5,"weatherCode":3,"isDay":false,"fetchedAt":0,"extra":[1]})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->hours, std::nullopt);
    EXPECT_EQ(minimal->days, std::nullopt);
    EXPECT_EQ(minimal->conditionSymbolName, std::nullopt);
    EXPECT_EQ(minimal->conditionDescription, std::nullopt);
    for (const char* bad : { R"({"temperatureC":1.5,"weatherCode":3,"isDay":false})",
                             R"({"temperatureC":1.5,"weatherCode":3.5,"isDay":false,"fetchedAt":0})",
                             R"({"temperatureC":1.5,"weatherCode":3,"isDay":1,"fetchedAt":0})",
                             R"({"temperatureC":1.5,"weatherCode":3,"isDay":true,"fetchedAt":0,"hours":[{"date":0}]})",
                             "not json" })
        EXPECT_EQ(decode(bad), std::nullopt) << bad;
}

// Several conditions share a code, so the condition cannot be recovered from it. The code is what
// a reading stores, so a change to this table does not reach readings that are already cached.
TEST(WeatherCodes, ConditionsBecomeCodesByTheTable) {
    using C = WeatherCondition;
    const std::vector<std::pair<std::vector<C>, std::int64_t>> table {
        { { C::clear, C::frigid, C::hot }, 0 }, { { C::mostlyClear }, 1 }, { { C::mostlyCloudy, C::partlyCloudy }, 2 },
        { { C::cloudy, C::breezy, C::windy, C::other }, 3 }, { { C::foggy, C::haze, C::smoky, C::blowingDust }, 45 },
        { { C::drizzle }, 53 }, { { C::freezingDrizzle }, 57 }, { { C::rain, C::sunShowers }, 63 },
        { { C::heavyRain, C::hurricane, C::tropicalStorm }, 65 }, { { C::sleet, C::wintryMix }, 66 },
        { { C::freezingRain }, 67 }, { { C::flurries, C::sunFlurries }, 71 }, { { C::snow, C::blowingSnow }, 73 },
        { { C::blizzard, C::heavySnow }, 75 }, { { C::hail }, 77 },
        { { C::isolatedThunderstorms, C::scatteredThunderstorms, C::thunderstorms }, 95 }, { { C::strongStorms }, 99 },
    };
    for (const auto& [conditions, code] : table)
        for (C c : conditions) EXPECT_EQ(W::weatherCode(c), code) << toRaw(c);
}

// Day and night differ in their symbols for codes 0, 1 and 2 alone; the other rows repeat one
// symbol. The last two rows, -1 and 100, are unknown codes and fall back to "Cloudy" with a plain
// cloud.
TEST(WeatherCodes, NameAndDrawEachCodeByDayAndNight) {
    struct Case { std::int64_t code; const char* name; const char* day; const char* night; };
    for (const Case& c : std::initializer_list<Case> {
             { 0, "Clear", "sun.max.fill", "moon.stars.fill" }, { 1, "Mostly Clear", "cloud.sun.fill", "cloud.moon.fill" },
             { 2, "Partly Cloudy", "cloud.sun.fill", "cloud.moon.fill" }, { 3, "Overcast", "cloud.fill", "cloud.fill" },
             { 48, "Fog", "cloud.fog.fill", "cloud.fog.fill" }, { 55, "Drizzle", "cloud.drizzle.fill", "cloud.drizzle.fill" },
             { 56, "Freezing Drizzle", "cloud.sleet.fill", "cloud.sleet.fill" },
             { 61, "Light Rain", "cloud.rain.fill", "cloud.rain.fill" },
             { 66, "Freezing Rain", "cloud.sleet.fill", "cloud.sleet.fill" },
             { 77, "Snow Grains", "cloud.snow.fill", "cloud.snow.fill" },
             { 81, "Showers", "cloud.heavyrain.fill", "cloud.heavyrain.fill" },
             { 82, "Heavy Showers", "cloud.heavyrain.fill", "cloud.heavyrain.fill" },
             { 86, "Snow Showers", "cloud.snow.fill", "cloud.snow.fill" },
             { 96, "Thunderstorm", "cloud.bolt.rain.fill", "cloud.bolt.rain.fill" },
             { -1, "Cloudy", "cloud.fill", "cloud.fill" }, { 100, "Cloudy", "cloud.fill", "cloud.fill" } }) {
        EXPECT_EQ(W::conditionName(c.code), c.name) << c.code;
        EXPECT_EQ(W::symbolName(c.code, true), c.day) << c.code;
        EXPECT_EQ(W::symbolName(c.code, false), c.night) << c.code;
    }
    // Code 0 alone would give "Clear". The description takes over whenever it is present, so an
    // empty one must not be treated like an absent one.
    W::Reading r;
    r.weatherCode = 0;
    r.conditionDescription = "";
    EXPECT_EQ(r.conditionName(), "") << "a present but empty description is shown as it is";
}

// A value of -0.4 rounds to zero and must lose its minus sign. In Fahrenheit 37 becomes 98.6 and
// then 99. Values that are not finite, and 1e300, which is finite but far too large, show a dash.
// The German locale does not override an explicitly chosen Fahrenheit.
TEST(WeatherTemperature, RoundsHalfAwayFromZeroInTheChosenUnit) {
    struct Case { double celsius; W::Unit unit; const char* text; };
    for (const Case& c : std::initializer_list<Case> {
             { 21.5, W::Unit::celsius, "22°" }, { -21.5, W::Unit::celsius, "-22°" }, { 0.5, W::Unit::celsius, "1°" },
             { 0.49, W::Unit::celsius, "0°" }, { -0.4, W::Unit::celsius, "0°" }, { 37, W::Unit::fahrenheit, "99°" },
             { -40, W::Unit::fahrenheit, "-40°" }, { 20, W::Unit::fahrenheit, "68°" }, { nan, W::Unit::celsius, "—" },
             { 1e300, W::Unit::celsius, "—" }, { -inf, W::Unit::fahrenheit, "—" } })
        EXPECT_EQ(W::formatTemperature(c.celsius, c.unit, "de_DE"), c.text) << c.celsius;
}

// With the automatic unit the region decides, not the language: en_US and en_GB share English, yet
// 20 degrees shows as 68 in one and 20 in the other.
TEST(WeatherTemperature, AutomaticFollowsTheLocalesMeasurementSystem) {
    EXPECT_EQ(W::formatTemperature(20, W::Unit::automatic, "en_US"), "68°");
    EXPECT_EQ(W::formatTemperature(20, W::Unit::automatic, "en_GB"), "20°");
    EXPECT_EQ(W::formatTemperature(20, W::Unit::automatic, "de_DE"), "20°");
    EXPECT_TRUE(W::usesFahrenheit(W::Unit::automatic, "en_US"));
    EXPECT_FALSE(W::usesFahrenheit(W::Unit::automatic, "fr_FR"));
}

// Outer spaces and the line break go, inner runs of spaces shrink to one, and case, accents and
// full-width letters are folded. Different spellings of a city thus compare as equal, and empty
// input stays empty.
TEST(WeatherCity, NormalisesSpacingCaseAccentsAndWidth) {
    EXPECT_EQ(W::normalizedCity("  São   Paulo \n"), "sao paulo");
    EXPECT_EQ(W::normalizedCity("ＢＥＲＬＩＮ"), "berlin");
    EXPECT_EQ(W::normalizedCity(""), "");
}

}
}  // namespace weatherreadingstests
}
