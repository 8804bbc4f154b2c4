#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// Today's month as the calendar detail draws it: the weekday heads from the first weekday, then the month's
// days after the blanks before its first day (the weeks come from the clock calendar's month arithmetic).
struct EdgeDockMonthGrid {
    Date today;
    Calendar calendar;
    platform::Color ink;

    enum class DayLook { today, past, weekend, weekday };
    struct Cells {
        std::vector<std::string> headers;
        std::vector<std::optional<int>> days;  // blanks first; nothing after the last day
        int today { 0 };
    };
    static Cells cells(Date today, const Calendar& calendar);
    static DayLook look(int day, Date today, const Calendar& calendar);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The next-event widget's detail: the featured event with its join button, the events after it and a line
// about tomorrow; once nothing is left today, the date beside the month and an empty-day strip.
struct EdgeDockCalendarDetail {
    Date today;
    Calendar calendar;
    std::optional<EdgeDockCalendarEvent> next;
    std::vector<EdgeDockCalendarEvent> later;
    std::optional<std::string> tomorrow;
    bool hadEventsToday { false };
    std::function<void()> join;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
