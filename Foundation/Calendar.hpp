#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.hpp"

namespace tarnwick {

// A span of time from `start` up to, not including, `end`.
struct DateInterval {
    Date start;
    Date end;

    double duration() const { return end.timeIntervalSince(start); }
    bool contains(Date date) const { return date >= start && date < end; }
    bool operator==(const DateInterval&) const = default;
};

// Wall-clock fields of a date; the time fields are absent for a date without a time.
struct DateComponents {
    int year { 1 };
    int month { 1 };
    int day { 1 };
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;

    // A date without a time.
    static DateComponents dateOnly(int year, int month, int day) { return { year, month, day, {}, {}, {} }; }
    bool operator==(const DateComponents&) const = default;
};

// The Gregorian calendar in a time zone and locale, with the locale's first weekday unless one is set.
// A value, cheap to copy and safe to use on several threads at once (each operation works on its own copy
// of the ICU calendar). Wall times skipped by a clock change resolve to the next valid instant, so the
// start of a day whose midnight does not exist is its first instant.
class Calendar {
public:
    // An empty zone is the system's, an empty locale the current one.
    static Calendar gregorian(std::string_view timeZone = {}, std::string_view locale = {});
    // The user's current calendar: Gregorian, the current locale, the system's zone.
    static Calendar current();
    // 1 = Sunday ... 7 = Saturday.
    static int firstWeekday(std::string_view locale);

    const std::string& timeZone() const { return m_zone; }
    const std::string& locale() const { return m_locale; }
    int firstWeekday() const { return m_firstWeekday; }
    void setFirstWeekday(int weekday);

    Date startOfDay(Date date) const;
    bool isDateInSameDay(Date a, Date b) const;
    // Larger units carry ("without wrapping"); the day of month is pinned to the new month's last day.
    std::optional<Date> addingDays(int days, Date date) const;
    std::optional<Date> addingMonths(int months, Date date) const;
    std::optional<DateInterval> monthInterval(Date date) const;
    // The week that holds the date, starting on the first weekday.
    std::optional<DateInterval> weekInterval(Date date) const;
    // Whole calendar days from one instant to another (negative when `to` is earlier).
    std::optional<int> wholeDays(Date from, Date to) const;
    // 1 = Sunday ... 7 = Saturday.
    int weekday(Date date) const;
    DateComponents components(Date date) const;
    // The instant of the fields; absent time fields count as 0.
    std::optional<Date> date(const DateComponents& components) const;
    // The locale's short stand-alone weekday names, Sunday first ("Sun", "Mon", ...).
    std::vector<std::string> shortStandaloneWeekdaySymbols() const;

    bool operator==(const Calendar& o) const {
        return m_zone == o.m_zone && m_locale == o.m_locale && m_firstWeekday == o.m_firstWeekday;
    }

    struct Impl;

private:
    Calendar() = default;
    std::string m_zone;
    std::string m_locale;
    int m_firstWeekday { 1 };
    std::shared_ptr<const Impl> m_impl;
};

}
