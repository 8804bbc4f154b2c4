// Readings built from a weather report, filtered in the place's zone, and their stored JSON.
#include <algorithm>
#include <cmath>

#include "Foundation/Calendar.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

// Builds the Reading that the service publishes and caches from a raw weather report. makeReading
// insists on a usable current temperature, then passes the hourly and daily entries through two
// filters that sort them, drop what can't be shown and label the rest in the place's own time
// zone. A list with nothing left becomes nullopt without failing the reading. The functions are
// static and take the time as an argument, so they depend on no service state.
std::optional<std::vector<WeatherGlanceService::HourForecast>>
WeatherGlanceService::makeHourForecasts(std::vector<HourForecast> hours, const std::string& timeZone, Date now) {
    const auto formatter = text::DateFormatter::withPattern("HH", text::posixLocale, timeZone);
    // The sort is stable, so of two entries with the same date the one that came first in the
    // report is kept below.
    std::stable_sort(hours.begin(), hours.end(), [](const HourForecast& a, const HourForecast& b) { return a.date < b.date; });
    std::vector<HourForecast> kept;
    for (auto& hour : hours) {
        if (kept.size() == 6) break;
        if (!std::isfinite(hour.date.secondsSince1970)) continue;
        // An hour stays until it has fully passed. At 14:59 the 14:00 entry is kept; at 15:00
        // exactly its end is no longer later than now and it goes.
        if (!(hour.date.secondsSince1970 + 3600 > now.secondsSince1970)) continue;
        if (!std::isfinite(hour.temperatureC)) continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const HourForecast& k) { return k.date == hour.date; })) continue;
        // The fixed POSIX locale and "HH" give a two-digit 24-hour label such as "07" whatever the
        // user's locale; only the day labels follow it.
        hour.hourLabel = formatter.string(hour.date);
        kept.push_back(std::move(hour));
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

std::optional<std::vector<WeatherGlanceService::DayForecast>>
WeatherGlanceService::makeDayForecasts(std::vector<DayForecast> days, const std::string& timeZone, Date now,
                                       std::string_view locale) {
    const Calendar calendar = Calendar::gregorian(timeZone, text::posixLocale);
    const Date todayStart = calendar.startOfDay(now);
    const auto formatter = text::DateFormatter::withPattern("EEE", locale, timeZone);
    std::stable_sort(days.begin(), days.end(), [](const DayForecast& a, const DayForecast& b) { return a.date < b.date; });
    std::vector<DayForecast> kept;
    for (auto& day : days) {
        // The limit counts kept days, so skipped entries don't use up any of the five.
        if (kept.size() == 5) break;
        if (!std::isfinite(day.date.secondsSince1970)) continue;
        // The negated comparison refuses a day whose low is above its high.
        if (!std::isfinite(day.lowC) || !std::isfinite(day.highC) || !(day.lowC <= day.highC)) continue;
        const Date start = calendar.startOfDay(day.date);
        // Today itself has start equal to todayStart and is therefore kept.
        if (start < todayStart) continue;
        if (std::any_of(kept.begin(), kept.end(), [&](const DayForecast& k) { return k.date == start; })) continue;
        // Dates are moved to the start of the day in the place's zone. Entries at 06:00 and 18:00
        // of one day thus share a date, and the duplicate check above drops the second.
        day.date = start;
        day.dayLabel = formatter.string(start);
        kept.push_back(std::move(day));
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

Result<WeatherGlanceService::Reading> WeatherGlanceService::makeReading(const platform::WeatherReport& report,
                                                                        const std::optional<std::string>& city,
                                                                        const std::string& timeZone, Date now,
                                                                        std::string_view locale) {
    // This is the only check that fails the whole reading; everything else missing from a report
    // just leaves a field empty.
    if (!std::isfinite(report.current.temperatureC))
        return DecodingError { DecodingError::Kind::dataCorrupted, {}, invalidTemperatureText }.toError();
    Reading r;
    r.temperatureC = report.current.temperatureC;
    std::vector<HourForecast> hours;
    for (const auto& h : report.hourly)
        hours.push_back({ h.date, {}, h.temperatureC, weatherCode(h.condition), h.isDaylight, h.symbolName });
    r.hours = makeHourForecasts(std::move(hours), timeZone, now);
    std::vector<DayForecast> days;
    for (const auto& d : report.daily)
        days.push_back({ d.date, {}, d.lowTemperatureC, d.highTemperatureC, weatherCode(d.condition), d.symbolName });
    r.days = makeDayForecasts(std::move(days), timeZone, now, locale);
    if (r.days) {
        const Calendar calendar = Calendar::gregorian(timeZone, text::posixLocale);
        // The high and low come from today's entry only. If the filter left none for today, they
        // stay empty rather than showing tomorrow's.
        for (const auto& day : *r.days)
            if (calendar.isDateInSameDay(day.date, now)) {
                r.highC = day.highC;
                r.lowC = day.lowC;
                break;
            }
    }
    r.weatherCode = weatherCode(report.current.condition);
    r.isDay = report.current.isDaylight;
    r.city = city;
    // refreshIfStale measures the reading's age from this time, also after a restart, as it is
    // stored with the reading.
    r.fetchedAt = now;
    r.conditionSymbolName = report.current.symbolName;
    r.conditionDescription = report.current.conditionDescription;
    return r;
}

std::optional<Bytes> WeatherGlanceService::encodeReading(const Reading& reading) {
    JsonWriter w;
    w.value(reading);
    auto text = w.finish();
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

// Data that no longer decodes gives nullopt, and load then starts without a cached reading.
std::optional<WeatherGlanceService::Reading> WeatherGlanceService::decodeReading(const Bytes& data) {
    auto decoded = decodeJson<Reading>(data);
    if (!decoded) return std::nullopt;
    return decoded.value();
}

}
