#pragma once
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Date.hpp"
#include "Tarnwick/Glances/ClockCalendarMonth.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The month holding `startOfDay` as a compact grid: very short weekday names, then the weeks, today's number
// on a red disc, Saturday and Sunday dimmed. Lengths are unscaled points; the factor and the scheme come from
// the environment. Equal inputs keep the built grid, so a host that redraws every tick rebuilds it once a day.
struct MonthGrid {
    Date startOfDay;
    Calendar calendar;
    double columnWidth { 18 };
    double height { 106 };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    bool operator==(const MonthGrid& o) const {
        return startOfDay == o.startOfDay && calendar == o.calendar && columnWidth == o.columnWidth && height == o.height;
    }

    // The sizes the grid lays out with, from its height and its number of weeks.
    struct Metrics {
        double rowHeight { 12 };
        double baseSize { 9.5 };
    };
    static Metrics metrics(double height, int weekCount);
    // Whether a column's weekday is Saturday or Sunday, from the calendar's first weekday (1 = Sunday).
    static bool isWeekendColumn(int column, int firstWeekday);
    // "December 2026" in the current locale.
    std::string accessibilityLabelText() const;
};

}
