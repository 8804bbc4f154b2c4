#pragma once
#include <functional>
#include <set>
#include <string>

#include "Tarnwick/Glances/ClockCalendarMonth.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The clock and calendar panel's body: a large clock with weekday and date, and a month with a header for
// moving between months, today's day in a filled circle and a dot under every day with events. It keeps
// nothing of its own; the owner hands in the texts, the month and the days, and answers the three actions.
struct ClockCalendarView {
    std::string time;
    std::string weekday;
    std::string dateText;
    Date now;
    ClockCalendarMonth month;
    std::set<Date> eventDays;
    std::function<void()> onPreviousMonth;
    std::function<void()> onNextMonth;
    std::function<void()> onCurrentMonth;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The calendar column and clock sizes for an unscaled width inside the insets.
    static double calendarWidth(double width);
    static double clockSize(double width);
    // "March 2026" in the locale, in the month's calendar and zone.
    static std::string monthTitle(const ClockCalendarMonth& month, const std::string& locale);
    // "Today, Tuesday, March 3, 2026, Has events", leaving out what does not apply.
    static std::string dayLabel(Date day, bool isToday, bool hasEvents, const ClockCalendarMonth& month,
                                const std::string& locale);
};

// The weekday headings and the day cells; not drawn again while its month, today and days are equal.
struct ClockCalendarMonthGrid {
    ClockCalendarMonth month;
    Date today;
    std::set<Date> eventDays;

    ui::View body(const ui::Environment& env) const;
    bool operator==(const ClockCalendarMonthGrid& o) const {
        return month == o.month && today == o.today && eventDays == o.eventDays;
    }
    TARNWICK_VIEW_MODIFIERS
};

// The three header buttons: the label at 0.55 while pressed, else 0.82, over a rounded plate at 0.05 while
// the pointer is over it.
ui::ButtonStyle ClockCalendarButtonStyle();

}
