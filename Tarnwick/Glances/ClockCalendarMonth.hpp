#pragma once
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

}
