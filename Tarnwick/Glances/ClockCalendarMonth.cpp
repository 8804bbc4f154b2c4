/*
 * Does the date arithmetic for month grids in two shapes: a value holding real dates, with
 * neighboring months' days filling the outer cells, and plain weeks of day numbers with blanks.
 * Both follow the calendar's first weekday and rotate their headings to match.
 */
#include "Tarnwick/Glances/ClockCalendarMonth.hpp"

#include <algorithm>

#include "Foundation/CalendarSymbols.hpp"

namespace tarnwick {

// k is moved into the member, so the body has to use calendar from here on.
ClockCalendarMonth::ClockCalendarMonth(Date date, Calendar k) : calendar(std::move(k)) {
    // The Gregorian calendar answers every operation for the dates a clock shows; the fallbacks only keep
    // the value whole beyond them.
    monthInterval = calendar.monthInterval(date).value_or(DateInterval { calendar.startOfDay(date), calendar.startOfDay(date) });
    start = monthInterval.start;
    const Date first = calendar.weekInterval(start).value_or(DateInterval { start, start }).start;
    const int span = calendar.wholeDays(first, monthInterval.end).value_or(35);
    // Rounds up to whole weeks but never below five. A span of 28 days would need four rows and
    // gets 5; 6 leading days and 31 of the month give 37, so (37 + 6) / 7 = 6.
    rowCount = span + 6 < 35 ? 5 : (span + 6) / 7;
    days.reserve(std::size_t(rowCount) * 7);
    for (int i = 0; i < rowCount * 7; ++i)
        days.push_back(calendar.startOfDay(calendar.addingDays(i, first).value_or(first.addingTimeInterval(86400.0 * i))));
    const Date after = calendar.addingDays(rowCount * 7, first).value_or(first.addingTimeInterval(86400.0 * rowCount * 7));
    interval = DateInterval { first, calendar.startOfDay(after) };
    auto symbols = calendar.shortStandaloneWeekdaySymbols();
    // Weekdays count from 1: a first weekday of 2 gives a shift of 1, and the second symbol leads.
    const int shift = calendar.firstWeekday() - 1;
    if (shift > 0 && std::size_t(shift) < symbols.size()) std::rotate(symbols.begin(), symbols.begin() + shift, symbols.end());
    weekdaySymbols = std::move(symbols);
}

Date ClockCalendarMonth::monthStart(int months) const {
    // Counting from the first of the month avoids landing on a day the target month lacks.
    // Negative counts go back.
    const Date shifted = calendar.addingMonths(months, start).value_or(start);
    return calendar.monthInterval(shifted).value_or(DateInterval { shifted, shifted }).start;
}

std::vector<MonthGridWeek> monthGridWeeks(Date date, const Calendar& calendar) {
    const DateComponents c = calendar.components(date);
    const auto first = calendar.date(DateComponents::dateOnly(c.year, c.month, 1));
    if (!first) return {};
    const auto month = calendar.monthInterval(*first);
    if (!month) return {};
    const auto dayCount = calendar.wholeDays(month->start, month->end);
    if (!dayCount || *dayCount <= 0) return {};
    // With a first weekday of 2 and a month starting on weekday 1, (1 - 2 + 7) % 7 = 6 blanks; 31
    // days make 37 cells, padded to 42.
    const int leading = (calendar.weekday(*first) - calendar.firstWeekday() + 7) % 7;
    std::vector<std::optional<int>> cells(static_cast<std::size_t>(leading));
    for (int day = 1; day <= *dayCount; ++day) cells.emplace_back(day);
    if (cells.size() % 7 != 0) cells.resize(cells.size() + 7 - cells.size() % 7);
    std::vector<MonthGridWeek> weeks(cells.size() / 7);
    for (std::size_t i = 0; i < cells.size(); ++i) weeks[i / 7][i % 7] = cells[i];
    return weeks;
}

std::vector<std::string> monthGridWeekdaySymbols(const Calendar& calendar) {
    auto symbols = veryShortWeekdaySymbols(calendar);
    const int first = calendar.firstWeekday();
    if (symbols.size() == 7 && first >= 1 && first <= 7) std::rotate(symbols.begin(), symbols.begin() + (first - 1), symbols.end());
    return symbols;
}

}
