#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Foundation/Calendar.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Glances/ClockCalendarMonth.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class CalendarGlanceService;
class IslandViewModel;

// The calendar the clock panel lays its month out in; the user's current one unless a view sets another.
struct ClockCalendarKey {
    using Value = Calendar;
    static Value defaultValue() { return Calendar::current(); }
};

// The clock panel's content: the time block over a browsable month whose days with events carry dots.
// It keeps the browsed month and the loaded days; each month, calendar or calendar revision is loaded once.
struct ClockCalendarPane {
    std::shared_ptr<CalendarGlanceService> calendarService;
    Date now;
    std::string time;
    std::string weekday;
    std::string dateText;
    ui::State<std::optional<Date>> browsedMonth { std::nullopt };
    ui::State<std::set<Date>> eventDays {};

    // What the dots are loaded for: the whole grid (with its neighbouring days), the calendar and the revision.
    struct EventQuery {
        DateInterval interval;
        Calendar calendar;
        std::int64_t revision { 0 };
        bool operator==(const EventQuery&) const = default;
    };

    // The month on screen: the browsed one, else the month of `now`.
    ClockCalendarMonth shownMonth(const Calendar& calendar) const;
    EventQuery query(const ClockCalendarMonth& month) const;
    // Empties the dots, awaits the days and keeps them unless the load was cancelled meanwhile.
    static Task<> loadEventDays(std::shared_ptr<CalendarGlanceService> service, EventQuery query,
                                ui::Binding<std::set<Date>> eventDays);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The clock readouts' panel: the pane, rebuilt with the time every second and with the calendar's changes.
struct ClockPanelBody {
    std::shared_ptr<IslandViewModel> model;

    // Hour, minute and second in the locale, with its day-period marker where it uses one.
    static std::string timeText(Date now, const std::string& locale = {});

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
