#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"

namespace tarnwick {

// One month laid out as whole weeks from the first weekday: the grid's days, its rows, its span and the
// weekday headings. All of a month's date arithmetic is done here, once.
struct ClockCalendarMonth {
    Calendar calendar;
    Date start;
    std::vector<Date> days;
    int rowCount { 5 };
    DateInterval interval;
    std::vector<std::string> weekdaySymbols;
    DateInterval monthInterval;

    // The month of `calendar` that holds `date` (any instant of it).
    ClockCalendarMonth(Date date, Calendar calendar);

    // The first instant of the month `months` after this one.
    Date monthStart(int months) const;

    bool operator==(const ClockCalendarMonth&) const = default;
};

// One week of a month grid: seven cells, each a day number or blank.
using MonthGridWeek = std::array<std::optional<int>, 7>;

// The month of `calendar` that holds `date` as whole weeks from the calendar's first weekday: blanks before
// the first day and after the last, so every row has seven cells (4 to 6 rows). Empty when the calendar
// cannot place the month.
std::vector<MonthGridWeek> monthGridWeeks(Date date, const Calendar& calendar);

// The very short weekday names from the calendar's first weekday; as they come when there are not seven.
std::vector<std::string> monthGridWeekdaySymbols(const Calendar& calendar);

}
